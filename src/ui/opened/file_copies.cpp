#include "ui/opened/file_copies.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace sondrix::ui::opened {

QString downloadsFolderName(const QString& datasetName, const QString& datasetUuid)
{
    QString name = datasetName;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) {
        name.replace(c, QLatin1Char('_'));
    }
    QString uuid = datasetUuid;
    uuid.remove(QLatin1Char('-'));
    return name + QStringLiteral(" - ") + uuid;
}

std::optional<QString> downloadsFolder(const QString& home, const QString& datasetName, const QString& datasetUuid)
{
    if (home.isEmpty()) {
        return std::nullopt;
    }
    return QDir(home).filePath(QStringLiteral("Downloads/") + downloadsFolderName(datasetName, datasetUuid));
}

namespace {

CopyResult copyReplacing(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isFile()) {
        return {std::nullopt, QStringLiteral("File does not exist at path: ") + from};
    }
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) {
        return {std::nullopt, QStringLiteral("Could not create the folder ") + QFileInfo(to).absolutePath()};
    }
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        return {std::nullopt, QStringLiteral("Could not replace ") + to};
    }
    if (!QFile::copy(from, to)) {
        return {std::nullopt, QStringLiteral("Could not copy the file to ") + to};
    }
    return {to, QString()};
}

}  // namespace

CopyResult saveCopyInto(const QString& localFile, const QString& folder)
{
    const QString base = localFile.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
    CopyResult r = copyReplacing(localFile, QDir(folder).filePath(base));
    if (r.path) {
        QFile copy(*r.path);
        if (copy.open(QIODevice::ReadWrite)) {
            copy.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        }
    }
    return r;
}

std::optional<QString> privateCopyPath(const QString& tempDir, const QString& localFile)
{
    const QStringList parts = QDir::fromNativeSeparators(localFile).split(QLatin1Char('/'));
    if (parts.size() < 5) {
        return std::nullopt;
    }
    const QStringList tail = parts.mid(parts.size() - 5);
    for (const QString& p : tail) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) {
            return std::nullopt;
        }
    }
    return QDir(tempDir).filePath(tail.join(QLatin1Char('/')));
}

CopyResult makePrivateCopy(const QString& localFile, const QString& tempDir)
{
    const auto target = privateCopyPath(tempDir, localFile);
    if (!target) {
        return {std::nullopt, QStringLiteral("File does not exist: ") + localFile};
    }
    CopyResult r = copyReplacing(localFile, *target);
    if (r.path && !QFile::setPermissions(*r.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QFile::remove(*r.path);
        return {std::nullopt, QStringLiteral("Could not make the copy private: ") + *r.path};
    }
    return r;
}

}  // namespace sondrix::ui::opened
