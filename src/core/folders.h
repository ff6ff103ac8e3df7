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

namespace folders_detail {
QDir returnBasePath();
QDir getCustomPath(const QString& name);
// Forgets the cached base folder, so a test can point HOME elsewhere.
void resetForTests();
}  // namespace folders_detail

}  // namespace sondrix::core
