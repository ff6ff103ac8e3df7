// The write side: storing whole datasets, changing their columns and attribute sets, search texts, and the
// insert-or-ignore / get-or-create writes of files, scopes and attribute pairs.
#include "localdb/console.h"
#include "localdb/dataset_ops.h"
#include "localdb/errors.h"
#include "localdb/fts.h"
#include "localdb/table_ops.h"

namespace sondrix::localdb::ops {

namespace {

// The one row whose natural key matches, nullopt when none; more than one fails.
std::optional<qint64> lookupId(SqlConnection& conn, const QString& sql, const std::vector<SqlValue>& params,
                               const QString& what)
{
    const SqlResult r = conn.select(sql, params);
    // Two matches mean the key no longer points at one row, so the call fails instead of picking
    // one of them.
    if (r.size() > 1) {
        throw LocalDbError(QStringLiteral("More than one %1 has that key").arg(what));
    }
    if (r.empty()) {
        return std::nullopt;
    }
    return std::get<qint64>(r.at(0, r.columnIndex(QStringLiteral("id"))));
}

// INSERT OR IGNORE that never reports the id of an unrelated earlier insert: when SQLite skipped the row,
// the row holding the key is looked up, and the write fails when there is none.
template <typename C>
qint64 insertOrIgnore(SqlConnection& conn, const TableInfo& table, const C& companion,
                      const std::function<std::optional<qint64>()>& lookupByKey)
{
    // SQLite leaves its last insert id untouched when OR IGNORE skips a row, so rowId is read only
    // once changes shows that this insert wrote something.
    const InsertResult r = insertCompanion(conn, table, companion, InsertMode::OrIgnore);
    if (r.changes > 0) {
        return r.rowId;
    }
    // A skip can come from a taken key, but also from a NOT NULL or CHECK constraint. In the
    // latter case the lookup may find no row, and the throw below keeps the caller from going on
    // with a made-up id.
    if (lookupByKey) {
        if (const auto id = lookupByKey()) {
            return *id;
        }
    }
    throw LocalDbError(QStringLiteral("A row of %1 was not written (a constraint refused it) and no stored row "
                                      "has its key")
                           .arg(table.name));
}

// An absent uuid yields nullopt without a query. A present one is normalised first, so dashes and
// upper case find the same row, and a malformed uuid throws FormatError from uuidToStored.
std::optional<qint64> datasetIdByUuid(SqlConnection& conn, const ColumnValue<QString>& uuid)
{
    if (!uuid.present()) {
        return std::nullopt;
    }
    return lookupId(conn, QStringLiteral("SELECT * FROM datasets WHERE uuid = ?"), {uuidToStored(uuid.value())},
                    QStringLiteral("dataset"));
}

std::optional<qint64> scopeIdByUuid(SqlConnection& conn, const ColumnValue<QString>& uuid)
{
    if (!uuid.present()) {
        return std::nullopt;
    }
    return lookupId(conn, QStringLiteral("SELECT * FROM scopes WHERE uuid = ?"), {uuidToStored(uuid.value())},
                    QStringLiteral("scope"));
}

// The scope is part of the key: the same key and value under two scopes are two different rows.
// When one of the three parts is absent, nothing is looked up.
std::optional<qint64> attrIdByKey(SqlConnection& conn, const DatasetAttrsCompanion& a)
{
    if (!a.scopeId.present() || !a.key.present() || !a.value.present()) {
        return std::nullopt;
    }
    return lookupId(conn, QStringLiteral("SELECT * FROM dataset_attr WHERE scope_id = ? AND \"key\" = ? AND value = ?"),
                    {a.scopeId.value(), a.key.value(), a.value.value()}, QStringLiteral("attribute pair"));
}

std::optional<qint64> fileIdByKey(SqlConnection& conn, const FilesCompanion& f)
{
    if (!f.uuid.present() || !f.versionId.present()) {
        return std::nullopt;
    }
    if (auto file = getFileFromUUIDandVersionId(conn, f.uuid.value(), f.versionId.value())) {
        return file->id;
    }
    return std::nullopt;
}

// Linking the same pair twice is harmless when the second insert is skipped: the lookup then finds
// the existing link, which counts as success. The returned rowid is dropped because callers need
// only the link to exist.
void linkAttribute(SqlConnection& conn, qint64 datasetId, qint64 attrId)
{
    DsAttrLinksCompanion link;
    link.datasetId = datasetId;
    link.datasetAttrId = attrId;
    insertOrIgnore(conn, dsAttrLinksTable(), link, [&]() -> std::optional<qint64> {
        // lookupId does not fit here because it reads a column named id, while this query yields
        // the rowid, taken by position.
        const SqlResult r =
            conn.select(QStringLiteral("SELECT rowid FROM ds_attr_link WHERE dataset_id = ? AND dataset_attr_id = ?"),
                        {datasetId, attrId});
        return r.empty() ? std::nullopt : std::optional<qint64>(std::get<qint64>(r.at(0, 0)));
    });
}

// Returns full rows and not an AttributeMap, because updateDatasetAndAttributes needs each pair's
// id and scope id to decide which links to remove.
std::vector<DatasetAttr> linkedAttributes(SqlConnection& conn, qint64 datasetId)
{
    return readRows<DatasetAttr>(
        conn.select(QStringLiteral("SELECT dataset_attr.* FROM ds_attr_link INNER JOIN dataset_attr ON "
                                   "dataset_attr.id = ds_attr_link.dataset_attr_id WHERE ds_attr_link.dataset_id = ?"),
                    {datasetId}));
}

// Has to run before fileKeyOf and storedFileIds, which read both values without checking that they
// are present.
void requireKey(const FilesCompanion& f)
{
    if (!f.uuid.present() || !f.versionId.present()) {
        throw LocalDbError(QStringLiteral("A file version to store needs its uuid and version id"));
    }
}

}  // namespace

// --- scopes and attribute pairs ---

qint64 createScope(SqlConnection& conn, const ScopesCompanion& scope)
{
    // When the uuid is stored already and the insert is skipped, the id of the stored scope comes
    // back and its columns stay as they were.
    return insertOrIgnore(conn, scopesTable(), scope, [&] { return scopeIdByUuid(conn, scope.uuid); });
}

qint64 getOrCreateScope(SqlConnection& conn, const ScopesCompanion& scope)
{
    // Without this check an absent uuid would look like "not found" in scopeIdByUuid and lead
    // straight to an insert.
    if (!scope.uuid.present()) {
        throw LocalDbError(QStringLiteral("A scope to store needs its uuid"));
    }
    if (const auto id = scopeIdByUuid(conn, scope.uuid)) {
        return *id;
    }
    printLine(QStringLiteral("did not find scope with uuid: ") + scope.uuid.value());
    return createScope(conn, scope);
}

qint64 createAttr(SqlConnection& conn, const DatasetAttrsCompanion& attribute)
{
    return insertOrIgnore(conn, datasetAttrsTable(), attribute, [&] { return attrIdByKey(conn, attribute); });
}

qint64 getOrCreateAttr(SqlConnection& conn, const DatasetAttrsCompanion& attribute)
{
    // attrIdByKey answers nullopt both for a missing part and for a pair not stored yet; checking
    // here keeps the two cases apart before createAttr runs.
    if (!attribute.scopeId.present() || !attribute.key.present() || !attribute.value.present()) {
        throw LocalDbError(QStringLiteral("An attribute pair to store needs its scope, key and value"));
    }
    if (const auto id = attrIdByKey(conn, attribute)) {
        return *id;
    }
    return createAttr(conn, attribute);
}

// --- files ---

std::optional<File> getFileFromUUIDandVersionId(SqlConnection& conn, const QString& uuid, qint64 versionId)
{
    // Versions of a file can share a uuid, so the version id is needed to name one row.
    const auto rows = readRows<File>(conn.select(
        QStringLiteral("SELECT * FROM files WHERE uuid = ? AND version_id = ?"), {uuidToStored(uuid), versionId}));
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front();
}

qint64 insertFile(SqlConnection& conn, const FilesCompanion& file)
{
    return insertOrIgnore(conn, filesTable(), file, [&] { return fileIdByKey(conn, file); });
}

qint64 getOrCreateFile(SqlConnection& conn, const FilesCompanion& file)
{
    // A version that is stored already is returned by id alone; the other columns of `file` are
    // not written to it.
    requireKey(file);
    if (const auto id = fileIdByKey(conn, file)) {
        return *id;
    }
    return insertFile(conn, file);
}

// Takes the companion by value so that missing times can be filled in without touching the
// caller's copy; times the caller set are kept. When the version exists already its row stays
// unchanged, but the search text of the given dataset is still rebuilt.
qint64 addFile(SqlConnection& conn, FilesCompanion file, DateTime now)
{
    if (!file.created.present()) {
        file.created = now;
    }
    if (!file.modified.present()) {
        file.modified = now;
    }
    // Checked before the write, so a file without a dataset id fails with nothing stored.
    if (!file.datasetId.present()) {
        throw LocalDbError(QStringLiteral("A file to add needs its dataset id"));
    }
    const qint64 id = getOrCreateFile(conn, file);
    // Must follow the write, because updateSearchHelper reads the dataset's files back from the
    // database.
    updateSearchHelper(conn, file.datasetId.value(), now);
    return id;
}

namespace {

// The uuid goes through uuidToStored so that two spellings of it give one key. Its result has hex
// digits only, so the underscore clearly separates it from the version id.
QString fileKeyOf(const FilesCompanion& f)
{
    return uuidToStored(f.uuid.value()) + QLatin1Char('_') + QString::number(f.versionId.value());
}

// The ids of the file versions among `files` that are stored already, by fileKeyOf.
QHash<QString, qint64> storedFileIds(SqlConnection& conn, const std::vector<FilesCompanion>& files)
{
    QHash<QString, qint64> stored;
    for (const FilesCompanion& f : files) {
        if (auto row = getFileFromUUIDandVersionId(conn, f.uuid.value(), f.versionId.value())) {
            stored.insert(fileKeyOf(f), row->id);
        }
    }
    return stored;
}

// Inserts the new file versions in one transaction and appends their ids to `ids`; all or none are written.
void insertNewFiles(SqlConnection& conn, const std::vector<FilesCompanion>& toInsert, std::vector<qint64>& ids)
{
    // Goes through the whole list before the transaction opens, so a throw here comes before the
    // first insert.
    for (const FilesCompanion& c : toInsert) {
        checkIntegrity(filesTable(), c.toColumns(), c.toString(), true);
    }
    Transaction tx(conn);
    for (const FilesCompanion& c : toInsert) {
        insertCompanion(conn, filesTable(), c, InsertMode::OrIgnore);
    }
    // Ids are looked up by key because an ignored insert has none of its own. If two entries carry
    // the same key, the second insert is skipped and both get the id of the one row. A missing row
    // throws before the commit, which undoes the whole list.
    for (const FilesCompanion& c : toInsert) {
        const auto id = fileIdByKey(conn, c);
        if (!id) {
            throw LocalDbError(QStringLiteral("A file version was not written (a constraint refused it)"));
        }
        ids.push_back(*id);
    }
    tx.commit();
}

}  // namespace

// Ids of versions already stored come first, then those of the new ones, each group in input
// order. With A new, B stored as 7 and C new, the result is 7, id of A, id of C, so positions do
// not match those in `files`.
std::vector<qint64> addFilesBatch(SqlConnection& conn, const std::vector<FilesCompanion>& files,
                                  bool updateSearchHelpers, DateTime now)
{
    if (files.empty()) {
        return {};
    }
    for (const FilesCompanion& f : files) {
        requireKey(f);
    }
    // Looked up once before the inserts, so a new version listed twice lands in toInsert twice;
    // insertNewFiles then resolves both entries to the same row.
    const QHash<QString, qint64> stored = storedFileIds(conn, files);
    std::vector<qint64> result;
    std::vector<FilesCompanion> toInsert;
    std::vector<qint64> datasetIds;
    for (const FilesCompanion& f : files) {
        if (const auto it = stored.constFind(fileKeyOf(f)); it != stored.cend()) {
            result.push_back(*it);
        } else {
            FilesCompanion c = f;
            if (!c.created.present()) {
                c.created = now;
            }
            if (!c.modified.present()) {
                c.modified = now;
            }
            toInsert.push_back(std::move(c));
        }
        // Datasets of files stored already are collected too. Each id is kept once, so a dataset
        // with many files in the batch has its search text rebuilt a single time.
        if (f.datasetId.present() &&
            std::find(datasetIds.begin(), datasetIds.end(), f.datasetId.value()) == datasetIds.end()) {
            datasetIds.push_back(f.datasetId.value());
        }
    }
    if (!toInsert.empty()) {
        insertNewFiles(conn, toInsert, result);
    }
    if (updateSearchHelpers) {
        for (qint64 id : datasetIds) {
            updateSearchHelper(conn, id, now);
        }
    }
    return result;
}

void updateFile(SqlConnection& conn, const FilesCompanion& file, const QString& uuid, qint64 versionId, DateTime now)
{
    // Works on a copy because modified is set to `now` even when the caller supplied another time.
    FilesCompanion c = file;
    c.modified = now;
    const qint64 changed =
        updateColumns(conn, filesTable(), c.toColumns(), c.toString(), QStringLiteral("uuid = ? AND version_id = ?"),
                      {uuidToStored(uuid), versionId});
    printLine(QStringLiteral("file updated with id: %1").arg(changed));
}

// --- datasets ---

qint64 createDataset(SqlConnection& conn, const DatasetsCompanion& dataset)
{
    return insertOrIgnore(conn, datasetsTable(), dataset, [&] { return datasetIdByUuid(conn, dataset.uuid); });
}

qint64 getOrCreateDataset(SqlConnection& conn, const DatasetsCompanion& dataset)
{
    if (!dataset.uuid.present()) {
        throw LocalDbError(QStringLiteral("A dataset to store needs its uuid"));
    }
    // Returns the stored id without comparing or updating columns, so callers cannot tell from the
    // result whether the row is new.
    if (const auto id = datasetIdByUuid(conn, dataset.uuid)) {
        return *id;
    }
    return createDataset(conn, dataset);
}

// The steps follow the ids: the scope gives its id to the dataset, attributes and files, and the
// dataset gives its id to links and files. addFilesBatch may open a Transaction while this one is
// still open, so Transaction has to support nesting.
qint64 addDatasetScopeFilesDIDs(SqlConnection& conn, const DatasetScopeFileAttrCompanion& bundle, DateTime now)
{
    // One transaction: a later store of the same uuid writes nothing, so a half-stored dataset could never
    // be completed.
    Transaction tx(conn);
    const qint64 scopeId = getOrCreateScope(conn, bundle.scope);
    AttributeMap attrs;
    for (const DatasetAttrsCompanion& a : bundle.datasetAttrs) {
        // Checked before the dataset row is written. A throw leaves the transaction uncommitted,
        // which also undoes a scope created above.
        if (!a.key.present() || !a.value.present()) {
            throw LocalDbError(QStringLiteral("An attribute of a dataset to store needs its key and value"));
        }
        attrs.set(a.key.value(), a.value.value());
    }
    DatasetsCompanion dataset = bundle.dataset;
    dataset.scopeId = scopeId;
    // Built from the bundle itself, so the row is inserted with its search text in place and
    // nothing has to be read back for it.
    dataset.searchHelper = generateSearchHelper(attrs, bundle.dataset, bundle.files);
    // Asked separately because getOrCreateDataset would return an existing id without saying so,
    // and the code below would then add this bundle's attributes and files to the stored dataset.
    // An absent uuid passes through here and is refused by getOrCreateDataset.
    if (const auto existing = datasetIdByUuid(conn, dataset.uuid)) {
        tx.commit();  // keeps the scope of step one
        return *existing;
    }
    const qint64 datasetId = getOrCreateDataset(conn, dataset);
    // The resolved scope id replaces whatever the companion carried. A pair already stored under
    // that scope is reused, and only the link to this dataset is new.
    for (const DatasetAttrsCompanion& a : bundle.datasetAttrs) {
        const qint64 attrId = getOrCreateAttr(conn, a.copyWith([&](DatasetAttrsCompanion& c) { c.scopeId = scopeId; }));
        linkAttribute(conn, datasetId, attrId);
    }
    std::vector<FilesCompanion> files;
    for (const FilesCompanion& f : bundle.files) {
        files.push_back(f.copyWith([&](FilesCompanion& c) {
            c.scopeId = scopeId;
            c.datasetId = datasetId;
        }));
    }
    // Passes false because the search text was already written with the dataset row.
    addFilesBatch(conn, files, false, now);
    tx.commit();
    return datasetId;
}

qint64 updateDataset(SqlConnection& conn, const QString& uuid, const DatasetsCompanion& dataset, DateTime now)
{
    DatasetsCompanion c = dataset;
    c.modified = now;
    return updateColumns(conn, datasetsTable(), c.toColumns(), c.toString(), QStringLiteral("uuid = ?"),
                         {uuidToStored(uuid)});
}

// Recomputes the text from what is stored, so callers must have written their file, attribute and
// column changes first. Rows are turned into companions so that generateSearchHelper serves both
// this path and the first store of a bundle. The dataset's modified time moves too.
void updateSearchHelper(SqlConnection& conn, qint64 datasetId, DateTime now)
{
    const DatasetScopeFileAttr ds = getDatasetById(conn, datasetId);
    std::vector<FilesCompanion> files;
    for (const File& f : ds.files) {
        files.push_back(f.toCompanion());
    }
    const QString helper = generateSearchHelper(ds.datasetAttrs, ds.dataset.toCompanion(), files);
    printLine(QStringLiteral("attributes: ") + printAttributeMap(ds.datasetAttrs));
    conn.execute(QStringLiteral("UPDATE datasets SET search_helper = ?, modified = ? WHERE id = ?"),
                 {helper, dateTimeToStored(now), datasetId});
}

// `attributes` is the complete set wanted afterwards, not a list of changes. With a=1 and b=2
// linked and a=1 and b=3 given, b=3 is linked, b=2 is unlinked and a=1 stays.
void updateDatasetAndAttributes(SqlConnection& conn, const AttributeMap& attributes, const DatasetsCompanion& dataset,
                                const QString& uuid, DateTime now)
{
    Transaction tx(conn);
    DatasetQuery q;
    q.uuid = uuid;
    const auto found = getDatasetScopeFileAttrs(conn, q);
    printLine(QStringLiteral("currentDs attrs: ") +
              (found.empty() ? QStringLiteral("null") : printAttributeMap(found.front().datasetAttrs)));
    if (found.empty()) {
        throw LocalDbError(QStringLiteral("Dataset with uuid ") + uuid + QStringLiteral(" not found"));
    }
    const Dataset& current = found.front().dataset;
    updateDataset(conn, uuid, dataset, now);
    // Read before new links are added, so the removal loop below looks at the old links alone.
    const auto before = linkedAttributes(conn, current.id);
    for (const auto& [key, value] : attributes) {
        DatasetAttrsCompanion a;
        a.key = key;
        a.value = value;
        a.scopeId = current.scopeId;
        // For a pair that is kept, this finds the stored row and its existing link, so nothing is
        // duplicated.
        linkAttribute(conn, current.id, getOrCreateAttr(conn, a));
    }
    for (const DatasetAttr& row : before) {
        const QString* wanted = attributes.find(row.key);
        // The scope has to match as well: an equal pair from another scope is unlinked, since the
        // loop above has already linked the pair belonging to the dataset's scope.
        if (wanted && *wanted == row.value && row.scopeId == current.scopeId) {
            continue;
        }
        conn.execute(QStringLiteral("DELETE FROM ds_attr_link WHERE dataset_id = ? AND dataset_attr_id = ?"),
                     {current.id, row.id});
        // Pairs are shared between datasets, so a row is deleted only when no link to it remains.
        // The link must be removed first, or it would count as a remaining use.
        if (conn.select(QStringLiteral("SELECT * FROM ds_attr_link WHERE dataset_attr_id = ?"), {row.id}).empty()) {
            conn.execute(QStringLiteral("DELETE FROM dataset_attr WHERE id = ?"), {row.id});
        }
    }
    // Comes last because the text is built from the columns and links just changed, and still
    // inside the transaction so that both change together.
    updateSearchHelper(conn, current.id, now);
    tx.commit();
}

}  // namespace sondrix::localdb::ops
