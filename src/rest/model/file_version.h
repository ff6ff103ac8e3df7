/*
 * Defines the record of one file version and the bodies that create, change or select one. Create
 * and read share most of their members; the read record adds what is known later, such as status,
 * timestamps, checksum and link. The update body can change only the ranking, and the select body
 * names a file by uuid with or without a version. Defaults exist for read and create but not for
 * update, where an unset member has to stay recognisable.
 */
#pragma once
// File version records and the bodies that announce, change and name a file version.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

// Also nested as a list in DatasetReadFields, so a change to these members changes that record
// too.
struct FileReadFields {
    using Self = FileReadFields;
    static constexpr const char* kName = "FileRead";

    QString name{};
    QString uuid{};
    QString filename{};
    bool immutable{};
    QString fileGenerator{};
    qint64 versionId{};
    QString creator{};
    UtcDateTime collected{};
    qint64 size{};
    FileType type{};
    // Optional even though defaults() gives it 0: the struct alone starts unset, and the 0 comes
    // from the builder.
    std::optional<qint64> ranking{};
    UtcDateTime created{};
    UtcDateTime modified{};
    std::optional<QString> md5Checksum{};
    std::optional<QString> etag{};
    // Starts as announced when value-initialised, so a status that was never filled in looks like
    // a real one.
    FileStatus status{};
    std::optional<QString> s3Link{};
    // A Number, not a UtcDateTime like the other times here, so it cannot be compared with created
    // or modified directly.
    std::optional<Number> s3Validity{};

    // The md5Checksum and etag members carry kAlwaysWritten, while the other optionals do not. The
    // keys "S3_link" and "S3_validity" begin with a capital, unlike the rest, and must keep it.
    // The link carries kSecret because a signed link gives access by itself.
    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
            SONDRIX_REST_FIELD(filename, "filename"), SONDRIX_REST_FIELD(immutable, "immutable"),
            SONDRIX_REST_FIELD(fileGenerator, "file_generator"), SONDRIX_REST_FIELD(versionId, "version_id"),
            SONDRIX_REST_FIELD(creator, "creator"), SONDRIX_REST_FIELD(collected, "collected"),
            SONDRIX_REST_FIELD(size, "size"), SONDRIX_REST_FIELD(type, "type"), SONDRIX_REST_FIELD(ranking, "ranking"),
            SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"),
            SONDRIX_REST_FIELD(md5Checksum, "md5_checksum", kAlwaysWritten),
            SONDRIX_REST_FIELD(etag, "etag", kAlwaysWritten), SONDRIX_REST_FIELD(status, "status"),
            SONDRIX_REST_FIELD(s3Link, "S3_link", kSecret), SONDRIX_REST_FIELD(s3Validity, "S3_validity"));
    }
    static void defaults(Builder<Self>& b);
};

// Has no status, checksum, etag or link, and adds ds_uuid to say which dataset the file belongs
// to.
struct FileCreateFields {
    using Self = FileCreateFields;
    static constexpr const char* kName = "FileCreate";

    QString name{};
    QString uuid{};
    QString filename{};
    bool immutable{};
    QString fileGenerator{};
    qint64 versionId{};
    QString creator{};
    UtcDateTime collected{};
    qint64 size{};
    FileType type{};
    std::optional<qint64> ranking{};
    // The read record has no such member, because there the files sit inside their dataset.
    QString dsUuid{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
                               SONDRIX_REST_FIELD(filename, "filename"), SONDRIX_REST_FIELD(immutable, "immutable"),
                               SONDRIX_REST_FIELD(fileGenerator, "file_generator"),
                               SONDRIX_REST_FIELD(versionId, "version_id"), SONDRIX_REST_FIELD(creator, "creator"),
                               SONDRIX_REST_FIELD(collected, "collected"), SONDRIX_REST_FIELD(size, "size"),
                               SONDRIX_REST_FIELD(type, "type"), SONDRIX_REST_FIELD(ranking, "ranking"),
                               SONDRIX_REST_FIELD(dsUuid, "ds_uuid"));
    }
    static void defaults(Builder<Self>& b);
};

// Has no defaults() on purpose of meaning: an unset ranking stays distinct from a ranking of 0, so
// a body that leaves it out does not reset it.
struct FileUpdateFields {
    using Self = FileUpdateFields;
    static constexpr const char* kName = "FileUpdate";

    std::optional<qint64> ranking{};

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(ranking, "ranking")); }
};

struct FileSelectFields {
    using Self = FileSelectFields;
    static constexpr const char* kName = "FileSelect";

    QString uuid{};
    // Unset means that no version was named, which is different from version 0.
    std::optional<qint64> versionId{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(versionId, "version_id"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileSelectFields)
