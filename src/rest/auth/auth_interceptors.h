#pragma once
// The four interceptors that turn the security entries of a request (the list under "secure" of its extra map,
// each a map of texts with "type" and "name") into credentials. Each holds a map from the name of a security
// scheme to a credential; only the OAuth map is ever filled by the client root.
// THREADING: used on the HTTP client's thread only.
#include <functional>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "rest/http/interceptor.h"

namespace sondrix::rest::auth {

using SecurityEntry = QHash<QString, QString>;

// A user name and password for the Basic scheme; the password is never printed.
struct BasicAuthInfo {
    QString username;
    QString password;
    bool operator==(const BasicAuthInfo&) const = default;
};

class AuthInterceptor : public http::Interceptor {
public:
    // The entries under "secure" that pass the test, in list order; empty when the request has none.
    static QList<SecurityEntry> getAuthInfo(const http::RequestOptions& options,
                                            const std::function<bool(const SecurityEntry&)>& test);
};

class OAuthInterceptor : public AuthInterceptor {
public:
    QCoro::Task<http::RequestAction> onRequest(http::RequestOptions& options) override;
    // Scheme name -> access token.
    QHash<QString, QString> tokens;
};

class BasicAuthInterceptor : public AuthInterceptor {
public:
    // Looks its entries up but sets no header.
    QCoro::Task<http::RequestAction> onRequest(http::RequestOptions& options) override;
    QHash<QString, BasicAuthInfo> authInfo;
};

class BearerAuthInterceptor : public AuthInterceptor {
public:
    QCoro::Task<http::RequestAction> onRequest(http::RequestOptions& options) override;
    QHash<QString, QString> tokens;
};

class ApiKeyAuthInterceptor : public AuthInterceptor {
public:
    QCoro::Task<http::RequestAction> onRequest(http::RequestOptions& options) override;
    QHash<QString, QString> apiKeys;
};

// The security list of every secured operation: the one "oauth2" entry named "OAuth2PasswordBearer".
QVariantList oauth2PasswordBearer();

}  // namespace sondrix::rest::auth
