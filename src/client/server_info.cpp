/*
 * Loads the published server list and turns it into sorted ServerConfig values. getConfigs() has
 * fetchPublishedJson() download, decode and parse the file, then configsFromDocument() splits it
 * with parseAddresses() and reads each entry through the fromJson() functions. Those rest on the
 * small member readers at the top, which throw ServerListError at the first bad value, so one
 * wrong entry fails the whole list. The base address and the current server are process-wide state
 * without locking.
 */
#include "client/server_info.h"

#include "client/api_client.h"

#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include "rest/http/http_client.h"

namespace sondrix::client {

namespace {

QString published = QStringLiteral(SONDRIX_PUBLISHED_BASE_URL);

// Returns a reference into entry, valid as long as the document is. A member that is null counts
// as present here and is turned down by the caller's type check.
const rest::Json& member(const rest::Json& entry, const char* key, const QString& owner)
{
    const auto it = entry.find(key);
    if (it == entry.end()) {
        throw ServerListError(QStringLiteral("\"%1\" lacks \"%2\"").arg(owner, QLatin1String(key)));
    }
    return *it;
}

QString text(const rest::Json& entry, const char* key, const QString& owner)
{
    const auto& value = member(entry, key, owner);
    if (!value.is_string()) {
        // Both texts go in through one arg() call, so a "%1" inside a server's name is not taken
        // for a placeholder.
        throw ServerListError(QStringLiteral("\"%2\" of \"%1\" is not a text").arg(owner, QLatin1String(key)));
    }
    return QString::fromStdString(value.get<std::string>());
}

// Absent and null take the fallback, but a wrong type does not: "is_development": "yes" throws
// instead of quietly counting as false.
bool flag(const rest::Json& entry, const char* key, bool fallback, const QString& owner)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw ServerListError(QStringLiteral("\"%2\" of \"%1\" is not true or false").arg(owner, QLatin1String(key)));
    }
    return it->get<bool>();
}

void requireObject(const rest::Json& value, const QString& what)
{
    if (!value.is_object()) {
        throw ServerListError(what + QStringLiteral(" is not an object"));
    }
}

}  // namespace

QString publishedBaseUrl()
{
    return published;
}

void setPublishedBaseUrl(const QString& url)
{
    published = url;
}

OpenIdConfig OpenIdConfig::fromJson(const QString& name, const rest::Json& entry)
{
    requireObject(entry, name);
    OpenIdConfig c;
    c.name = name;
    c.config_url = text(entry, "config_url", name);
    c.client_id = text(entry, "client_id", name);
    c.audience = text(entry, "audience", name);
    const auto& scopes = member(entry, "scopes", name);
    if (!scopes.is_array()) {
        throw ServerListError(QStringLiteral("\"scopes\" of \"%1\" is not a list").arg(name));
    }
    // An empty list is accepted and leaves scopes empty; one element that is not a string rejects
    // the provider.
    for (const auto& s : scopes) {
        if (!s.is_string()) {
            throw ServerListError(QStringLiteral("a scope of \"%1\" is not a text").arg(name));
        }
        c.scopes.append(QString::fromStdString(s.get<std::string>()));
    }
    return c;
}

ServerConfig ServerConfig::fromJson(const QString& name, const rest::Json& entry)
{
    requireObject(entry, name);
    ServerConfig c;
    c.name = name;
    c.corvane_url = text(entry, "corvane_url", name);
    c.is_development = flag(entry, "is_development", false, name);
    // Password sign-in is allowed unless the entry says false, so lists without this member keep
    // it.
    c.allow_password_flow = flag(entry, "allow_password_flow", true, name);
    const auto it = entry.find("openid_providers");
    // Null is treated like an absent member and leaves none, while {} yields a present but empty
    // vector. The two compare as different.
    if (it != entry.end() && !it->is_null()) {
        requireObject(*it, QStringLiteral("\"openid_providers\" of \"%1\"").arg(name));
        std::vector<OpenIdConfig> providers;
        for (auto p = it->begin(); p != it->end(); ++p) {
            providers.push_back(OpenIdConfig::fromJson(QString::fromStdString(p.key()), p.value()));
        }
        c.openid_providers = std::move(providers);
    }
    return c;
}

std::vector<std::pair<QString, rest::Json>> ServerInfoMgr::parseAddresses(const rest::Json& document)
{
    requireObject(document, QStringLiteral("the server list"));
    const auto it = document.find("server_addresses");
    if (it == document.end()) {
        throw ServerListError(QStringLiteral("the server list lacks \"server_addresses\""));
    }
    requireObject(*it, QStringLiteral("\"server_addresses\""));
    std::vector<std::pair<QString, rest::Json>> out;
    for (auto e = it->begin(); e != it->end(); ++e) {
        requireObject(e.value(), QString::fromStdString(e.key()));
        // Copies the entry, so the result does not depend on the document's lifetime.
        out.emplace_back(QString::fromStdString(e.key()), e.value());
    }
    return out;
}

std::vector<ServerConfig> ServerInfoMgr::configsFromDocument(const rest::Json& document)
{
    std::vector<ServerConfig> configs;
    for (const auto& [name, entry] : parseAddresses(document)) {
        configs.push_back(ServerConfig::fromJson(name, entry));
    }
    const QString own = QStringLiteral("Pelorin");
    // Two entries named own must compare as equal, hence the second half of the test; a comparator
    // that put each before the other would break the sort. "alpha", "Pelorin", "Beta" come out as
    // "Pelorin", "Beta", "alpha", since capitals sort before small letters.
    std::stable_sort(configs.begin(), configs.end(), [&](const ServerConfig& a, const ServerConfig& b) {
        if (a.name == own || b.name == own) {
            return a.name == own && b.name != own;
        }
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return configs;
}

QString ServerInfoMgr::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    // Lower case makes the parameter name match in any spelling: Charset="UTF-8" is found and,
    // with its quotes cut off, gives utf-8. If the parameter is repeated, the last one counts.
    const QByteArray type = contentType.toLower();
    QByteArray charset;
    for (const QByteArray& part : type.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset.isEmpty()) {
        // Without a named character set, JSON types are read as UTF-8 and others as Latin-1.
        charset = rest::http::isJsonContentType(contentType) ? QByteArray("utf-8") : QByteArray("iso-8859-1");
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        throw ServerListError(QStringLiteral("unknown character set ") + QString::fromLatin1(charset));
    }
    // Malformed bytes become replacement characters here and do not raise an error.
    return decoder(body);
}

// The path and the callback are taken by value because the coroutine outlives the call's
// arguments. The callback has to throw, as the code after each call relies on not being reached.
QCoro::Task<rest::Json> fetchPublishedJson(QString path, std::function<void(const QString&)> fail)
{
    // The plain client: no credentials, no interceptors of the API client, and its time-outs, so that a host
    // that accepts and never answers cannot hold the launch.
    rest::http::HttpClient& client = ApiClient::httpClient();
    auto request = client.compose("GET", rest::http::joinUrl(publishedBaseUrl(), path));
    request.responseType = rest::http::ResponseType::Bytes;
    rest::http::HttpResponse reply;
    try {
        reply = co_await client.fetch(std::move(request));
    } catch (const rest::http::HttpFailure& failure) {
        // A response means the host answered with a refused status, which is the callback's case;
        // without one the transport failure goes on to the caller.
        if (failure.response()) {
            fail({});
        }
        throw;
    }
    // A status the client accepts, such as 204, is still no published file.
    if (reply.statusCode != 200) {
        fail({});
    }
    // Stays empty if the reply holds no bytes; an empty text does not parse, so that case ends as
    // "is not JSON".
    QByteArray body;
    if (const auto* bytes = std::get_if<QByteArray>(&reply.data)) {
        body = *bytes;
    }
    const QString decoded = ServerInfoMgr::decodeBody(body, reply.headers.value("Content-Type").value_or(QByteArray()));
    // The parser expects UTF-8, whatever character set the reply came in.
    const QByteArray utf8 = decoded.toUtf8();
    // The false turns parser exceptions off; a syntax error is reported as a discarded value
    // instead.
    auto document = rest::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (document.is_discarded()) {
        fail(QStringLiteral("is not JSON"));
    }
    co_return document;
}

QCoro::Task<std::vector<ServerConfig>> ServerInfoMgr::getConfigs()
{
    const QString path = QStringLiteral("/server_addresses_1.1.json");
    std::function<void(const QString&)> fail = [](const QString& problem) {
        throw ServerListError(problem.isEmpty() ? QStringLiteral("Failed to load server addresses")
                                                : QStringLiteral("the server list ") + problem);
    };
    const rest::Json document = co_await fetchPublishedJson(path, std::move(fail));
    co_return configsFromDocument(document);
}

// Hands out the stored object itself, so callers set or clear the server by assigning to the
// result.
std::optional<ServerConfig>& currentServer()
{
    static std::optional<ServerConfig> server;
    return server;
}

}  // namespace sondrix::client
