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

// The system's opener unless one was set; null restores it (tests).
void setFileLinkOpener(client::oidc::UrlOpener* opener);

}  // namespace sondrix::ui::viewers
