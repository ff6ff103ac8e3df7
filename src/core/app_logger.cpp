/*
 * Filters log events, formats them as blocks of text and appends them to a daily file, printing
 * them as well. AppLogger::log drops low levels, lets BlockPrinter make the lines and passes them
 * under a mutex to FileLogOutput, which picks the file by local date and counts the day's events
 * against a limit. The shared logger is built on first use under a mutex of its own. Code running
 * inside that lock reports trouble with printOut or directly on the instance, since asking for the
 * shared logger again would deadlock.
 */
#include "core/app_logger.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/folders.h"
#include "core/home_bound.h"

namespace sondrix::core {

namespace {

std::mutex providerMutex;
std::function<QString()> versionProvider;

// Runs while AppLogger::log holds its mutex, and calls the provider with providerMutex held. A
// provider must therefore neither log a warning nor set another provider; one that throws costs
// only the version text, not the event.
QString versionText()
{
    std::lock_guard lock(providerMutex);
    if (!versionProvider) {
        return QStringLiteral("unknown");
    }
    try {
        return versionProvider();
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString levelSign(AppLogLevel level)
{
    switch (level) {
        case AppLogLevel::Warning:
            return QStringLiteral("⚠️");
        case AppLogLevel::Error:
            return QStringLiteral("⛔");
        case AppLogLevel::Fatal:
            return QStringLiteral("👾");
        case AppLogLevel::Trace:
        case AppLogLevel::Debug:
        case AppLogLevel::Info:
            break;
    }
    return {};
}

// Matches on qualified names in the frame text, so renaming one of these classes or the namespace
// lets the logger's own frames into the log.
bool isLoggingFrame(const QString& frame)
{
    return frame.contains(QLatin1String("sondrix::core::AppLogger")) ||
           frame.contains(QLatin1String("sondrix::core::StackTrace")) ||
           frame.contains(QLatin1String("sondrix::core::BlockPrinter"));
}

void printOut(const QString& text)
{
    std::cout << text.toStdString() << std::endl;
}

std::mutex instanceMutex;
std::unique_ptr<AppLogger> instancePtr;
const Clock* instanceClock = nullptr;

}  // namespace

// Skipped frames take no number, so the first useful one is #0. An error event with two lines of
// error text, twelve useful frames and a one-line message gives 2 + 8 + 1 = 11 lines; only the
// message line carries the sign.
QStringList BlockPrinter::log(const AppLogEvent& event, const StackTrace& callSite) const
{
    QStringList lines;
    if (event.error) {
        lines << event.error->split(QLatin1Char('\n'));
    }
    const StackTrace& trace = event.stackTrace ? *event.stackTrace : callSite;
    const int maxFrames = event.error ? 8 : 2;
    int kept = 0;
    for (const QString& frame : trace.frames()) {
        if (kept >= maxFrames) {
            break;
        }
        if (frame.trimmed().isEmpty() || isLoggingFrame(frame)) {
            continue;
        }
        lines << QStringLiteral("#%1   %2").arg(kept).arg(frame);
        ++kept;
    }
    const QString sign = levelSign(event.level);
    for (const QString& line : event.message.split(QLatin1Char('\n'))) {
        lines << (sign.isEmpty() ? line : sign + QLatin1Char(' ') + line);
    }
    return lines;
}

// The clock is held by reference and must outlive this object. Old files are removed only here, so
// a long run can add new day files beyond the number kept.
FileLogOutput::FileLogOutput(QString folder, const Clock& clock, std::function<QString()> versionTextFn)
    : folder_(std::move(folder)), clock_(clock), versionText_(std::move(versionTextFn))
{
    updateLogFileIfNeeded();
    cleanupOldLogs();
    printOut(QStringLiteral("logging in  ") + folder_);
}

QString FileLogOutput::logFilePath() const
{
    return folder_ + QLatin1Char('/') + currentFileName_;
}

void FileLogOutput::updateLogFileIfNeeded()
{
    const QString name = toLocalDateTime(clock_.now()).date().toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral("_sondrix_APP.log");
    if (name == currentFileName_) {
        return;
    }
    // Set before the count, because logFilePath builds the path from it.
    currentFileName_ = name;
    eventsToday_ = eventsAlreadyIn(logFilePath());
}

int FileLogOutput::eventsAlreadyIn(const QString& path)
{
    // The day's limit holds across restarts (a crash loop must not write without bound): the events an
    // earlier run wrote today count. Each event ends with its time line.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray bytes = file.readAll();
    // One above the limit makes output return at once, so a restart does not write the notice
    // again. The text must match the notice in output.
    if (bytes.contains("Reached day log limit")) {
        return eventsPerDay + 1;
    }
    // Capped at the limit, not above it: 12000 matches give 10000, and the next event still writes
    // the notice.
    return static_cast<int>(std::min<qsizetype>(bytes.count(" - timestamp: "), eventsPerDay));
}

void FileLogOutput::cleanupOldLogs()
{
    QDir dir(folder_);
    QFileInfoList files;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.absoluteFilePath().contains(QLatin1String("sondrix_APP.log"))) {
            files << info;
        }
    }
    // Oldest change first, so the loop below removes from the front: of 25 files the 5 oldest go.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    while (files.size() > filesKept) {
        QFile file(files.first().absoluteFilePath());
        if (!file.remove()) {
            printOut(QStringLiteral("Error deleting log file: %1\n%2")
                         .arg(file.errorString(), StackTrace::capture().toString()));
        }
        // Dropped from the list even when the deletion failed; otherwise the loop would try the
        // same file forever.
        files.removeFirst();
    }
}

void FileLogOutput::output(const QStringList& lines)
{
    updateLogFileIfNeeded();
    // The counter has three stages: below 10000 an event is written, at 10000 the notice takes its
    // place, and above that events are dropped, from the printed output too.
    if (eventsToday_ > eventsPerDay) {
        return;
    }
    QFile file(logFilePath());
    // Asked before opening, because opening for append creates the file.
    const bool created = !file.exists();
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (opened && created) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (eventsToday_ == eventsPerDay) {
        if (opened) {
            file.write(QStringLiteral("Reached day log limit %1. stopped logging.").arg(eventsPerDay).toUtf8());
        }
        // Raised even if the file could not be opened, so the notice is tried once per run and
        // day.
        ++eventsToday_;
        return;
    }
    const QString block = lines.join(QLatin1Char('\n'));
    // Read once, so that the three times below name the same instant.
    const TimePoint now = clock_.now();
    const QString timeFormat = QStringLiteral("HH:mm:ss dd-MM-yyyy");
    // eventsAlreadyIn counts " - timestamp: " to restore the day's total after a restart; a change
    // of that wording must be made in both places.
    const QString text = block + QStringLiteral("\nsondrix version: ") + versionText_() + QStringLiteral(" \n") +
                         QStringLiteral("UTC time: ") + toUtcDateTime(now).toString(timeFormat) +
                         QStringLiteral(" - local time: ") + toLocalDateTime(now).toString(timeFormat) +
                         QStringLiteral(" - timestamp: ") + QString::number(toEpochMicros(now)) +
                         QStringLiteral("\n\n\n");
    if (opened) {
        file.write(text.toUtf8());
        file.flush();
    } else {
        printOut(QStringLiteral("Could not write log file %1: %2").arg(logFilePath(), file.errorString()));
    }
    printOut(block);
    ++eventsToday_;
}

AppLogger::AppLogger(QString folder, const Clock& clock) : output_(std::move(folder), clock, &versionText) {}

// The returned reference outlives the lock and stays valid until resetForTests destroys the
// instance.
AppLogger& AppLogger::instance()
{
    std::lock_guard lock(instanceMutex);
    if (!instancePtr) {
        QString problem;
        const QString folder = getLogDirOrPath(&problem);
        instancePtr = std::make_unique<AppLogger>(folder, instanceClock ? *instanceClock : Clock::system());
        if (!problem.isEmpty()) {
            // Goes through instancePtr, since instance() would lock instanceMutex a second time.
            instancePtr->warning(QStringLiteral("The log folder cannot be used, so the log is only printed: ") +
                                 problem);
        }
    }
    return *instancePtr;
}

// Only the clock's address is kept, so the clock must outlive the loggers built with it; null
// brings back the system clock.
void AppLogger::resetForTests(const Clock* clock)
{
    std::lock_guard lock(instanceMutex);
    instancePtr.reset();
    instanceClock = clock;
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    home_bound::registerReset(home_bound::Rank::appLog, [] { AppLogger::resetForTests(); });
}  // namespace

void AppLogger::setVersionTextProvider(std::function<QString()> provider)
{
    std::lock_guard lock(providerMutex);
    versionProvider = std::move(provider);
}

void AppLogger::log(AppLogEvent event)
{
    if (!filter_.shouldLog(event)) {
        return;
    }
    try {
        // The call site is captured only when the event has no trace of its own. Capture and
        // formatting happen before the lock, which is held just for the output so that blocks from
        // different threads do not mix.
        const StackTrace callSite = event.stackTrace ? StackTrace() : StackTrace::capture(1);
        const QStringList lines = printer_.log(event, callSite);
        std::lock_guard lock(mutex_);
        output_.output(lines);
    } catch (...) {
        // Logging never fails the caller.
        printOut(QStringLiteral("Logging failed: ") + currentExceptionText());
    }
}

// Defines one method per level, each wrapping its arguments in an event for log, where the filter
// decides. A new level needs a line here, a declaration in the class and a case in levelSign.
#define SONDRIX_APP_LOG_LEVEL(fn, lvl)                                                                   \
    void AppLogger::fn(const QString& message, std::optional<QString> err, std::optional<StackTrace> st) \
    {                                                                                                    \
        log(AppLogEvent{lvl, message, std::move(err), std::move(st)});                                   \
    }
SONDRIX_APP_LOG_LEVEL(trace, AppLogLevel::Trace)
SONDRIX_APP_LOG_LEVEL(debug, AppLogLevel::Debug)
SONDRIX_APP_LOG_LEVEL(info, AppLogLevel::Info)
SONDRIX_APP_LOG_LEVEL(warning, AppLogLevel::Warning)
SONDRIX_APP_LOG_LEVEL(error, AppLogLevel::Error)
SONDRIX_APP_LOG_LEVEL(fatal, AppLogLevel::Fatal)
#undef SONDRIX_APP_LOG_LEVEL

QString currentExceptionText()
{
    const std::exception_ptr ep = std::current_exception();
    if (!ep) {
        return QStringLiteral("no exception");
    }
    // Rethrowing is how the type behind the pointer is recovered; the catch blocks below handle it
    // at once, so nothing escapes to the caller.
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace sondrix::core
