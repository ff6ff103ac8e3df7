#pragma once
// The record log: every record that reaches the root logger is buffered and written every 200 ms
// to "<yyyy_MM_dd_HH_mm_ss>_sondrix.txt" in "logs"; a new file per start and per new day of the month.
// The last records, which explain a failing exit, are not lost: the buffer is written when the application
// quits and when the log goes, and a dying process writes them from a copy kept as ready bytes
// (writePendingAfterCrash, called by the terminate and fatal-signal handlers).
// THREADING: Log2File lives on the main thread (timer, file); records may arrive from any thread
// and only touch the mutex-guarded buffer; writePendingAfterCrash may run anywhere, in a signal handler too.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTimer>

#include "core/clock.h"
#include "core/record_log.h"

namespace sondrix::core {

struct LogItem {
    LogRecord record;
    std::optional<QString> tag;  // "netcdf4_worker" for forwarded records
};

inline const QString kWorkerLogTag = QStringLiteral("netcdf4_worker");

// The current local date-time as yyyy_MM_dd_HH_mm_ss.
QString getFormattedDateTime(const Clock& clock = Clock::system());

class Log2File : public QObject {
    Q_OBJECT
public:
    static constexpr int recordsPerFile = 10000;
    static constexpr int flushIntervalMs = 200;

    Log2File(const QDir& folder, const Clock& clock, QObject* parent = nullptr);
    ~Log2File() override;

    // A new port whose records are written with the worker tag.
    LogSendPort addIsolateLogger();

    // Writes the buffer (runs every 200 ms and when the application is about to quit; public so tests need
    // not wait).
    void flush();

    // Writes the records not yet in the file of the current record log with plain write(2) calls, once.
    // Async-signal-safe: for the terminate and fatal-signal handlers of a process that is about to end.
    static void writePendingAfterCrash() noexcept;

    QString currentFilePath() const { return file_.fileName(); }
    int written() const { return written_; }
    qsizetype buffered() const;

    static QString formatItem(const LogItem& item);

private:
    struct Buffer;
    // The buffer of the record log a dying process writes out: the latest one made.
    static std::atomic<Buffer*> active_;
    void openFile();
    void writeBuffered();

    QDir folder_;
    const Clock& clock_;
    std::shared_ptr<Buffer> buffer_;
    std::vector<std::shared_ptr<LogSendPort::State>> ports_;
    QFile file_;
    QTimer timer_;
    int written_ = 0;
    TimePoint openedAt_{};
    int subscription_ = 0;
};

class SondrixLogger {
public:
    // The singleton; its creation sets the root level to WARNING.
    static SondrixLogger& instance();
    static void resetForTests();

    void initLog2File(const QDir& folder, const Clock& clock = Clock::system());
    // Absent until initLog2File has been called.
    std::optional<IsolateLogsRequest> addIsolateLogger();
    Log2File* log2File() const { return log2File_.get(); }

private:
    SondrixLogger();
    std::unique_ptr<Log2File> log2File_;
};

// Makes SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTERM write the record log's pending records before
// the signal takes its previous course (the earlier handler, or the default: the process ends). Once per
// process; the handlers run on an alternate stack, so a stack overflow is covered too.
void installFatalSignalFlush();

}  // namespace sondrix::core
