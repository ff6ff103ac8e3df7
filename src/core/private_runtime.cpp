/*
 * Finds a folder that belongs to this user alone, and asks the kernel who is at the other end of a
 * local socket. privateRuntimeFolder() tries the session's runtime folder first and then one of
 * its own, passing both through isPrivateFolder().
 */
#include "core/private_runtime.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace sondrix::core {

bool isPrivateFolder(const QString& path, uid_t uid, QString* problem)
{
    const auto fail = [&](const QString& why) {
        if (problem) {
            *problem = path + QStringLiteral(": ") + why;
        }
        return false;
    };
    // lstat does not follow a link at the end of the path, so a link to a folder fails the folder
    // test below.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(QStringLiteral("not a folder"));
    }
    if (st.st_uid != uid) {
        return fail(QStringLiteral("owned by user %1").arg(st.st_uid));
    }
    // Any group or other bit is enough to refuse: mode 0750 leaves 050 and is reported as "750".
    if ((st.st_mode & 077) != 0) {
        return fail(
            QStringLiteral("reachable by other users (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    }
    return true;
}

std::optional<QString> privateRuntimeFolder(QString* problem)
{
    // The effective user is the one that owns what this process creates, so the folder's owner is
    // compared with it.
    const uid_t uid = ::geteuid();
    QString why;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        if (isPrivateFolder(runtime, uid, &why)) {
            return QDir::cleanPath(runtime);
        }
    }
    const QString own = QDir::tempPath() + QStringLiteral("/sondrix-") + QString::number(uid);
    // mkdir makes the folder with exactly this mode or fails; an existing one is checked, never repaired,
    // since whoever made it could have kept a way in.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        why += (why.isEmpty() ? QString() : QStringLiteral("; ")) + own + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    } else {
        QString ownWhy;
        if (isPrivateFolder(own, uid, &ownWhy)) {
            return own;
        }
        // Both reasons are kept, joined by "; ", so the caller learns why neither folder would do.
        why += (why.isEmpty() ? QString() : QStringLiteral("; ")) + ownWhy;
    }
    if (problem) {
        *problem = why;
    }
    return std::nullopt;
}

std::optional<uid_t> localPeerUid(int socketDescriptor)
{
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    // The size check makes sure the kernel filled the whole structure before its uid is used.
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof(cred)) {
        return std::nullopt;
    }
    return cred.uid;
}

}  // namespace sondrix::core
