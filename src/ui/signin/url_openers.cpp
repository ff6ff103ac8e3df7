/*
 * Decides what opens a web address for the sign-in screens: the opener set from outside, or else
 * the desktop's browser.
 */
#include "ui/signin/url_openers.h"

#include <QDesktopServices>

#include "browser/query_selection.h"
#include "client/api_client.h"

namespace sondrix::ui {

namespace {
client::oidc::UrlOpener* customOpener = nullptr;
}

bool DesktopUrlOpener::openUrl(const QUrl& address)
{
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
        return false;
    }
    return QDesktopServices::openUrl(address);
}

client::oidc::UrlOpener& ssoUrlOpener()
{
    static DesktopUrlOpener desktop;
    return customOpener ? *customOpener : desktop;
}

void setSsoUrlOpener(client::oidc::UrlOpener* opener)
{
    customOpener = opener;
}

void installSignInHooks()
{
    // Preferences, the signed-in subject and the query selection are the browser layer's part.
    browser::attachQuerySelectionToApiClient();
    // Looks the opener up on each call, so one set later is used too.
    client::ApiClient::hooks().openUrl = [](const QUrl& address) { return ssoUrlOpener().openUrl(address); };
}

}  // namespace sondrix::ui
