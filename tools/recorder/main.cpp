// recorder --home DIR [options]: records a new dataset into the local database below DIR, as an instrument
// and the sync agent would, and writes its HDF5 file live until it is complete. DIR stands for HOME: the
// program never works in the user's own container. SIGINT and SIGTERM end the recording early, complete.
#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include "recorder/recording.h"

using namespace sondrix;

namespace {

// The handler receives only the signal number, so it reaches the pipe through a global: main()
// watches [0], the handler writes to [1]. Both are -1 until pipe() succeeds.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A handler may make only async-signal-safe calls, which write() is and Qt's are not, so it
    // just wakes the event loop. The byte's value carries no meaning.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool positive(const QString& text, int& out)
{
    bool ok = false;
    // toInt() clears `ok` for text that is no number or does not fit an int; "0" and "-5" parse
    // but fail the range test. `out` is overwritten even when the result is false.
    out = text.toInt(&ok);
    return ok && out > 0;
}

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Records a new dataset with a live HDF5 file into the local database of a sandbox home folder."));
    parser.addHelpOption();
    // Taking the defaults from RecordingOptions keeps the help and the recording in step: 10 rows
    // every 500 ms up to 1200 rows make 120 appends, about a minute. An empty --name is filled in
    // by Recording's constructor.
    const recorder::RecordingOptions defaults;
    parser.addOptions({
        {QStringLiteral("home"), QStringLiteral("Sandbox home folder (never your own)."), QStringLiteral("DIR")},
        {QStringLiteral("scope"), QStringLiteral("Scope uuid of the dataset."), QStringLiteral("UUID"),
         defaults.scopeUuid},
        {QStringLiteral("name"), QStringLiteral("Dataset name."), QStringLiteral("TEXT")},
        {QStringLiteral("file"), QStringLiteral("File name."), QStringLiteral("NAME"), defaults.fileName},
        {QStringLiteral("interval"), QStringLiteral("Milliseconds between two appends."), QStringLiteral("MS"),
         QString::number(defaults.interval.count())},
        {QStringLiteral("rows-per-step"), QStringLiteral("Rows per append."), QStringLiteral("N"),
         QString::number(defaults.rowsPerStep)},
        {QStringLiteral("rows"), QStringLiteral("Rows in all; then the file is complete."), QStringLiteral("N"),
         QString::number(defaults.maxRows)},
    });
}

// The recording the options ask for, or an empty optional after telling what is wrong with them.
std::optional<recorder::RecordingOptions> recordingOptions(const QCommandLineParser& parser)
{
    recorder::RecordingOptions options;
    options.scopeUuid = parser.value(QStringLiteral("scope"));
    options.datasetName = parser.value(QStringLiteral("name"));
    options.fileName = parser.value(QStringLiteral("file"));
    int interval = 0;
    if (!positive(parser.value(QStringLiteral("interval")), interval) ||
        !positive(parser.value(QStringLiteral("rows-per-step")), options.rowsPerStep) ||
        !positive(parser.value(QStringLiteral("rows")), options.maxRows)) {
        std::fprintf(stderr, "recorder: --interval, --rows-per-step and --rows take positive whole numbers\n");
        return std::nullopt;
    }
    options.interval = std::chrono::milliseconds(interval);
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    const QString home = parser.value(QStringLiteral("home"));
    const QString problem = recorder::sandboxProblem(home, recorder::realHomeFolder());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "recorder: %s\n", qPrintable(problem));
        return 2;
    }
    // Read before the folder is made, so a bad number leaves nothing on disk.
    const std::optional<recorder::RecordingOptions> options = recordingOptions(parser);
    if (!options) {
        return 2;
    }
    if (!QDir().mkpath(home)) {
        std::fprintf(stderr, "recorder: cannot create %s\n", qPrintable(home));
        return 2;
    }
    // Every folder below comes from HOME: point it at the sandbox before anything asks for one.
    qputenv("HOME", QDir(home).absolutePath().toLocal8Bit());

    // Without a pipe the handlers are not installed and both signals keep their default action.
    // Once they are, a signal that comes before exec() waits as a byte in the pipe.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    recorder::Recording recording(*options);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // This runs in the event loop, so finish() may close the file and update the database here,
    // which a signal handler must not do.
    QObject::connect(&notifier, &QSocketNotifier::activated, &recording, [&recording] { recording.finish(); });
    int code = 0;
    QObject::connect(&recording, &recorder::Recording::finished, &app, [&code](const QString& error) {
        if (error.isEmpty()) {
            std::printf("completed\n");
        } else {
            std::fprintf(stderr, "recorder: %s\n", qPrintable(error));
            code = 1;
        }
        // quit() makes exec() return 0, so a failure reaches the exit status through `code`.
        QCoreApplication::quit();
    });
    try {
        recording.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "recorder: %s\n", e.what());
        return 1;
    }
    std::printf("dataset %s\nfile %s\ndatabase %s\n", qPrintable(recording.datasetUuid()),
                qPrintable(recording.filePath()), qPrintable(recording.databasePath()));
    // Stdout is usually block-buffered when it is not a terminal; without the flush a program
    // reading it would get these lines late.
    std::fflush(stdout);
    // The timer cannot fire before exec(), so connecting after start() misses no append, and the
    // row counts follow the lines above.
    QObject::connect(&recording, &recorder::Recording::grew, &app, [](int rows) {
        std::printf("rows %d\n", rows);
        std::fflush(stdout);
    });
    const int exitCode = QCoreApplication::exec();
    return exitCode != 0 ? exitCode : code;
}
