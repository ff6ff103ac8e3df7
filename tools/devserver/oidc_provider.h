#pragma once
// A fake OpenID Connect provider inside the stand-in server: discovery document, authorisation-code
// flow with PKCE (S256 only), code exchange, refresh-token grant with rotation, and a logout address.
// Redirect addresses must be plain HTTP to a loopback host with a port and the path "/", as a desktop
// client's local listener forms them. Its access tokens are accepted by the REST interface.
// THREADING: used on the server's thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "devserver/api_support.h"

namespace sondrix::devserver {

struct OidcClientConfig {
    QString provider = QStringLiteral("devid");  // path segment and issuer suffix
    QString name = QStringLiteral("Dev ID");     // the name in the server list
    QString clientId = QStringLiteral("sondrix-desktop");
    QString audience = QStringLiteral("corvane");
    QStringList scopes = {QStringLiteral("openid"), QStringLiteral("profile"), QStringLiteral("offline_access")};
};

class OidcProvider {
public:
    explicit OidcProvider(DevServer& server);

    void registerRoutes(Router& router);

    // The user whom the sign-in page approves without asking; empty (the default): the page asks for a
    // user name and password.
    void setAutoApprove(const QString& sub) { autoApprove_ = sub; }
    const OidcClientConfig& config() const { return config_; }
    QString issuer() const;
    QString discoveryUrl() const;
    // The "openid_providers" member of the server list.
    Json serverListProviders() const;
    int logoutCount() const { return logouts_; }
    // The claims of an identity token this provider signed; a discarded value when it is not one.
    Json verifyIdToken(const QByteArray& token) const;

private:
    struct PendingCode {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString sub;
        QString nonce;
        QString scope;
        qint64 expiresAt = 0;
    };

    HttpResponse discovery(RouteCall& call);
    HttpResponse authorize(RouteCall& call);
    HttpResponse token(RouteCall& call);
    HttpResponse logout(RouteCall& call);
    HttpResponse approve(const QueryList& params, const QString& sub);
    HttpResponse loginPage(const QueryList& params, const QString& message) const;
    QByteArray idToken(const User& user, const QString& nonce) const;
    Json tokenReply(const User& user, const QString& nonce, const QString& scope);
    bool validRedirect(const QString& uri) const;

    DevServer& server_;
    OidcClientConfig config_;
    QString autoApprove_;
    QHash<QString, PendingCode> codes_;
    QByteArray signingKey_;
    int logouts_ = 0;
};

}  // namespace sondrix::devserver
