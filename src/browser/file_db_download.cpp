// The repository's getting of a version's contents onto the disk: the local-copy decision, the single flight
// per version and the download through the signed link with its retries on a digest mismatch.
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cmath>

#include "browser/dataset_db.h"
#include "browser/dataset_repository.h"
#include "browser/file_db.h"
#include "browser/remote_local_mapping.h"
#include "client/app_exception.h"
#include "client/file_download.h"
#include "core/app_logger.h"
#include "core/folders.h"
#include "localdb/console.h"

namespace sondrix::browser {

namespace {

// Counts the first try too, so there are at most two repeats. The log texts in fetchVerified spell
// the number out and have to change with it.
constexpr int kAttempts = 3;

// The downloads under way by version key. Two views of one version (before and after a refresh) must never
// write the same partial file.
QHash<QString, std::weak_ptr<DownloadFlight>>& flights()
{
    // Weak pointers, so the map does not keep a flight alive: the running coroutine, the view and
    // the waiters own it.
    static QHash<QString, std::weak_ptr<DownloadFlight>> map;
    return map;
}

std::shared_ptr<DownloadFlight> runningFlight(const QString& key)
{
    // An unknown key yields an empty weak pointer, so it ends as null just like a flight that has
    // expired or is done.
    auto flight = flights().value(key).lock();
    return flight && !flight->done ? flight : nullptr;
}

QCoro::Task<> waitFor(std::shared_ptr<DownloadFlight> flight)
{
    // The signal is emitted once, so waiting on a flight already done would never resume. The
    // flight is taken by value because its starter lets go of it while waiters are still
    // suspended.
    if (!flight->done) {
        co_await qCoro(flight.get(), &DownloadFlight::finished);
    }
}

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString errorText(const std::exception_ptr& e)
{
    // The project's own types are caught ahead of std::exception so that their message() supplies
    // the text.
    try {
        std::rethrow_exception(e);
    } catch (const client::AppException& a) {
        return a.message();
    } catch (const rest::http::HttpFailure& f) {
        return f.message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isSecured(const std::optional<rest::FileRead>& record)
{
    return record && (*record)->status == rest::FileStatus::secured;
}

// The path of the version's local copy when it can be used as it is; a complete copy of the wrong length is
// deleted (it is downloaded again).
std::optional<QString> usableLocalCopy(const FileDB& self)
{
    if (!self.localFile) {
        return std::nullopt;
    }
    const localdb::File& row = *self.localFile;
    const bool usable = row.status == localdb::FileStatus::complete || row.status == localdb::FileStatus::writing;
    // A row alone is not enough: its path must be set and lead to an existing regular file, or the
    // version counts as not on disk.
    if (!usable || !row.localPath || !QFileInfo(*row.localPath).isFile()) {
        return std::nullopt;
    }
    const QString path = *row.localPath;
    // The length is compared only for a complete copy that the server also knows. A file being
    // written has no final length yet, and a local-only version could not be fetched again if it
    // were removed. With a size of 1000, a complete copy of 700 bytes goes on to be deleted.
    if (!self.remoteFile || row.status == localdb::FileStatus::writing || QFileInfo(path).size() == self.size) {
        return path;
    }
    core::logger().warning(QStringLiteral("File ") + self.filename +
                           QStringLiteral(" already present on disk, but with wrong length -- removing file."));
    // Only files inside the data folder are ever deleted.
    DatasetUtils::requireUnderDataDir(path);
    QFile::remove(path);
    return std::nullopt;
}

// Fails before anything is asked of the server when the view lacks what a download needs.
void requireDownloadInputs(const FileDB& self)
{
    // The local row is required because its path names the download's destination. download() has
    // already tried to add a missing row, so one still absent here could not be read back.
    const bool hasPath = self.localFile && self.localFile->localPath;
    if (self.remoteFile && self.localFile && hasPath) {
        return;
    }
    const QString message = QStringLiteral("Error downloading file: ") + self.filename +
                            QStringLiteral(" - Missing required data: remoteFile: ") + flag(bool(self.remoteFile)) +
                            QStringLiteral(", localFile: ") + flag(bool(self.localFile)) +
                            QStringLiteral(", localPath: ") + flag(hasPath);
    core::logger().error(message);
    throw std::runtime_error(message.toStdString());
}

// The signed link's bytes into `path`, again on a digest mismatch up to kAttempts times. `api` must outlive it.
QCoro::Task<> fetchVerified(ServerSide& api, QUrl link, QString path, qint64 expectedSize, QString fileName,
                            ReceiveProgressCallback onReceiveProgress)
{
    auto& log = core::logger();
    // Left only by the break or by an exception. Mismatches on attempts 1 and 2 are logged and
    // tried again with the same link; on attempt 3 the exception goes to the caller. Any other
    // failure leaves at once, without a repeat.
    for (int attempt = 1;; ++attempt) {
        client::ReceiveProgress forward;
        if (onReceiveProgress) {
            forward = [onReceiveProgress](qint64 received, qint64 total) {
                // Reports with a negative total are dropped, so a receiver can compute a fraction
                // without checking the sign.
                if (total >= 0) {
                    onReceiveProgress(received, total);
                }
            };
        }
        try {
            co_await api.fetchSignedLink(link, path, expectedSize, fileName, forward);
            break;
        } catch (const client::ChecksumException&) {
            if (attempt >= kAttempts) {
                log.error(QStringLiteral("Checksum verification failed after 3 attempts, giving up."));
                throw;
            }
            log.warning(QStringLiteral("Checksum verification failed (attempt %1/3), retrying download.").arg(attempt));
        }
    }
}

}  // namespace

bool DatasetRepository::linkExpired(const rest::FileRead& record) const
{
    // The validity is in seconds and may have a fraction; both sides are compared in whole
    // milliseconds. 1700000000.25 becomes 1700000000250, and the link counts as expired from
    // 1700000000251 on; at the equal millisecond it is still valid. The caller must have checked
    // that s3Validity is set.
    const double seconds = record->s3Validity->toDouble();
    const auto validUntil = static_cast<qint64>(std::llround(seconds * 1000.0));
    return validUntil < core::toEpochMicros(clock_.now()) / 1000;
}

int downloadsInFlight()
{
    int n = 0;
    for (const auto& weak : std::as_const(flights())) {
        // Flights that have expired or are already done may still have an entry in the map, so its
        // size would not be the answer.
        const auto flight = weak.lock();
        n += flight && !flight->done ? 1 : 0;
    }
    return n;
}

QCoro::Task<std::optional<QString>> FileDB::getFileFromDisk(ReceiveProgressCallback onReceiveProgress)
{
    // Passing an owning pointer keeps the view alive while the task is suspended; the view must
    // therefore already be owned by a shared_ptr.
    return DatasetRepository::of(*this)->fileFromDisk(shared_from_this(), std::move(onReceiveProgress));
}

QCoro::Task<> DatasetRepository::reloadLocalRow(std::shared_ptr<FileDB> self)
{
    // Holds the repository for the life of the coroutine frame, since its other owners may let go
    // during a suspension. The coroutines below do the same.
    const auto keep = shared_from_this();
    const QString fileUuid = self->uuid;
    const qint64 version = self->versionId;
    auto row = co_await mirror_->fileRow(fileUuid, version);
    // When the mirror has no such row, the view keeps the one it holds.
    if (row) {
        self->localFile = std::move(row);
    }
}

QCoro::Task<std::optional<QString>> DatasetRepository::fileFromDisk(std::shared_ptr<FileDB> self,
                                                                    ReceiveProgressCallback onReceiveProgress)
{
    const auto keep = shared_from_this();
    const QString key = self->versionKey();
    // Waiting comes before the look at the disk: a download that has just ended may have left a
    // complete copy, and then no second one is started.
    co_await awaitEarlierDownload(self, key);
    if (auto path = usableLocalCopy(*self)) {
        co_return path;
    }
    co_await runDownloadFlight(self, key, std::move(onReceiveProgress));
    // The flight can end without an error and without a file, when an expired link could not be
    // renewed. That is the case that returns no path; other failures have been thrown by now.
    if (self->localFile && self->localFile->localPath && QFileInfo(*self->localFile->localPath).isFile()) {
        // A copy: returning the member itself would move it out of the row.
        const QString path = *self->localFile->localPath;
        co_return path;
    }
    co_return std::nullopt;
}

QCoro::Task<> DatasetRepository::awaitEarlierDownload(std::shared_ptr<FileDB> self, QString key)
{
    const auto keep = shared_from_this();
    // A copy of the pointer, because the flight's end resets pendingDownload. No reload is needed
    // on this branch: the download ran on this same view and refreshed its row.
    if (const auto own = self->pendingDownload) {
        co_await waitFor(own);
        if (own->failure) {
            std::rethrow_exception(own->failure);
        }
    } else if (const auto other = runningFlight(key)) {
        // Another view of this version is downloading it: its outcome is ours, and its row is newer.
        co_await waitFor(other);
        if (other->failure) {
            std::rethrow_exception(other->failure);
        }
        co_await reloadLocalRow(self);
    }
}

QCoro::Task<> DatasetRepository::runDownloadFlight(std::shared_ptr<FileDB> self, QString key,
                                                   ReceiveProgressCallback onReceiveProgress)
{
    const auto keep = shared_from_this();
    const auto flight = std::make_shared<DownloadFlight>();
    // Both registrations happen before the first suspension, so a request arriving during the
    // download finds the flight, through this view or through the key from another view.
    self->pendingDownload = flight;
    flights().insert(key, flight);
    std::exception_ptr failure;
    try {
        co_await download(self, std::move(onReceiveProgress));
    } catch (...) {
        // Kept instead of thrown on, because the flight must be closed and its waiters woken in
        // the failing case too.
        failure = std::current_exception();
    }
    // The outcome is stored before the signal, since waiters read failure as soon as they resume.
    // The flight is also unregistered first, so a waiter that goes on to download does not meet
    // this finished one.
    flight->done = true;
    flight->failure = failure;
    // Here and in the map, only this flight's own registration is removed; a newer one under the
    // same view or key stays.
    if (self->pendingDownload == flight) {
        self->pendingDownload.reset();
    }
    if (flights().value(key).lock() == flight) {
        flights().remove(key);
    }
    emit flight->finished();
    // Waiters take the failure from the flight; this passes it to the request that started the
    // download.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> DatasetRepository::download(std::shared_ptr<FileDB> self, ReceiveProgressCallback onReceiveProgress)
{
    const auto keep = shared_from_this();
    // A version known only to the server gets a local row first, as the row holds the destination
    // path and later the complete status. Inserting it takes the dataset view, which the file view
    // references only weakly.
    if (!self->localFile && self->remoteFile) {
        const std::shared_ptr<DatasetDB> owner = self->dataset.lock();
        if (!owner) {
            throw std::runtime_error("Error downloading file: " + self->filename.toStdString() +
                                     " - the dataset it belongs to is gone");
        }
        const rest::FileRead record = *self->remoteFile;
        co_await insertServerFile(owner, record);
        // The insert goes to the database, not to this view; without the reload localFile would
        // stay empty and the input check would fail.
        co_await reloadLocalRow(self);
        localdb::printLine(QStringLiteral("adding file to localDB: ") + self->name);
    }
    co_await downloadFromSignedLink(self, std::move(onReceiveProgress));
}

QCoro::Task<> DatasetRepository::downloadFromSignedLink(std::shared_ptr<FileDB> self,
                                                        ReceiveProgressCallback onReceiveProgress)
{
    const auto keep = shared_from_this();
    core::logger().info(QStringLiteral("Starting download for file: ") + self->filename);
    requireDownloadInputs(*self);
    // The status comes before the link, because this step may replace the server record, and the
    // expiry must be judged on the record whose link will be used.
    co_await requireSecured(self);
    const bool linkUsable = co_await renewExpiredLink(self);
    // Ends quietly instead of throwing, which fileFromDisk turns into an empty result.
    if (!linkUsable) {
        co_return;
    }
    co_await fetchAndMarkComplete(self, std::move(onReceiveProgress));
}

QCoro::Task<> DatasetRepository::requireSecured(std::shared_ptr<FileDB> self)
{
    const auto keep = shared_from_this();
    if (isSecured(self->remoteFile)) {
        co_return;
    }
    auto& log = core::logger();
    const QString fileUuid = self->uuid;
    const qint64 version = self->versionId;
    log.info(QStringLiteral("File status is not secured, getting updated status from remote API"));
    try {
        // Asks once and does not wait for the status to change; a later request has to try again.
        auto fresh = co_await server_->fileVersion(fileUuid, version);
        if (!fresh) {
            throw std::runtime_error("The server has no record of version " + std::to_string(version) + " of file " +
                                     self->filename.toStdString());
        }
        // Stored before the check, so the view holds the newer record even when the status is
        // still not secured and this throws.
        self->remoteFile = std::move(fresh);
        if (!isSecured(self->remoteFile)) {
            throw client::RemoteFileStatusException(
                QStringLiteral("Remote file status is not secured. Try again download later"));
        }
    } catch (...) {
        log.error(QStringLiteral("Failed to get updated file status: ") + errorText(std::current_exception()));
        throw;
    }
}

QCoro::Task<bool> DatasetRepository::renewExpiredLink(std::shared_ptr<FileDB> self)
{
    const auto keep = shared_from_this();
    // linkExpired reads the validity without a check, so a record lacking it is stopped here. This
    // is an error, while a renewal that fails below is logged and answered with false.
    if (!(*self->remoteFile)->s3Validity) {
        throw std::runtime_error("The server record of " + self->filename.toStdString() +
                                 " says nothing of how long its link is valid");
    }
    if (!linkExpired(*self->remoteFile)) {
        co_return true;
    }
    auto& log = core::logger();
    const QString fileUuid = self->uuid;
    const qint64 version = self->versionId;
    log.info(QStringLiteral("S3 link expired, requesting a new one"));
    std::optional<rest::FileRead> fresh;
    bool refreshFailed = false;
    try {
        fresh = co_await server_->fileVersion(fileUuid, version);
    } catch (...) {
        log.error(QStringLiteral("Failed to refresh S3 link: ") + errorText(std::current_exception()));
        refreshFailed = true;
    }
    if (refreshFailed) {
        co_return false;
    }
    if (!fresh) {
        log.error(QStringLiteral("Could not refresh S3 link"));
        co_return false;
    }
    self->remoteFile = std::move(fresh);
    co_return true;
}

QCoro::Task<> DatasetRepository::fetchAndMarkComplete(std::shared_ptr<FileDB> self,
                                                      ReceiveProgressCallback onReceiveProgress)
{
    const auto keep = shared_from_this();
    auto& log = core::logger();
    // Outside the try block: GCC 12 loses locals declared inside one across the coroutine's suspensions.
    const QString path = self->localFile->localPath.value_or(QString());
    const QUrl link((*self->remoteFile)->s3Link.value_or(QString()));
    const qint64 expectedSize = self->size;
    const QString fileName = self->filename;
    // Measures all attempts together and the status update, not just the last transfer.
    QElapsedTimer clock;
    clock.start();
    try {
        // Never write outside the data folder, whatever the row says.
        DatasetUtils::requireUnderDataDir(path);
        if (!core::makePrivatePath(QFileInfo(path).absolutePath())) {
            throw std::runtime_error("Cannot create the folder of " + path.toStdString());
        }
        // The row is marked complete only after this returns, so a failed or mismatching transfer
        // does not give it that status.
        co_await fetchVerified(*server_, link, path, expectedSize, fileName, std::move(onReceiveProgress));
        try {
            co_await markComplete(self);
        } catch (...) {
            // Names the failing step; the outer handler then logs the same error once more as a
            // download failure.
            log.error(QStringLiteral("Failed to update file status to complete: ") +
                      errorText(std::current_exception()));
            throw;
        }
        log.info(QStringLiteral("Download of ") + fileName + QStringLiteral(" completed in ") +
                 QString::number(clock.elapsed()) + QStringLiteral(" ms"));
    } catch (...) {
        log.error(QStringLiteral("Error during file download: ") + errorText(std::current_exception()));
        throw;
    }
}

QCoro::Task<> DatasetRepository::markComplete(std::shared_ptr<FileDB> self)
{
    const auto keep = shared_from_this();
    const QString fileUuid = self->uuid;
    const qint64 version = self->versionId;
    co_await mirror_->markComplete(fileUuid, version);
    // Brings the new status into the view. With the old row, the next request could find the copy
    // unusable and download it again.
    co_await reloadLocalRow(self);
}

}  // namespace sondrix::browser
