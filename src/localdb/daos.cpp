// The access objects' coroutines: each posts one job to the SQL worker.
#include "localdb/dataset_dao.h"
#include "localdb/fts.h"
#include "localdb/small_daos.h"
#include "localdb/tamsel_db.h"

namespace sondrix::localdb {

using Attrs = std::vector<DatasetScopeFileAttr>;

// The query is copied into the lambda because this function returns its task, and drops its
// parameters, without waiting for the job. The other methods here capture by value for the same
// reason.
QCoro::Task<Attrs> DatasetDao::getDatasetScopeFileAttrs(DatasetQuery query)
{
    return db_.read<Attrs>([query](SqlConnection& c) { return ops::getDatasetScopeFileAttrs(c, query); });
}

// An unknown id makes the job throw a LocalDbError. FileDao::getFileFromUUIDandVersionId differs
// in that its result type is an optional.
QCoro::Task<DatasetScopeFileAttr> DatasetDao::getDatasetById(qint64 id)
{
    return db_.read<DatasetScopeFileAttr>([id](SqlConnection& c) { return ops::getDatasetById(c, id); });
}

QCoro::Task<QList<QDateTime>> DatasetDao::getDistinctDates(AttributeFilter attributes, std::optional<qint64> ranking,
                                                           QStringList scopeUuids, std::optional<QString> searchText)
{
    // [=] copies just the four arguments. No member is used inside the lambda, so `this` is not
    // captured and the job itself does not depend on this access object staying alive.
    return db_.read<QList<QDateTime>>(
        [=](SqlConnection& c) { return ops::getDistinctDates(c, attributes, ranking, scopeUuids, searchText); });
}

QCoro::Task<qint64> DatasetDao::addDatasetScopeFilesDIDs(DatasetScopeFileAttrCompanion bundle)
{
    // The time is taken before the job is posted, so a wait for the worker does not shift it, and
    // the whole bundle is handled with this one value. The other methods that pass `now` do the
    // same.
    const DateTime now = db_.now();
    return db_.run<qint64>([bundle, now](SqlConnection& c) { return ops::addDatasetScopeFilesDIDs(c, bundle, now); });
}

QCoro::Task<qint64> DatasetDao::getOrCreate(DatasetsCompanion dataset)
{
    // ops::getOrCreateDataset has no time parameter, so none is read here; any modification time
    // has to come in with the companion.
    return db_.run<qint64>([dataset](SqlConnection& c) { return ops::getOrCreateDataset(c, dataset); });
}

QCoro::Task<qint64> DatasetDao::createDataset(DatasetsCompanion dataset)
{
    return db_.run<qint64>([dataset](SqlConnection& c) { return ops::createDataset(c, dataset); });
}

QCoro::Task<qint64> DatasetDao::updateDataset(QString uuid, DatasetsCompanion dataset)
{
    const DateTime now = db_.now();
    return db_.run<qint64>([=](SqlConnection& c) { return ops::updateDataset(c, uuid, dataset, now); });
}

QCoro::Task<void> DatasetDao::updateDatasetAndAttributes(AttributeMap attributes, DatasetsCompanion dataset,
                                                         QString uuid)
{
    const DateTime now = db_.now();
    // Columns, attributes and search text travel in one job rather than three, so the caller has a
    // single task to await.
    return db_.run<void>([=](SqlConnection& c) { ops::updateDatasetAndAttributes(c, attributes, dataset, uuid, now); });
}

QCoro::Task<void> DatasetDao::updateSearchHelper(qint64 datasetId)
{
    const DateTime now = db_.now();
    return db_.run<void>([=](SqlConnection& c) { ops::updateSearchHelper(c, datasetId, now); });
}

QString DatasetDao::generateSearchHelper(const AttributeMap& attributes, const DatasetsCompanion& dataset,
                                         const std::vector<FilesCompanion>& files)
{
    // The qualification is needed: inside the class the bare name finds this static member first,
    // and the call would recurse without end.
    return localdb::generateSearchHelper(attributes, dataset, files);
}

QCoro::Task<std::vector<qint64>> FileDao::addFilesBatch(std::vector<FilesCompanion> files, bool updateSearchHelper)
{
    const DateTime now = db_.now();
    // One job and one time serve the whole list, however many files it holds. updateSearchHelper
    // here is the flag given by the caller, not the DatasetDao method of that name.
    return db_.run<std::vector<qint64>>(
        [=](SqlConnection& c) { return ops::addFilesBatch(c, files, updateSearchHelper, now); });
}

QCoro::Task<qint64> FileDao::addFile(FilesCompanion file)
{
    const DateTime now = db_.now();
    return db_.run<qint64>([=](SqlConnection& c) { return ops::addFile(c, file, now); });
}

QCoro::Task<qint64> FileDao::getOrCreate(FilesCompanion file)
{
    return db_.run<qint64>([file](SqlConnection& c) { return ops::getOrCreateFile(c, file); });
}

QCoro::Task<qint64> FileDao::insertFile(FilesCompanion file)
{
    return db_.run<qint64>([file](SqlConnection& c) { return ops::insertFile(c, file); });
}

QCoro::Task<void> FileDao::updateFile(FilesCompanion file, QString uuid, qint64 versionId)
{
    const DateTime now = db_.now();
    // The uuid and version id are passed beside the companion, so the row to change is named
    // separately from the columns to set.
    return db_.run<void>([=](SqlConnection& c) { ops::updateFile(c, file, uuid, versionId, now); });
}

QCoro::Task<std::optional<File>> FileDao::getFileFromUUIDandVersionId(QString uuid, qint64 versionId)
{
    return db_.read<std::optional<File>>(
        [=](SqlConnection& c) { return ops::getFileFromUUIDandVersionId(c, uuid, versionId); });
}

QCoro::Task<qint64> ScopeDao::getOrCreate(ScopesCompanion scope)
{
    return db_.run<qint64>([scope](SqlConnection& c) { return ops::getOrCreateScope(c, scope); });
}

QCoro::Task<qint64> ScopeDao::create(ScopesCompanion scope)
{
    return db_.run<qint64>([scope](SqlConnection& c) { return ops::createScope(c, scope); });
}

QCoro::Task<qint64> DatasetDIDDao::getOrCreate(DatasetAttrsCompanion attribute)
{
    // The operations behind this class are named after attributes: the two methods run
    // ops::getOrCreateAttr and ops::createAttr.
    return db_.run<qint64>([attribute](SqlConnection& c) { return ops::getOrCreateAttr(c, attribute); });
}

QCoro::Task<qint64> DatasetDIDDao::create(DatasetAttrsCompanion attribute)
{
    return db_.run<qint64>([attribute](SqlConnection& c) { return ops::createAttr(c, attribute); });
}

}  // namespace sondrix::localdb
