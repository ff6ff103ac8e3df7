#pragma once
// The published server list "server_addresses_1.1.json": the servers the application can connect to, each with
// its single-sign-on providers, and the process-wide current server.
// THREADING: main thread only.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>
#include "rest/json.h"

namespace sondrix::client {

struct OpenIdConfig {
    QString name;
    QString config_url;
    QString client_id;
    QString audience;
    QStringList scopes;

    // Throws ServerListError when a member is missing or of another JSON type.
    static OpenIdConfig fromJson(const QString& name, const rest::Json& entry);
    bool operator==(const OpenIdConfig&) const = default;
};

struct ServerConfig {
    QString name;
    QString corvane_url;
    bool is_development = false;
    std::optional<OpenIdConfig> selectedProvider;
    // None when the entry has no "openid_providers" member (unlike an empty list).
    std::optional<std::vector<OpenIdConfig>> openid_providers;
    bool allow_password_flow = true;

    static ServerConfig fromJson(const QString& name, const rest::Json& entry);
    bool operator==(const ServerConfig&) const = default;
};

class ServerListError : public std::runtime_error {
public:
    explicit ServerListError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The host that serves the published files, scheme included; a build setting that tests and runs may replace.
QString publishedBaseUrl();
void setPublishedBaseUrl(const QString& url);

class ServerInfoMgr {
public:
    // Freshly fetched on every call; fails with ServerListError (or the HTTP failure) and never yields a
    // partial list.
    static QCoro::Task<std::vector<ServerConfig>> getConfigs();
    // The entries of "server_addresses" in file order.
    static std::vector<std::pair<QString, rest::Json>> parseAddresses(const rest::Json& document);
    // Decodes a reply body in the character set its content type names.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);
    // Builds and sorts the list ("Pelorin" first, then by code units).
    static std::vector<ServerConfig> configsFromDocument(const rest::Json& document);
};

// GETs a published file (path below the published-files host) and decodes it as JSON. `fail` must throw: it
// is called with an empty text for a status other than 200 or a failed reply, and with "is not JSON" for a
// body that does not decode. Transport errors pass through.
QCoro::Task<rest::Json> fetchPublishedJson(QString path, std::function<void(const QString&)> fail);

// The current server, none at start.
std::optional<ServerConfig>& currentServer();

}  // namespace sondrix::client
