/*
 * Builds the zip of recent logs for a bug report. zipLogsInBackground runs prepareZippedLogs on a
 * thread-pool thread and awaits it; that function lists the folder's recent files and has
 * createZipFile pack them. A folder that does not exist or an archive that cannot be written comes
 * back as an empty optional or false. The archive is written into the same folder it is made from,
 * so the listing skips names ending in ".zip" and earlier archives stay out of new ones.
 */
#include "ui/support/log_archive.h"

#include <zip.h>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>

namespace sondrix::ui {

QString logZipName(const QDate& day, const std::optional<QString>& userId)
{
    QString user = QStringLiteral("null");
    if (userId) {
        user = *userId;
        for (QChar& c : user) {
            // isLetterOrNumber() alone would also accept letters beyond ASCII, hence the limit of
            // 128: "a/b é" becomes "a_b__".
            const bool safe = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_' || c == u'.';
            if (!safe) {
                c = u'_';
            }
        }
        // An empty id becomes "_" too, which keeps it apart from the "null" of no user.
        if (user.isEmpty() || std::all_of(user.cbegin(), user.cend(), [](QChar c) { return c == u'.'; })) {
            user = QStringLiteral("_");
        }
    }
    return day.toString(QStringLiteral("yyyy_MM_dd")) + u'_' + user + QStringLiteral("_logs.zip");
}

std::optional<QStringList> listRecentFiles(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        return std::nullopt;
    }
    const QDateTime cutoff = now.addSecs(-kRecentLogSeconds);
    QStringList out;
    // Hidden files count, symbolic links do not.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.fileName().endsWith(QStringLiteral(".zip"))) {
            continue;
        }
        // Strictly later: a file modified exactly 864000 seconds before `now` is left out.
        if (info.lastModified() > cutoff) {
            out << info.absoluteFilePath();
        }
    }
    return out;
}

namespace {

zip_uint32_t unixAttributes(const QFileInfo& info)
{
    const QFile::Permissions p = info.permissions();
    zip_uint32_t mode = 0100000;  // regular file
    const std::pair<QFile::Permission, zip_uint32_t> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01},
    };
    for (const auto& [flag, bit] : bits) {
        if (p.testFlag(flag)) {
            mode |= bit;
        }
    }
    // Zip keeps the Unix mode in the upper 16 bits of the attributes: a 0644 file gives 0100644 <<
    // 16, or 0x81A40000.
    return mode << 16;
}

// Adds `info`'s file under its own name with its modification time and permissions; false where libzip refuses.
bool addZipEntry(zip_t* archive, const QFileInfo& info)
{
    const QByteArray source = QFile::encodeName(info.absoluteFilePath());
    // This only records the path; libzip reads the content in zip_close(), so the file must still
    // exist then. 0 and -1 mean from the start to the end.
    zip_source_t* data = zip_source_file(archive, source.constData(), 0, -1);
    if (!data) {
        return false;
    }
    const QByteArray entryName = info.fileName().toUtf8();
    // On success the archive owns `data`, so it is freed by hand only on failure. Of two files
    // with the same base name, the later replaces the earlier entry.
    const zip_int64_t index = zip_file_add(archive, entryName.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(data);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    const time_t modified = static_cast<time_t>(info.lastModified().toSecsSinceEpoch());
    return zip_file_set_mtime(archive, entry, modified, 0) == 0 &&
           zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, unixAttributes(info)) == 0;
}

}  // namespace

bool createZipFile(const QStringList& files, const QString& path)
{
    // An old file goes first, so that nothing is left at `path` even if zip_open() fails.
    QFile::remove(path);
    int error = 0;
    const QByteArray nativePath = QFile::encodeName(path);
    zip_t* archive = zip_open(nativePath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    bool ok = true;
    for (const QString& file : files) {
        if (!addZipEntry(archive, QFileInfo(file))) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }
    if (files.isEmpty()) {
        // libzip writes nothing for an archive without entries; an empty archive is still a valid zip.
        zip_discard(archive);
        QFile out(path);
        // The language fills the 18 bytes not listed with zeros.
        static const char kEmptyZip[22] = {'P', 'K', 5, 6};
        if (!out.open(QIODevice::WriteOnly) || out.write(kEmptyZip, sizeof kEmptyZip) != sizeof kEmptyZip) {
            QFile::remove(path);
            return false;
        }
        return true;
    }
    // Reading and writing happen here, so an unreadable log shows up now. A failed zip_close()
    // leaves the handle open, and zip_discard() must release it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }
    return true;
}

std::optional<QString> prepareZippedLogs(const QString& folder, const QString& zipName)
{
    const auto files = listRecentFiles(folder, QDateTime::currentDateTime());
    // Only a missing folder ends here; an empty list goes on and gives an empty archive.
    if (!files) {
        return std::nullopt;
    }
    const QString path = folder + u'/' + zipName;
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    if (!createZipFile(*files, path)) {
        return std::nullopt;
    }
    return path;
}

QCoro::Task<std::optional<QString>> zipLogsInBackground(QString folder, QString zipName)
{
    QFuture<std::optional<QString>> future = QtConcurrent::run(&prepareZippedLogs, folder, zipName);
    co_return co_await future;
}

}  // namespace sondrix::ui
