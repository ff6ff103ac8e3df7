#pragma once
// One request to a signed storage link, streamed both ways: the body is read from a device as the network asks
// for it, and a reply body can be handed to a sink chunk by chunk, so neither side is held in memory. Goes
// straight to the plain client's network manager: a signed link is its own credential and passes no
// interceptor. Only http and https links are opened, and redirects only to http or https.
// THREADING: main thread only (the thread of the client's network manager).
#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include "rest/http/http_client.h"

namespace sondrix::client {

struct SignedRequest {
    QByteArray method = "GET";
    QUrl url;
    rest::http::Headers headers;
    // Read from its current position; it must outlive the request.
    QIODevice* body = nullptr;
    // Until the first bytes of the request are under way (GET: until the reply's head arrives).
    rest::http::Timeout connectTimeout;
    // Until the whole body is sent.
    rest::http::Timeout sendTimeout;
    // The longest quiet gap while the reply arrives; none waits as long as the store takes.
    rest::http::Timeout receiveTimeout;
    // Which statuses are replies; any other is an HttpFailure of kind BadResponse.
    std::function<bool(int)> accepts = [](int status) { return status >= 200 && status <= 299; };
    // Receives the body of a reply whose status `streamStatus` accepts, chunk by chunk; a thrown error stops
    // the transfer and is what the request fails with. Other bodies are kept (the first 64 KiB).
    std::function<void(const QByteArray& chunk, qint64 received, qint64 total)> sink;
    std::function<bool(int)> streamStatus = [](int status) { return status == 200; };
};

struct SignedReply {
    int statusCode = 0;
    // Every header as it came, repeated ones included.
    rest::http::Headers headers;
    // The kept body (not the streamed one).
    QByteArray body;
    qint64 received = 0;
};

// Runs the request on the client's network manager with the client's connect time-out unless the request
// names its own. Fails with rest::http::HttpFailure (time-outs, transport errors, unaccepted statuses) or with
// the sink's error. The link's query never appears in a failure: it holds the signature.
QCoro::Task<SignedReply> sendSigned(rest::http::HttpClient& client, SignedRequest request);

// The value of a digest header ("etag", "content-md5"); none when absent. Fails when it occurs more than once:
// the network layer joins repeated headers into one value with ", ", and no digest holds a comma.
std::optional<QByteArray> digestHeader(const rest::http::Headers& headers, const QByteArray& name);

// The link for logs: scheme, host, port and path; the query (key id, expiry, signature) stays out.
QString linkForLog(const QUrl& url);

// The MD5 digest of a file, read in chunks; fails with std::runtime_error when the file cannot be read.
QByteArray md5DigestOfFile(const QString& path);

// A file read as a request body whose MD5 digest is taken from the bytes as they are read: the digest of what
// was sent, without a pass over the file of its own. A rewind to the start (the network layer sends a body
// again after a dropped connection) begins the digest again; a read elsewhere than where the last one ended
// leaves none.
class DigestingFile : public QIODevice {
public:
    explicit DigestingFile(const QString& path) : file_(path) {}
    // Read-only; fails when the file cannot be opened (errorString() says why).
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 pos) override;
    // The digest of the file's bytes once they were all read in order from its start; none before that.
    std::optional<QByteArray> digest() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    QCryptographicHash hash_{QCryptographicHash::Md5};
    qint64 hashed_ = 0;
    bool broken_ = false;
};

}  // namespace sondrix::client
