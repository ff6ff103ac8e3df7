#pragma once
// Interceptors of an HttpClient: hooks that see every request before it is sent, every accepted reply and
// every failure, in the order of the client's list.
// THREADING: called on the client's thread only.
#include <optional>

#include <QCoro/QCoroTask>

#include "rest/http/http_types.h"

namespace sondrix::rest::http {

// What a request hook decided: pass the (possibly changed) request on, answer it with a reply, or fail it.
struct RequestAction {
    enum class Kind { Next, Resolve, Reject };
    Kind kind = Kind::Next;
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    // A rejection goes to the error hooks only when asked; otherwise it reaches the caller directly.
    bool callErrorInterceptors = false;

    static RequestAction next() { return {}; }
    static RequestAction resolve(HttpResponse r) { return {Kind::Resolve, std::move(r), std::nullopt, false}; }
    static RequestAction reject(HttpFailure f, bool callErrorInterceptors = false)
    {
        return {Kind::Reject, std::nullopt, std::move(f), callErrorInterceptors};
    }
};

// What a reply hook decided: pass the reply on, or turn it into a failure.
struct ResponseAction {
    enum class Kind { Next, Reject };
    Kind kind = Kind::Next;
    std::optional<HttpFailure> failure;

    static ResponseAction next() { return {}; }
    static ResponseAction reject(HttpFailure f) { return {Kind::Reject, std::move(f)}; }
};

// What an error hook decided: pass a failure on (the same one or a replacement), or answer with a reply.
struct ErrorAction {
    enum class Kind { Next, Resolve };
    Kind kind = Kind::Next;
    std::optional<HttpFailure> replacement;
    std::optional<HttpResponse> response;

    static ErrorAction next() { return {}; }
    static ErrorAction next(HttpFailure replacement) { return {Kind::Next, std::move(replacement), std::nullopt}; }
    static ErrorAction resolve(HttpResponse r) { return {Kind::Resolve, std::nullopt, std::move(r)}; }
};

class Interceptor {
public:
    virtual ~Interceptor() = default;
    // The options may be changed in place before passing the request on.
    virtual QCoro::Task<RequestAction> onRequest(RequestOptions& options);
    virtual QCoro::Task<ResponseAction> onResponse(HttpResponse& response);
    virtual QCoro::Task<ErrorAction> onError(const HttpFailure& failure);
};

// The client's own first interceptor: a JSON body without a content type is sent as "application/json".
class ImplyContentTypeInterceptor : public Interceptor {
public:
    QCoro::Task<RequestAction> onRequest(RequestOptions& options) override;
};

}  // namespace sondrix::rest::http
