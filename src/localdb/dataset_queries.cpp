// The read side of the dataset access object: the filtered page, single datasets and collection days.
#include <QDate>

#include "localdb/dataset_ops.h"
#include "localdb/errors.h"
#include "localdb/file_row_index.h"
#include "localdb/fts.h"

namespace sondrix::localdb {

QString DatasetScopeFileAttr::toString() const
{
    QStringList fileTexts;
    for (const File& f : files) {
        fileTexts << f.toString();
    }
    return QStringLiteral("DatasetScopeFileAttr(\n\tdataset: ") + dataset.toString() + QStringLiteral(", \n\tscope: ") +
           scope.toString() + QStringLiteral(", \n\tfiles: ") + fileTexts.join(QStringLiteral(",\n")) +
           QStringLiteral(", \n\tdatasetAttrs: ") + printAttributeMap(datasetAttrs) + QStringLiteral(", \n)");
}

QString DatasetScopeFileAttrCompanion::toString() const
{
    QStringList fileTexts, attrTexts;
    for (const FilesCompanion& f : files) {
        fileTexts << f.toString();
    }
    for (const DatasetAttrsCompanion& a : datasetAttrs) {
        attrTexts << a.toString();
    }
    return QStringLiteral("DatasetScopeFileAttr(\n\tdataset: ") + dataset.toString() + QStringLiteral(", \n\tscope: ") +
           scope.toString() + QStringLiteral(", \n\tfiles: [") + fileTexts.join(QStringLiteral(", ")) +
           QStringLiteral("], \n\tdatasetAttrs: [") + attrTexts.join(QStringLiteral(", ")) + QStringLiteral("], \n)");
}

namespace ops {

namespace {

// 3 gives "?, ?, ?" and 0 gives an empty string. SQLite accepts the resulting "IN ()" and matches
// nothing with it.
QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) {
        marks << QStringLiteral("?");
    }
    return marks.join(QStringLiteral(", "));
}

void append(std::vector<SqlValue>& to, const std::vector<SqlValue>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Does two things at once: it appends the ids to `params` and returns the marks for them. The
// marks must therefore go into the statement at the point that corresponds to the current end of
// `params`.
QString idList(const std::vector<qint64>& ids, std::vector<SqlValue>& params)
{
    for (qint64 id : ids) {
        params.emplace_back(id);
    }
    return placeholders(qsizetype(ids.size()));
}

// File rows of a page, looked up by id in batches of one size, so that every page runs one statement.
constexpr std::size_t kFileBatch = 64;

// Asks the index attached to the connection for the file ids of these datasets, then reads the
// rows by id. If the index gives no answer, the rows are selected by dataset_id instead. An answer
// with no ids is different: the loop does not run and the result is empty.
std::vector<File> filesOf(SqlConnection& conn, const std::vector<qint64>& datasetIds)
{
    const std::optional<std::vector<qint64>> found = conn.attachment<FileRowIndex>().fileIds(conn, datasetIds);
    if (!found) {
        std::vector<SqlValue> params;
        return readRows<File>(conn.select(QStringLiteral("SELECT * FROM files WHERE dataset_id IN (") +
                                              idList(datasetIds, params) + QStringLiteral(") ORDER BY id"),
                                          params));
    }
    const std::vector<qint64>& ids = *found;
    // Built once with 64 marks whatever the number of ids, so the statement text is the same for
    // each batch.
    static const QString sql = QStringLiteral("SELECT * FROM files WHERE id IN (") + placeholders(kFileBatch) +
                               QStringLiteral(") ORDER BY id");
    std::vector<File> out;
    for (std::size_t at = 0; at < ids.size(); at += kFileBatch) {
        std::vector<SqlValue> params;
        // A short batch is filled up with the last id. With 70 ids the second round binds the six
        // remaining ones and then the last id 58 more times.
        for (std::size_t i = at; i < at + kFileBatch; ++i) {
            // A repeated id matches its row once.
            params.emplace_back(ids[std::min(i, ids.size() - 1)]);
        }
        // ORDER BY holds within one batch only; across batches the order follows the ids as the
        // index returned them.
        for (File& f : readRows<File>(conn.select(sql, params))) {
            // A row moved to another dataset by a commit after the index was read.
            if (std::find(datasetIds.begin(), datasetIds.end(), f.datasetId) != datasetIds.end()) {
                out.push_back(std::move(f));
            }
        }
    }
    return out;
}

}  // namespace

// No list at all means every scope, while an empty list means none, because the condition becomes
// "IN ()". Callers must keep these two cases apart.
SqlFragment getScopeIdsQuery(const std::optional<QStringList>& scopeUuids)
{
    SqlFragment f{QStringLiteral("SELECT id FROM scopes"), {}};
    if (scopeUuids) {
        for (const QString& u : *scopeUuids) {
            // The uuid is brought into its stored form first, since the comparison in SQL is
            // against the stored value.
            f.params.emplace_back(uuidToStored(u));
        }
        f.sql += QStringLiteral(" WHERE uuid IN (") + placeholders(scopeUuids->size()) + QLatin1Char(')');
    }
    return f;
}

// Selects the datasets that meet every key of the filter, with any one of the values listed for
// that key. For colour in (red, blue) and size in (L), the OR accepts attribute rows of either
// key, and the count of distinct keys must then reach 2. A dataset with red and blue but no L
// counts 1 and is left out.
SqlFragment getQueryDatasetIdsMatchingAttributes(const AttributeFilter& attributes,
                                                 const std::optional<QStringList>& scopeUuids)
{
    // The link table's only index leads with the dataset, so its rows are scanned: each is only tested
    // against the few accepted attribute rows, and the key is looked up for the links that pass alone.
    const SqlFragment scopes = getScopeIdsQuery(scopeUuids);
    SqlFragment f{QStringLiteral("SELECT ds_attr_link.dataset_id FROM ds_attr_link WHERE ds_attr_link.dataset_attr_id "
                                 "IN (SELECT dataset_attr.id FROM dataset_attr WHERE dataset_attr.scope_id IN (") +
                      scopes.sql + QLatin1Char(')'),
                  scopes.params};
    if (!attributes.empty()) {
        QStringList alternatives;
        for (const auto& [key, values] : attributes) {
            alternatives << QStringLiteral("(dataset_attr.\"key\" = ? AND dataset_attr.value IN (") +
                                placeholders(values.size()) + QStringLiteral("))");
            // Key first, then its values, as their marks stand in the alternative above. The scope
            // values are already in front and the key count comes last.
            f.params.emplace_back(key);
            for (const QString& v : values) {
                f.params.emplace_back(v);
            }
        }
        f.sql += QStringLiteral(" AND (") + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // Distinct keys, not link rows: a dataset linked to two accepted values of one key (written by another
    // program) must not stand in for a key it does not meet.
    f.sql += QStringLiteral(
        ") GROUP BY ds_attr_link.dataset_id HAVING COUNT(DISTINCT (SELECT dataset_attr.\"key\" "
        "FROM dataset_attr WHERE dataset_attr.id = ds_attr_link.dataset_attr_id)) >= ?");
    f.params.emplace_back(qint64(attributes.size()));
    return f;
}

namespace {

// The WHERE clause of a page of datasets (empty when nothing filters).
SqlFragment pageFilter(const PageQuery& q)
{
    // conds and params grow in step: each condition adds its values right away, so they stay in
    // the order of the marks once the conditions are joined.
    QStringList conds;
    std::vector<SqlValue> params;
    if (q.scopeUuids) {
        const SqlFragment s = getScopeIdsQuery(q.scopeUuids);
        conds << QStringLiteral("scope_id IN (") + s.sql + QLatin1Char(')');
        append(params, s.params);
    }
    if (q.startDate) {
        // Both date bounds are exclusive: a dataset collected exactly at startDate or endDate is
        // not on the page.
        conds << QStringLiteral("collected > ?");
        params.emplace_back(dateTimeToStored(*q.startDate));
    }
    if (q.endDate) {
        conds << QStringLiteral("collected < ?");
        params.emplace_back(dateTimeToStored(*q.endDate));
    }
    if (q.uuid) {
        conds << QStringLiteral("uuid = ?");
        params.emplace_back(uuidToStored(*q.uuid));
    }
    if (q.id) {
        conds << QStringLiteral("id = ?");
        params.emplace_back(*q.id);
    }
    if (q.altUid) {
        conds << QStringLiteral("alt_uid = ?");
        params.emplace_back(*q.altUid);
    }
    if (q.searchQuery) {
        // Text from which no full-text query can be formed adds no condition, so it does not
        // narrow the page.
        if (const auto match = formatSearchQueryForSqlite(*q.searchQuery)) {
            conds << QStringLiteral("id IN (SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ?)");
            params.emplace_back(*match);
        }
    }
    if (q.minRanking) {
        conds << QStringLiteral("ranking >= ?");
        params.emplace_back(*q.minRanking);
    }
    // An empty filter must be skipped, not passed on. The sub-select would then ask for a count of
    // at least 0, but it starts from the link table, so datasets without any attribute would drop
    // out.
    if (q.attributes && !q.attributes->empty()) {
        const SqlFragment a = getQueryDatasetIdsMatchingAttributes(*q.attributes, q.scopeUuids);
        conds << QStringLiteral("id IN (") + a.sql + QLatin1Char(')');
        append(params, a.params);
    }
    if (conds.isEmpty()) {
        return {};
    }
    return {QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")), std::move(params)};
}

// Each dataset of `page` with its scope, files and attributes, read in one query per table.
std::vector<DatasetScopeFileAttr> joinPage(SqlConnection& conn, const std::vector<Dataset>& page)
{
    std::vector<qint64> scopeIds, datasetIds;
    for (const Dataset& d : page) {
        // Many datasets of a page can share a scope, so each scope id is bound once.
        if (std::find(scopeIds.begin(), scopeIds.end(), d.scopeId) == scopeIds.end()) {
            scopeIds.push_back(d.scopeId);
        }
        datasetIds.push_back(d.id);
    }
    std::vector<SqlValue> scopeParams, attrParams;
    const auto scopes = readRows<Scope>(conn.select(
        QStringLiteral("SELECT * FROM scopes WHERE id IN (") + idList(scopeIds, scopeParams) + QLatin1Char(')'),
        scopeParams));
    const auto files = filesOf(conn, datasetIds);
    // Each result row holds a link and its attribute side by side. It is read twice below, once
    // per row class, so links[i] and attrs[i] come from the same row.
    const SqlResult attrResult =
        conn.select(QStringLiteral("SELECT * FROM ds_attr_link INNER JOIN dataset_attr ON dataset_attr.id = "
                                   "ds_attr_link.dataset_attr_id WHERE ds_attr_link.dataset_id IN (") +
                        idList(datasetIds, attrParams) + QLatin1Char(')'),
                    attrParams);

    // The map points into `scopes`, which has to stay alive and unchanged until the results are
    // built.
    QHash<qint64, const Scope*> scopeById;
    for (const Scope& s : scopes) {
        scopeById.insert(s.id, &s);
    }
    QHash<qint64, std::vector<File>> filesByDataset;
    for (const File& f : files) {
        filesByDataset[f.datasetId].push_back(f);
    }
    QHash<qint64, AttributeMap> attrsByDataset;
    const auto links = readRows<DsAttrLink>(attrResult);
    const auto attrs = readRows<DatasetAttr>(attrResult);
    for (std::size_t i = 0; i < links.size(); ++i) {
        attrsByDataset[links[i].datasetId].set(attrs[i].key, attrs[i].value);
    }

    std::vector<DatasetScopeFileAttr> out;
    out.reserve(page.size());
    // Walking the page again, rather than the hashes, keeps the order of the page query.
    for (const Dataset& d : page) {
        const Scope* scope = scopeById.value(d.scopeId, nullptr);
        // One missing scope fails the whole page instead of silently leaving the dataset out.
        if (!scope) {
            throw LocalDbError(
                QStringLiteral("The scope with id %1 of dataset %2 is missing").arg(d.scopeId).arg(d.uuid));
        }
        // value() gives an empty list or map for a dataset without files or attributes, so such a
        // dataset still appears.
        out.push_back({d, *scope, filesByDataset.value(d.id), attrsByDataset.value(d.id)});
    }
    return out;
}

}  // namespace

std::vector<DatasetScopeFileAttr> getDatasetScopeFileAttrsOptimized(SqlConnection& conn, const PageQuery& q)
{
    SqlFragment filter = pageFilter(q);
    const QString sql = QStringLiteral("SELECT * FROM datasets") + filter.sql +
                        QStringLiteral(" ORDER BY collected DESC LIMIT ? OFFSET ?");
    // Limit and offset are appended after the filter's values because their marks end the
    // statement.
    filter.params.emplace_back(q.limit);
    filter.params.emplace_back(q.offset);
    const auto page = readRows<Dataset>(conn.select(sql, filter.params));
    // Returning here spares the scope, file and attribute queries, which would have no ids to look
    // for.
    if (page.empty()) {
        return {};
    }
    return joinPage(conn, page);
}

// Runs at most two page queries. Non-blank search text is first tried as an exact identifier, as a
// uuid if it looks like one and otherwise as alt_uid, and a hit ends the search. Without a hit, or
// without text, the second query applies the caller's uuid and the full-text search. Scope, dates,
// attributes, ranking, limit and offset apply to both.
std::vector<DatasetScopeFileAttr> getDatasetScopeFileAttrs(SqlConnection& conn, const DatasetQuery& q)
{
    PageQuery base;
    base.scopeUuids = q.scopeUuids;
    base.startDate = q.startDate;
    base.endDate = q.endDate;
    base.attributes = q.attributes;
    base.limit = q.limit;
    base.offset = q.offset;
    // With no ranking given the condition is still "ranking >= 0", so a dataset with a negative or
    // NULL ranking is not listed.
    base.minRanking = q.minRanking.value_or(0);

    if (q.searchQuery && !q.searchQuery->trimmed().isEmpty()) {
        // Dashes are removed so that a uuid is recognised whether it is typed with or without
        // them. The alt_uid try below uses the text exactly as entered.
        const QString dashless = QString(*q.searchQuery).remove(QLatin1Char('-')).trimmed();
        PageQuery first = base;
        if (isDashlessUuid(dashless)) {
            first.uuid = dashless;
        } else {
            first.altUid = *q.searchQuery;
        }
        auto found = getDatasetScopeFileAttrsOptimized(conn, first);
        if (!found.empty()) {
            return found;
        }
    }
    PageQuery full = base;
    full.uuid = q.uuid;
    full.searchQuery = q.searchQuery;
    return getDatasetScopeFileAttrsOptimized(conn, full);
}

DatasetScopeFileAttr getDatasetById(SqlConnection& conn, qint64 id)
{
    PageQuery q;
    q.id = id;
    auto found = getDatasetScopeFileAttrsOptimized(conn, q);
    if (found.empty()) {
        throw LocalDbError(QStringLiteral("Dataset with id %1 not found").arg(id));
    }
    // The move avoids copying the dataset with all its files; the vector is discarded anyway.
    return std::move(found.front());
}

QList<QDateTime> getDistinctDates(SqlConnection& conn, const AttributeFilter& attributes, std::optional<qint64> ranking,
                                  const QStringList& scopeUuids, const std::optional<QString>& searchText)
{
    std::vector<SqlValue> params;
    // The plain list becomes an optional that holds a value, so an empty list here selects no
    // scope and the result has no days.
    const SqlFragment scopes = getScopeIdsQuery(scopeUuids);
    // Local days, as the day filter of the list counts them (the stored times are UTC).
    QString sql = QStringLiteral("SELECT DISTINCT DATE(collected, 'localtime') FROM datasets WHERE scope_id IN (") +
                  scopes.sql + QLatin1Char(')');
    append(params, scopes.params);
    if (!attributes.empty()) {
        const SqlFragment a = getQueryDatasetIdsMatchingAttributes(attributes, scopeUuids);
        sql += QStringLiteral(" AND id IN (") + a.sql + QLatin1Char(')');
        append(params, a.params);
    }
    if (searchText) {
        // Each word must occur somewhere in search_helper, in any order: "iron 7" adds one test
        // for "%iron%" and one for "%7%". Two spaces in a row give an empty word, whose pattern
        // "%%" matches any text.
        for (QString word : searchText->split(QLatin1Char(' '))) {
            if (isDashlessUuid(QString(word).remove(QLatin1Char('-')))) {
                // A word that is a uuid is rewritten to its canonical form before it is compared
                // as plain text, so it can be typed with or without dashes.
                word = canonicalUuid(QString(word).remove(QLatin1Char('-')));
            }
            sql += QStringLiteral(" AND search_helper COLLATE NOCASE LIKE ?");
            params.emplace_back(QLatin1Char('%') + word + QLatin1Char('%'));
        }
    }
    if (ranking) {
        // Equality, whereas the list uses the ranking as a lower bound.
        sql += QStringLiteral(" AND ranking = ?");
        params.emplace_back(*ranking);
    }
    // Sorts by the first result column. DATE() returns year, month and day in that order with
    // fixed widths, so text order is day order.
    sql += QStringLiteral(" ORDER BY 1");
    const SqlResult r = conn.select(sql, params);
    QList<QDateTime> out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        // DATE() yields NULL for a time that is NULL or that it cannot read; such a row holds no
        // string and is passed over.
        const auto* text = std::get_if<QString>(&r.at(i, 0));
        if (!text) {
            continue;
        }
        const QDate day = QDate::fromString(*text, Qt::ISODate);
        if (day.isValid()) {
            out << QDateTime(day, QTime(0, 0), Qt::LocalTime);
        }
    }
    return out;
}

}  // namespace ops

}  // namespace sondrix::localdb
