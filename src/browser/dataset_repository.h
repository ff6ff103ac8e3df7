#pragma once
// The steps that fetch, convert and store merged views over the two sides: the re-reads of a dataset from
// the mirror and the server, the copying of what the mirror lacks, the download of a file version through its
// signed link with the row marked complete afterwards, the upload, the lookup by uuid, the list pages and the
// ranking changes. The views keep their merged values; this object only moves data between them and the sides.
// A view made without a repository uses the process default one (the API client and the local database).
// THREADING: main thread only; every step resumes on the main thread and holds the repository and the view
// alive across its suspensions.
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "browser/data_sides.h"
#include "browser/dataset_db.h"
#include "browser/file_db.h"
#include "core/clock.h"

namespace sondrix::browser {

// Awaits every task (all already started) and then raises the first failure, if any.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks);

class DatasetRepository : public std::enable_shared_from_this<DatasetRepository> {
public:
    // Make it with std::make_shared: the steps hold it alive. `clock` (for signed-link validity) must outlive it.
    DatasetRepository(std::shared_ptr<ServerSide> server, std::shared_ptr<MirrorSide> mirror,
                      const core::Clock& clock = core::Clock::system());

    // Over the default sides and the system clock; kept until the process ends.
    static std::shared_ptr<DatasetRepository> processDefault();
    // The view's own repository, else the process default.
    static std::shared_ptr<DatasetRepository> of(const DatasetDB& view);
    // The repository of the version's dataset view, else the process default.
    static std::shared_ptr<DatasetRepository> of(const FileDB& file);

    ServerSide& server() const { return *server_; }
    MirrorSide& mirror() const { return *mirror_; }

    // --- a dataset's re-reads and copies (see DatasetDB for what each promises) ---
    QCoro::Task<> refreshLocal(DatasetDBPtr view, qint64 minRanking = 0);
    QCoro::Task<> refreshRemote(DatasetDBPtr view);
    QCoro::Task<> refreshRemoteAndCopy(DatasetDBPtr view);
    QCoro::Task<> copyMissing(DatasetDBPtr view);
    QCoro::Task<> insertServerFiles(DatasetDBPtr view, std::vector<rest::FileRead> records);
    QCoro::Task<> insertServerFile(DatasetDBPtr view, rest::FileRead record);

    // --- a file version's contents (see FileDB::getFileFromDisk) and its upload ---
    QCoro::Task<std::optional<QString>> fileFromDisk(std::shared_ptr<FileDB> file,
                                                     ReceiveProgressCallback onReceiveProgress = {});
    // Fails when the version's dataset view is gone.
    QCoro::Task<QString> upload(std::shared_ptr<FileDB> file, QString localPath);

    // --- lookups, pages and rankings over both sides ---
    // Both sides merged: a mirror failure reaches the caller, a server failure is logged and counts as no
    // record; null when neither side has it.
    QCoro::Task<DatasetDBPtr> lookup(QString uuid);
    QCoro::Task<std::vector<DatasetDBPtr>> serverPage(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                      std::optional<qint64> offset);
    QCoro::Task<std::vector<DatasetDBPtr>> mirrorPage(std::optional<QDateTime> from, qint64 limit, qint64 offset);
    // Changes the ranking on every side the view exists on, both at once; waits for both and fails with the
    // first failure (the other side keeps its change).
    QCoro::Task<> setRanking(DatasetDBPtr view, qint64 ranking);
    QCoro::Task<> setFileRanking(std::shared_ptr<FileDB> file, qint64 ranking);

private:
    // A view made here uses this repository.
    DatasetDBPtr adopt(DatasetDBPtr view);
    QCoro::Task<> storeRemoteIfNoLocal(DatasetDBPtr view);
    QCoro::Task<> download(std::shared_ptr<FileDB> file, ReceiveProgressCallback onReceiveProgress);
    // Waits for a download of the version under way (this view's or another's) and takes on its failure.
    QCoro::Task<> awaitEarlierDownload(std::shared_ptr<FileDB> file, QString key);
    // The download as the version's one flight: others wait for it and share its outcome.
    QCoro::Task<> runDownloadFlight(std::shared_ptr<FileDB> file, QString key,
                                    ReceiveProgressCallback onReceiveProgress);
    QCoro::Task<> downloadFromSignedLink(std::shared_ptr<FileDB> file, ReceiveProgressCallback onReceiveProgress);
    // A version not secured yet is asked for again; it fails unless the fresh record says secured.
    QCoro::Task<> requireSecured(std::shared_ptr<FileDB> file);
    // An expired link is asked for again; false (logged) when that fails, and nothing is downloaded.
    QCoro::Task<bool> renewExpiredLink(std::shared_ptr<FileDB> file);
    QCoro::Task<> fetchAndMarkComplete(std::shared_ptr<FileDB> file, ReceiveProgressCallback onReceiveProgress);
    QCoro::Task<> markComplete(std::shared_ptr<FileDB> file);
    // Re-reads the local row (another view of the version may have changed it).
    QCoro::Task<> reloadLocalRow(std::shared_ptr<FileDB> file);
    bool linkExpired(const rest::FileRead& record) const;

    std::shared_ptr<ServerSide> server_;
    std::shared_ptr<MirrorSide> mirror_;
    const core::Clock& clock_;
};

}  // namespace sondrix::browser
