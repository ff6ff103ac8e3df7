#pragma once
// Copies of a file version made for the user: the private copy handed to another application (never the
// downloaded file itself, so the other program cannot change the verified copy) and the copy saved to the
// Downloads folder.
// THREADING: main thread only.
#include <optional>

#include <QString>

namespace sondrix::ui::opened {

// "<dataset name with \ / : * ? " < > | replaced by _> - <uuid without dashes>".
QString downloadsFolderName(const QString& datasetName, const QString& datasetUuid);
// <home>/Downloads/<downloadsFolderName>; none without a home folder.
std::optional<QString> downloadsFolder(const QString& home, const QString& datasetName, const QString& datasetUuid);

struct CopyResult {
    std::optional<QString> path;  // the copy, when made
    QString error;                // why not, otherwise
};

// Copies `localFile` into `folder` (made with its parents) under its own name, replacing an earlier copy,
// with the modification time set to now.
CopyResult saveCopyInto(const QString& localFile, const QString& folder);
// The place of the private copy: the last five parts of the local path (scope, dataset, file, version, file
// name) below `tempDir`; none when a part would leave `tempDir` ("", ".", "..") or the path is too short.
std::optional<QString> privateCopyPath(const QString& tempDir, const QString& localFile);
// Copies `localFile` to its private place below `tempDir`, replacing an earlier copy; the copy may be read
// and written by the user only and is never executable.
CopyResult makePrivateCopy(const QString& localFile, const QString& tempDir);

}  // namespace sondrix::ui::opened
