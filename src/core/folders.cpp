/*
 * Finds the base folder below HOME, creates it and its subfolders on demand, and makes folders and
 * files private to the user. The getters go through getCustomPath, which takes the base from
 * returnBasePath and adds a name. The base is worked out once and cached under a mutex; the
 * subfolders are checked on each call. Failures to create a folder surface as exceptions, except
 * in getLogDirOrPath, which turns them into a text and a path.
 */
#include "core/folders.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include <cerrno>

#include <sys/stat.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "core/home_bound.h"

namespace fs = std::filesystem;

namespace sondrix::core {

namespace {
// Guards `cachedBase`. It is not recursive, so no function may call returnBasePath or
// resetForTests while holding it.
std::mutex baseMutex;
std::optional<QString> cachedBase;

fs::path toPath(const QString& s)
{
    return fs::path(s.toStdString());
}
QString fromPath(const fs::path& p)
{
    return QString::fromStdString(p.generic_string());
}

// Returns normally only when a folder, or a link to one, is at `p`; otherwise it throws
// filesystem_error.
void createDirectories(const fs::path& p)
{
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) {
        throw fs::filesystem_error("could not create folder", p, ec);
    }
    if (!fs::is_directory(p)) {
        throw fs::filesystem_error("not a folder", p, std::make_error_code(std::errc::not_a_directory));
    }
}
}  // namespace

namespace folders_detail {

QDir returnBasePath()
{
    std::lock_guard lock(baseMutex);
    // A cached base is not looked up on disk again. If it has been deleted since, getCustomPath
    // creates it along with the subfolder.
    if (cachedBase) {
        return QDir(*cachedBase);
    }
    const QString path = QString::fromLocal8Bit(qgetenv("HOME")) +
                         QStringLiteral("/Library/Containers/com.tamsel.sondrix/Data") + QStringLiteral("/tamsel");
    // Stored before anything can throw, so that getLogDirOrPath can still name the path after a
    // failure. The resolved path replaces it below.
    cachedBase = path;
    const fs::path p = toPath(path);

    std::error_code ec;
    // Follows links, so a link to an existing folder is kept and used.
    if (!fs::is_directory(p, ec)) {
        const auto linkStatus = fs::symlink_status(p, ec);
        if (fs::is_symlink(linkStatus)) {
            // A dangling link: replace it by a real folder.
            fs::remove(p, ec);
        }
        createDirectories(p);
    }

    // Must follow the creation, because canonical fails on a path that does not exist. On failure
    // the unresolved path stays cached.
    const fs::path resolved = fs::canonical(p, ec);
    if (ec) {
        qDebug().noquote() << QStringLiteral("folders: could not resolve base path %1: %2")
                                  .arg(path, QString::fromStdString(ec.message()));
    } else {
        cachedBase = fromPath(resolved);
    }
    return QDir(*cachedBase);
}

QDir getCustomPath(const QString& name)
{
    const QString path = returnBasePath().path() + QLatin1Char('/') + name;
    const fs::path p = toPath(path);
    std::error_code ec;
    // The mode is set only on a folder created here; one that exists keeps its own.
    if (!fs::is_directory(p, ec)) {
        createDirectories(p);
        if (name != QLatin1String("sql")) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
    }
    return QDir(path);
}

// Clears the cache only: folders stay on disk, and the next call reads HOME again.
void resetForTests()
{
    std::lock_guard lock(baseMutex);
    cachedBase.reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome = home_bound::registerReset(home_bound::Rank::folders, &resetForTests);
}  // namespace

}  // namespace folders_detail

using folders_detail::getCustomPath;

bool makePrivatePath(const QString& path)
{
    // Made absolute and free of ".." first, so that the walk to the parents ends at the root.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The first missing folder from the top down, then each below it.
    QStringList missing;
    // With only "/a" present, "/a/b/c" gives the list "/a/b", "/a/b/c": prepending puts parents
    // before children, as mkdir needs.
    for (QString p = clean; !QFileInfo(p).exists(); p = QFileInfo(p).path()) {
        missing.prepend(p);
        // The root is its own parent; without this stop the loop would not end if the root were
        // reported missing.
        if (QFileInfo(p).path() == p) {
            break;
        }
    }
    // EEXIST is no failure: something else may have created the folder since the walk. Its mode is
    // then left alone, and the last check decides.
    for (const QString& p : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(p);
        // mkdir applies the umask, which can only take bits away; chmod sets exactly 0700.
        if (::mkdir(name.constData(), 0700) == 0) {
            ::chmod(name.constData(), 0700);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(clean).isDir();
}

bool makeFilePrivate(const QString& path)
{
    // Replaces the whole mode, so bits for group and others are removed. False when the mode could
    // not be set.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// This getter and those below look at the disk on every call, so a subfolder deleted while the
// program runs comes back.
QString getSqlDir()
{
    return getCustomPath(QStringLiteral("sql")).path();
}
QString getLogDir()
{
    return getCustomPath(QStringLiteral("logs")).path();
}
QDir getLogDirAsDir()
{
    return getCustomPath(QStringLiteral("logs"));
}
QString getDataDir()
{
    return getCustomPath(QStringLiteral("data")).path();
}
QString getNoSqlDir()
{
    return getCustomPath(QStringLiteral("nosql")).path();
}
QString getDataTempDir()
{
    return getCustomPath(QStringLiteral("data_temp")).path();
}
QString getUserDataDir()
{
    return getCustomPath(QStringLiteral("user_data")).path();
}

QString getLogDirOrPath(QString* problem)
{
    try {
        return getLogDir();
    } catch (const std::exception& e) {
        if (problem) {
            *problem = QString::fromLocal8Bit(e.what());
        }
    }
    // Locked only now, since getLogDir takes the same mutex and has released it by the time its
    // exception arrives here.
    std::lock_guard lock(baseMutex);
    const QString base = cachedBase ? *cachedBase
                                    : QString::fromLocal8Bit(qgetenv("HOME")) +
                                          QStringLiteral("/Library/Containers/com.tamsel.sondrix/Data/tamsel");
    return base + QStringLiteral("/logs");
}

}  // namespace sondrix::core
