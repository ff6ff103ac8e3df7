#pragma once
// A folder for this user's sockets that no other local user can create things in or reach, and the user
// id of the process at the other end of a local socket.
// THREADING: any thread (no state).
#include <optional>

#include <sys/types.h>

#include <QString>

namespace sondrix::core {

// Whether `path` is a real folder (not a link) owned by `uid` with no group or other access. Says why
// not in `problem`.
bool isPrivateFolder(const QString& path, uid_t uid, QString* problem = nullptr);

// $XDG_RUNTIME_DIR when it is private to this user; otherwise "sondrix-<uid>" in the temporary folder,
// made with mode 0700 when missing and used only when it is private. Nothing when neither can be had (the
// reasons in `problem`).
std::optional<QString> privateRuntimeFolder(QString* problem = nullptr);

// The user id of the peer of a connected local (AF_UNIX) socket, or nothing when it cannot be asked.
std::optional<uid_t> localPeerUid(int socketDescriptor);

}  // namespace sondrix::core
