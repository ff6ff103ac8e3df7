// The repository's sides, the process default, and the steps that reach both sides at once: the lookup by
// uuid, the list pages and the ranking changes. The re-reads and copies are in dataset_sync.cpp, the
// downloads in file_db_download.cpp, the upload in file_upload.cpp.
#include "browser/dataset_repository.h"

#include <exception>

#include "browser/error_text.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"

namespace sondrix::browser {

// A failure does not stop the loop, so no task is left unawaited when the caller goes on. The
// failure raised is the first in list order, not in time: if the second task fails early and the
// first one later, the first one's error is kept and the second's is dropped. An empty list
// finishes at once.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await std::move(t);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

DatasetRepository::DatasetRepository(std::shared_ptr<ServerSide> server, std::shared_ptr<MirrorSide> mirror,
                                     const core::Clock& clock)
    : server_(std::move(server)), mirror_(std::move(mirror)), clock_(clock)
{
}

std::shared_ptr<DatasetRepository> DatasetRepository::processDefault()
{
    static const auto repository = std::make_shared<DatasetRepository>(defaultServerSide(), defaultMirrorSide());
    return repository;
}

std::shared_ptr<DatasetRepository> DatasetRepository::of(const DatasetDB& view)
{
    return view.repository ? view.repository : processDefault();
}

// The version holds its dataset view weakly, so the view can be gone by now; the default then
// stands in.
std::shared_ptr<DatasetRepository> DatasetRepository::of(const FileDB& file)
{
    const std::shared_ptr<DatasetDB> owner = file.dataset.lock();
    return owner ? of(*owner) : processDefault();
}

// A view that already has a repository keeps it, and null passes through unchanged. The view is
// changed in place, so a caller may ignore the result.
DatasetDBPtr DatasetRepository::adopt(DatasetDBPtr view)
{
    if (view && !view->repository) {
        view->repository = shared_from_this();
    }
    return view;
}

QCoro::Task<DatasetDBPtr> DatasetRepository::lookup(QString uuid)
{
    const auto keep = shared_from_this();
    // This await is outside the try block on purpose: a mirror failure ends the lookup before the
    // server is asked.
    auto bundle = co_await mirror_->datasetBundle(uuid, 0);
    std::optional<rest::DatasetRead> record;
    try {
        record = co_await server_->dataset(uuid);
    } catch (...) {
        core::logger().error(currentErrorText(), std::nullopt, core::StackTrace::capture());
    }
    std::vector<DatasetDBPtr> views;
    if (bundle) {
        views.push_back(adopt(DatasetDB::fromLocalDataset(std::move(*bundle))));
    }
    if (record) {
        views.push_back(adopt(DatasetDB::fromRemoteDataset(*record)));
    }
    // Must come before the merge, which fails on an empty list. With a single view the merge has
    // just that side to work from.
    if (views.empty()) {
        co_return DatasetDBPtr();
    }
    co_return DatasetDB::mergeDatasets(views);
}

QCoro::Task<std::vector<DatasetDBPtr>> DatasetRepository::serverPage(std::optional<QDateTime> from,
                                                                     std::optional<qint64> limit,
                                                                     std::optional<qint64> offset)
{
    const auto keep = shared_from_this();
    const auto records = co_await server_->search(from, limit, offset);
    std::vector<DatasetDBPtr> out;
    out.reserve(records.size());
    for (const auto& r : records) {
        out.push_back(adopt(DatasetDB::fromRemoteDataset(r)));
    }
    co_return out;
}

// The mirror hands over finished views, so they only need this repository set, whereas serverPage
// converts records first.
QCoro::Task<std::vector<DatasetDBPtr>> DatasetRepository::mirrorPage(std::optional<QDateTime> from, qint64 limit,
                                                                     qint64 offset)
{
    const auto keep = shared_from_this();
    auto views = co_await mirror_->page(from, limit, offset);
    for (auto& v : views) {
        adopt(v);
    }
    co_return views;
}

// QCoro tasks run from the moment they are called, so both changes are under way before the first
// await. A view on neither side leaves the list empty and nothing happens. The view's own ranking
// field is not touched here; a re-read has to bring the new value in.
QCoro::Task<> DatasetRepository::setRanking(DatasetDBPtr view, qint64 ranking)
{
    const auto keep = shared_from_this();
    std::vector<QCoro::Task<>> started;
    if (view->isRemote) {
        started.push_back(server_->setDatasetRanking(view->uuid, ranking));
    }
    if (view->isLocal) {
        started.push_back(mirror_->setDatasetRanking(view->uuid, ranking));
    }
    co_await awaitAll(std::move(started));
}

// Unlike setRanking, this asks both sides without checking where the version exists, so a side
// that rejects an unknown version makes the whole call fail.
QCoro::Task<> DatasetRepository::setFileRanking(std::shared_ptr<FileDB> file, qint64 ranking)
{
    const auto keep = shared_from_this();
    std::vector<QCoro::Task<>> started;
    started.push_back(server_->setFileRanking(file->uuid, file->versionId, ranking));
    started.push_back(mirror_->setFileRanking(file->uuid, file->versionId, ranking));
    co_await awaitAll(std::move(started));
}

}  // namespace sondrix::browser
