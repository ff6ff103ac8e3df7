/*
 * Keeps typed records in an SQLite file, one table per model entity, with SQL text built from the
 * model at run time. open() runs prepareSchema(), which compares the model with the elements
 * recorded in the file and adds what is absent, in one transaction. Afterwards put(), get(),
 * query() and remove() each prepare a Statement, bind values by position and step it. Records
 * travel as values in the order of entity.properties, whose first property serves as the id. Once
 * close() has run, handle() throws, so these calls fail before reaching SQLite.
 */
#include "core/object_store.h"

#include <bit>
#include <map>
#include <tuple>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace sondrix::core {

namespace {

// Identifiers cannot be bound as parameters, so they go into the SQL text in double quotes, with
// inner quotes doubled: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString errorText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// One prepared statement, finalised on every path.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        // When preparing fails, SQLite leaves the statement null, so nothing leaks although the
        // destructor does not run after a throwing constructor.
        if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr) != SQLITE_OK) {
            throw ObjectStoreError(errorText(db).toStdString());
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter positions start at 1, whereas column() counts from 0.
    void bind(int index, const StoreValue& v)
    {
        int rc = SQLITE_OK;
        if (const auto* i = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt_, index, *i);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt_, index, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone
            // before the statement is stepped.
            rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else {
            // A value that is no integer, double or text is stored as NULL, and column() gives
            // NULL back as std::monostate.
            rc = sqlite3_bind_null(stmt_, index);
        }
        if (rc != SQLITE_OK) {
            throw ObjectStoreError(errorText(db_).toStdString());
        }
    }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw ObjectStoreError(errorText(db_).toStdString());
    }

    StoreValue column(int i) const
    {
        // The choice follows the type of the stored value, not the declared column type, so a NULL
        // in a REAL column comes back as std::monostate and not as 0.0.
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                return static_cast<qint64>(sqlite3_column_int64(stmt_, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt_, i);
            case SQLITE_TEXT:
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                         sqlite3_column_bytes(stmt_, i));
            default:
                return std::monostate{};
        }
    }
    // Reads without a type check: SQLite gives 0 for NULL.
    qint64 int64(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied and freed before the throw.
        const QString text = message ? QString::fromUtf8(message) : errorText(db);
        sqlite3_free(message);
        throw ObjectStoreError(text.toStdString());
    }
}

QString columnType(PropertyType t)
{
    switch (t) {
        case PropertyType::Id:
            // This exact type makes the column an alias of SQLite's rowid, which is why put() can
            // return sqlite3_last_insert_rowid() as the new id.
            return QStringLiteral("INTEGER PRIMARY KEY");
        case PropertyType::Text:
        case PropertyType::OptionalText:
            return QStringLiteral("TEXT");
        case PropertyType::OptionalDouble:
            return QStringLiteral("REAL");
        case PropertyType::Bool:
        case PropertyType::OptionalInt64:
        case PropertyType::DateMillis:
            break;
    }
    return QStringLiteral("INTEGER");
}

QString indexName(const ModelEntity& e, const ModelProperty& p)
{
    return e.name + QLatin1Char('_') + p.name + QStringLiteral("_idx");
}

QString createIndexSql(const ModelEntity& e, const ModelProperty& p)
{
    // One arg() call with all the texts replaces the placeholders in a single pass, so a "%1"
    // inside a name is not taken for a placeholder.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(p.index->unique ? QStringLiteral("UNIQUE ") : QString(), quoted(indexName(e, p)), quoted(e.name),
             quoted(p.name));
}

// Names follow the order of e.properties; get() and query() rely on this to match column i with
// property i.
QString columnList(const ModelEntity& e, bool withId)
{
    QStringList names;
    for (const auto& p : e.properties) {
        if (withId || p.type != PropertyType::Id) {
            names << quoted(p.name);
        }
    }
    return names.join(QStringLiteral(", "));
}

const ModelProperty& property(const ModelEntity& e, const QString& name)
{
    for (const auto& p : e.properties) {
        if (p.name == name) {
            return p;
        }
    }
    // An unknown property name stops the call here, before any SQL with it is prepared.
    throw std::invalid_argument("no property " + name.toStdString() + " in " + e.name.toStdString());
}

QString whereClause(const ModelEntity& e, const std::vector<StoreCondition>& where)
{
    // No conditions means no WHERE at all: query() then returns every record and remove() deletes
    // every record.
    if (where.empty()) {
        return {};
    }
    QStringList parts;
    for (const auto& c : where) {
        // Each condition adds one mark, so callers must bind the values in the order of `where`. A
        // NULL value matches no record, since "= NULL" is not true in SQL.
        parts << quoted(property(e, c.property).name) + QStringLiteral(" = ?");
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// The model as rows of the "model_elements" table: (kind, entity, name) -> (id, uid).
using ElementKey = std::tuple<QString, QString, QString>;
using ElementMap = std::map<ElementKey, std::pair<int, quint64>>;

// The kind is part of the key, so a property and its index, which share entity and name, get
// separate entries.
ElementMap elementsOf(const ObjectStoreModel& model)
{
    ElementMap m;
    for (const auto& e : model.entities) {
        m[{QStringLiteral("entity"), e.name, e.name}] = {e.id, e.uid};
        for (const auto& p : e.properties) {
            m[{QStringLiteral("property"), e.name, p.name}] = {p.id, p.uid};
            if (p.index) {
                m[{QStringLiteral("index"), e.name, p.name}] = {p.index->id, p.index->uid};
            }
        }
    }
    return m;
}

class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so two processes opening a new file cannot both find
    // it empty and create the same tables.
    explicit Transaction(sqlite3* db) : db_(db) { exec(db_, QStringLiteral("BEGIN IMMEDIATE")); }
    ~Transaction()
    {
        if (!done_) {
            // Calls SQLite directly and ignores the result, because exec() could throw and a
            // destructor must not, least of all while another exception is under way.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit()
    {
        exec(db_, QStringLiteral("COMMIT"));
        // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

}  // namespace

ObjectStore::ObjectStore(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

ObjectStore::~ObjectStore()
{
    close();
}

void ObjectStore::close()
{
    // Clearing the pointer makes a second call harmless, such as the one from the destructor after
    // an explicit close().
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

sqlite3* ObjectStore::handle()
{
    if (!db_) {
        throw ObjectStoreError("the store is closed");
    }
    return db_;
}

std::unique_ptr<ObjectStore> ObjectStore::open(const QString& folder, const ObjectStoreModel& model)
{
    if (!QDir(folder).exists()) {
        throw ObjectStoreError("folder does not exist");
    }
    const QString path = QDir(folder).filePath(fileName());
    // Must come before the open, which creates a missing file and would make this test true in
    // every case.
    const bool created = !QFileInfo::exists(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand out a connection even on failure. It holds the error text, so the text
        // is copied before the connection is closed.
        const QString text = db ? errorText(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw ObjectStoreError(text.toStdString());
    }
    if (created) {
        // SQLite gives its journal files the mode of the store file.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // From here the store owns the connection, so an exception from prepareSchema() closes it.
    std::unique_ptr<ObjectStore> store(new ObjectStore(db, path));
    // Waits up to 2000 ms for another connection's lock. It is set before prepareSchema(), whose
    // BEGIN IMMEDIATE may be the first to meet one.
    sqlite3_busy_timeout(db, 2000);
    store->prepareSchema(model);
    return store;
}

namespace {

int storedSchemaVersion(sqlite3* db)
{
    Statement st(db, QStringLiteral("PRAGMA user_version"));
    return st.step() ? static_cast<int>(st.int64(0)) : 0;
}

// The model elements a store of `version` holds; a new store (version 0) gets the table for them.
ElementMap storedElements(sqlite3* db, int version)
{
    ElementMap stored;
    if (version == 0) {
        // Version 0 is also what SQLite reports for a file made by another program, so any
        // existing table or index means the file is refused.
        Statement st(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (st.step() && st.int64(0) != 0) {
            throw ObjectStoreError("the file holds other data and is not a preference store");
        }
        exec(db, QStringLiteral("CREATE TABLE model_elements (kind TEXT NOT NULL, entity TEXT NOT NULL, "
                                "name TEXT NOT NULL, local_id INTEGER NOT NULL, uid INTEGER NOT NULL, "
                                "PRIMARY KEY (kind, entity, name))"));
        return stored;
    }
    Statement st(db, QStringLiteral("SELECT kind, entity, name, local_id, uid FROM model_elements"));
    while (st.step()) {
        const auto text = [&](int i) {
            const StoreValue v = st.column(i);
            return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
        };
        stored[{text(0), text(1), text(2)}] = {static_cast<int>(st.int64(3)), std::bit_cast<quint64>(st.int64(4))};
    }
    return stored;
}

// Every stored element must be one of the model's, under the same identifiers.
void checkStoredElements(const ElementMap& stored, const ElementMap& ours)
{
    // Checks one direction only: elements that the model has and the file lacks pass here and are
    // added by addMissingElements().
    for (const auto& [key, ids] : stored) {
        const auto it = ours.find(key);
        const QString what =
            std::get<0>(key) + QLatin1Char(' ') + std::get<1>(key) + QLatin1Char('.') + std::get<2>(key);
        if (it == ours.end()) {
            throw ObjectStoreError(
                (QStringLiteral("the store holds the unknown ") + what + QStringLiteral(" of a newer model"))
                    .toStdString());
        }
        if (it->second != ids) {
            throw ObjectStoreError(
                (QStringLiteral("the identifiers of ") + what + QStringLiteral(" do not match the model"))
                    .toStdString());
        }
    }
}

void addElement(sqlite3* db, const QString& kind, const QString& entity, const QString& name, int id, quint64 uid)
{
    Statement st(db, QStringLiteral("INSERT INTO model_elements VALUES (?, ?, ?, ?, ?)"));
    st.bind(1, kind);
    st.bind(2, entity);
    st.bind(3, name);
    st.bind(4, static_cast<qint64>(id));
    // SQLite integers are signed, so the unsigned uid is stored by its bits: 18446744073709551615
    // goes in as -1, and storedElements() turns it back the same way.
    st.bind(5, std::bit_cast<qint64>(uid));
    st.step();
}

// Adds what the file lacks: a whole entity, or properties and indexes added to the model later.
void addMissingElements(sqlite3* db, const ObjectStoreModel& model, const ElementMap& stored)
{
    for (const auto& e : model.entities) {
        const bool haveEntity = stored.count({QStringLiteral("entity"), e.name, e.name}) != 0;
        if (!haveEntity) {
            QStringList columns;
            for (const auto& p : e.properties) {
                columns << quoted(p.name) + QLatin1Char(' ') + columnType(p.type);
            }
            exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(e.name), columns.join(QStringLiteral(", "))));
            addElement(db, QStringLiteral("entity"), e.name, e.name, e.id, e.uid);
        }
        for (const auto& p : e.properties) {
            if (!stored.count({QStringLiteral("property"), e.name, p.name})) {
                // A table created just above already has all its columns, so its properties are
                // only recorded; a table from an earlier run needs the column added, and its old
                // records hold NULL there.
                if (haveEntity) {
                    exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                 .arg(quoted(e.name), quoted(p.name), columnType(p.type)));
                }
                addElement(db, QStringLiteral("property"), e.name, p.name, p.id, p.uid);
            }
            if (p.index && !stored.count({QStringLiteral("index"), e.name, p.name})) {
                // Comes after the column exists. A unique index over old records with equal values
                // fails here, and the exception undoes the whole update.
                exec(db, createIndexSql(e, p));
                addElement(db, QStringLiteral("index"), e.name, p.name, p.index->id, p.index->uid);
            }
        }
    }
}

}  // namespace

void ObjectStore::prepareSchema(const ObjectStoreModel& model)
{
    sqlite3* db = handle();
    // Covers everything from reading the version to writing it, so a failure at any step leaves
    // the file as it was.
    Transaction tx(db);
    const int version = storedSchemaVersion(db);
    if (version > schemaVersion) {
        throw ObjectStoreError(QStringLiteral("the store has schema version %1, newer than this application reads (%2)")
                                   .arg(version)
                                   .arg(schemaVersion)
                                   .toStdString());
    }
    const ElementMap stored = storedElements(db, version);
    checkStoredElements(stored, elementsOf(model));
    addMissingElements(db, model, stored);
    exec(db, QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    tx.commit();
}

qint64 ObjectStore::put(const ModelEntity& entity, const StoreValues& values)
{
    sqlite3* db = handle();
    if (values.size() != entity.properties.size()) {
        throw std::invalid_argument("record has the wrong number of values for " + entity.name.toStdString());
    }
    // An id of 0, or a first value that is no integer, means a new record whose id SQLite picks.
    const qint64 id = std::holds_alternative<qint64>(values[0]) ? std::get<qint64>(values[0]) : 0;
    QStringList marks;
    QStringList updates;
    // For the properties id, name and size, id 7 gives three marks and id 0 gives two.
    // columnList() and the binding loop leave out the id under the same condition, and all three
    // must agree.
    for (const auto& p : entity.properties) {
        if (id != 0 || p.type != PropertyType::Id) {
            marks << QStringLiteral("?");
        }
        if (p.type != PropertyType::Id) {
            updates << quoted(p.name) + QStringLiteral(" = excluded.") + quoted(p.name);
        }
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(entity.name), columnList(entity, id != 0), marks.join(QStringLiteral(", ")));
    if (id != 0) {
        // An upsert on the id only: a clash on a unique property stays an error instead of deleting that record.
        sql += QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2")
                   .arg(quoted(entity.properties.front().name), updates.join(QStringLiteral(", ")));
    }
    Statement st(db, sql);
    // Counted apart from i, because a skipped id would otherwise leave a gap in the parameter
    // positions.
    int index = 1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (id != 0 || entity.properties[i].type != PropertyType::Id) {
            st.bind(index++, values[i]);
        }
    }
    st.step();
    // An upsert that updates a record does not set the last insert rowid, so a given id is
    // returned as it is.
    return id != 0 ? id : sqlite3_last_insert_rowid(db);
}

std::optional<StoreValues> ObjectStore::get(const ModelEntity& entity, qint64 id)
{
    Statement st(handle(),
                 QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                     .arg(columnList(entity, true), quoted(entity.name), quoted(entity.properties.front().name)));
    st.bind(1, id);
    if (!st.step()) {
        return std::nullopt;
    }
    StoreValues v;
    for (int i = 0; i < static_cast<int>(entity.properties.size()); ++i) {
        v.push_back(st.column(i));
    }
    return v;
}

std::vector<StoreValues> ObjectStore::query(const ModelEntity& entity, const std::vector<StoreCondition>& where,
                                            std::optional<int> limit)
{
    // Sorting by id makes the order repeatable, and with a limit it selects the matching records
    // with the lowest ids.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columnList(entity, true), quoted(entity.name)) +
                  whereClause(entity, where) +
                  QStringLiteral(" ORDER BY %1").arg(quoted(entity.properties.front().name));
    if (limit) {
        sql += QStringLiteral(" LIMIT %1").arg(*limit);
    }
    Statement st(handle(), sql);
    for (size_t i = 0; i < where.size(); ++i) {
        st.bind(static_cast<int>(i) + 1, where[i].value);
    }
    std::vector<StoreValues> rows;
    while (st.step()) {
        StoreValues v;
        for (int i = 0; i < static_cast<int>(entity.properties.size()); ++i) {
            v.push_back(st.column(i));
        }
        rows.push_back(std::move(v));
    }
    return rows;
}

int ObjectStore::remove(const ModelEntity& entity, const std::vector<StoreCondition>& where)
{
    sqlite3* db = handle();
    Statement st(db, QStringLiteral("DELETE FROM %1").arg(quoted(entity.name)) + whereClause(entity, where));
    for (size_t i = 0; i < where.size(); ++i) {
        st.bind(static_cast<int>(i) + 1, where[i].value);
    }
    st.step();
    // Counts the rows of the last completed change on this connection, so it must directly follow
    // the step; 0 means nothing matched.
    return sqlite3_changes(db);
}

}  // namespace sondrix::core
