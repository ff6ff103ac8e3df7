#pragma once
// The system browser for the sign-in and sign-out, and the process-wide opener the sign-in screens use
// (tests replace it).
// THREADING: main thread only.
#include "client/oidc/url_opener.h"

namespace sondrix::ui {

class DesktopUrlOpener : public client::oidc::UrlOpener {
public:
    // Only http and https addresses are opened.
    bool openUrl(const QUrl& address) override;
};

// The desktop opener unless one was set; setting null restores it.
client::oidc::UrlOpener& ssoUrlOpener();
void setSsoUrlOpener(client::oidc::UrlOpener* opener);

// Points the API client's hooks at this application's services: the system browser here, the preferences,
// the signed-in subject and the query selection through the browser layer.
void installSignInHooks();

}  // namespace sondrix::ui
