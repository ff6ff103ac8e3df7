#pragma once
// Links found inside files (Markdown, JSON values) open in the system's applications only for http, https and
// mailto; anything else (file:, custom schemes, relative targets) is refused.
// THREADING: main thread only.
#include <QString>
#include <QUrl>

#include "client/oidc/url_opener.h"

namespace sondrix::ui::viewers {

bool isOpenableFileLink(const QUrl& url);
// False when the target is refused or the system could not open it.
bool openFileLink(const QString& target);

// Opens a local file with its default application (through the same opener). Empty when it opened, else
// the message for the user: the file cannot be read ("File not found: ...", "Permission denied to open
// file: ...", "Error opening file: ..." with the system's message, which is also logged) or no application
// took it ("No default app available to open this file ...").
QString openLocalFileExternally(const QString& path);
// The message for a local file that failed to open for reading with the system error `errorNumber`.
QString localFileOpenFailure(const QString& path, int errorNumber);

// The system's opener unless one was set; null restores it (tests).
void setFileLinkOpener(client::oidc::UrlOpener* opener);

}  // namespace sondrix::ui::viewers
