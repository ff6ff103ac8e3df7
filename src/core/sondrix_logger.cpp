#include "core/sondrix_logger.h"

#include <mutex>

#include "core/record_log_port.h"

namespace sondrix::core {

struct Log2File::Buffer {
    std::mutex mutex;
    std::vector<LogItem> items;
};

QString getFormattedDateTime(const Clock& clock)
{
    QString text = toLocalDateTime(clock.now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    text.replace(QLatin1Char('-'), QLatin1Char('_'))
        .replace(QLatin1Char(':'), QLatin1Char('_'))
        .replace(QLatin1Char(' '), QLatin1Char('_'));
    return text.left(19);
}

Log2File::Log2File(const QDir& folder, const Clock& clock, QObject* parent)
    : QObject(parent), folder_(folder), clock_(clock), buffer_(std::make_shared<Buffer>())
{
    openedAt_ = clock_.now();
    if (!folder_.exists()) {
        QDir().mkdir(folder_.path());
    }
    openFile();
    subscription_ = root_log::subscribe([buffer = buffer_](const LogRecord& record) {
        std::lock_guard lock(buffer->mutex);
        buffer->items.push_back(LogItem{record, std::nullopt});
    });
    timer_.setInterval(flushIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &Log2File::flush);
    timer_.start();
    NamedLogger::get(QStringLiteral("Sondrix_logger")).info(QStringLiteral("Sondrix_logger loaded"));
}

Log2File::~Log2File()
{
    root_log::unsubscribe(subscription_);
    for (const auto& port : ports_) {
        port->close();
    }
}

void Log2File::openFile()
{
    file_.close();
    file_.setFileName(folder_.path() + QLatin1Char('/') + getFormattedDateTime(clock_) +
                      QStringLiteral("_sondrix.txt"));
    const bool created = !file_.exists();
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning("record log: cannot open %s: %s", qPrintable(file_.fileName()), qPrintable(file_.errorString()));
    } else if (created) {
        file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void Log2File::add(LogItem item)
{
    std::lock_guard lock(buffer_->mutex);
    buffer_->items.push_back(std::move(item));
}

LogSendPort Log2File::addIsolateLogger()
{
    auto state = std::make_shared<LogSendPort::State>();
    state->sink = [buffer = buffer_](const LogRecord& record) {
        std::lock_guard lock(buffer->mutex);
        buffer->items.push_back(LogItem{record, kWorkerLogTag});
    };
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
    std::vector<LogItem> items;
    {
        std::lock_guard lock(buffer_->mutex);
        items.swap(buffer_->items);
    }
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
    const TimePoint now = clock_.now();
    if (toLocalDateTime(now).date().day() != toLocalDateTime(openedAt_).date().day()) {
        openedAt_ = now;
        written_ = 0;
        openFile();
    }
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

void SondrixLogger::initLog2File(const QDir& folder, const Clock& clock)
{
    log2File_ = std::make_unique<Log2File>(folder, clock);
}

std::optional<IsolateLogsRequest> SondrixLogger::addIsolateLogger()
{
    if (!log2File_) {
        return std::nullopt;
    }
    return IsolateLogsRequest{root_log::level(), log2File_->addIsolateLogger()};
}

}  // namespace sondrix::core
