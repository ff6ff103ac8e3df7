#pragma once
// The log archive of a bug report: the plain log files of the last 10 days zipped into one archive in the log
// folder. Everything but zipLogsInBackground is blocking file work meant for a worker thread.
// THREADING: the blocking functions share nothing and may run on any thread; zipLogsInBackground is called on
// the main thread and runs them on a short-lived worker.
#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sondrix::ui {

// Files older than this are left out of a report.
constexpr qint64 kRecentLogSeconds = 864000;

// "<yyyy_MM_dd>_<user>_logs.zip"; the user id is reduced to a safe file-name component (letters, digits,
// "-", "_" and "."; anything else becomes "_", a name of dots only becomes "_"), "null" without a user.
QString logZipName(const QDate& day, const std::optional<QString>& userId);

// The plain files directly inside `folder` modified after `now` minus 10 days, not ending in ".zip", sorted
// by name; none when the folder does not exist.
std::optional<QStringList> listRecentFiles(const QString& folder, const QDateTime& now);

// Writes a zip at `path` with one entry per file, named by its base name, keeping its modification time and
// permission bits. False, with nothing left at `path`, when the archive cannot be written.
bool createZipFile(const QStringList& files, const QString& path);

// `folder`/`zipName` holding the recent files of `folder`; none when the folder does not exist or the
// archive cannot be written.
std::optional<QString> prepareZippedLogs(const QString& folder, const QString& zipName);

// prepareZippedLogs on a worker thread.
QCoro::Task<std::optional<QString>> zipLogsInBackground(QString folder, QString zipName);

}  // namespace sondrix::ui
