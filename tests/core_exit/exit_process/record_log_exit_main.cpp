// A process with a record log that logs its last record and ends at once, in the way its first argument
// names: "quit" (the application quits normally), "segv", "abort", "sigterm" (a fatal signal) or
// "terminate" (an uncaught exception). The record never waits for a timed flush. Second argument: the
// folder of the log.
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "core/record_log.h"
#include "core/sondrix_logger.h"

using namespace sondrix::core;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        return 2;
    }
    const QByteArray mode(argv[1]);
    SondrixLogger::instance().initLog2File(QDir(QString::fromLocal8Bit(argv[2])));
    installFatalSignalFlush();
    auto lastWords = [] { NamedLogger::get(QStringLiteral("exit_test")).severe(QStringLiteral("last words")); };
    if (mode == "quit") {
        QTimer::singleShot(0, &app, [&] {
            lastWords();
            QCoreApplication::quit();
        });
        return QCoreApplication::exec();
    }
    lastWords();
    if (mode == "segv") {
        // Raised rather than caused: a sanitizer build reports a real null access itself, before any signal.
        std::raise(SIGSEGV);
    }
    if (mode == "abort") {
        std::abort();
    }
    if (mode == "sigterm") {
        std::raise(SIGTERM);
    }
    if (mode == "terminate") {
        throw std::runtime_error("nobody catches this");
    }
    return 3;
}
