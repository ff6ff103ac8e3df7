#pragma once
// Declarations of the 13 tables of the shared database file: columns in order with SQL type, nullability,
// default and constraint, the keys, the CREATE statement built from them, and the integrity check that
// runs before every write. The file is shared with the sync agent, so these texts are an interface.
// THREADING: immutable descriptors built once; safe from any thread.
#include <vector>

#include <QString>
#include <QStringList>

#include "localdb/sql_value.h"

namespace sondrix::localdb {

enum class ColumnKind { Integer, Text, Boolean, Timestamp };

struct ColumnInfo {
    QString name;   // SQL column name
    QString field;  // field name of the row and companion classes
    ColumnKind kind = ColumnKind::Text;
    bool nullable = false;
    QString defaultLiteral;  // empty: no default
    QString constraint;      // column constraint text, e.g. "PRIMARY KEY AUTOINCREMENT"
    bool converted = false;  // passes through a converter (uuid, keywords, enumeration); not checked
    int minLength = -1;      // write-time text length limits of the layer (no SQL constraint)
    int maxLength = -1;

    QString sqlType() const
    {
        return kind == ColumnKind::Integer || kind == ColumnKind::Boolean ? QStringLiteral("INTEGER")
                                                                          : QStringLiteral("TEXT");
    }
    // "\"name\" TYPE NOT NULL DEFAULT x constraint"
    QString definition() const;
    bool required() const;
};

struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    QStringList tablePrimaryKey;  // written as a table constraint (composite or non-autoincrement keys)
    std::vector<QStringList> uniqueKeys;

    QString createStatement() const;
    const ColumnInfo* column(const QString& name) const;
    // {"id"} (or the declared key); empty for ds_attr_link.
    QStringList primaryKey() const;
    bool operator==(const TableInfo& other) const { return name == other.name; }
};

// One descriptor per table; the class names follow the table classes of the layer.
const TableInfo& schemasTable();
const TableInfo& scopesTable();
const TableInfo& datasetsTable();
const TableInfo& datasetAttrsTable();
const TableInfo& filesTable();
const TableInfo& dsAttrLinksTable();
const TableInfo& usersTable();
const TableInfo& tokensTable();
const TableInfo& scopeUserLinksTable();
const TableInfo& alembicVersionsTable();
const TableInfo& syncSourcesTable();
const TableInfo& benchkitSyncDatasTable();
const TableInfo& pelorinAppRegisterTable();

// The 13 tables in creation order.
const std::vector<const TableInfo*>& allSchemaEntities();

// Checks a partial row before it is written; throws InvalidDataError listing every failing field.
// `printed` is the partial row's printed form, quoted in the message.
void checkIntegrity(const TableInfo& table, const SqlColumns& values, const QString& printed, bool isInsert);

// "\"name\"" with inner double quotes doubled.
QString quoteIdentifier(const QString& name);

}  // namespace sondrix::localdb
