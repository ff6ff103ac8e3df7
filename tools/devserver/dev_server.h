#pragma once
// The stand-in Corvane server: answers the REST operations on 127.0.0.1 against an in-memory world,
// issues and checks sign-in tokens, serves the signed storage links and the two published files, and
// hosts the fake OpenID Connect provider. Tests start it in-process on port 0; the `devserver` program
// runs it with sample data.
// THREADING: a QObject of the thread that creates it; every request is handled on that thread.
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include "core/clock.h"
#include "devserver/api_support.h"
#include "devserver/fault_knobs.h"
#include "devserver/http_connection.h"
#include "devserver/http_message.h"
#include "devserver/request_log.h"
#include "devserver/server_state.h"

namespace sondrix::devserver {

class OidcProvider;

struct DevServerOptions {
    // Password of every sample user; a setting, so a run can choose its own.
    QString samplePassword = QStringLiteral("sondrix-dev");
    int tokenLifetimeSeconds = 3600;
    int linkLifetimeSeconds = 3600;
    bool seedBasic = true;
    const core::Clock* clock = nullptr;  // the wall clock when null
    bool echoRequests = false;           // print "METHOD path -> status" lines (never queries or bodies)
    // The request log keeps the latest requests within both limits; 0 entries switches it off.
    qsizetype requestLogEntries = 10000;
    qint64 requestLogBytes = 64LL * 1024 * 1024;
    // Bytes of requests not yet complete, over all connections; a connection past it is answered 503.
    qint64 maxBufferedBytes = 600LL * 1024 * 1024;
    // A connection without a complete request for this long is closed.
    std::chrono::milliseconds idleTimeout{10000};
    // Connections beyond this are answered 503 and closed at once, so the server keeps answering well
    // below the process's file limit.
    int maxConnections = 256;
};

struct IssuedTokens {
    QByteArray accessToken;
    QByteArray refreshToken;
    qint64 expiresAt = 0;  // seconds since the epoch
};

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(DevServerOptions options = {}, QObject* parent = nullptr);
    ~DevServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free port.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    QString errorString() const;
    // Open connections, and the bytes they hold of requests not yet complete.
    int connectionCount() const;
    qint64 bufferedBytes() const { return budget_.used; }

    ServerState& state() { return state_; }
    FaultKnobs& faults() { return faults_; }
    RequestLog& requestLog() { return log_; }
    OidcProvider& oidc() { return *oidc_; }
    const DevServerOptions& options() const { return options_; }

    void setTokenLifetime(int seconds) { options_.tokenLifetimeSeconds = seconds; }
    int tokenLifetime() const { return options_.tokenLifetimeSeconds; }

    Micros nowMicros() const;
    qint64 nowSeconds() const { return nowMicros() / 1'000'000; }

    // A fresh token pair for the user, as a sign-in would issue it; `issuer` is "corvane" or a provider.
    IssuedTokens issueTokens(const QString& sub, const QString& issuer = QStringLiteral("corvane"),
                             const QString& clientId = {});
    // Ends every session of the user with that issuer.
    void revokeSessions(const QString& sub, const QString& issuer);
    // The caller named by "Authorization: Bearer ..."; throws 401 otherwise.
    User& authenticate(const HttpRequest& request);

    // A link to the stored object that works without credentials, for `method` only, until it expires.
    QString signedLink(const QByteArray& method, const QString& objectKey, qint64* expiresAt = nullptr) const;

    // The published server list and version list, as served.
    Json serverList() const;
    Json versionList() const;

    Router& router() { return router_; }

private:
    void onNewConnection();
    void handle(HttpConnection* connection, HttpRequest request);
    void answer(QPointer<HttpConnection> connection, const HttpRequest& request);
    HttpResponse dispatch(const HttpRequest& request);
    HttpResponse serveStorage(const HttpRequest& request);
    HttpResponse servePublished(const HttpRequest& request, bool& handled);
    void echo(const HttpRequest& request, int status) const;

    DevServerOptions options_;
    QTcpServer tcp_;
    ServerState state_;
    FaultKnobs faults_;
    RequestLog log_;
    BufferBudget budget_;
    Router router_;
    std::unique_ptr<OidcProvider> oidc_;
    QByteArray linkKey_;
};

}  // namespace sondrix::devserver
