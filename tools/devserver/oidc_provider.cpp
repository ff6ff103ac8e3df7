/*
 * Plays a small OpenID Connect provider inside the server, with the authorization code flow, PKCE
 * and refresh tokens. authorize() checks the request and shows the sign-in form or goes on to
 * approve(), which stores a one-time code in codes_ and redirects with it. token() takes the code
 * out again, compares it with what the client sends and answers through tokenReply() and
 * idToken(). logout() accepts an ID token signed with the same signingKey_ and revokes that user's
 * sessions. The URLs announced by discovery() and the paths in registerRoutes() are built
 * separately and have to agree.
 */
#include "devserver/oidc_provider.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include "devserver/dev_server.h"

namespace sondrix::devserver {

namespace {
// Encodes random bytes from the system generator as URL-safe text without padding: 24 bytes give
// 32 characters, 32 bytes give 43.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) {
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray base64Url(const QByteArray& data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString paramOf(const QueryList& params, const char* key)
{
    for (const auto& p : params) {
        if (p.first == QLatin1String(key)) {
            return p.second;
        }
    }
    return {};
}

HttpResponse oauthError(int status, const char* error, const QString& description)
{
    return HttpResponse::json(status, Json{{"error", error}, {"error_description", description.toStdString()}});
}

HttpResponse redirectTo(const QString& location)
{
    HttpResponse r = HttpResponse::empty(302);
    r.setHeader("Location", location.toUtf8());
    // The Location may carry a one-time code, so no cache should keep it.
    r.setHeader("Cache-Control", "no-store");
    return r;
}

QString withQuery(const QString& uri, const QList<QPair<QString, QString>>& items)
{
    QByteArray out = uri.toUtf8();
    // The first item continues a query that is already there, and later ones are joined with "&":
    // "/" with code=abc and state=x becomes "/?code=abc&state=x", while "/?a=1" would go on with
    // "&code=abc".
    char separator = uri.contains(QLatin1Char('?')) ? '&' : '?';
    for (const auto& item : items) {
        out += separator + encodeQueryComponent(item.first) + '=' + encodeQueryComponent(item.second);
        separator = '&';
    }
    return QString::fromUtf8(out);
}
}  // namespace

// The key is drawn anew for each provider object, so ID tokens signed by an earlier one no longer
// verify.
OidcProvider::OidcProvider(DevServer& server) : server_(server), signingKey_(randomText(32)) {}

// Also the iss claim and the prefix of every announced endpoint. It is computed on each call,
// while registerRoutes() fixes the provider name into the paths once, so config_.provider must be
// final by then.
QString OidcProvider::issuer() const
{
    return server_.baseUrl() + QStringLiteral("/oidc/") + config_.provider;
}

QString OidcProvider::discoveryUrl() const
{
    return issuer() + QStringLiteral("/.well-known/openid-configuration");
}

Json OidcProvider::serverListProviders() const
{
    Json scopes = Json::array();
    for (const QString& s : config_.scopes) {
        scopes.push_back(s.toStdString());
    }
    return Json{{config_.name.toStdString(), Json{{"config_url", discoveryUrl().toStdString()},
                                                  {"client_id", config_.clientId.toStdString()},
                                                  {"audience", config_.audience.toStdString()},
                                                  {"scopes", scopes}}}};
}

void OidcProvider::registerRoutes(Router& router)
{
    const QString base = QStringLiteral("/oidc/") + config_.provider;
    // The handlers capture this, so the provider has to outlive their use by the router. GET and
    // POST on /authorize share one method, which tells them apart by the request method.
    router.add(
        "GET", base + QStringLiteral("/.well-known/openid-configuration"),
        [this](RouteCall& c) { return discovery(c); }, false);
    router.add(
        "GET", base + QStringLiteral("/authorize"), [this](RouteCall& c) { return authorize(c); }, false);
    router.add(
        "POST", base + QStringLiteral("/authorize"), [this](RouteCall& c) { return authorize(c); }, false);
    router.add(
        "POST", base + QStringLiteral("/token"), [this](RouteCall& c) { return token(c); }, false);
    router.add(
        "GET", base + QStringLiteral("/logout"), [this](RouteCall& c) { return logout(c); }, false);
}

HttpResponse OidcProvider::discovery(RouteCall&)
{
    const std::string iss = issuer().toStdString();
    // This has to describe what the code does: HS256 matches idToken(), S256 and the code flow
    // match the checks in authorize(), and the two grants match the branches of token().
    return HttpResponse::json(200,
                              Json{{"issuer", iss},
                                   {"authorization_endpoint", iss + "/authorize"},
                                   {"token_endpoint", iss + "/token"},
                                   {"end_session_endpoint", iss + "/logout"},
                                   {"response_types_supported", Json::array({"code"})},
                                   {"grant_types_supported", Json::array({"authorization_code", "refresh_token"})},
                                   {"subject_types_supported", Json::array({"public"})},
                                   {"id_token_signing_alg_values_supported", Json::array({"HS256"})},
                                   {"scopes_supported", Json::array({"openid", "profile", "email", "offline_access"})},
                                   {"code_challenge_methods_supported", Json::array({"S256"})},
                                   {"token_endpoint_auth_methods_supported", Json::array({"none"})}});
}

// Accepts plain http on a loopback host with an explicit port, the path "/" and nothing after it.
// port() returns -1 when none is given, so localhost without a port fails, as does localhost:8400
// without the closing slash, whose path is empty.
bool OidcProvider::validRedirect(const QString& uri) const
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() <= 0) {
        return false;
    }
    if (!url.userInfo().isEmpty() || url.hasFragment() || url.hasQuery()) {
        return false;
    }
    const QString host = url.host();
    if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1") && host != QLatin1String("::1")) {
        return false;
    }
    return url.path() == QLatin1String("/");
}

HttpResponse OidcProvider::authorize(RouteCall& call)
{
    // GET carries the request in the query; the sign-in form posts it back with the credentials.
    const bool isPost = call.request.method == "POST";
    const QueryList params = isPost ? parseQuery(call.request.body) : call.request.query;
    const QString clientId = paramOf(params, "client_id");
    const QString redirectUri = paramOf(params, "redirect_uri");
    // Errors before the redirect address is trusted are shown here, never sent to that address.
    if (clientId != config_.clientId) {
        return HttpResponse::text(400, "Unknown client_id", "text/plain; charset=utf-8");
    }
    if (!validRedirect(redirectUri)) {
        return HttpResponse::text(400, "redirect_uri must be http://localhost:<port>/ or http://127.0.0.1:<port>/",
                                  "text/plain; charset=utf-8");
    }
    const QString state = paramOf(params, "state");
    auto fail = [&](const char* error, const QString& description) {
        QList<QPair<QString, QString>> items{{QStringLiteral("error"), QString::fromLatin1(error)},
                                             {QStringLiteral("error_description"), description}};
        if (!state.isEmpty()) {
            items.append({QStringLiteral("state"), state});
        }
        return redirectTo(withQuery(redirectUri, items));
    };
    if (paramOf(params, "response_type") != QLatin1String("code")) {
        return fail("unsupported_response_type", QStringLiteral("Only the code flow is offered"));
    }
    // A SHA-256 digest is 32 bytes, which is 43 characters in unpadded base64url; a shorter
    // challenge can't come from S256.
    if (paramOf(params, "code_challenge_method") != QLatin1String("S256") ||
        paramOf(params, "code_challenge").size() < 43) {
        return fail("invalid_request", QStringLiteral("PKCE with S256 is required"));
    }
    if (!paramOf(params, "scope").split(QLatin1Char(' ')).contains(QLatin1String("openid"))) {
        return fail("invalid_scope", QStringLiteral("The scope must include openid"));
    }
    if (!isPost) {
        // With a user set for automatic approval the form is skipped and a code is issued at once;
        // whether that user exists is only checked in token().
        if (!autoApprove_.isEmpty()) {
            return approve(params, autoApprove_);
        }
        return loginPage(params, QString());
    }
    const QString username = paramOf(params, "username");
    const User* user = server_.state().user(username);
    if (!user || !user->checkPassword(paramOf(params, "password"))) {
        return loginPage(params, QStringLiteral("Invalid username or password."));
    }
    // Asked after the password, so only someone who knows it learns that the account is disabled.
    if (!user->enabled) {
        return fail("access_denied", QStringLiteral("The account is disabled"));
    }
    return approve(params, user->sub);
}

HttpResponse OidcProvider::approve(const QueryList& params, const QString& sub)
{
    // token() compares the exchange with these values, so they are kept as they were sent. The
    // user is kept by sub, not by pointer, because the account may be gone by then.
    PendingCode pending;
    pending.clientId = paramOf(params, "client_id");
    pending.redirectUri = paramOf(params, "redirect_uri");
    pending.challenge = paramOf(params, "code_challenge");
    pending.nonce = paramOf(params, "nonce");
    pending.scope = paramOf(params, "scope");
    pending.sub = sub;
    // The code lasts 60 seconds, the last one included: issued at 1000 it expires at 1060, and
    // token() refuses it from 1061 on.
    pending.expiresAt = server_.nowSeconds() + 60;
    const QString code = QString::fromLatin1(randomText(24));
    codes_.insert(code, pending);
    QList<QPair<QString, QString>> items{{QStringLiteral("code"), code}};
    const QString state = paramOf(params, "state");
    if (!state.isEmpty()) {
        items.append({QStringLiteral("state"), state});
    }
    return redirectTo(withQuery(pending.redirectUri, items));
}

HttpResponse OidcProvider::loginPage(const QueryList& params, const QString& message) const
{
    QString hidden;
    // Nothing is stored between showing the form and its post, so the whole request travels in
    // these hidden fields. A parameter that authorize() needs but this list lacks would be lost on
    // the post.
    for (const char* key : {"response_type", "client_id", "redirect_uri", "scope", "state", "nonce", "code_challenge",
                            "code_challenge_method"}) {
        // Both values have to go into one arg() call: a state or redirect_uri may contain text
        // like "%2", which a second, chained arg() would take for a placeholder. The escaping
        // keeps a quote in a value from ending the attribute.
        hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                      .arg(QString::fromLatin1(key), paramOf(params, key).toHtmlEscaped());
    }
    const QString error =
        message.isEmpty() ? QString() : QStringLiteral("<p role=\"alert\">%1</p>").arg(message.toHtmlEscaped());
    const QString page = QStringLiteral(
                             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Dev ID sign-in</title></head>"
                             "<body><h1>Sign in to Dev ID</h1>%1<form method=\"post\" action=\"%2/authorize\">%3"
                             "<label>User name <input name=\"username\" autofocus></label>"
                             "<label>Password <input name=\"password\" type=\"password\"></label>"
                             "<button type=\"submit\">Sign in</button></form></body></html>")
                             .arg(error, issuer().toHtmlEscaped(), hidden);
    HttpResponse r = HttpResponse::text(200, page.toUtf8(), "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    return r;
}

QByteArray OidcProvider::idToken(const User& user, const QString& nonce) const
{
    const Json header{{"alg", "HS256"}, {"typ", "JWT"}, {"kid", "devserver"}};
    Json claims{{"iss", issuer().toStdString()},
                {"sub", user.sub.toStdString()},
                {"aud", config_.clientId.toStdString()},
                {"iat", server_.nowSeconds()},
                {"exp", server_.nowSeconds() + server_.tokenLifetime()},
                {"preferred_username", user.sub.toStdString()},
                {"given_name", user.firstname.toStdString()},
                {"family_name", user.lastname.toStdString()},
                {"name", (user.firstname + QLatin1Char(' ') + user.lastname).toStdString()}};
    if (user.email) {
        claims["email"] = user.email->toStdString();
    }
    // A nonce ties the token to one sign-in request; a refresh passes an empty one, and the claim
    // is then left out.
    if (!nonce.isEmpty()) {
        claims["nonce"] = nonce.toStdString();
    }
    // The signature covers the encoded text, not the JSON, so verifyIdToken() can check the
    // received parts as they are without writing the JSON again.
    const QByteArray signingInput =
        base64Url(QByteArray::fromStdString(header.dump())) + '.' + base64Url(QByteArray::fromStdString(claims.dump()));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, signingKey_, QCryptographicHash::Sha256);
    return signingInput + '.' + base64Url(signature);
}

// Gives the claims or a discarded value: a wrong number of parts, a signature that differs and a
// payload that isn't JSON all end that way, without an exception. exp is not looked at, so an
// expired token still names its user at logout().
Json OidcProvider::verifyIdToken(const QByteArray& token) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) {
        return Json(Json::value_t::discarded);
    }
    const QByteArray expected =
        base64Url(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], signingKey_, QCryptographicHash::Sha256));
    if (expected != parts[2]) {
        return Json(Json::value_t::discarded);
    }
    const QByteArray payload =
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return Json::parse(payload.toStdString(), nullptr, false);
}

Json OidcProvider::tokenReply(const User& user, const QString& nonce, const QString& scope)
{
    const IssuedTokens t = server_.issueTokens(user.sub, config_.provider, config_.clientId);
    return Json{{"access_token", t.accessToken.toStdString()},    {"token_type", "Bearer"},
                {"expires_in", server_.tokenLifetime()},          {"refresh_token", t.refreshToken.toStdString()},
                {"id_token", idToken(user, nonce).toStdString()}, {"scope", scope.toStdString()}};
}

HttpResponse OidcProvider::token(RouteCall& call)
{
    const QueryList form = parseQuery(call.request.body);
    const QString grant = paramOf(form, "grant_type");
    if (paramOf(form, "client_id") != config_.clientId) {
        return oauthError(401, "invalid_client", QStringLiteral("Unknown client"));
    }
    if (grant == QLatin1String("authorization_code")) {
        const auto it = codes_.constFind(paramOf(form, "code"));
        if (it == codes_.constEnd()) {
            return oauthError(400, "invalid_grant", QStringLiteral("Unknown or used code"));
        }
        const PendingCode pending = *it;
        codes_.erase(it);  // a code works once, also when the exchange below fails
        if (pending.expiresAt < server_.nowSeconds()) {
            return oauthError(400, "invalid_grant", QStringLiteral("The code has expired"));
        }
        if (pending.redirectUri != paramOf(form, "redirect_uri") || pending.clientId != paramOf(form, "client_id")) {
            return oauthError(400, "invalid_grant", QStringLiteral("redirect_uri or client_id differ"));
        }
        const QByteArray verifier = paramOf(form, "code_verifier").toLatin1();
        const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
        // The client proves that it began the sign-in: the hash of its verifier must equal the
        // challenge kept with the code. PKCE limits a verifier to 43 to 128 characters.
        if (verifier.size() < 43 || verifier.size() > 128 || QString::fromLatin1(challenge) != pending.challenge) {
            return oauthError(400, "invalid_grant", QStringLiteral("PKCE verification failed"));
        }
        const User* user = server_.state().user(pending.sub);
        if (!user) {
            return oauthError(400, "invalid_grant", QStringLiteral("The user no longer exists"));
        }
        return HttpResponse::json(200, tokenReply(*user, pending.nonce, pending.scope));
    }
    if (grant == QLatin1String("refresh_token")) {
        const QByteArray refresh = paramOf(form, "refresh_token").toLatin1();
        const auto it = server_.state().refreshTokens.constFind(refresh);
        if (it == server_.state().refreshTokens.constEnd() || it->issuer != config_.provider) {
            return oauthError(400, "invalid_grant", QStringLiteral("Invalid refresh token"));
        }
        // Read before the erase, after which the iterator is no longer valid.
        const QString sub = it->sub;
        server_.state().refreshTokens.erase(it);  // refresh tokens rotate
        const User* user = server_.state().user(sub);
        // The account is checked on each refresh, so disabling a user takes effect at the next
        // one; the old token is spent even then.
        if (!user || !user->enabled) {
            return oauthError(400, "invalid_grant", QStringLiteral("The account is disabled"));
        }
        // No authorization request stands behind a refresh, so there is no nonce, and the scope is
        // a fixed text.
        return HttpResponse::json(200, tokenReply(*user, QString(), QStringLiteral("openid profile")));
    }
    return oauthError(400, "unsupported_grant_type", QStringLiteral("Unsupported grant type"));
}

HttpResponse OidcProvider::logout(RouteCall& call)
{
    // Without a hint the text is empty, which verifyIdToken() discards for having one part instead
    // of three. The page below is shown in either case, but sessions are revoked and logouts_
    // grows only for a token that verifies and names a sub.
    const QByteArray hint = call.request.queryValue(QStringLiteral("id_token_hint")).value_or(QString()).toLatin1();
    const Json claims = verifyIdToken(hint);
    if (!claims.is_discarded() && claims.contains("sub") && claims["sub"].is_string()) {
        server_.revokeSessions(QString::fromStdString(claims["sub"].get<std::string>()), config_.provider);
        ++logouts_;
    }
    return HttpResponse::text(200,
                              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Signed out</title></head>"
                              "<body><h1>You have been signed out of Dev ID.</h1></body></html>",
                              "text/html; charset=utf-8");
}

}  // namespace sondrix::devserver
