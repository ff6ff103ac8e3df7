// devserver --port P --data DIR: the stand-in Corvane server with sample datasets, for running the app
// against something real on this machine.
#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>

#include <QDir>

#include "devserver/dev_server.h"
#include "devserver/sample_data.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Corvane server on 127.0.0.1"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                      QStringLiteral("P"), QStringLiteral("8765")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Folder for the sample files (created when missing)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("password"),
                      QStringLiteral("Password of the sample users (default: the built-in development password)."),
                      QStringLiteral("TEXT")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data"))) {
        std::fprintf(stderr, "devserver: --data DIR is required\n");
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "devserver: invalid port\n");
        return 2;
    }
    sondrix::devserver::DevServerOptions options;
    options.echoRequests = true;
    if (parser.isSet(QStringLiteral("password"))) options.samplePassword = parser.value(QStringLiteral("password"));
    sondrix::devserver::DevServer server(options);
    std::unique_ptr<sondrix::devserver::LiveFileWriter> live;
    const QString dataDir = QDir(parser.value(QStringLiteral("data"))).absolutePath();
    if (!server.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "devserver: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    try {
        live = sondrix::devserver::installSampleData(server, dataDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devserver: %s\n", e.what());
        return 1;
    }
    std::printf("devserver listening on %s\n", qPrintable(server.baseUrl()));
    std::printf("server list: %s/server_addresses_1.1.json\n", qPrintable(server.baseUrl()));
    std::printf("version list: %s/sondrix_versions.json\n", qPrintable(server.baseUrl()));
    std::printf("sample files in %s (live_cooldown.h5 keeps growing)\n", qPrintable(dataDir));
    std::fflush(stdout);
    return app.exec();
}
