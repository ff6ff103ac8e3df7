/*
 * Describes each table from its column list, renders the description as SQL and checks values
 * against it. declaredColumn derives a ColumnInfo from the C++ type and options of one column, and
 * the table functions gather these into static TableInfo objects with their table-level keys.
 * createStatement turns such an object into CREATE TABLE text, and checkIntegrity compares
 * companion values with the same columns, so the SQL and the checks rest on one declaration.
 */
#include "localdb/schema.h"

#include <optional>
#include <type_traits>

#include "localdb/errors.h"
#include "localdb/table_columns.h"

namespace sondrix::localdb {

// Doubles the inner quotes before adding the outer pair; in the other order the outer quotes would
// be doubled too. The name a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The default and the constraint are inserted as raw SQL, so they have to be valid as written in
// the column list. A non-null boolean named flag with default 0 ends in NOT NULL DEFAULT 0 CHECK
// ("flag" IN (0, 1)).
QString ColumnInfo::definition() const
{
    QString out = quoteIdentifier(name) + QLatin1Char(' ') + sqlType() +
                  (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (!defaultLiteral.isEmpty()) {
        out += QStringLiteral(" DEFAULT ") + defaultLiteral;
    }
    if (!constraint.isEmpty()) {
        out += QLatin1Char(' ') + constraint;
    }
    return out;
}

// Says whether an insert has to supply the column. A nullable column can fall back to NULL and one
// with a default to that default; the column named id is exempt by its name alone.
bool ColumnInfo::required() const
{
    return !nullable && defaultLiteral.isEmpty() && name != QLatin1String("id");
}

// Column definitions come first and table constraints after them, as SQL requires. A key over
// columns a and b adds PRIMARY KEY ("a", "b") behind the last definition. IF NOT EXISTS leaves a
// table that is already there as it is, so a changed column list does not alter it.
QString TableInfo::createStatement() const
{
    QStringList defs;
    for (const ColumnInfo& c : columns) {
        defs << c.definition();
    }
    const auto keyList = [](const QStringList& cols) {
        QStringList quoted;
        for (const QString& c : cols) {
            quoted << quoteIdentifier(c);
        }
        return quoted.join(QStringLiteral(", "));
    };
    QString out = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name) + QStringLiteral(" (") +
                  defs.join(QStringLiteral(", "));
    if (!tablePrimaryKey.isEmpty()) {
        out += QStringLiteral(", PRIMARY KEY (") + keyList(tablePrimaryKey) + QLatin1Char(')');
    }
    for (const QStringList& key : uniqueKeys) {
        out += QStringLiteral(", UNIQUE (") + keyList(key) + QLatin1Char(')');
    }
    return out + QStringLiteral(");");
}

// Matches the SQL name, not the field name. The pointer leads into `columns` and stays valid only
// while that vector is unchanged; an unknown name gives nullptr.
const ColumnInfo* TableInfo::column(const QString& columnName) const
{
    for (const ColumnInfo& c : columns) {
        if (c.name == columnName) {
            return &c;
        }
    }
    return nullptr;
}

// A table-level key wins. Otherwise the first column whose constraint text starts with PRIMARY KEY
// is the key, in a case-sensitive test; with neither, the list is empty.
QStringList TableInfo::primaryKey() const
{
    if (!tablePrimaryKey.isEmpty()) {
        return tablePrimaryKey;
    }
    for (const ColumnInfo& c : columns) {
        if (c.constraint.startsWith(QLatin1String("PRIMARY KEY"))) {
            return {c.name};
        }
    }
    return {};
}

namespace {

// Strips one optional, so that optional<bool> gets the same column kind as bool; nullability is
// taken from the unstripped type.
template <typename T>
struct Stored {
    using type = T;
};
template <typename T>
struct Stored<std::optional<T>> {
    using type = T;
};

// One column as its declaration in table_columns.h says: the C++ type gives the SQL type, the
// nullability and whether a converter runs.
template <typename T>
ColumnInfo declaredColumn(const char* column, const char* field, const ColumnOptions& options)
{
    using V = typename Stored<T>::type;
    ColumnInfo c;
    c.name = QString::fromLatin1(column);
    c.field = QString::fromLatin1(field);
    if constexpr (std::is_same_v<V, bool>) {
        c.kind = ColumnKind::Boolean;
    } else if constexpr (std::is_same_v<V, qint64>) {
        c.kind = ColumnKind::Integer;
    } else if constexpr (std::is_same_v<V, DateTime>) {
        c.kind = ColumnKind::Timestamp;
    } else {
        c.kind = ColumnKind::Text;
    }
    c.nullable = IsOptional<T>::value;
    c.constraint = QString::fromLatin1(options.constraint);
    // Applies only where the declaration gives no constraint, since its text would otherwise be
    // replaced. In a nullable column NULL still passes, because a CHECK fails only when its
    // condition is false.
    if (c.kind == ColumnKind::Boolean && c.constraint.isEmpty()) {
        c.constraint = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(c.name);
    }
    c.defaultLiteral = QString::fromLatin1(options.defaultLiteral);
    c.converted = options.codec != ColumnCodec::Plain || std::is_enum_v<V> || std::is_same_v<V, QStringList>;
    c.minLength = options.minLength;
    c.maxLength = options.maxLength;
    return c;
}

#define SONDRIX_TABLE_COLUMN(Type, name, column, init, options) declaredColumn<Type>(column, #name, options),
#define SONDRIX_TABLE_COLUMNS(COLUMNS)                    \
    std::vector<ColumnInfo>                               \
    {                                                     \
        COLUMNS(SONDRIX_TABLE_COLUMN, SONDRIX_SKIP_EXTRA) \
    }

QStringList keys(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names) {
        out << QString::fromLatin1(n);
    }
    return out;
}

TableInfo table(const char* name, std::vector<ColumnInfo> columns, QStringList primaryKey = {},
                std::vector<QStringList> uniqueKeys = {})
{
    return TableInfo{QString::fromLatin1(name), std::move(columns), std::move(primaryKey), std::move(uniqueKeys)};
}

}  // namespace

// This and the table functions after it build their object on the first call, in a thread-safe
// static, and return the same reference from then on, so callers may keep its address.
const TableInfo& schemasTable()
{
    static const TableInfo t = table("schemas", SONDRIX_TABLE_COLUMNS(SONDRIX_SCHEMAS_COLUMNS));
    return t;
}

const TableInfo& scopesTable()
{
    static const TableInfo t = table("scopes", SONDRIX_TABLE_COLUMNS(SONDRIX_SCOPES_COLUMNS));
    return t;
}

const TableInfo& datasetsTable()
{
    // The empty third argument means no table-level key, so primaryKey() looks for a column
    // constraint. The fourth lists unique keys, here uuid and alt_uid taken as a pair.
    static const TableInfo t =
        table("datasets", SONDRIX_TABLE_COLUMNS(SONDRIX_DATASETS_COLUMNS), {}, {keys({"uuid", "alt_uid"})});
    return t;
}

const TableInfo& datasetAttrsTable()
{
    static const TableInfo t = table("dataset_attr", SONDRIX_TABLE_COLUMNS(SONDRIX_DATASET_ATTRS_COLUMNS), {},
                                     {keys({"key", "value", "scope_id"})});
    return t;
}

const TableInfo& filesTable()
{
    static const TableInfo t =
        table("files", SONDRIX_TABLE_COLUMNS(SONDRIX_FILES_COLUMNS), {}, {keys({"uuid", "version_id"})});
    return t;
}

const TableInfo& dsAttrLinksTable()
{
    static const TableInfo t = table("ds_attr_link", SONDRIX_TABLE_COLUMNS(SONDRIX_DS_ATTR_LINKS_COLUMNS), {},
                                     {keys({"dataset_id", "dataset_attr_id"})});
    return t;
}

const TableInfo& usersTable()
{
    static const TableInfo t = table("users", SONDRIX_TABLE_COLUMNS(SONDRIX_USERS_COLUMNS));
    return t;
}

const TableInfo& tokensTable()
{
    static const TableInfo t = table("tokens", SONDRIX_TABLE_COLUMNS(SONDRIX_TOKENS_COLUMNS));
    return t;
}

const TableInfo& scopeUserLinksTable()
{
    // This key spans two columns, which no single column constraint can express, so it is passed
    // as the table-level key.
    static const TableInfo t =
        table("scope_user_link", SONDRIX_TABLE_COLUMNS(SONDRIX_SCOPE_USER_LINKS_COLUMNS), keys({"scope", "user_id"}));
    return t;
}

const TableInfo& alembicVersionsTable()
{
    static const TableInfo t =
        table("alembic_version", SONDRIX_TABLE_COLUMNS(SONDRIX_ALEMBIC_VERSIONS_COLUMNS), keys({"version_num"}));
    return t;
}

const TableInfo& syncSourcesTable()
{
    static const TableInfo t = table("sync_sources", SONDRIX_TABLE_COLUMNS(SONDRIX_SYNC_SOURCES_COLUMNS));
    return t;
}

const TableInfo& benchkitSyncDatasTable()
{
    static const TableInfo t = table("benchkit_sync_data", SONDRIX_TABLE_COLUMNS(SONDRIX_BENCHKIT_SYNC_DATAS_COLUMNS),
                                     {}, {keys({"database_id", "benchkit_id"})});
    return t;
}

const TableInfo& pelorinAppRegisterTable()
{
    static const TableInfo t =
        table("pelorin_app_register", SONDRIX_TABLE_COLUMNS(SONDRIX_PELORIN_APP_REGISTER_COLUMNS));
    return t;
}

const std::vector<const TableInfo*>& allSchemaEntities()
{
    // Calling the functions builds the tables before the list that points to them. A new table
    // function has to be added here to appear in the result.
    static const std::vector<const TableInfo*> all{&schemasTable(),
                                                   &scopesTable(),
                                                   &datasetsTable(),
                                                   &datasetAttrsTable(),
                                                   &filesTable(),
                                                   &dsAttrLinksTable(),
                                                   &usersTable(),
                                                   &tokensTable(),
                                                   &scopeUserLinksTable(),
                                                   &alembicVersionsTable(),
                                                   &syncSourcesTable(),
                                                   &benchkitSyncDatasTable(),
                                                   &pelorinAppRegisterTable()};
    return all;
}

// Gathers the problems of all columns before throwing, so that one error lists them together.
// Missing required columns count only for an insert, since an update may name just some of the
// columns.
void checkIntegrity(const TableInfo& table, const SqlColumns& values, const QString& printed, bool isInsert)
{
    QStringList problems;
    for (const ColumnInfo& c : table.columns) {
        // Skips the column altogether: a converted column is neither checked for NULL or length
        // nor reported when an insert leaves it out.
        if (c.converted) {
            continue;
        }
        const SqlValue* value = nullptr;
        // Values are matched by SQL name and the first match wins, while the messages use the
        // field name. An entry that fits no column is passed over.
        for (const auto& [name, v] : values) {
            if (name == c.name) {
                value = &v;
                break;
            }
        }
        if (value) {
            if (!c.nullable && isNull(*value)) {
                problems << c.field + QStringLiteral(
                                          ": This column is not nullable and doesn't have a default "
                                          "value. Null fields thus can't be inserted.");
            } else if (const auto* text = std::get_if<QString>(value);
                       text && ((c.maxLength >= 0 && text->size() > c.maxLength) ||
                                (c.minLength >= 0 && text->size() < c.minLength))) {
                // With limits 1 and 5, an empty text has size 0 and gives "Must be between 1 and 5
                // characters long."; with a maximum only, the shorter wording is used.
                problems << c.field + (c.minLength >= 0
                                           ? QStringLiteral(": Must be between %1 and %2 characters long.")
                                                 .arg(c.minLength)
                                                 .arg(c.maxLength)
                                           : QStringLiteral(": Must be at most %1 characters long.").arg(c.maxLength));
            }
        } else if (isInsert && c.required()) {
            problems << c.field + QStringLiteral(": This value was required, but isn't present");
        }
    }
    if (problems.isEmpty()) {
        return;
    }
    // Joined with + instead of arg(), so a %1 inside the printed values stays as it is.
    QString message = QStringLiteral("Sorry, ") + printed + QStringLiteral(" cannot be used for that because: \n");
    for (const QString& p : std::as_const(problems)) {
        message += QStringLiteral("• ") + p + QLatin1Char('\n');
    }
    throw InvalidDataError(message);
}

}  // namespace sondrix::localdb
