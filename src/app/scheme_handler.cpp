#include "app/scheme_handler.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace sondrix::app {

QString desktopEntryArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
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
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Sondrix\n"
               "Comment=Opens links to datasets in Sondrix\n"
               "Exec=%1 %u\n"
               "MimeType=%2;\n"
               "NoDisplay=true\n"
               "Terminal=false\n")
        .arg(program, QLatin1String(kSchemeMimeType));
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
    const QString path = QDir(folder).filePath(QLatin1String(kSchemeHandlerEntryName));
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        return path + QStringLiteral(" is not a plain file: left alone");
    }
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text.toUtf8()) {
        return {};
    }
    current.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    }
    return {};
}

}  // namespace

void registerSchemeHandler(const QString& executable, std::function<void(const QString& problem)> done,
                           QObject* context)
{
    const QString problem = writeEntry(executable);
    if (!problem.isEmpty()) {
        done(problem);
        return;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        done(QStringLiteral("xdg-mime is not installed: the entry is written but not made the default"));
        return;
    }
    auto* process = new QProcess(context);
    QObject::connect(process, &QProcess::finished, context, [process, done](int code, QProcess::ExitStatus status) {
        const QString error = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            done(QStringLiteral("xdg-mime failed (%1): %2").arg(code).arg(error));
            return;
        }
        done({});
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            done(QStringLiteral("xdg-mime did not start: ") + process->errorString());
        }
    });
    process->start(xdgMime,
                   {QStringLiteral("default"), QLatin1String(kSchemeHandlerEntryName), QLatin1String(kSchemeMimeType)});
}

}  // namespace sondrix::app
