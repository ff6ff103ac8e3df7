/*
 * Gives the base hooks a pass-through default, so an interceptor overrides just the hooks it
 * needs, and labels JSON bodies.
 */
#include "rest/http/interceptor.h"

namespace sondrix::rest::http {

QCoro::Task<RequestAction> Interceptor::onRequest(RequestOptions&)
{
    co_return RequestAction::next();
}

QCoro::Task<ResponseAction> Interceptor::onResponse(HttpResponse&)
{
    co_return ResponseAction::next();
}

QCoro::Task<ErrorAction> Interceptor::onError(const HttpFailure&)
{
    co_return ErrorAction::next();
}

QCoro::Task<RequestAction> ImplyContentTypeInterceptor::onRequest(RequestOptions& options)
{
    // A type set in either place wins; form fields, raw bytes and empty bodies stay unlabelled
    // here.
    if (!options.contentType && !options.headers.contains("Content-Type") &&
        std::holds_alternative<Json>(options.data)) {
        options.contentType = QByteArray("application/json");
    }
    co_return RequestAction::next();
}

}  // namespace sondrix::rest::http
