/*
 * Passes ranking changes, uuid lookups and server searches on to a dataset repository. Updates and
 * lookups that are given a view or repository use that one; the rest go to the process default.
 */
#include "browser/local_remote_queries.h"

#include <exception>

#include "browser/dataset_repository.h"
#include "browser/error_text.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"

namespace sondrix::browser {

QCoro::Task<> DatasetUpdater::updateSingleDataset(DatasetDBPtr dataset, qint64 ranking)
{
    return DatasetRepository::of(*dataset)->setRanking(std::move(dataset), ranking);
}

// QCoro tasks start running when called, so the changes are under way together before awaitAll
// waits for them. The tasks are kept in the vector because their results and failures are
// collected there.
QCoro::Task<> DatasetUpdater::updateMultipleDatasets(std::vector<DatasetDBPtr> datasets, qint64 ranking)
{
    std::vector<QCoro::Task<>> started;
    for (auto& d : datasets) {
        started.push_back(DatasetRepository::of(*d)->setRanking(d, ranking));
    }
    co_await awaitAll(std::move(started));
}

QCoro::Task<> FileUpdater::updateSingleFile(std::shared_ptr<FileDB> file, qint64 ranking)
{
    // Held in a local variable so that the repository outlives the suspended call.
    const auto repository = DatasetRepository::of(*file);
    try {
        co_await repository->setFileRanking(file, ranking);
    } catch (...) {
        core::logger().error(QStringLiteral("Error updating file: "), currentErrorText(), core::StackTrace::capture());
        throw;
    }
}

QCoro::Task<DatasetDBPtr> getDatasetDBFromUuid(std::shared_ptr<DatasetRepository> repository, QString uuid)
{
    // The lookup takes its own hold on what it needs; this function only picks the repository.
    return (repository ? repository : DatasetRepository::processDefault())->lookup(std::move(uuid));
}

QCoro::Task<DatasetDBPtr> getDatasetDBFromUuid(QString uuid)
{
    return getDatasetDBFromUuid(nullptr, std::move(uuid));
}

QCoro::Task<std::vector<DatasetDBPtr>> getMeasurementsList(std::optional<QDateTime> fromDateOnwards,
                                                           std::optional<qint64> limit, std::optional<qint64> offset)
{
    return DatasetRepository::processDefault()->serverPage(fromDateOnwards, limit, offset);
}

}  // namespace sondrix::browser
