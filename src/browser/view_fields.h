#pragma once
// The one list of the fields that the views of a dataset or a file version share with the server record,
// the local row, its insert companion and the upload description, and the conversion of each field's
// value between the sides' types (enumerations, times kept in local time, optional rankings). A
// conversion copies the listed fields; whatever belongs to one side only (paths, links, status) is set
// by the caller. Field names are the same on every side unless a list pairs two names.
// THREADING: pure functions.
#include <optional>

#include <QStringList>

#include "browser/file_db.h"
#include "browser/remote_local_mapping.h"
#include "localdb/row_support.h"

namespace sondrix::browser {

// clang-format off
// FIELD(name): a file version's descriptive fields (FileDB, rest::FileRead, localdb::File, FilesCompanion).
#define SONDRIX_FILE_VERSION_FIELDS(FIELD)                                                \
    FIELD(name) FIELD(filename) FIELD(fileGenerator) FIELD(uuid) FIELD(versionId)         \
    FIELD(creator) FIELD(type) FIELD(collected) FIELD(created) FIELD(modified)            \
    FIELD(size) FIELD(ranking)

// PAIR(upload field, FileDB field): what an upload tells the server of the version.
#define SONDRIX_FILE_UPLOAD_FIELDS(PAIR)                                                  \
    PAIR(name, name) PAIR(fileName, filename) PAIR(uuid, uuid) PAIR(versionId, versionId) \
    PAIR(creator, creator) PAIR(type, type) PAIR(collected, collected) PAIR(size, size)

// FIELD(name): a dataset's descriptive fields (DatasetDB, rest::DatasetRead, localdb::Dataset,
// DatasetsCompanion): its identity, then what a newer side brings to a merged view.
#define SONDRIX_DATASET_INFO_FIELDS(FIELD)                                                \
    FIELD(collected) FIELD(created) FIELD(modified) FIELD(name) FIELD(creator)            \
    FIELD(description) FIELD(keywords) FIELD(ranking)
#define SONDRIX_DATASET_FIELDS(FIELD) FIELD(uuid) FIELD(altUid) SONDRIX_DATASET_INFO_FIELDS(FIELD)
// clang-format on

namespace view_fields {

template <typename D, typename S>
void convertInto(D& to, const S& from)
{
    to = from;
}

inline void convertInto(FileDBType& to, localdb::FileType from)
{
    to = TypeDBConverter::parseFileTypeLocal(from);
}
inline void convertInto(FileDBType& to, rest::FileType from)
{
    to = TypeDBConverter::parseFileTypeRemote(from);
}
inline void convertInto(localdb::FileType& to, FileDBType from)
{
    to = TypeDBConverter::parseFileDBType2Local(from);
}
inline void convertInto(localdb::FileType& to, rest::FileType from)
{
    to = TypeRemoteLocal::remote2LocalFileType(from);
}
// Throws for a type the server has no name for (a cache file).
inline void convertInto(rest::FileType& to, FileDBType from)
{
    to = TypeDBConverter::parseFileDBType2Remote(from);
}
inline void convertInto(rest::UtcDateTime& to, const localdb::DateTime& from)
{
    to = fromLocalTime(from);
}
inline void convertInto(localdb::DateTime& to, const rest::UtcDateTime& from)
{
    to = toLocalDbTime(from);
}
// A ranking the server leaves out is 0.
inline void convertInto(qint64& to, const std::optional<qint64>& from)
{
    to = from.value_or(0);
}
template <typename E>
void convertInto(QStringList& to, const rest::List<E>& from)
{
    to = QStringList(from.begin(), from.end());
}
// A companion member is set (present), with the converted value.
template <typename T, typename S>
void convertInto(localdb::ColumnValue<T>& to, const S& from)
{
    T value{};
    convertInto(value, from);
    to = std::move(value);
}

}  // namespace view_fields

// Copies the listed fields of a file version from `from` into `to`, converting each value.
template <typename To, typename From>
void copyFileVersionFields(To& to, const From& from)
{
#define SONDRIX_COPY_FIELD(field) view_fields::convertInto(to.field, from.field);
    SONDRIX_FILE_VERSION_FIELDS(SONDRIX_COPY_FIELD)
#undef SONDRIX_COPY_FIELD
}

template <typename To>
void copyFileUploadFields(To& to, const FileDB& from)
{
#define SONDRIX_COPY_PAIR(toField, fromField) view_fields::convertInto(to.toField, from.fromField);
    SONDRIX_FILE_UPLOAD_FIELDS(SONDRIX_COPY_PAIR)
#undef SONDRIX_COPY_PAIR
}

template <typename To, typename From>
void copyDatasetFields(To& to, const From& from)
{
#define SONDRIX_COPY_FIELD(field) view_fields::convertInto(to.field, from.field);
    SONDRIX_DATASET_FIELDS(SONDRIX_COPY_FIELD)
#undef SONDRIX_COPY_FIELD
}

// The fields a merged view takes again from the side that changed later (not its identity).
template <typename To, typename From>
void copyDatasetInfoFields(To& to, const From& from)
{
#define SONDRIX_COPY_FIELD(field) view_fields::convertInto(to.field, from.field);
    SONDRIX_DATASET_INFO_FIELDS(SONDRIX_COPY_FIELD)
#undef SONDRIX_COPY_FIELD
}

}  // namespace sondrix::browser
