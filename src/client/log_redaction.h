#pragma once
// What of an exchange with a server may reach the log: the one place that decides it. Passwords, access and
// secret keys and tokens in request bodies, form fields and queries are masked, so are the values a reply
// quotes back, and the key ids and signatures of storage links and storage error bodies.
// THREADING: free functions of plain values.
#include <QString>

#include "rest/http/http_types.h"

namespace sondrix::client {

// True for paths of sign-in, token and password operations, whose exchanges are never logged.
bool isAuthEndpoint(const QString& path);

// `text` with every value of the request's secret fields (passwords, keys, tokens: JSON body members, form
// fields and query values whose names say so) replaced by "***". Error texts built from a reply pass here,
// since a server may quote the input it refused.
QString redactSecrets(QString text, const rest::http::RequestOptions& request);

// `text` with the credentials an object store puts into links and error bodies masked: signature, credential,
// key id and security token query values, and the error elements that echo them.
QString redactStorageText(QString text);

// The request body as the log shows it: "null" without one, bytes by their size, auth endpoints not at all,
// JSON and form bodies with their secret members masked.
QString requestDataForLog(const rest::http::RequestOptions& request);

// The reply body as the log shows it, masked like the request (auth endpoints not at all).
QString replyDataForLog(const rest::http::HttpResponse& response);

}  // namespace sondrix::client
