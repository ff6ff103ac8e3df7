/*
 * Stores a new dataset with one file in the local database, then grows that file from a timer
 * until it has all its rows or is ended early. start() makes the folder, the database rows and the
 * file, in that order, with a lock file held over the last two steps. After that step() and
 * finish() act only while `writer_` is set, and both leave through end(), which closes the file,
 * records the outcome and emits finished(). The database connection stays open from start() to
 * end() because the closing status goes through it.
 */
#include "recorder/recording.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/clock.h"
#include "core/folders.h"
#include "devserver/sample_files.h"
#include "localdb/dataset_ops.h"
#include "localdb/sql_connection.h"
#include "localdb/tamsel_db.h"

namespace sondrix::recorder {

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString resolved(const QString& path)
{
    // canonicalFilePath() follows symbolic links but is empty for a path that does not exist. The
    // cleaned absolute path stands in then, so a sandbox that is yet to be made can still be
    // compared.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Held while the file is made: readers that see it wait before they open anything in the folder.
class LockFile {
public:
    explicit LockFile(const QString& folder) : path_(QDir(folder).filePath(QStringLiteral(".lock")))
    {
        QFile file(path_);
        // NewOnly fails when the file exists, so two holders cannot share a folder. A constructor
        // that throws gets no destructor call, so the other holder's lock stays. The file's
        // existence is the lock; the handle closes right here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw std::runtime_error("Failed to create the lock file " + path_.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
    }
    ~LockFile() { QFile::remove(path_); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    QString path_;
};

// Where the recording's rows point to.
struct RecordingIds {
    // start() fills this struct by position, and four of the five members are QStrings: reordering
    // those would still compile and swap the ids.
    QString scope;
    QString datasetUuid;
    QString fileUuid;
    qint64 versionId = 0;
    QString filePath;
};

// The rows of a recording: its scope, a dataset of its own and the version of the file being written.
localdb::DatasetScopeFileAttrCompanion recordingRows(const RecordingOptions& options, const RecordingIds& ids,
                                                     core::TimePoint now)
{
    localdb::DatasetScopeFileAttrCompanion bundle;
    bundle.scope.uuid = ids.scope;
    bundle.scope.name = options.scopeName;
    bundle.scope.created = now;
    bundle.scope.modified = now;
    bundle.scope.description = QString();
    bundle.scope.archived = false;
    bundle.dataset.uuid = ids.datasetUuid;
    bundle.dataset.name = options.datasetName;
    bundle.dataset.creator = options.creator;
    bundle.dataset.collected = now;
    bundle.dataset.created = now;
    bundle.dataset.modified = now;
    bundle.dataset.keywords = QStringList{};
    bundle.dataset.ranking = qint64(0);
    bundle.dataset.synchronized = false;
    localdb::FilesCompanion file;
    file.name = options.fileName;
    file.filename = options.fileName;
    file.fileGenerator = std::optional<QString>(QStringLiteral("recorder"));
    file.uuid = ids.fileUuid;
    file.versionId = ids.versionId;
    file.creator = options.creator;
    file.type = localdb::FileType::HDF5;
    file.collected = now;
    file.created = now;
    file.modified = now;
    // The row is stored before the file exists, hence no size and the status `writing`;
    // recordFileStatus() replaces both later.
    file.size = qint64(0);
    file.status = localdb::FileStatus::writing;
    file.localPath = std::optional<QString>(ids.filePath);
    file.synchronized = false;
    file.ranking = qint64(0);
    bundle.files.push_back(file);
    return bundle;
}

}  // namespace

QString realHomeFolder()
{
    // The entry lies in storage owned by the C library, so the folder is copied out at once.
    // Without an entry the result is empty, and sandboxProblem() then skips its comparison.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

QString sandboxProblem(const QString& home, const QString& realHome)
{
    if (home.trimmed().isEmpty()) {
        return QStringLiteral("a sandbox home folder is required (--home DIR)");
    }
    // Both sides are resolved, so a link to the home folder or a trailing slash still matches. A
    // folder inside it passes: /home/u is refused, /home/u/sandbox is not.
    if (!realHome.isEmpty() && resolved(home) == resolved(realHome)) {
        return QStringLiteral("%1 is your own home folder: give a sandbox folder instead").arg(home);
    }
    return {};
}

Recording::Recording(RecordingOptions options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    if (options_.datasetName.isEmpty()) {
        options_.datasetName =
            QStringLiteral("Recording ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    timer_.setInterval(options_.interval);
    connect(&timer_, &QTimer::timeout, this, &Recording::step);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
Recording::~Recording() = default;

int Recording::rows() const
{
    // Falls back to 0 once end() has dropped the writer, so a slot of finished() must take the
    // last count from grew().
    return writer_ ? writer_->rows() : 0;
}

void Recording::start()
{
    if (connection_) {
        throw std::logic_error("The recording has started already");
    }
    if (options_.maxRows <= 0 || options_.rowsPerStep <= 0 || options_.interval.count() < 0) {
        throw std::invalid_argument("The number of rows, the rows per step and the interval must be positive");
    }
    datasetUuid_ = newUuid();
    fileUuid_ = newUuid();
    versionId_ = QDateTime::currentMSecsSinceEpoch();
    // Where a synchronised version of the file lies, too: <data>/<scope>/<dataset>/<file>/<version>/<name>.
    const QUuid scopeId = QUuid::fromString(options_.scopeUuid);
    if (scopeId.isNull()) {
        throw std::invalid_argument("Not a scope uuid: " + options_.scopeUuid.toStdString());
    }
    // Written out again from the parsed id, so input in braces or upper case gives the same text
    // in the folder path and the database.
    const QString scope = scopeId.toString(QUuid::WithoutBraces);
    const QString folder =
        QStringList{core::getDataDir(), scope, datasetUuid_, fileUuid_, QString::number(versionId_)}.join(
            QLatin1Char('/'));
    // One plain name inside the version's folder.
    const QString name = options_.fileName;
    // A slash or ".." would lead out of the version's folder, and ".lock" would clash with the
    // lock file. The check precedes mkpath(), so a refused name leaves no folder behind.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".") ||
        name == QStringLiteral("..") || name == QStringLiteral(".lock")) {
        throw std::invalid_argument("Not a file name: " + options_.fileName.toStdString());
    }
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("Failed to create the folder " + folder.toStdString());
    }
    filePath_ = QDir(folder).filePath(name);
    databasePath_ = QDir(core::getSqlDir()).filePath(QLatin1String(localdb::TamselDb::fileName));

    // Taken before the rows are stored, so whoever finds the dataset also finds the lock. It goes
    // on every way out of start(), exceptions included.
    const LockFile lock(folder);
    auto connection = localdb::SqlConnection::open(databasePath_, localdb::TamselDb::busyTimeoutMs);
    localdb::TamselDb::openDatabase(*connection);

    const core::TimePoint now = core::Clock::system().now();
    const localdb::DatasetScopeFileAttrCompanion bundle =
        recordingRows(options_, {scope, datasetUuid_, fileUuid_, versionId_, filePath_}, now);
    localdb::ops::addDatasetScopeFilesDIDs(*connection, bundle, now);

    // The markers exist and single-writer mode runs before the lock goes.
    connection_ = std::move(connection);
    try {
        writer_ = std::make_unique<devserver::LiveFileWriter>(filePath_, options_.maxRows);
    } catch (...) {
        // No reader may wait for a file that will never be written; the first failure is the one to tell.
        try {
            recordFileStatus(localdb::FileStatus::unavailable);
        } catch (const std::exception&) {
        }
        connection_.reset();
        throw;
    }
    // The first append comes from the event loop, after start() has returned and the lock is gone.
    timer_.start();
}

void Recording::step()
{
    if (finished_ || !writer_) {
        return;
    }
    try {
        writer_->step(options_.rowsPerStep);
    } catch (const std::exception& e) {
        end(QString::fromUtf8(e.what()));
        return;
    }
    // Comes before end(), so the last row count is reported ahead of finished().
    emit grew(writer_->rows());
    if (writer_->isComplete()) {
        end({});
    }
}

void Recording::finish()
{
    // Makes a repeated call harmless, such as a second signal after the recording has ended.
    if (finished_ || !writer_) {
        return;
    }
    try {
        writer_->finish();
    } catch (const std::exception& e) {
        end(QString::fromUtf8(e.what()));
        return;
    }
    end({});
}

void Recording::end(const QString& error)
{
    // The order matters: the writer closes the file before recordFileStatus() reads its size, the
    // connection outlives that update, and `finished_` is set before the signal, so its slots see
    // isFinished() as true.
    timer_.stop();
    writer_.reset();  // closes the file
    finished_ = true;
    QString problem = error;
    if (problem.isEmpty()) {
        try {
            recordFileStatus(localdb::FileStatus::complete);
        } catch (const std::exception& e) {
            // The file itself is complete here, but a status that could not be stored still counts
            // as a failed recording.
            problem = QString::fromUtf8(e.what());
        }
    }
    connection_.reset();
    emit finished(problem);
}

void Recording::recordFileStatus(localdb::FileStatus status)
{
    localdb::FilesCompanion change;
    change.status = status;
    // Read from disk at this moment; a file that was never created gives 0.
    change.size = qint64(QFileInfo(filePath_).size());
    localdb::ops::updateFile(*connection_, change, fileUuid_, versionId_, core::Clock::system().now());
}

}  // namespace sondrix::recorder
