/*
 * Writes, recognises and removes a per-user desktop entry, and has xdg-mime make it the default
 * for the link type. registerSchemeHandler decides which of these happens; its work runs in up to
 * two background processes, first the query, then the change of default, each continuing in a
 * callback. Problems travel as text up to `done`, where an empty text means success. No state is
 * kept between calls: each decision is read afresh from the environment, the folders and xdg-mime.
 */
#include "app/scheme_handler.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace sondrix::app {

namespace {

// The lines before Exec of every entry this program writes; they tell its own entries from the user's.
constexpr const char* kOwnEntryHead =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Sondrix\n"
    "Comment=Opens links to datasets in Sondrix\n";

}  // namespace

// Escapes character by character and decides on the quotes at the end. For example, /opt/a b/50%
// becomes "/opt/a b/50%%": the space calls for the quotes, while the doubled percent sign alone
// would not. Every character escaped by a backslash is also in `reserved`, so an escape never ends
// up outside quotes.
QString desktopEntryArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    // An empty argument becomes a pair of quotes, which leaves the empty result free to mean
    // "cannot be written".
    bool quote = argument.isEmpty();
    QString quoted;
    for (const QChar c : argument) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return {};
        }
        if (reserved.contains(c)) {
            quote = true;
        }
        // Inside quotes these four are escaped by a backslash; the backslash itself is escaped once more
        // because the value is a string of the entry file.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
            quoted += QStringLiteral("\\\\");  // "\\" in the file
        } else if (c == QLatin1Char('\\')) {
            quoted += QStringLiteral("\\\\\\");  // with the character itself: "\\\\" in the file
        }
        quoted += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    return quote ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

QString schemeHandlerEntry(const QString& executable)
{
    const QString program = desktopEntryArgument(executable);
    if (program.isEmpty()) {
        return {};
    }
    // Both values go into one arg() call, which does not search inserted text again: a path
    // holding "%2" keeps it instead of receiving the MIME type. "%u" has no digit, so arg() leaves
    // it for the desktop to replace with the link.
    const QString rest = QStringLiteral(
                             "Exec=%1 %u\n"
                             "MimeType=%2;\n"
                             "NoDisplay=true\n"
                             "Terminal=false\n")
                             .arg(program, QLatin1String(kSchemeMimeType));
    return QLatin1String(kOwnEntryHead) + rest;
}

bool isOwnSchemeHandlerEntry(const QByteArray& text)
{
    // The compared head ends before Exec, so an entry written for a different program path is
    // still recognised. Changing the head's text would make entries written earlier count as the
    // user's own.
    return text.startsWith(kOwnEntryHead);
}

QStringList systemDataFolders()
{
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    const QStringList given = (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs)
                                  .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString& folder : given) {
        if (QDir::isAbsolutePath(folder)) {
            folders << folder;
        }
    }
    return folders;
}

QString installedSchemeHandlerEntry()
{
    // The folders are searched in the order of the variable, and the first match is returned.
    for (const QString& folder : systemDataFolders()) {
        const QString path = folder + QStringLiteral("/applications/") + QLatin1String(kSchemeHandlerEntryName);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

QString userApplicationsFolder()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = !dataHome.isEmpty() && QDir::isAbsolutePath(dataHome)
                             ? dataHome
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/applications");
}

namespace {

QString userEntryPath()
{
    return QDir(userApplicationsFolder()).filePath(QLatin1String(kSchemeHandlerEntryName));
}

// Empty on success.
QString writeEntry(const QString& executable)
{
    const QString text = schemeHandlerEntry(executable);
    if (text.isEmpty()) {
        return QStringLiteral("the program's path cannot be written into a desktop entry: ") + executable;
    }
    const QString folder = userApplicationsFolder();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create ") + folder;
    }
    const QString path = userEntryPath();
    const QFileInfo existing(path);
    // The link is tested separately because exists() looks through it: a link whose target is gone
    // would otherwise pass for a missing file.
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        return path + QStringLiteral(" is not a plain file: left alone");
    }
    QFile current(path);
    // An entry that already has exactly this text is not written again, so repeated starts leave
    // the file untouched.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text.toUtf8()) {
        return {};
    }
    current.close();
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failed
    // write keeps the old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    }
    return {};
}

// Removes the entry this program once wrote into the user's folder; a file the user made, or a link, stays.
QString removeOwnEntry()
{
    const QString path = userEntryPath();
    const QFileInfo info(path);
    // Nothing to remove counts as success, since the empty text is also what the caller passes on
    // as "no problem".
    if (info.isSymLink() || !info.isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isOwnSchemeHandlerEntry(file.readAll())) {
        return {};
    }
    file.close();
    if (!file.remove()) {
        return QStringLiteral("cannot remove ") + path + QStringLiteral(", which hides the installed entry: ") +
               file.errorString();
    }
    return {};
}

// Whether a desktop entry of that name exists in the user's or the system's applications folders.
bool entryExists(const QString& name)
{
    // The name comes from xdg-mime's output. It is empty when no default is set, and a slash could
    // lead the lookup out of the applications folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return false;
    }
    QStringList folders{userApplicationsFolder()};
    for (const QString& folder : systemDataFolders()) {
        folders << folder + QStringLiteral("/applications");
    }
    for (const QString& folder : folders) {
        if (QFileInfo(QDir(folder).filePath(name)).isFile()) {
            return true;
        }
    }
    return false;
}

// Runs xdg-mime with `arguments`; `finished` gets its exit code (-1 when it did not start or crashed), its
// standard output and its standard error.
void runXdgMime(const QString& xdgMime, const QStringList& arguments,
                std::function<void(int code, const QString& output, const QString& error)> finished, QObject* context)
{
    // `context` owns the process and also guards both connections, so it must be a live object; if
    // it is destroyed first, `finished` is not called.
    auto* process = new QProcess(context);
    QObject::connect(process, &QProcess::finished, context, [process, finished](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        finished(status == QProcess::NormalExit ? code : -1,
                 QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed(),
                 QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
    });
    // A process that fails to start emits no finished signal, so it is reported here. Other errors
    // are passed over because a crash also emits finished, and handling it here too would call the
    // callback twice.
    QObject::connect(process, &QProcess::errorOccurred, context, [process, finished](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            finished(-1, {}, QStringLiteral("did not start: ") + process->errorString());
        }
    });
    process->start(xdgMime, arguments);
}

// Calls `done` once on each path: directly when writing fails or xdg-mime is absent, otherwise
// from the callback of the background process. The entry has to be on disk before xdg-mime is told
// to use it by name.
void writeAndMakeDefault(const QString& executable, const QString& xdgMime,
                         const std::function<void(const QString& problem)>& done, QObject* context)
{
    const QString problem = writeEntry(executable);
    if (!problem.isEmpty()) {
        done(problem);
        return;
    }
    if (xdgMime.isEmpty()) {
        done(QStringLiteral("xdg-mime is not installed: the entry is written but not made the default"));
        return;
    }
    runXdgMime(
        xdgMime, {QStringLiteral("default"), QLatin1String(kSchemeHandlerEntryName), QLatin1String(kSchemeMimeType)},
        [done](int code, const QString&, const QString& error) {
            // A failed start arrives here as code -1, giving "xdg-mime failed (-1): did not start:
            // ...". The entry written before stays in place in that case.
            done(code == 0 ? QString() : QStringLiteral("xdg-mime failed (%1): %2").arg(code).arg(error));
        },
        context);
}

}  // namespace

void registerSchemeHandler(const QString& executable, std::function<void(const QString& problem)> done,
                           QObject* context)
{
    // On this path `done` runs before the function returns, so the caller must be ready for it at
    // once.
    if (!installedSchemeHandlerEntry().isEmpty()) {
        done(removeOwnEntry());
        return;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime the present default cannot be asked for, so the entry is written anyway and
    // `done` receives the note that it was not made the default.
    if (xdgMime.isEmpty()) {
        writeAndMakeDefault(executable, xdgMime, done, context);
        return;
    }
    runXdgMime(
        xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kSchemeMimeType)},
        [executable, xdgMime, done, context](int, const QString& handler, const QString&) {
            // The query's exit code is ignored: a query that could not start gives an empty name,
            // which entryExists refuses, so registration goes on. It also goes on when the default
            // is this entry already, which refreshes a changed program path, and when the default
            // names an entry that no longer exists.
            if (handler != QLatin1String(kSchemeHandlerEntryName) && entryExists(handler)) {
                done({});
                return;
            }
            writeAndMakeDefault(executable, xdgMime, done, context);
        },
        context);
}

}  // namespace sondrix::app
