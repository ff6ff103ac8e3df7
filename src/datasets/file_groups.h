#pragma once
// The files of an opened dataset as its file list shows them: one group per file uuid with that file's
// versions, and the choices made over the groups (the first file to show, the next and previous file, the
// nearest visible file). The merged dataset view has a grouping of its own (`DatasetDB::groupFilesByUuid`,
// unsorted and unfiltered); this one sorts, filters hidden versions and drops duplicate cache versions.
// THREADING: plain functions over the file views; main thread like the views.
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "browser/dataset_db.h"
#include "core/glob_pattern.h"

namespace sondrix::datasets {

using browser::FileList;
using FileDBPtr = std::shared_ptr<browser::FileDB>;

// A file uuid and its versions, version id ascending.
using FileGroup = std::pair<QString, FileList>;
using FileGroups = std::vector<FileGroup>;

inline bool isFavourite(const browser::FileDB& f)
{
    return f.ranking > 0;
}
inline bool isHidden(const browser::FileDB& f)
{
    return f.ranking < 0;
}

// Sorted by collection time, then file name; hidden versions left out unless `showHidden`; groups in the
// order of their earliest version; a cache version dropped when another version of its group has its name.
FileGroups groupFilesByUuid(const FileList& files, bool showHidden);
// The lists differ in their version keys or in the modified time of some key.
bool areFilesDifferent(const FileList& a, const FileList& b);
// `version` has the greatest version id among the versions of its uuid in `files`.
bool isLatestVersion(const browser::FileDB& version, const FileList& files);

// The version to show first: the file last viewed, else the first file whose name matches `glob`, else the
// newest data file, else the newest file. None when the dataset has no file to show.
FileDBPtr firstFileToShow(const FileList& files, bool showHidden, const std::optional<QString>& lastViewedUuid,
                          const std::optional<core::GlobPattern>& glob);
// The newest version of the group after (`step` 1) or before (`step` -1) the selected file's, wrapping
// around; none without a selection or when the selected file is not listed.
FileDBPtr neighbourFile(const FileGroups& groups, const browser::FileDB* selected, int step);
// A visible version of the nearest other file, looking forward first; none when there is no such file.
FileDBPtr nextVisibleFile(const FileGroups& groups, const QString& uuid);
// The version with `versionId` in the group, else its newest; none for an empty group.
FileDBPtr versionOrNewest(const FileList& group, qint64 versionId);
// The version of `files` with this version key, if any.
FileDBPtr findVersion(const FileList& files, const QString& versionKey);

}  // namespace sondrix::datasets
