#pragma once
// Our HTTP client over QNetworkAccessManager: a base URL, time-outs and default headers, per-request options,
// and a chain of interceptors that every request passes. Only http and https URLs are ever opened; a redirect
// elsewhere is refused, and so is a redirect to another origin while the request carries credentials.
// A reply with a status outside 200..299 fails with HttpFailureKind::BadResponse and carries the reply.
// THREADING: lives on the thread that created it (the main thread); every request runs there. The client must
// outlive the requests it runs.
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "rest/http/http_types.h"
#include "rest/http/interceptor.h"

class QNetworkAccessManager;

namespace sondrix::rest::http {

class HttpClient {
public:
    // Starts with its own first interceptor (ImplyContentTypeInterceptor).
    explicit HttpClient(BaseOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Changes apply to requests composed afterwards; requests under way keep theirs.
    BaseOptions& options() { return base_; }
    const BaseOptions& options() const { return base_; }

    // Run in list order; the list may be changed between requests.
    std::vector<std::shared_ptr<Interceptor>>& interceptors() { return interceptors_; }
    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return interceptors_; }

    // Request options with this client's base URL, time-outs and default headers.
    RequestOptions compose(const QByteArray& method, const QString& path) const;

    // Runs the request through the interceptors and the network; fails with HttpFailure.
    QCoro::Task<HttpResponse> fetch(RequestOptions options);

    QNetworkAccessManager& network() { return *network_; }

private:
    BaseOptions base_;
    std::vector<std::shared_ptr<Interceptor>> interceptors_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// True for a content type that carries JSON: application/json, text/json or any type ending in "+json".
bool isJsonContentType(const QByteArray& contentType);

}  // namespace sondrix::rest::http
