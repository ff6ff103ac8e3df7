/*
 * Collects log records in memory and writes them to a text file named after its opening time.
 * Records from the root stream and from worker ports meet in one shared Buffer; a timer flushes
 * it, moves to a new file when the local day changes, and drops records once the file has reached
 * its limit. Beside the records, the Buffer keeps their formatted bytes, which the destructor or
 * the fatal signal handler writes directly to the file descriptor. SondrixLogger is the single
 * owner of the Log2File and gives worker threads their forwarding requests.
 */
#include "core/sondrix_logger.h"

#include <csignal>
#include <iterator>
#include <mutex>

#include <QCoreApplication>

#include "core/home_bound.h"
#include "core/pending_record_bytes.h"
#include "core/record_log_port.h"

namespace sondrix::core {

// Held through shared_ptr by the root listener and the port sinks as well, so a record that
// arrives while the Log2File is being destroyed still finds a live buffer.
struct Log2File::Buffer {
    std::mutex mutex;
    std::vector<LogItem> items;
    // The same records as ready bytes, for a process that dies before the next flush.
    PendingRecordBytes crashCopy;
    // -1 while no file is open. Atomic because the crash path reads it without taking the mutex.
    std::atomic<int> fd{-1};
    std::atomic<bool> dropping{false};  // at the file's limit: the next flush drops what comes

    // Runs on the logging thread. `dropping` is read again under the lock because a flush may have
    // changed it during formatting. The item is queued in either case; while dropping, the next
    // flush discards it.
    void add(LogItem item)
    {
        QByteArray bytes;
        if (!dropping) {
            bytes = formatItem(item).toUtf8();  // outside the lock: logging threads do not wait on formatting
        }
        std::lock_guard lock(mutex);
        if (!dropping && !bytes.isEmpty()) {
            crashCopy.append(bytes);
        }
        items.push_back(std::move(item));
    }
};

// A plain pointer, because a signal handler can load it without a lock or a reference count. It
// does not own the buffer.
std::atomic<Log2File::Buffer*> Log2File::active_{nullptr};

QString getFormattedDateTime(const Clock& clock)
{
    QString text = toLocalDateTime(clock.now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    text.replace(QLatin1Char('-'), QLatin1Char('_'))
        .replace(QLatin1Char(':'), QLatin1Char('_'))
        .replace(QLatin1Char(' '), QLatin1Char('_'));
    // Keeps the seconds and cuts the milliseconds: "2031_04_05_14_07_09_123" becomes
    // "2031_04_05_14_07_09". Two openings within one second thus get the same name, and the second
    // one appends.
    return text.left(19);
}

Log2File::Log2File(const QDir& folder, const Clock& clock, QObject* parent)
    : QObject(parent), folder_(folder), clock_(clock), buffer_(std::make_shared<Buffer>())
{
    openedAt_ = clock_.now();
    if (!folder_.exists()) {
        QDir().mkdir(folder_.path());
    }
    // Opened before the subscription, so the first record already finds a descriptor if the
    // opening succeeded.
    openFile();
    active_.store(buffer_.get());
    subscription_ = root_log::subscribe([buffer = buffer_](const LogRecord& record) {
        buffer->add(LogItem{record, std::nullopt});
    });
    timer_.setInterval(flushIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &Log2File::flush);
    timer_.start();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &Log2File::flush);
    }
    NamedLogger::get(QStringLiteral("Sondrix_logger")).info(QStringLiteral("Sondrix_logger loaded"));
}

// The sources are shut first, the listener and then the ports, so that the final write comes after
// them. file_ is a member and still open here, which keeps the descriptor usable.
Log2File::~Log2File()
{
    root_log::unsubscribe(subscription_);
    for (const auto& port : ports_) {
        port->close();
    }
    // What came after the last flush (at process exit: after the application quit) is written from the
    // ready bytes, which needs nothing of Qt that may already be gone.
    Buffer* self = buffer_.get();
    // Clears the pointer only if it still names this buffer: when initLog2File() replaces a log,
    // the new one has registered itself before the old one is destroyed.
    active_.compare_exchange_strong(self, nullptr);
    buffer_->crashCopy.writePending(buffer_->fd.load());
}

void Log2File::writePendingAfterCrash() noexcept
{
    if (Buffer* buffer = active_.load()) {
        buffer->crashCopy.writePending(buffer->fd.load());
    }
}

void Log2File::openFile()
{
    // Withdrawn before the close, so the crash path does not write to a number the system may
    // already have given to another file. If the opening fails, it stays -1.
    buffer_->fd.store(-1);
    file_.close();
    file_.setFileName(folder_.path() + QLatin1Char('/') + getFormattedDateTime(clock_) +
                      QStringLiteral("_sondrix.txt"));
    const bool created = !file_.exists();
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning("record log: cannot open %s: %s", qPrintable(file_.fileName()), qPrintable(file_.errorString()));
        return;
    }
    // Only a new file is restricted to its owner; an existing one keeps the permissions it has.
    if (created) {
        file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    buffer_->fd.store(file_.handle());
}

LogSendPort Log2File::addIsolateLogger()
{
    auto state = std::make_shared<LogSendPort::State>();
    // The sink captures the buffer, not the Log2File, and adds the tag that marks worker records
    // in the file.
    state->sink = [buffer = buffer_](const LogRecord& record) { buffer->add(LogItem{record, kWorkerLogTag}); };
    ports_.push_back(state);
    return LogSendPort(state);
}

qsizetype Log2File::buffered() const
{
    std::lock_guard lock(buffer_->mutex);
    return static_cast<qsizetype>(buffer_->items.size());
}

QString Log2File::formatItem(const LogItem& item)
{
    const LogRecord& r = item.record;
    QString line = defaultDateTimeText(r.time, true) + QStringLiteral(" || ") + defaultDateTimeText(r.time, false);
    if (item.tag) {
        line += QStringLiteral(" ** ") + *item.tag + QStringLiteral(" ** ");
    } else {
        line += QStringLiteral(" - ");
    }
    line += r.loggerName + QStringLiteral(" - ") + logLevelName(r.level) + QStringLiteral(" - ") + r.message +
            QLatin1Char('\n');
    if (r.error) {
        line += *r.error + QLatin1Char('\n');
    }
    if (r.stackTrace) {
        line += r.stackTrace->toString() + QLatin1Char('\n');
    }
    return line;
}

void Log2File::flush()
{
    // Written before the day is checked, so records gathered up to now still go to the old file.
    writeBuffered();
    const TimePoint now = clock_.now();
    if (toLocalDateTime(now).date().day() != toLocalDateTime(openedAt_).date().day()) {
        openedAt_ = now;
        written_ = 0;
        openFile();
        buffer_->dropping = false;
    }
}

void Log2File::writeBuffered()
{
    std::vector<LogItem> items;
    std::uint64_t copiedUpTo = 0;
    {
        // The items and the end mark of the crash copy are taken under one lock, so both cover the
        // same records. Those added during the write lie beyond the mark and wait for the next
        // flush.
        std::lock_guard lock(buffer_->mutex);
        items.swap(buffer_->items);
        copiedUpTo = buffer_->crashCopy.end();
        buffer_->crashCopy.takeMissed();
    }
    // The limit is tested per batch, not per record: a batch that starts below it is written whole
    // and may pass it. Later batches are discarded until flush() opens the next day's file.
    if (written_ < recordsPerFile) {
        if (!items.empty()) {
            QByteArray bytes;
            for (const LogItem& item : items) {
                bytes += formatItem(item).toUtf8();
            }
            file_.write(bytes);
            file_.flush();
            written_ += static_cast<int>(items.size());
        }
    }
    // Only now that the file has them (or they were dropped) does the crash copy let them go.
    std::lock_guard lock(buffer_->mutex);
    buffer_->crashCopy.consumeTo(copiedUpTo);
    buffer_->dropping = written_ >= recordsPerFile;
}

namespace {
std::mutex singletonMutex;
std::unique_ptr<SondrixLogger> singleton;
}  // namespace

SondrixLogger::SondrixLogger()
{
    root_log::setLevel(LogLevel::Warning);
}

SondrixLogger& SondrixLogger::instance()
{
    std::lock_guard lock(singletonMutex);
    if (!singleton) {
        singleton.reset(new SondrixLogger());
    }
    return *singleton;
}

void SondrixLogger::resetForTests()
{
    std::lock_guard lock(singletonMutex);
    singleton.reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    home_bound::registerReset(home_bound::Rank::recordLog, &SondrixLogger::resetForTests);
}  // namespace

void SondrixLogger::initLog2File(const QDir& folder, const Clock& clock)
{
    // The new log is complete before the old one is destroyed.
    log2File_ = std::make_unique<Log2File>(folder, clock);
}

// Empty until initLog2File() has run. The level is the root level of the thread that calls this,
// not of the worker.
std::optional<IsolateLogsRequest> SondrixLogger::addIsolateLogger()
{
    if (!log2File_) {
        return std::nullopt;
    }
    return IsolateLogsRequest{root_log::level(), log2File_->addIsolateLogger()};
}

}  // namespace sondrix::core

namespace sondrix::core {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM};
// Same index as in fatalSignals, so the handler can put back the action that belongs to its
// signal.
struct sigaction previousActions[sizeof fatalSignals / sizeof fatalSignals[0]];

// Writes the pending bytes, puts the former action back and raises the signal again, so the
// process ends, or is handled, as it would have been without this hook.
extern "C" void onFatalSignal(int signal)
{
    Log2File::writePendingAfterCrash();
    for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
        if (fatalSignals[i] == signal) {
            ::sigaction(signal, &previousActions[i], nullptr);
        }
    }
    // Blocked while this handler runs: delivered to the previous handling as soon as it returns.
    ::raise(signal);
}

}  // namespace

void installFatalSignalFlush()
{
    static std::once_flag once;
    // Once only: a second installation would store this handler as its own predecessor, and the
    // raised signal would come back here.
    std::call_once(once, [] {
        // After a stack overflow the normal stack has no room for a handler, so it runs on this
        // one. It is static because it must outlive the call; the system registers it for the
        // calling thread only.
        static char alternateStack[64 * 1024];
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_handler = &onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
            ::sigaction(fatalSignals[i], &action, &previousActions[i]);
        }
    });
}

}  // namespace sondrix::core
