#include "ui/signin/url_openers.h"

#include <QDesktopServices>

#include "browser/preference_store.h"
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
    auto& hooks = client::ApiClient::hooks();
    hooks.openUrl = [](const QUrl& address) { return ssoUrlOpener().openUrl(address); };
    hooks.loadPreferences = [] { return browser::preferenceStore().loadPreferences(); };
    browser::preferenceStore().setSubjectSource([]() -> std::optional<QString> {
        const auto& user = client::ApiClient::instance().signedInUser;
        if (!user) {
            return std::nullopt;
        }
        return (*user)->sub;
    });
}

}  // namespace sondrix::ui
