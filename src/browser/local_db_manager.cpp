/*
 * Turns the browser's current selection into queries on the local database and writes datasets,
 * scopes and files into it. One process-wide instance is made on demand and dropped when the
 * home-bound state is reset. Reads take scope, day, text, attributes and ranking from the shared
 * selection notifier before they suspend, then hand a finished query to the access objects. Writes
 * follow dependency order: a scope row comes before its dataset, and a file's bytes are on disk
 * before its row is added.
 */
#include "browser/local_db_manager.h"

#include <QDir>
#include <QFile>

#include "browser/query_selection.h"
#include "browser/remote_local_mapping.h"
#include "core/clock.h"
#include "core/folders.h"
#include "core/home_bound.h"
#include "localdb/dataset_dao.h"
#include "localdb/small_daos.h"

namespace sondrix::browser {

namespace {
// A static inside a function exists from the first call on, so the slot can be used whatever the
// order in which other static objects are initialised.
std::unique_ptr<LocalDbManager>& slot()
{
    static std::unique_ptr<LocalDbManager> instance;
    return instance;
}

localdb::DateTime fromQDateTime(const QDateTime& t)
{
    // Milliseconds become microseconds, so 1500 ms gives 1500000; the result never carries a finer
    // step than one millisecond.
    return core::fromEpochMicros(t.toMSecsSinceEpoch() * 1000);
}
}  // namespace

LocalDbManager::LocalDbManager(std::shared_ptr<localdb::QueryExecutor> executor) : TamselDb(std::move(executor)) {}

LocalDbManager& LocalDbManager::instance()
{
    auto& s = slot();
    if (!s) {
        const QString path = core::getSqlDir() + QLatin1Char('/') + QString::fromLatin1(TamselDb::fileName);
        // The constructor is private, which rules out std::make_unique; the new expression runs
        // inside a member and may call it.
        s.reset(new LocalDbManager(localdb::openConnection(path)));
    }
    return *s;
}

bool LocalDbManager::hasInstance()
{
    return slot() != nullptr;
}

void LocalDbManager::resetForTests()
{
    // References obtained earlier from instance() dangle after this, so callers fetch the manager
    // again instead of storing it.
    slot().reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    core::home_bound::registerReset(core::home_bound::Rank::localDatabase, &LocalDbManager::resetForTests);
}  // namespace

namespace {

// A key without accepted values filters nothing, as on the server: the page and the collection days drop it
// alike, so the local and the server half of one list agree.
localdb::AttributeFilter attributesWithValues(const QuerySelectionNotifier& selection)
{
    localdb::AttributeFilter attributes;
    for (const auto& [key, values] : selection.attributeSelection()) {
        if (!values.isEmpty()) {
            attributes.set(key, values);
        }
    }
    return attributes;
}

}  // namespace

// Combines the selection with the paging arguments. For a selected day of 10 March without
// fromDateOnwards, the range runs from one microsecond before 10 March 00:00 to 11 March 00:00, so
// a dataset collected exactly at midnight belongs to the day that begins there.
localdb::DatasetQuery LocalDbManager::currentPageQuery(const std::optional<QDateTime>& fromDateOnwards, qint64 limit,
                                                       qint64 offset)
{
    const auto& selection = QuerySelectionNotifier::instance();
    if (!selection.selectedScopeUuid()) {
        throw std::logic_error("No scope is selected");
    }
    localdb::DatasetQuery q;
    q.scopeUuids = QStringList{*selection.selectedScopeUuid()};
    const std::optional<QDateTime>& day = selection.selectedDay();
    if (fromDateOnwards) {
        // A given start replaces the day's start and is passed on unshifted: as the bound is
        // exclusive, a dataset collected at exactly this time is left out.
        q.startDate = fromQDateTime(*fromDateOnwards);
    } else if (day) {
        // The store's start is exclusive; the day begins at its midnight, inclusive.
        q.startDate = fromQDateTime(*day) - std::chrono::microseconds(1);
    }
    // The end of the day applies even when fromDateOnwards supplied the start, so continuing a
    // list does not run past the selected day.
    if (day) {
        // The next local midnight: a day is 23 or 25 hours long when the clocks change.
        q.endDate = fromQDateTime(day->toLocalTime().addDays(1));
    }
    q.searchQuery = selection.searchText();
    q.attributes = attributesWithValues(selection);
    q.minRanking = selection.rankingFilter();
    q.limit = limit;
    q.offset = offset;
    return q;
}

QCoro::Task<std::vector<DatasetDBPtr>> LocalDbManager::getDatasetsLocal(std::optional<QDateTime> fromDateOnwards,
                                                                        qint64 limit, qint64 offset)
{
    // The query is complete before the first suspension, so a selection changed while the
    // statement runs does not affect this page. A missing scope surfaces as the task's failure.
    const localdb::DatasetQuery q = currentPageQuery(fromDateOnwards, limit, offset);
    auto bundles = co_await datasetDao().getDatasetScopeFileAttrs(q);
    std::vector<DatasetDBPtr> out;
    out.reserve(bundles.size());
    for (auto& b : bundles) {
        out.push_back(DatasetDB::fromLocalDataset(std::move(b)));
    }
    co_return out;
}

QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> LocalDbManager::getDatasetsLocalFromUuid(QString uuid,
                                                                                                   qint64 minRanking)
{
    // Only the uuid and the ranking floor are set, so the current selection plays no part. With
    // the default floor of 0 a dataset ranked -1 is not found; callers that need it pass -1.
    localdb::DatasetQuery q;
    q.uuid = uuid;
    q.minRanking = minRanking;
    auto found = co_await datasetDao().getDatasetScopeFileAttrs(q);
    if (found.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(found.front());
}

QCoro::Task<QList<QDateTime>> LocalDbManager::getDistinctDates()
{
    const auto& selection = QuerySelectionNotifier::instance();
    // Unlike currentPageQuery, a missing scope is no error here: the list is then passed on empty.
    QStringList scopes;
    if (selection.selectedScopeUuid()) {
        scopes << *selection.selectedScopeUuid();
    }
    co_return co_await datasetDao().getDistinctDates(attributesWithValues(selection), selection.rankingFilter(), scopes,
                                                     selection.searchText());
}

QCoro::Task<localdb::DatasetScopeFileAttr> LocalDbManager::addRemoteDataset(rest::DatasetRead record)
{
    const qint64 id = co_await datasetDao().addDatasetScopeFilesDIDs(DatasetUtils::remote2LocalDataset(record));
    // Reading back by id returns the row as the store holds it, which may differ from the record
    // passed in when the uuid was stored before.
    co_return co_await datasetDao().getDatasetById(id);
}

// Makes sure the scope row exists, then adds a dataset that refers to it. The name, description
// and archived flag come from the selected scope record but the uuid from scopeUuid, so the caller
// passes the uuid of that same scope.
QCoro::Task<> LocalDbManager::createEmptyDataset(localdb::DateTime collected, QString creator, qint64 ranking,
                                                 QString scopeUuid, bool synchronized, QString datasetUuid)
{
    const std::optional<rest::ScopeReadV3> scope = selectedScope();
    if (!scope) {
        throw std::logic_error("No scope record is selected");
    }
    // One reading of the clock serves both rows, so created and modified are equal in each.
    const localdb::DateTime now = core::Clock::system().now();
    localdb::ScopesCompanion s;
    s.uuid = scopeUuid;
    s.created = now;
    s.modified = now;
    s.name = (*scope)->name;
    s.description = (*scope)->description.value_or(QString());
    s.archived = (*scope)->isArchived.value_or(false);
    // The dataset refers to its scope by the local row id, which is known only after this step.
    const qint64 scopeId = co_await scopeDao().getOrCreate(s);

    localdb::DatasetScopeFileAttrCompanion bundle;
    localdb::DatasetsCompanion& d = bundle.dataset;
    d.uuid = datasetUuid;
    d.collected = collected;
    d.created = now;
    d.modified = now;
    d.name = QStringLiteral("New Dataset");
    d.scopeId = scopeId;
    d.creator = creator;
    d.description = std::optional<QString>(QString());
    d.keywords = QStringList();
    d.ranking = ranking;
    d.synchronized = synchronized;
    bundle.scope.uuid = scopeUuid;
    co_await datasetDao().addDatasetScopeFilesDIDs(std::move(bundle));
}

QCoro::Task<> LocalDbManager::addFile(localdb::FilesCompanion file)
{
    co_await fileDao().addFile(std::move(file));
}

// Checks the target, makes room for it, copies, and adds the row last, so that a failure in an
// earlier step throws before the database is touched. The view must yield a local path, because it
// is dereferenced without a check.
QCoro::Task<QString> LocalDbManager::addFileFromFileDB(std::shared_ptr<FileDB> file, QFileInfo source)
{
    const localdb::FilesCompanion companion = DatasetUtils::fileDB2fileCompanion(*file);
    const QString target = *companion.localPath.value();
    // This has to come before the steps below, which create folders and delete whatever file is at
    // the target.
    DatasetUtils::requireUnderDataDir(target);
    const QFileInfo targetInfo(target);
    if (!core::makePrivatePath(targetInfo.absolutePath())) {
        throw std::runtime_error(
            (QStringLiteral("Cannot create the folder ") + targetInfo.absolutePath()).toStdString());
    }
    // QFile::copy refuses to overwrite, so an existing file has to be removed first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw std::runtime_error((QStringLiteral("Cannot replace ") + target).toStdString());
    }
    QFile in(source.absoluteFilePath());
    if (!in.copy(target)) {
        throw std::runtime_error(
            (QStringLiteral("Cannot copy ") + source.absoluteFilePath() + QStringLiteral(": ") + in.errorString())
                .toStdString());
    }
    // A copy takes the source's mode; the data folder's files are the user's alone.
    core::makeFilePrivate(target);
    co_await addFile(companion);
    // A copy: co_return of a non-const lvalue moves from it (QCoro), and the view is shared.
    co_return QString(file->uuid);
}

QCoro::Task<> LocalDbManager::updateFile(QString fileUuid, qint64 versionId)
{
    // Status is the only field filled in; the uuid and version id select the row.
    localdb::FilesCompanion c;
    c.status = localdb::FileStatus::complete;
    co_await fileDao().updateFile(std::move(c), fileUuid, versionId);
}

}  // namespace sondrix::browser
