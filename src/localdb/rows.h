#pragma once
// Row classes (one complete row as read) and companions (a partial row to insert or update: each field
// absent or present) of the six dataset tables, made from the column lists of table_columns.h. Rows are
// values; they say nothing about the stored row later.
// THREADING: plain values, built on the SQL worker and handed to the caller by value.
#include <optional>

#include <QString>
#include <QStringList>

#include "localdb/table_columns.h"

namespace sondrix::localdb {

struct Schema {
    SONDRIX_ROW_BODY(Schema, SONDRIX_SCHEMAS_COLUMNS)
};

struct Scope {
    SONDRIX_ROW_BODY(Scope, SONDRIX_SCOPES_COLUMNS)
};

struct ScopesCompanion {
    SONDRIX_COMPANION_BODY(ScopesCompanion, SONDRIX_SCOPES_COLUMNS)
};

struct DatasetsCompanion;

struct Dataset {
    SONDRIX_ROW_BODY(Dataset, SONDRIX_DATASETS_COLUMNS)
    DatasetsCompanion toCompanion() const;
};

struct DatasetsCompanion {
    SONDRIX_COMPANION_BODY(DatasetsCompanion, SONDRIX_DATASETS_COLUMNS)
};

SONDRIX_TO_COMPANION(Dataset, DatasetsCompanion, SONDRIX_DATASETS_COLUMNS)

struct DatasetAttr {
    SONDRIX_ROW_BODY(DatasetAttr, SONDRIX_DATASET_ATTRS_COLUMNS)
};

struct DatasetAttrsCompanion {
    SONDRIX_COMPANION_BODY(DatasetAttrsCompanion, SONDRIX_DATASET_ATTRS_COLUMNS)
};

struct DsAttrLink {
    SONDRIX_ROW_BODY(DsAttrLink, SONDRIX_DS_ATTR_LINKS_COLUMNS)
};

struct DsAttrLinksCompanion {
    SONDRIX_COMPANION_BODY(DsAttrLinksCompanion, SONDRIX_DS_ATTR_LINKS_COLUMNS)
};

struct FilesCompanion;

struct File {
    SONDRIX_ROW_BODY(File, SONDRIX_FILES_COLUMNS)
    FilesCompanion toCompanion() const;
};

struct FilesCompanion {
    SONDRIX_COMPANION_BODY(FilesCompanion, SONDRIX_FILES_COLUMNS)
};

SONDRIX_TO_COMPANION(File, FilesCompanion, SONDRIX_FILES_COLUMNS)

}  // namespace sondrix::localdb

template <>
struct std::hash<sondrix::localdb::Dataset> {
    std::size_t operator()(const sondrix::localdb::Dataset& r) const { return r.hash(); }
};
template <>
struct std::hash<sondrix::localdb::File> {
    std::size_t operator()(const sondrix::localdb::File& r) const { return r.hash(); }
};
