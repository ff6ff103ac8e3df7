#include "localdb/schema.h"

#include "localdb/errors.h"

namespace sondrix::localdb {

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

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

bool ColumnInfo::required() const
{
    return !nullable && defaultLiteral.isEmpty() && name != QLatin1String("id");
}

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

const ColumnInfo* TableInfo::column(const QString& columnName) const
{
    for (const ColumnInfo& c : columns) {
        if (c.name == columnName) {
            return &c;
        }
    }
    return nullptr;
}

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

using K = ColumnKind;

ColumnInfo col(const char* name, const char* field, K kind, bool nullable = false, const char* constraint = "")
{
    ColumnInfo c;
    c.name = QString::fromLatin1(name);
    c.field = QString::fromLatin1(field);
    c.kind = kind;
    c.nullable = nullable;
    c.constraint = QString::fromLatin1(constraint);
    if (kind == K::Boolean && c.constraint.isEmpty()) {
        c.constraint = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(c.name);
    }
    return c;
}

ColumnInfo idCol(const char* name = "id", const char* field = "id")
{
    return col(name, field, K::Integer, false, "PRIMARY KEY AUTOINCREMENT");
}

ColumnInfo converted(ColumnInfo c)
{
    c.converted = true;
    return c;
}

ColumnInfo withDefault(ColumnInfo c, const char* literal)
{
    c.defaultLiteral = QString::fromLatin1(literal);
    return c;
}

ColumnInfo withLength(ColumnInfo c, int minLength, int maxLength)
{
    c.minLength = minLength;
    c.maxLength = maxLength;
    return c;
}

QStringList keys(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names) {
        out << QString::fromLatin1(n);
    }
    return out;
}

}  // namespace

const TableInfo& schemasTable()
{
    static const TableInfo t{
        QStringLiteral("schemas"),
        {idCol(), converted(col("uuid", "uuid", K::Text, false, "UNIQUE")), col("name", "name", K::Text),
         col("description", "description", K::Text), col("created", "created", K::Timestamp),
         col("modified", "modified", K::Timestamp), col("schema", "schema", K::Text)},
        {},
        {}};
    return t;
}

const TableInfo& scopesTable()
{
    static const TableInfo t{
        QStringLiteral("scopes"),
        {idCol(), converted(col("uuid", "uuid", K::Text, false, "UNIQUE")), col("created", "created", K::Timestamp),
         col("modified", "modified", K::Timestamp), col("name", "name", K::Text),
         col("description", "description", K::Text), col("archived", "archived", K::Boolean),
         col("schema_id", "schemaId", K::Integer, true, "REFERENCES schemas (id)")},
        {},
        {}};
    return t;
}

const TableInfo& datasetsTable()
{
    static const TableInfo t{
        QStringLiteral("datasets"),
        {idCol(), converted(col("uuid", "uuid", K::Text)), col("alt_uid", "altUid", K::Text, true, "UNIQUE"),
         col("collected", "collected", K::Timestamp), col("created", "created", K::Timestamp),
         col("modified", "modified", K::Timestamp), col("name", "name", K::Text),
         col("scope_id", "scopeId", K::Integer, false, "REFERENCES scopes (id)"), col("creator", "creator", K::Text),
         col("description", "description", K::Text, true), converted(col("keywords", "keywords", K::Text)),
         col("search_helper", "searchHelper", K::Text), col("ranking", "ranking", K::Integer),
         col("synchronized", "synchronized", K::Boolean)},
        {},
        {keys({"uuid", "alt_uid"})}};
    return t;
}

const TableInfo& datasetAttrsTable()
{
    static const TableInfo t{QStringLiteral("dataset_attr"),
                             {idCol(), col("key", "key", K::Text), col("value", "value", K::Text),
                              col("scope_id", "scopeId", K::Integer, false, "REFERENCES scopes (id)")},
                             {},
                             {keys({"key", "value", "scope_id"})}};
    return t;
}

const TableInfo& filesTable()
{
    static const TableInfo t{QStringLiteral("files"),
                             {idCol(),
                              col("name", "name", K::Text),
                              col("filename", "filename", K::Text),
                              col("file_generator", "fileGenerator", K::Text, true),
                              converted(col("uuid", "uuid", K::Text)),
                              col("version_id", "versionId", K::Integer),
                              col("creator", "creator", K::Text),
                              converted(col("type", "type", K::Text)),
                              col("scope_id", "scopeId", K::Integer, false, "REFERENCES scopes (id)"),
                              col("dataset_id", "datasetId", K::Integer, false, "REFERENCES datasets (id)"),
                              col("collected", "collected", K::Timestamp),
                              col("created", "created", K::Timestamp),
                              col("modified", "modified", K::Timestamp),
                              col("etag", "etag", K::Text, true),
                              col("size", "size", K::Integer),
                              converted(col("status", "status", K::Text)),
                              col("local_path", "localPath", K::Text, true),
                              col("S3_link", "S3Link", K::Text, true),
                              col("S3_validity", "S3Validity", K::Timestamp, true),
                              col("last_accessed", "lastAccessed", K::Timestamp, true),
                              col("synchronized", "synchronized", K::Boolean),
                              withDefault(col("ranking", "ranking", K::Integer), "0")},
                             {},
                             {keys({"uuid", "version_id"})}};
    return t;
}

const TableInfo& dsAttrLinksTable()
{
    static const TableInfo t{
        QStringLiteral("ds_attr_link"),
        {col("dataset_id", "datasetId", K::Integer, false, "REFERENCES datasets (id)"),
         col("dataset_attr_id", "datasetAttrId", K::Integer, false, "REFERENCES dataset_attr (id)")},
        {},
        {keys({"dataset_id", "dataset_attr_id"})}};
    return t;
}

const TableInfo& usersTable()
{
    static const TableInfo t{
        QStringLiteral("users"),
        {idCol(), col("username", "username", K::Text, false, "UNIQUE"), col("firstname", "firstname", K::Text),
         col("lastname", "lastname", K::Text), col("email", "email", K::Text), col("created", "created", K::Timestamp),
         col("modified", "modified", K::Timestamp), withDefault(col("active", "active", K::Boolean), "1"),
         col("disable_on", "disableOn", K::Timestamp, true), col("user_type", "userType", K::Text)},
        {},
        {}};
    return t;
}

const TableInfo& tokensTable()
{
    static const TableInfo t{QStringLiteral("tokens"),
                             {idCol("session_id", "sessionId"), col("token_id", "tokenId", K::Integer),
                              col("user_id", "userId", K::Integer, false, "REFERENCES users (id)")},
                             {},
                             {}};
    return t;
}

const TableInfo& scopeUserLinksTable()
{
    static const TableInfo t{QStringLiteral("scope_user_link"),
                             {col("scope", "scope", K::Integer, false, "REFERENCES scopes (id)"),
                              col("user_id", "userId", K::Integer, false, "REFERENCES users (id)")},
                             keys({"scope", "user_id"}),
                             {}};
    return t;
}

const TableInfo& alembicVersionsTable()
{
    static const TableInfo t{QStringLiteral("alembic_version"),
                             {withLength(col("version_num", "versionNum", K::Text), -1, 32)},
                             keys({"version_num"}),
                             {}};
    return t;
}

const TableInfo& syncSourcesTable()
{
    static const TableInfo t{
        QStringLiteral("sync_sources"),
        {idCol(), col("name", "name", K::Text, false, "UNIQUE"), col("type", "type", K::Text),
         col("status", "status", K::Text), col("items_synchronized", "itemsSynchronized", K::Integer),
         col("items_total", "itemsTotal", K::Integer), col("last_update", "lastUpdate", K::Timestamp),
         col("config_data", "configData", K::Text)},
        {},
        {}};
    return t;
}

const TableInfo& benchkitSyncDatasTable()
{
    static const TableInfo t{
        QStringLiteral("benchkit_sync_data"),
        {idCol(), col("database_id", "databaseId", K::Text), col("benchkit_id", "benchkitId", K::Integer),
         col("collected", "collected", K::Timestamp, true)},
        {},
        {keys({"database_id", "benchkit_id"})}};
    return t;
}

const TableInfo& pelorinAppRegisterTable()
{
    static const TableInfo t{
        QStringLiteral("pelorin_app_register"),
        {idCol(), converted(col("type", "type", K::Text)), col("version", "version", K::Text),
         withLength(col("location", "location", K::Text), 1, 255), col("last_session", "lastSession", K::Timestamp)},
        {},
        {}};
    return t;
}

const std::vector<const TableInfo*>& allSchemaEntities()
{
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

void checkIntegrity(const TableInfo& table, const SqlColumns& values, const QString& printed, bool isInsert)
{
    QStringList problems;
    for (const ColumnInfo& c : table.columns) {
        if (c.converted) {
            continue;
        }
        const SqlValue* value = nullptr;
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
    QString message = QStringLiteral("Sorry, ") + printed + QStringLiteral(" cannot be used for that because: \n");
    for (const QString& p : std::as_const(problems)) {
        message += QStringLiteral("• ") + p + QLatin1Char('\n');
    }
    throw InvalidDataError(message);
}

}  // namespace sondrix::localdb
