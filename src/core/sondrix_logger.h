#pragma once
// The record log: every record that reaches the root logger is buffered and written every 200 ms
// to "<yyyy_MM_dd_HH_mm_ss>_sondrix.txt" in "logs"; a new file per start and per new day of the month.
// THREADING: Log2File lives on the main thread (timer, file); records may arrive from any thread
// and only touch the mutex-guarded buffer.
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

    // Writes the buffer (runs every 200 ms; public so tests need not wait).
    void flush();

    QString currentFilePath() const { return file_.fileName(); }
    int written() const { return written_; }
    qsizetype buffered() const;

    static QString formatItem(const LogItem& item);

private:
    struct Buffer;
    void openFile();
    void add(LogItem item);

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

}  // namespace sondrix::core
