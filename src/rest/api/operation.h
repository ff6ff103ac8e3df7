#pragma once
// The mechanics that every REST operation shares: the path with its placeholders filled as single segments,
// the "secure" entry, the query in table order, the body written through the registry inside a guard (a failure
// there is an HttpFailure of kind unknown and nothing is sent), and the reply read under its declared type
// (a failure there is an HttpFailure of kind unknown that carries the reply).
// THREADING: operations run on the HTTP client's thread; operation objects hold no mutable state.
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "rest/api/typed_response.h"
#include "rest/errors.h"
#include "rest/http/http_client.h"
#include "rest/serializer_registry.h"

namespace sondrix::rest::api {

// One request of an operation, before its body is encoded.
struct OperationCall {
    OperationCall(QByteArray method_, QString path_, http::QueryParameters query_ = {},
                  std::function<http::RequestBody()> body_ = {}, std::optional<QByteArray> contentType_ = std::nullopt,
                  bool secured_ = true)
        : method(std::move(method_)),
          path(std::move(path_)),
          query(std::move(query_)),
          body(std::move(body_)),
          contentType(std::move(contentType_)),
          secured(secured_)
    {
    }

    QByteArray method;
    QString path;  // placeholders already filled
    http::QueryParameters query;
    // Encodes the body; empty for an operation without one.
    std::function<http::RequestBody()> body;
    std::optional<QByteArray> contentType;
    // The token issue names no security scheme.
    bool secured = true;
};

// The path template with each "{name}" replaced by its value, percent-encoded as one path segment.
QString fillPath(const QString& pathTemplate, std::initializer_list<std::pair<QString, QString>> values);
// One path segment: everything but letters, digits and - . _ ~ is percent-encoded, so that a value can never
// add a segment, a query or a fragment. A value of "." or ".." would climb a segment once the URL is
// normalised: an operation with such a path fails before sending.
QString encodePathSegment(const QString& value);

// A list-valued query argument as a list parameter of the elements' JSON forms.
template <class T>
http::ListParameter encodeCollectionQueryParameter(const SerializerRegistry& registry, const List<T>& list,
                                                   const QString& format = QStringLiteral("multi"))
{
    const Json json = registry.serialize(list);
    if (!json.is_array()) {
        throw ArgumentError(QString(), QStringLiteral("Invalid value passed to encodeCollectionQueryParameter"));
    }
    return http::ListParameter{std::vector<Json>(json.begin(), json.end()), format};
}

// The JSON body of a value written under its declared type.
template <class T>
std::function<http::RequestBody()> jsonBody(const SerializerRegistry& registry, T value)
{
    return [&registry, value = std::move(value)]() -> http::RequestBody { return registry.serialize(value); };
}

namespace detail {
// Sends the call; the returned reply is undecoded.
QCoro::Task<http::HttpResponse> send(http::HttpClient* client, OperationCall call);
// Reads the reply's body as T through the registry (absent when there is none or it is a JSON null); an
// HttpFailure of kind unknown when it cannot.
template <class T>
std::optional<T> decode(const SerializerRegistry& registry, const http::HttpResponse& raw);
[[noreturn]] void decodingFailed(const http::HttpResponse& raw);

template <class T>
std::optional<T> decode(const SerializerRegistry& registry, const http::HttpResponse& raw)
{
    if (!raw.hasData()) {
        return std::nullopt;
    }
    try {
        if (const auto* json = std::get_if<Json>(&raw.data)) {
            // A JSON null is no value: the body is absent, as for a reply without one.
            if (json->is_null()) {
                return std::nullopt;
            }
            return registry.deserialize<T>(*json);
        }
        if (const auto* text = std::get_if<QString>(&raw.data)) {
            return registry.deserialize<T>(Json(toUtf8(*text)));
        }
        const auto& bytes = std::get<QByteArray>(raw.data);
        return registry.deserialize<T>(Json(bytes.toStdString()));
    } catch (...) {
        decodingFailed(raw);
    }
}

template <class T>
QCoro::Task<TypedResponse<T>> sendTyped(http::HttpClient* client, const SerializerRegistry* registry,
                                        OperationCall call)
{
    const http::HttpResponse raw = co_await send(client, std::move(call));
    co_return TypedResponse<T>::from(raw, decode<T>(*registry, raw));
}
}  // namespace detail

// The base of every operation class: the HTTP client and the registry, given at construction.
class ApiBase {
public:
    ApiBase(http::HttpClient& client, const SerializerRegistry& registry) : client_(&client), registry_(&registry) {}

    http::HttpClient& client() const { return *client_; }
    const SerializerRegistry& serializers() const { return *registry_; }

protected:
    template <class T>
    QCoro::Task<TypedResponse<T>> typed(OperationCall call) const
    {
        return detail::sendTyped<T>(client_, registry_, std::move(call));
    }
    QCoro::Task<http::HttpResponse> undecoded(OperationCall call) const
    {
        return detail::send(client_, std::move(call));
    }
    template <class T>
    std::function<http::RequestBody()> json(T value) const
    {
        return jsonBody(*registry_, std::move(value));
    }

private:
    http::HttpClient* client_;
    const SerializerRegistry* registry_;
};

}  // namespace sondrix::rest::api
