/*
 * Turns each table into a macro that calls two macros handed to it, COLUMN for a stored column and
 * EXTRA for a member outside the table. Code that uses a list passes its own pair and can expand
 * the same list repeatedly, so everything generated for a table sees the same columns in the same
 * order. Constraints, codecs, defaults and length limits come from the shared constants or are
 * written in place. Nullability is no option: a kPlain column is NOT NULL unless its type is
 * std::optional. Macros ignore the namespace, so their names must be unique across the program.
 */
#pragma once
// The one declaration of every stored table's columns, in column order. Each line is
//   COLUMN(C++ type, field name, "column name", initial value of the row field, options)
// and the C++ type gives the SQL type (qint64, bool: INTEGER; QString, QStringList, enumerations, DateTime:
// TEXT), the nullability (std::optional: NULL) and the conversion (uuid codec, keyword lists, enumeration
// names). The row class, its companion, the CREATE text, toCompanion and the column checks at opening all
// come from these lists. EXTRA(type, name, "column") is a companion member that is not a column (rowid).
// The CREATE texts are an interface with the sync agent: a change here changes the shared schema.
// THREADING: declarations only.
#include "localdb/row_support.h"

namespace sondrix::localdb {

// SQLite accepts AUTOINCREMENT only on a primary key typed exactly INTEGER, so this belongs on
// qint64 fields. The key is then the rowid itself, the value lastInsertRowId returns after an
// insert, and ids of deleted rows are not handed out again.
inline constexpr ColumnOptions kAutoKey{.constraint = "PRIMARY KEY AUTOINCREMENT"};
// On a std::optional column several rows may still hold NULL, because SQLite counts NULLs as
// distinct; only real values must differ.
inline constexpr ColumnOptions kUnique{.constraint = "UNIQUE"};
// Converts the value but lets the same uuid stand in several rows.
inline constexpr ColumnOptions kUuid{.codec = ColumnCodec::Uuid};
// Designated initializers must follow the member order of ColumnOptions, so constraint has to come
// before codec.
inline constexpr ColumnOptions kUniqueUuid{.constraint = "UNIQUE", .codec = ColumnCodec::Uuid};
// SQLite enforces REFERENCES only while foreign keys are enabled on the connection that writes;
// the clause alone does not stop a dangling id. The same holds for the four constants below.
inline constexpr ColumnOptions kToSchemas{.constraint = "REFERENCES schemas (id)"};
inline constexpr ColumnOptions kToScopes{.constraint = "REFERENCES scopes (id)"};
inline constexpr ColumnOptions kToDatasets{.constraint = "REFERENCES datasets (id)"};
inline constexpr ColumnOptions kToDatasetAttrs{.constraint = "REFERENCES dataset_attr (id)"};
inline constexpr ColumnOptions kToUsers{.constraint = "REFERENCES users (id)"};
// COLUMN takes five arguments, so a column without options still has to pass something.
inline constexpr ColumnOptions kPlain{};

// clang-format off
#define SONDRIX_SCHEMAS_COLUMNS(COLUMN, EXTRA)                                      \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, uuid, "uuid", {}, kUniqueUuid)                                  \
    COLUMN(QString, name, "name", {}, kPlain)                                       \
    COLUMN(QString, description, "description", {}, kPlain)                         \
    COLUMN(DateTime, created, "created", {}, kPlain)                                \
    COLUMN(DateTime, modified, "modified", {}, kPlain)                              \
    COLUMN(QString, schema, "schema", {}, kPlain)

// A scope can exist without a schema, as schema_id is nullable. The initial false of archived
// belongs to the C++ row field and is no SQL default, so an INSERT that leaves archived out fails
// on NOT NULL.
#define SONDRIX_SCOPES_COLUMNS(COLUMN, EXTRA)                                       \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, uuid, "uuid", {}, kUniqueUuid)                                  \
    COLUMN(DateTime, created, "created", {}, kPlain)                                \
    COLUMN(DateTime, modified, "modified", {}, kPlain)                              \
    COLUMN(QString, name, "name", {}, kPlain)                                       \
    COLUMN(QString, description, "description", {}, kPlain)                         \
    COLUMN(bool, archived, "archived", false, kPlain)                               \
    COLUMN(std::optional<qint64>, schemaId, "schema_id", {}, kToSchemas)

// The uuid is not unique by its column, but alt_uid is: two rows with NULL there are fine, while a
// second row with an alt_uid already stored is refused. Unlike its namesake in the files list,
// ranking has no SQL default here and must be given on insert.
#define SONDRIX_DATASETS_COLUMNS(COLUMN, EXTRA)                                     \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, uuid, "uuid", {}, kUuid)                                        \
    COLUMN(std::optional<QString>, altUid, "alt_uid", {}, kUnique)                  \
    COLUMN(DateTime, collected, "collected", {}, kPlain)                            \
    COLUMN(DateTime, created, "created", {}, kPlain)                                \
    COLUMN(DateTime, modified, "modified", {}, kPlain)                              \
    COLUMN(QString, name, "name", {}, kPlain)                                       \
    COLUMN(qint64, scopeId, "scope_id", {}, kToScopes)                              \
    COLUMN(QString, creator, "creator", {}, kPlain)                                 \
    COLUMN(std::optional<QString>, description, "description", {}, kPlain)          \
    COLUMN(QStringList, keywords, "keywords", {}, kPlain)                           \
    COLUMN(QString, searchHelper, "search_helper", {}, kPlain)                      \
    COLUMN(qint64, ranking, "ranking", {}, kPlain)                                  \
    COLUMN(bool, synchronized, "synchronized", false, kPlain)

// No column but id is unique by itself, so a key can repeat with another value, and the same pair
// can stand once in scope 1 and again in scope 2.
#define SONDRIX_DATASET_ATTRS_COLUMNS(COLUMN, EXTRA)                                \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, key, "key", {}, kPlain)                                         \
    COLUMN(QString, value, "value", {}, kPlain)                                     \
    COLUMN(qint64, scopeId, "scope_id", {}, kToScopes)

// One row is one version of a file, so versions 1 and 2 share a uuid and a lookup needs version_id
// as well. Only ranking has an SQL default; type and status merely start with a value in the C++
// row. Comments inside a list need the block form: the backslashes join the lines first, so a line
// comment would swallow every column after it.
#define SONDRIX_FILES_COLUMNS(COLUMN, EXTRA)                                        \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, name, "name", {}, kPlain)                                       \
    COLUMN(QString, filename, "filename", {}, kPlain)                               \
    COLUMN(std::optional<QString>, fileGenerator, "file_generator", {}, kPlain)     \
    COLUMN(QString, uuid, "uuid", {}, kUuid)                                        \
    COLUMN(qint64, versionId, "version_id", {}, kPlain)                             \
    COLUMN(QString, creator, "creator", {}, kPlain)                                 \
    COLUMN(FileType, type, "type", FileType::UNKNOWN, kPlain)                       \
    COLUMN(qint64, scopeId, "scope_id", {}, kToScopes)                              \
    COLUMN(qint64, datasetId, "dataset_id", {}, kToDatasets)                        \
    COLUMN(DateTime, collected, "collected", {}, kPlain)                            \
    COLUMN(DateTime, created, "created", {}, kPlain)                                \
    COLUMN(DateTime, modified, "modified", {}, kPlain)                              \
    COLUMN(std::optional<QString>, etag, "etag", {}, kPlain)                        \
    COLUMN(qint64, size, "size", {}, kPlain)                                        \
    COLUMN(FileStatus, status, "status", FileStatus::unavailable, kPlain)           \
    COLUMN(std::optional<QString>, localPath, "local_path", {}, kPlain)             \
    /* A signed link grants access to the content: never printed. */                \
    COLUMN(std::optional<QString>, S3Link, "S3_link", {}, (ColumnOptions{.secret = true})) \
    COLUMN(std::optional<DateTime>, S3Validity, "S3_validity", {}, kPlain)          \
    COLUMN(std::optional<DateTime>, lastAccessed, "last_accessed", {}, kPlain)      \
    COLUMN(bool, synchronized, "synchronized", false, kPlain)                       \
    COLUMN(qint64, ranking, "ranking", {}, (ColumnOptions{.defaultLiteral = "0"}))

// There is no id column, so the implicit SQLite rowid tells rows apart. It goes through EXTRA to
// stay out of the CREATE text. Don't store it elsewhere: without an INTEGER PRIMARY KEY, VACUUM
// may renumber the rows.
#define SONDRIX_DS_ATTR_LINKS_COLUMNS(COLUMN, EXTRA)                                \
    COLUMN(qint64, datasetId, "dataset_id", {}, kToDatasets)                        \
    COLUMN(qint64, datasetAttrId, "dataset_attr_id", {}, kToDatasetAttrs)           \
    EXTRA(qint64, rowid, "rowid")

// The two defaults of active must agree: true fills a row built in C++, and "1" fills a row
// inserted by SQL that omits the column. Only username is unique, so two users can share an email.
#define SONDRIX_USERS_COLUMNS(COLUMN, EXTRA)                                        \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, username, "username", {}, kUnique)                              \
    COLUMN(QString, firstname, "firstname", {}, kPlain)                             \
    COLUMN(QString, lastname, "lastname", {}, kPlain)                               \
    COLUMN(QString, email, "email", {}, kPlain)                                     \
    COLUMN(DateTime, created, "created", {}, kPlain)                                \
    COLUMN(DateTime, modified, "modified", {}, kPlain)                              \
    COLUMN(bool, active, "active", true, (ColumnOptions{.defaultLiteral = "1"}))    \
    COLUMN(std::optional<DateTime>, disableOn, "disable_on", {}, kPlain)            \
    COLUMN(QString, userType, "user_type", {}, kPlain)

// The generated key is session_id, so that is what lastInsertRowId gives after an insert here. The
// token_id is supplied by the writer and may repeat as far as its column goes.
#define SONDRIX_TOKENS_COLUMNS(COLUMN, EXTRA)                                       \
    COLUMN(qint64, sessionId, "session_id", {}, kAutoKey)                           \
    COLUMN(qint64, tokenId, "token_id", {}, kPlain)                                 \
    COLUMN(qint64, userId, "user_id", {}, kToUsers)

// Joins scopes and users many to many: (1, 7), (1, 8) and (2, 7) can stand together, so neither
// column may be made unique alone. The field scope holds an id from scopes, not a name.
#define SONDRIX_SCOPE_USER_LINKS_COLUMNS(COLUMN, EXTRA)                             \
    COLUMN(qint64, scope, "scope", {}, kToScopes)                                   \
    COLUMN(qint64, userId, "user_id", {}, kToUsers)

// The limit of 32 is checked when this layer writes and does not appear in the SQL, so another
// program can store a longer text.
#define SONDRIX_ALEMBIC_VERSIONS_COLUMNS(COLUMN, EXTRA)                             \
    COLUMN(QString, versionNum, "version_num", {}, (ColumnOptions{.maxLength = 32})) \
    EXTRA(qint64, rowid, "rowid")

// One row per name. Both counters and last_update are NOT NULL without an SQL default, so a new
// source must supply them even when nothing has been synchronized yet.
#define SONDRIX_SYNC_SOURCES_COLUMNS(COLUMN, EXTRA)                                 \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, name, "name", {}, kUnique)                                      \
    COLUMN(QString, type, "type", {}, kPlain)                                       \
    COLUMN(QString, status, "status", {}, kPlain)                                   \
    COLUMN(qint64, itemsSynchronized, "items_synchronized", {}, kPlain)             \
    COLUMN(qint64, itemsTotal, "items_total", {}, kPlain)                           \
    COLUMN(DateTime, lastUpdate, "last_update", {}, kPlain)                         \
    COLUMN(QString, configData, "config_data", {}, kPlain)

// Neither database_id nor benchkit_id references a table of this file or is unique by its column,
// so SQLite accepts repeated and unknown values. Only collected may be NULL.
#define SONDRIX_BENCHKIT_SYNC_DATAS_COLUMNS(COLUMN, EXTRA)                          \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(QString, databaseId, "database_id", {}, kPlain)                          \
    COLUMN(qint64, benchkitId, "benchkit_id", {}, kPlain)                           \
    COLUMN(std::optional<DateTime>, collected, "collected", {}, kPlain)

// The parentheses around the location options are required: the preprocessor splits arguments at
// commas inside braces, so without them COLUMN would receive six arguments instead of five. The
// minimum length of 1 rules out an empty location when this layer writes. Since type is stored as
// its enumeration name, renaming an enumerator would change the text that existing rows are
// matched against.
#define SONDRIX_PELORIN_APP_REGISTER_COLUMNS(COLUMN, EXTRA)                         \
    COLUMN(qint64, id, "id", {}, kAutoKey)                                          \
    COLUMN(ProcTypes, type, "type", ProcTypes::sondrix, kPlain)                     \
    COLUMN(QString, version, "version", {}, kPlain)                                 \
    COLUMN(QString, location, "location", {}, (ColumnOptions{.minLength = 1, .maxLength = 255})) \
    COLUMN(DateTime, lastSession, "last_session", {}, kPlain)
// clang-format on

}  // namespace sondrix::localdb
