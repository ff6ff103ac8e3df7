// devserver --port P --data DIR: the stand-in Corvane server with sample datasets, for running the app
// against something real on this machine.
#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>

#include "devserver/dev_server.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Corvane server on 127.0.0.1"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                      QStringLiteral("P"), QStringLiteral("8765")});
    parser.process(app);
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "devserver: invalid port\n");
        return 2;
    }
    sondrix::devserver::DevServerOptions options;
    options.echoRequests = true;
    sondrix::devserver::DevServer server(options);
    if (!server.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "devserver: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("devserver listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
