#include "browser/local_remote_queries.h"

#include <exception>

#include "browser/error_text.h"
#include "browser/local_db_manager.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "localdb/dataset_dao.h"
#include "localdb/small_daos.h"

namespace sondrix::browser {

namespace {

QCoro::Task<> updateLocalRanking(QString uuid, qint64 ranking)
{
    localdb::DatasetsCompanion c;
    c.ranking = ranking;
    co_await LocalDbManager::instance().datasetDao().updateDataset(uuid, c);
}

// Awaits every task (all already started) and then raises the first failure, if any.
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

QCoro::Task<> updateDataset(DatasetDBPtr dataset, qint64 ranking)
{
    std::vector<QCoro::Task<>> started;
    if (dataset->isRemote) {
        const rest::DatasetUpdate update(
            [&](rest::DatasetUpdateBuilder& b) { b.set(&rest::DatasetUpdateFields::ranking, ranking); });
        started.push_back(client::ApiClient::instance().updateDataset(dataset->uuid, update));
    }
    if (dataset->isLocal) {
        started.push_back(updateLocalRanking(dataset->uuid, ranking));
    }
    co_await awaitAll(std::move(started));
}

QCoro::Task<> updateRemoteFile(QString uuid, qint64 versionId, qint64 ranking)
{
    const rest::FileUpdate update(
        [&](rest::FileUpdateBuilder& b) { b.set(&rest::FileUpdateFields::ranking, ranking); });
    co_await client::ApiClient::instance().getFilesApi().updateFileApiV2FilePatch(update, uuid, versionId);
}

QCoro::Task<> updateLocalFile(QString uuid, qint64 versionId, qint64 ranking)
{
    localdb::FilesCompanion c;
    c.ranking = ranking;
    co_await LocalDbManager::instance().fileDao().updateFile(c, uuid, versionId);
}

}  // namespace

QCoro::Task<> DatasetUpdater::updateSingleDataset(DatasetDBPtr dataset, qint64 ranking)
{
    co_await updateDataset(std::move(dataset), ranking);
}

QCoro::Task<> DatasetUpdater::updateMultipleDatasets(std::vector<DatasetDBPtr> datasets, qint64 ranking)
{
    std::vector<QCoro::Task<>> started;
    for (auto& d : datasets) {
        started.push_back(updateDataset(d, ranking));
    }
    co_await awaitAll(std::move(started));
}

QCoro::Task<> FileUpdater::updateSingleFile(std::shared_ptr<FileDB> file, qint64 ranking)
{
    std::vector<QCoro::Task<>> started;
    started.push_back(updateRemoteFile(file->uuid, file->versionId, ranking));
    started.push_back(updateLocalFile(file->uuid, file->versionId, ranking));
    try {
        co_await awaitAll(std::move(started));
    } catch (...) {
        core::logger().error(QStringLiteral("Error updating file: "), currentErrorText(), core::StackTrace::capture());
        throw;
    }
}

QCoro::Task<DatasetDBPtr> getDatasetDBFromUuid(QString uuid)
{
    auto bundle = co_await LocalDbManager::instance().getDatasetsLocalFromUuid(uuid);
    std::optional<rest::DatasetRead> record;
    try {
        record = co_await client::ApiClient::instance().getDataset(uuid);
    } catch (...) {
        core::logger().error(currentErrorText(), std::nullopt, core::StackTrace::capture());
    }
    std::vector<DatasetDBPtr> views;
    if (bundle) {
        views.push_back(DatasetDB::fromLocalDataset(std::move(*bundle)));
    }
    if (record) {
        views.push_back(DatasetDB::fromRemoteDataset(*record));
    }
    if (views.empty()) {
        co_return DatasetDBPtr();
    }
    co_return DatasetDB::mergeDatasets(views);
}

QCoro::Task<std::vector<DatasetDBPtr>> getMeasurementsList(std::optional<QDateTime> fromDateOnwards,
                                                           std::optional<qint64> limit, std::optional<qint64> offset)
{
    const auto records = co_await client::ApiClient::instance().getMeasurementsList(fromDateOnwards, limit, offset);
    std::vector<DatasetDBPtr> out;
    out.reserve(records.size());
    for (const auto& r : records) {
        out.push_back(DatasetDB::fromRemoteDataset(r));
    }
    co_return out;
}

}  // namespace sondrix::browser
