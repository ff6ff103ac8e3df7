#pragma once
// The way the sign-in reaches the system browser. The desktop form lives in the UI layer; tests give one
// that follows the provider's redirects themselves.
// THREADING: called on the main thread.
#include <QUrl>

namespace sondrix::client::oidc {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the system cannot open the address.
    virtual bool openUrl(const QUrl& address) = 0;
};

}  // namespace sondrix::client::oidc
