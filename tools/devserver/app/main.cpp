// devserver --port P --data DIR: the stand-in Corvane server with sample datasets, for running the app
// against something real on this machine. SIGINT and SIGTERM end it cleanly, so the growing sample file
// is closed.
#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "devserver/dev_server.h"
#include "devserver/sample_data.h"

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

struct Arguments {
    quint16 port = 0;
    QString dataDir;  // absolute
    int logEntries = 0;
};

// The command line, checked; none (the reason printed) when it is not usable.
std::optional<Arguments> readArguments(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in Corvane server on 127.0.0.1. The sample users' password is the built-in development password "
        "unless DEVSERVER_SAMPLE_PASSWORD names another."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                      QStringLiteral("P"), QStringLiteral("8765")});
    parser.addOption({QStringLiteral("data"),
                      QStringLiteral("Folder for the sample files: missing, empty, or made by an earlier run."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("request-log"),
                      QStringLiteral("Keep the latest N requests in memory (off by default)."), QStringLiteral("N"),
                      QStringLiteral("0")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data"))) {
        std::fprintf(stderr, "devserver: --data DIR is required\n");
        return std::nullopt;
    }
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "devserver: invalid port\n");
        return std::nullopt;
    }
    const int logEntries = parser.value(QStringLiteral("request-log")).toInt(&ok);
    if (!ok || logEntries < 0) {
        std::fprintf(stderr, "devserver: invalid --request-log count\n");
        return std::nullopt;
    }
    return Arguments{static_cast<quint16>(port), QDir(parser.value(QStringLiteral("data"))).absolutePath(), logEntries};
}

// SIGINT and SIGTERM end the event loop (through a pipe: a handler may do next to nothing).
void quitOnSignals(QCoreApplication& app)
{
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
}

void printAddresses(const sondrix::devserver::DevServer& server, const QString& dataDir)
{
    std::printf("devserver listening on %s\n", qPrintable(server.baseUrl()));
    std::printf("server list: %s/server_addresses_1.1.json\n", qPrintable(server.baseUrl()));
    std::printf("version list: %s/sondrix_versions.json\n", qPrintable(server.baseUrl()));
    std::printf("sample files in %s (live_cooldown.h5 keeps growing)\n", qPrintable(dataDir));
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const std::optional<Arguments> args = readArguments(app);
    if (!args) {
        return 2;
    }

    sondrix::devserver::DevServerOptions options;
    options.echoRequests = true;
    // Nothing in this program reads the log: it costs memory only, so it is kept only when asked for.
    options.requestLogEntries = args->logEntries;
    const QString password = qEnvironmentVariable("DEVSERVER_SAMPLE_PASSWORD");
    if (!password.isEmpty()) {
        options.samplePassword = password;
    }
    sondrix::devserver::DevServer server(options);
    if (!server.listen(args->port)) {
        std::fprintf(stderr, "devserver: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::unique_ptr<sondrix::devserver::LiveFileWriter> live;
    try {
        live = sondrix::devserver::installSampleData(server, args->dataDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devserver: %s\n", e.what());
        return 1;
    }

    quitOnSignals(app);
    printAddresses(server, args->dataDir);
    const int status = app.exec();
    live.reset();
    server.close();
    return status;
}
