#pragma once
// The bundles the dataset access object reads and stores, and the arguments of its list query.
// THREADING: plain values.
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "localdb/ordered_map.h"
#include "localdb/rows.h"

namespace sondrix::localdb {

// One dataset row with its scope, its file rows and its attribute map.
struct DatasetScopeFileAttr {
    Dataset dataset;
    Scope scope;
    std::vector<File> files;
    AttributeMap datasetAttrs;

    QString toString() const;
};

// A whole dataset to store at once; scope ids, dataset ids and the search text are filled in when stored.
struct DatasetScopeFileAttrCompanion {
    DatasetsCompanion dataset;
    ScopesCompanion scope;
    std::vector<FilesCompanion> files;
    std::vector<DatasetAttrsCompanion> datasetAttrs;

    QString toString() const;
};

// Arguments of DatasetDao::getDatasetScopeFileAttrs; uuids in any accepted form.
struct DatasetQuery {
    std::optional<QStringList> scopeUuids;
    std::optional<DateTime> startDate;  // exclusive
    std::optional<DateTime> endDate;    // exclusive
    std::optional<QString> searchQuery;
    std::optional<AttributeFilter> attributes;
    std::optional<qint64> minRanking;  // absent counts as 0
    qint64 limit = 1000;
    qint64 offset = 0;
    std::optional<QString> uuid;
};

// Arguments of the single page query; an absent minRanking means no ranking condition.
struct PageQuery {
    std::optional<qint64> id;
    std::optional<QString> uuid;
    std::optional<QString> altUid;
    std::optional<QStringList> scopeUuids;
    std::optional<DateTime> startDate;
    std::optional<DateTime> endDate;
    std::optional<QString> searchQuery;
    std::optional<AttributeFilter> attributes;
    std::optional<qint64> minRanking;
    qint64 limit = 1000;
    qint64 offset = 0;
};

}  // namespace sondrix::localdb
