#pragma once
// Row classes (one complete row as read) and companions (a partial row to insert or update: each field
// absent or present) of the six dataset tables. Rows are values; they say nothing about the stored row later.
// THREADING: plain values, built on the SQL worker and handed to the caller by value.
#include <optional>

#include <QString>
#include <QStringList>

#include "localdb/row_support.h"

namespace sondrix::localdb {

#define SONDRIX_ROW_COMMON(Cls)                    \
    static constexpr const char* className = #Cls; \
    bool operator==(const Cls&) const = default;   \
    QString toString() const                       \
    {                                              \
        return printRow(*this);                    \
    }                                              \
    nlohmann::ordered_json toJson() const          \
    {                                              \
        return rowToJson(*this);                   \
    }                                              \
    std::size_t hash() const                       \
    {                                              \
        return rowHash(*this);                     \
    }

#define SONDRIX_COMPANION_COMMON(Cls)              \
    static constexpr const char* className = #Cls; \
    bool operator==(const Cls&) const = default;   \
    QString toString() const                       \
    {                                              \
        return printCompanion(*this);              \
    }                                              \
    SqlColumns toColumns() const                   \
    {                                              \
        return columnValues(*this);                \
    }

struct Schema {
    qint64 id = 0;
    QString uuid;
    DateTime created{};
    DateTime modified{};
    QString name;
    QString description;
    QString schema;

    SONDRIX_ROW_COMMON(Schema)
    static const auto& fields()
    {
        using S = Schema;
        static const auto f = std::make_tuple(Field<S, qint64>{"id", "id", &S::id},
                                              Field<S, QString>{"uuid", "uuid", &S::uuid, Codec::Uuid},
                                              Field<S, QString>{"name", "name", &S::name},
                                              Field<S, QString>{"description", "description", &S::description},
                                              Field<S, DateTime>{"created", "created", &S::created},
                                              Field<S, DateTime>{"modified", "modified", &S::modified},
                                              Field<S, QString>{"schema", "schema", &S::schema});
        return f;
    }
};

struct Scope {
    qint64 id = 0;
    QString uuid;
    DateTime created{};
    DateTime modified{};
    QString name;
    QString description;
    bool archived = false;
    std::optional<qint64> schemaId;

    SONDRIX_ROW_COMMON(Scope)
    static const auto& fields()
    {
        using S = Scope;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"uuid", "uuid", &S::uuid, Codec::Uuid},
            Field<S, DateTime>{"created", "created", &S::created},
            Field<S, DateTime>{"modified", "modified", &S::modified}, Field<S, QString>{"name", "name", &S::name},
            Field<S, QString>{"description", "description", &S::description},
            Field<S, bool>{"archived", "archived", &S::archived},
            Field<S, std::optional<qint64>>{"schemaId", "schema_id", &S::schemaId});
        return f;
    }
};

struct ScopesCompanion {
    Value<qint64> id;
    Value<QString> uuid;
    Value<DateTime> created;
    Value<DateTime> modified;
    Value<QString> name;
    Value<QString> description;
    Value<bool> archived;
    Value<std::optional<qint64>> schemaId;

    SONDRIX_COMPANION_COMMON(ScopesCompanion)
    static const auto& fields()
    {
        using S = ScopesCompanion;
        static const auto f =
            std::make_tuple(Field<S, Value<qint64>>{"id", "id", &S::id},
                            Field<S, Value<QString>>{"uuid", "uuid", &S::uuid, Codec::Uuid},
                            Field<S, Value<DateTime>>{"created", "created", &S::created},
                            Field<S, Value<DateTime>>{"modified", "modified", &S::modified},
                            Field<S, Value<QString>>{"name", "name", &S::name},
                            Field<S, Value<QString>>{"description", "description", &S::description},
                            Field<S, Value<bool>>{"archived", "archived", &S::archived},
                            Field<S, Value<std::optional<qint64>>>{"schemaId", "schema_id", &S::schemaId});
        return f;
    }
};

struct DatasetsCompanion;

struct Dataset {
    qint64 id = 0;
    QString uuid;
    std::optional<QString> altUid;
    DateTime collected{};
    DateTime created{};
    DateTime modified{};
    QString name;
    qint64 scopeId = 0;
    QString creator;
    std::optional<QString> description;
    QStringList keywords;
    QString searchHelper;
    qint64 ranking = 0;
    bool synchronized = false;

    SONDRIX_ROW_COMMON(Dataset)
    // Every field present with the row's value, except that a null optional field is absent.
    DatasetsCompanion toCompanion() const;
    static const auto& fields()
    {
        using S = Dataset;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"uuid", "uuid", &S::uuid, Codec::Uuid},
            Field<S, std::optional<QString>>{"altUid", "alt_uid", &S::altUid},
            Field<S, DateTime>{"collected", "collected", &S::collected},
            Field<S, DateTime>{"created", "created", &S::created},
            Field<S, DateTime>{"modified", "modified", &S::modified}, Field<S, QString>{"name", "name", &S::name},
            Field<S, qint64>{"scopeId", "scope_id", &S::scopeId}, Field<S, QString>{"creator", "creator", &S::creator},
            Field<S, std::optional<QString>>{"description", "description", &S::description},
            Field<S, QStringList>{"keywords", "keywords", &S::keywords},
            Field<S, QString>{"searchHelper", "search_helper", &S::searchHelper},
            Field<S, qint64>{"ranking", "ranking", &S::ranking},
            Field<S, bool>{"synchronized", "synchronized", &S::synchronized});
        return f;
    }
};

struct DatasetsCompanion {
    Value<qint64> id;
    Value<QString> uuid;
    Value<std::optional<QString>> altUid;
    Value<DateTime> collected;
    Value<DateTime> created;
    Value<DateTime> modified;
    Value<QString> name;
    Value<qint64> scopeId;
    Value<QString> creator;
    Value<std::optional<QString>> description;
    Value<QStringList> keywords;
    Value<QString> searchHelper;
    Value<qint64> ranking;
    Value<bool> synchronized;

    SONDRIX_COMPANION_COMMON(DatasetsCompanion)
    // A copy changed by `change` (which may set fields to values or to Value<T>::absent()).
    template <typename F>
    DatasetsCompanion copyWith(F&& change) const
    {
        DatasetsCompanion c = *this;
        change(c);
        return c;
    }
    static const auto& fields()
    {
        using S = DatasetsCompanion;
        static const auto f =
            std::make_tuple(Field<S, Value<qint64>>{"id", "id", &S::id},
                            Field<S, Value<QString>>{"uuid", "uuid", &S::uuid, Codec::Uuid},
                            Field<S, Value<std::optional<QString>>>{"altUid", "alt_uid", &S::altUid},
                            Field<S, Value<DateTime>>{"collected", "collected", &S::collected},
                            Field<S, Value<DateTime>>{"created", "created", &S::created},
                            Field<S, Value<DateTime>>{"modified", "modified", &S::modified},
                            Field<S, Value<QString>>{"name", "name", &S::name},
                            Field<S, Value<qint64>>{"scopeId", "scope_id", &S::scopeId},
                            Field<S, Value<QString>>{"creator", "creator", &S::creator},
                            Field<S, Value<std::optional<QString>>>{"description", "description", &S::description},
                            Field<S, Value<QStringList>>{"keywords", "keywords", &S::keywords},
                            Field<S, Value<QString>>{"searchHelper", "search_helper", &S::searchHelper},
                            Field<S, Value<qint64>>{"ranking", "ranking", &S::ranking},
                            Field<S, Value<bool>>{"synchronized", "synchronized", &S::synchronized});
        return f;
    }
};

struct DatasetAttr {
    qint64 id = 0;
    QString key;
    QString value;
    qint64 scopeId = 0;

    SONDRIX_ROW_COMMON(DatasetAttr)
    static const auto& fields()
    {
        using S = DatasetAttr;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"key", "key", &S::key},
            Field<S, QString>{"value", "value", &S::value}, Field<S, qint64>{"scopeId", "scope_id", &S::scopeId});
        return f;
    }
};

struct DatasetAttrsCompanion {
    Value<qint64> id;
    Value<QString> key;
    Value<QString> value;
    Value<qint64> scopeId;

    SONDRIX_COMPANION_COMMON(DatasetAttrsCompanion)
    template <typename F>
    DatasetAttrsCompanion copyWith(F&& change) const
    {
        DatasetAttrsCompanion c = *this;
        change(c);
        return c;
    }
    static const auto& fields()
    {
        using S = DatasetAttrsCompanion;
        static const auto f = std::make_tuple(Field<S, Value<qint64>>{"id", "id", &S::id},
                                              Field<S, Value<QString>>{"key", "key", &S::key},
                                              Field<S, Value<QString>>{"value", "value", &S::value},
                                              Field<S, Value<qint64>>{"scopeId", "scope_id", &S::scopeId});
        return f;
    }
};

struct DsAttrLink {
    qint64 datasetId = 0;
    qint64 datasetAttrId = 0;

    SONDRIX_ROW_COMMON(DsAttrLink)
    static const auto& fields()
    {
        using S = DsAttrLink;
        static const auto f = std::make_tuple(Field<S, qint64>{"datasetId", "dataset_id", &S::datasetId},
                                              Field<S, qint64>{"datasetAttrId", "dataset_attr_id", &S::datasetAttrId});
        return f;
    }
};

struct DsAttrLinksCompanion {
    Value<qint64> datasetId;
    Value<qint64> datasetAttrId;
    Value<qint64> rowid;

    SONDRIX_COMPANION_COMMON(DsAttrLinksCompanion)
    static const auto& fields()
    {
        using S = DsAttrLinksCompanion;
        static const auto f =
            std::make_tuple(Field<S, Value<qint64>>{"datasetId", "dataset_id", &S::datasetId},
                            Field<S, Value<qint64>>{"datasetAttrId", "dataset_attr_id", &S::datasetAttrId},
                            Field<S, Value<qint64>>{"rowid", "rowid", &S::rowid});
        return f;
    }
};

struct FilesCompanion;

struct File {
    qint64 id = 0;
    QString name;
    QString filename;
    std::optional<QString> fileGenerator;
    QString uuid;
    qint64 versionId = 0;
    QString creator;
    FileType type = FileType::UNKNOWN;
    qint64 scopeId = 0;
    qint64 datasetId = 0;
    DateTime collected{};
    DateTime created{};
    DateTime modified{};
    std::optional<QString> etag;
    qint64 size = 0;
    FileStatus status = FileStatus::unavailable;
    std::optional<QString> localPath;
    std::optional<QString> S3Link;
    std::optional<DateTime> S3Validity;
    std::optional<DateTime> lastAccessed;
    bool synchronized = false;
    qint64 ranking = 0;

    SONDRIX_ROW_COMMON(File)
    FilesCompanion toCompanion() const;
    static const auto& fields()
    {
        using S = File;
        static const auto f = std::make_tuple(
            Field<S, qint64>{"id", "id", &S::id}, Field<S, QString>{"name", "name", &S::name},
            Field<S, QString>{"filename", "filename", &S::filename},
            Field<S, std::optional<QString>>{"fileGenerator", "file_generator", &S::fileGenerator},
            Field<S, QString>{"uuid", "uuid", &S::uuid, Codec::Uuid},
            Field<S, qint64>{"versionId", "version_id", &S::versionId},
            Field<S, QString>{"creator", "creator", &S::creator}, Field<S, FileType>{"type", "type", &S::type},
            Field<S, qint64>{"scopeId", "scope_id", &S::scopeId},
            Field<S, qint64>{"datasetId", "dataset_id", &S::datasetId},
            Field<S, DateTime>{"collected", "collected", &S::collected},
            Field<S, DateTime>{"created", "created", &S::created},
            Field<S, DateTime>{"modified", "modified", &S::modified},
            Field<S, std::optional<QString>>{"etag", "etag", &S::etag}, Field<S, qint64>{"size", "size", &S::size},
            Field<S, FileStatus>{"status", "status", &S::status},
            Field<S, std::optional<QString>>{"localPath", "local_path", &S::localPath},
            // A signed link grants access to the content: never printed.
            Field<S, std::optional<QString>>{"S3Link", "S3_link", &S::S3Link, Codec::Plain, true},
            Field<S, std::optional<DateTime>>{"S3Validity", "S3_validity", &S::S3Validity},
            Field<S, std::optional<DateTime>>{"lastAccessed", "last_accessed", &S::lastAccessed},
            Field<S, bool>{"synchronized", "synchronized", &S::synchronized},
            Field<S, qint64>{"ranking", "ranking", &S::ranking});
        return f;
    }
};

struct FilesCompanion {
    Value<qint64> id;
    Value<QString> name;
    Value<QString> filename;
    Value<std::optional<QString>> fileGenerator;
    Value<QString> uuid;
    Value<qint64> versionId;
    Value<QString> creator;
    Value<FileType> type;
    Value<qint64> scopeId;
    Value<qint64> datasetId;
    Value<DateTime> collected;
    Value<DateTime> created;
    Value<DateTime> modified;
    Value<std::optional<QString>> etag;
    Value<qint64> size;
    Value<FileStatus> status;
    Value<std::optional<QString>> localPath;
    Value<std::optional<QString>> S3Link;
    Value<std::optional<DateTime>> S3Validity;
    Value<std::optional<DateTime>> lastAccessed;
    Value<bool> synchronized;
    Value<qint64> ranking;

    SONDRIX_COMPANION_COMMON(FilesCompanion)
    template <typename F>
    FilesCompanion copyWith(F&& change) const
    {
        FilesCompanion c = *this;
        change(c);
        return c;
    }
    static const auto& fields()
    {
        using S = FilesCompanion;
        static const auto f = std::make_tuple(
            Field<S, Value<qint64>>{"id", "id", &S::id}, Field<S, Value<QString>>{"name", "name", &S::name},
            Field<S, Value<QString>>{"filename", "filename", &S::filename},
            Field<S, Value<std::optional<QString>>>{"fileGenerator", "file_generator", &S::fileGenerator},
            Field<S, Value<QString>>{"uuid", "uuid", &S::uuid, Codec::Uuid},
            Field<S, Value<qint64>>{"versionId", "version_id", &S::versionId},
            Field<S, Value<QString>>{"creator", "creator", &S::creator},
            Field<S, Value<FileType>>{"type", "type", &S::type},
            Field<S, Value<qint64>>{"scopeId", "scope_id", &S::scopeId},
            Field<S, Value<qint64>>{"datasetId", "dataset_id", &S::datasetId},
            Field<S, Value<DateTime>>{"collected", "collected", &S::collected},
            Field<S, Value<DateTime>>{"created", "created", &S::created},
            Field<S, Value<DateTime>>{"modified", "modified", &S::modified},
            Field<S, Value<std::optional<QString>>>{"etag", "etag", &S::etag},
            Field<S, Value<qint64>>{"size", "size", &S::size},
            Field<S, Value<FileStatus>>{"status", "status", &S::status},
            Field<S, Value<std::optional<QString>>>{"localPath", "local_path", &S::localPath},
            Field<S, Value<std::optional<QString>>>{"S3Link", "S3_link", &S::S3Link, Codec::Plain, true},
            Field<S, Value<std::optional<DateTime>>>{"S3Validity", "S3_validity", &S::S3Validity},
            Field<S, Value<std::optional<DateTime>>>{"lastAccessed", "last_accessed", &S::lastAccessed},
            Field<S, Value<bool>>{"synchronized", "synchronized", &S::synchronized},
            Field<S, Value<qint64>>{"ranking", "ranking", &S::ranking});
        return f;
    }
};

}  // namespace sondrix::localdb

template <>
struct std::hash<sondrix::localdb::Dataset> {
    std::size_t operator()(const sondrix::localdb::Dataset& r) const { return r.hash(); }
};
template <>
struct std::hash<sondrix::localdb::File> {
    std::size_t operator()(const sondrix::localdb::File& r) const { return r.hash(); }
};
