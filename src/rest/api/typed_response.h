#pragma once
// What every REST operation yields: the decoded body (absent when the reply had none) with the raw reply's
// request options, status, redirects, headers and extra entries.
#include <optional>

#include "rest/http/http_types.h"

namespace sondrix::rest::api {

template <class T>
struct TypedResponse {
    std::optional<T> data;
    http::RequestOptions requestOptions;
    int statusCode = 0;
    QString statusMessage;
    bool isRedirect = false;
    QList<http::RedirectRecord> redirects;
    http::Headers headers;
    QVariantMap extra;

    static TypedResponse from(const http::HttpResponse& raw, std::optional<T> body)
    {
        return TypedResponse{std::move(body), raw.requestOptions, raw.statusCode, raw.statusMessage,
                             raw.isRedirect,  raw.redirects,      raw.headers,    raw.extra};
    }
};

}  // namespace sondrix::rest::api
