#include "ui/viewers/link_opener.h"

#include <QDesktopServices>

namespace sondrix::ui::viewers {

namespace {

class DesktopOpener : public client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override { return QDesktopServices::openUrl(address); }
};

client::oidc::UrlOpener* installedOpener = nullptr;

client::oidc::UrlOpener& opener()
{
    static DesktopOpener desktop;
    return installedOpener ? *installedOpener : desktop;
}

}  // namespace

bool isOpenableFileLink(const QUrl& url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openFileLink(const QString& target)
{
    if (target.isEmpty()) {
        return false;
    }
    const QUrl url(target, QUrl::StrictMode);
    if (!isOpenableFileLink(url)) {
        return false;
    }
    return opener().openUrl(url);
}

void setFileLinkOpener(client::oidc::UrlOpener* opener)
{
    installedOpener = opener;
}

}  // namespace sondrix::ui::viewers
