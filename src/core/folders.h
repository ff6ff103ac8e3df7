#pragma once
// The base folder below $HOME and its subfolders, each created when asked for and missing.
// THREADING: meant for the main thread; the cached base folder is guarded, so other threads may call too.
#include <QDir>
#include <QString>

namespace sondrix::core {

// Each returns the path of the subfolder ("/" separators, no trailing one), creating it when missing.
// A folder that cannot be created throws std::filesystem::filesystem_error.
QString getSqlDir();
QString getLogDir();
QDir getLogDirAsDir();
QString getDataDir();
QString getNoSqlDir();
QString getDataTempDir();
QString getUserDataDir();

// The log folder, or, when it cannot be made (a file named "logs" in the way, an unwritable base folder),
// the path it would have, with the reason in `problem`. Never throws: logging must not stop the start.
QString getLogDirOrPath(QString* problem = nullptr);

// Folders this program creates for itself are private to the user (0700), whatever the umask; "sql",
// shared with the sync agent, and the folders above the base keep the default mode.

// Creates the folder and its missing parents, each folder it creates with mode 0700 whatever the umask;
// folders that exist keep their mode. False when the folder is not there afterwards.
bool makePrivatePath(const QString& path);
// Gives a file this program wrote mode 0600.
bool makeFilePrivate(const QString& path);

namespace folders_detail {
QDir returnBasePath();
QDir getCustomPath(const QString& name);
// Forgets the cached base folder, so a test can point HOME elsewhere.
void resetForTests();
}  // namespace folders_detail

}  // namespace sondrix::core
