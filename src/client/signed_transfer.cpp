/*
 * Sends one request to a ready-made link over the client's network manager and reads the reply
 * piece by piece. sendSigned() checks the link, starts the reply and a watchdog, and waits;
 * meanwhile the handlers from watchTransfer() record status, body, redirects and sink errors in a
 * shared TransferState. finishedReply() then turns that state into a SignedReply or one exception.
 * Alongside are the digest helpers: md5DigestOfFile() reads a whole file, while DigestingFile
 * hashes an upload as it is read.
 */
#include "client/signed_transfer.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <functional>
#include <memory>

#include "rest/http/reply_watchdog.h"

namespace sondrix::client {

using rest::http::HttpFailure;
using rest::http::HttpFailureKind;

namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kKeptBody = 64 * 1024;
// Bytes the network layer may hold ahead of the sink: memory stays flat whatever the file size.
constexpr qint64 kReadBuffer = 1024 * 1024;
constexpr int kMaxRedirects = 5;
constexpr qsizetype kDigestChunk = 1024 * 1024;

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// What the signal handlers of one transfer found out while it ran.
struct TransferState {
    // Not empty once a redirect was turned down; the handler aborts the reply then, and
    // finishedReply() uses the text as the message.
    QString refusal;
    // Holds what the sink threw until the coroutine can rethrow it, because an exception must not
    // pass through Qt's signal delivery.
    std::exception_ptr sinkError;
    bool statusKnown = false;
    bool streaming = false;
    // Stays -1 while the length is unknown, and the sink is given that value as it is.
    qint64 total = -1;
    int redirects = 0;
    SignedReply reply;
};

// Gives -1 for a header that is absent, not a number or negative, so 0 always means a body
// declared empty.
qint64 contentLength(const rest::http::Headers& headers)
{
    const auto value = headers.value("content-length");
    bool ok = false;
    const qint64 n = value ? value->trimmed().toLongLong(&ok) : -1;
    return ok && n >= 0 ? n : -1;
}

}  // namespace

std::optional<QByteArray> digestHeader(const rest::http::Headers& headers, const QByteArray& name)
{
    std::optional<QByteArray> found;
    for (const auto& [key, value] : headers.entries()) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Repeated headers can reach this point as separate entries or joined by commas into one,
        // so both forms are rejected instead of picking one value.
        if (found || value.contains(',')) {
            throw std::runtime_error("The header \"" + name.toStdString() + "\" occurs more than once in the reply");
        }
        found = value;
    }
    return found;
}

QString linkForLog(const QUrl& url)
{
    // The query of a signed link usually carries the signature and user info can hold a password,
    // so neither may end up in logs or error texts.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// Returns the 16 raw bytes, not hex text. An empty file leaves the loop at once and gives the
// digest of no data.
QByteArray md5DigestOfFile(const QString& path)
{
    QFile file(path);
    const auto failure = [&] {
        return std::runtime_error(
            (QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
    };
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw failure();
    }
    // Large reads straight into one buffer: the hash's own device reading goes a kilobyte at a time.
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(kDigestChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            throw failure();
        }
        if (n == 0) {
            break;
        }
        // Takes just the n bytes read; the rest of the uninitialized buffer may hold old data.
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return hash.result();
}

bool DigestingFile::open(OpenMode mode)
{
    // Any mode with writing in it is refused before the file is touched, since written bytes would
    // not be part of the hash.
    if ((mode & QIODevice::WriteOnly) || !file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    hash_.reset();
    hashed_ = 0;
    broken_ = false;
    // The network layer buffers what it sends; a second buffer here would only copy.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// The hash and its counter are left alone; the next open() resets them.
void DigestingFile::close()
{
    QIODevice::close();
    file_.close();
}

bool DigestingFile::seek(qint64 pos)
{
    if (!QIODevice::seek(pos) || !file_.seek(pos)) {
        return false;
    }
    // Going back to the start, as when a body is sent again, begins a new hash. Seeking elsewhere
    // changes nothing yet; readData() notices when a read does not continue where hashing stopped.
    if (pos == 0) {
        hash_.reset();
        hashed_ = 0;
        broken_ = false;
    }
    return true;
}

qint64 DigestingFile::readData(char* data, qint64 maxSize)
{
    const qint64 at = file_.pos();
    const qint64 n = file_.read(data, maxSize);
    if (n < 0) {
        setErrorString(file_.errorString());
        return n;
    }
    // After 100 hashed bytes, a seek to 50 makes the next read start at 50 instead of 100, so the
    // hash no longer covers the file in order. The mark lasts until a seek to 0 or a new open().
    if (at != hashed_) {
        broken_ = true;
    } else if (!broken_ && n > 0) {
        hash_.addData(QByteArrayView(data, n));
        hashed_ += n;
    }
    return n;
}

std::optional<QByteArray> DigestingFile::digest() const
{
    // A digest exists just when the bytes from the first to the last were hashed in sequence; a
    // partly read file, or one whose size has changed since, gives none.
    if (broken_ || hashed_ != file_.size()) {
        return std::nullopt;
    }
    return hash_.result();
}

namespace {

QNetworkRequest wireRequestOf(const SignedRequest& request)
{
    QNetworkRequest wire(request.url);
    for (const auto& [name, value] : request.headers.entries()) {
        wire.setRawHeader(name, value);
    }
    // Under this policy Qt reports each redirect and waits for redirectAllowed(), which lets
    // watchTransfer() count and check them.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The network manager is shared with the client, so its cookies and cached credentials are
    // kept out of this request, and cookies from the reply are not stored.
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Qt's transfer time-out would also end a store that pauses and goes on: the gaps are timed below.
    wire.setTransferTimeout(0);
    return wire;
}

// Reads the status and headers once they arrive and the body as it arrives: into the sink when the request
// streams that status, else the first kKeptBody bytes. Follows up to kMaxRedirects redirects to web links.
// Returns the drain, for what is left when the transfer has finished.
std::function<void()> watchTransfer(QNetworkReply* raw, const std::shared_ptr<TransferState>& state,
                                    const SignedRequest& request)
{
    const auto readStatus = [raw, state, accepts = request.accepts, streamStatus = request.streamStatus,
                             hasSink = bool(request.sink)] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Runs from metaDataChanged and from each drain, but takes the status and headers once; a
        // second pass would append the headers twice.
        if (state->statusKnown || !status.isValid()) {
            return;
        }
        state->statusKnown = true;
        state->reply.statusCode = status.toInt();
        for (const auto& [name, value] : raw->rawHeaderPairs()) {
            state->reply.headers.append(name, value);
        }
        state->total = contentLength(state->reply.headers);
        state->streaming = hasSink && accepts(state->reply.statusCode) && streamStatus(state->reply.statusCode);
    };
    const auto drain = [raw, state, readStatus, sink = request.sink] {
        // Whether bytes go to the sink or into the kept body depends on the status, so it has to
        // be known before the first chunk is read.
        readStatus();
        while (raw->bytesAvailable() > 0 && !state->sinkError) {
            const QByteArray chunk = raw->read(kChunk);
            if (chunk.isEmpty()) {
                break;
            }
            // Counted before the sink is called, so the figure includes the current chunk: 600 KiB
            // read in full chunks reports 262144, 524288 and 614400.
            state->reply.received += chunk.size();
            if (state->streaming) {
                try {
                    sink(chunk, state->reply.received, state->total);
                } catch (...) {
                    state->sinkError = std::current_exception();
                    raw->abort();
                }
            } else if (state->reply.body.size() < kKeptBody) {
                state->reply.body += chunk.left(kKeptBody - state->reply.body.size());
            }
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, readStatus);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, state](const QUrl& target) {
        // Five redirects are followed; the sixth finds the counter at 5 and is refused.
        if (state->redirects >= kMaxRedirects) {
            state->refusal = QStringLiteral("Too many redirects");
        } else if (!isWebScheme(target)) {
            state->refusal = QStringLiteral("Redirect to a non-http(s) address refused");
        }
        if (!state->refusal.isEmpty()) {
            raw->abort();
            return;
        }
        ++state->redirects;
        emit raw->redirectAllowed();
    });
    return drain;
}

// The reply of a transfer that has finished and been drained, or the failure it ended in.
SignedReply finishedReply(QNetworkReply* raw, const TransferState& state, const rest::http::ReplyWatchdog& watchdog,
                          const rest::http::RequestOptions& described, const SignedRequest& request)
{
    // The order matters: a sink error, a time-out or a refused redirect ends in an aborted reply,
    // whose own error would just say the operation was cancelled. The recorded causes are
    // therefore checked before raw->error().
    if (state.sinkError) {
        std::rethrow_exception(state.sinkError);
    }
    if (const auto kind = watchdog.timedOut()) {
        throw HttpFailure(*kind, described, watchdog.describeTimeout(QStringLiteral("transfer")));
    }
    if (!state.refusal.isEmpty()) {
        throw HttpFailure(HttpFailureKind::Unknown, described, state.refusal);
    }
    const QNetworkReply::NetworkError error = raw->error();
    // Qt's codes below ContentAccessDenied are connection and proxy errors. Those from it upwards
    // include HTTP statuses such as 404, which go on to the accepts() test, so a caller can treat
    // a 404 as a normal answer.
    if (!state.statusKnown || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        // No reply, or the connection broke while the body arrived.
        throw HttpFailure(rest::http::kindOfNetworkError(error), described, raw->errorString());
    }
    if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure) {
        throw HttpFailure(HttpFailureKind::Unknown, described, raw->errorString());
    }
    if (!request.accepts(state.reply.statusCode)) {
        rest::http::HttpResponse response;
        response.requestOptions = described;
        response.statusCode = state.reply.statusCode;
        response.statusMessage = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.headers = state.reply.headers;
        if (!state.reply.body.isEmpty()) {
            response.data = QString::fromUtf8(state.reply.body);
        }
        // Read beforehand because response is moved from in the same call that builds the message.
        const int code = response.statusCode;
        throw HttpFailure(HttpFailureKind::BadResponse, described,
                          QStringLiteral("The request returned an invalid status code of %1.").arg(code),
                          std::move(response));
    }
    return state.reply;
}

}  // namespace

QCoro::Task<SignedReply> sendSigned(rest::http::HttpClient& client, SignedRequest request)
{
    rest::http::RequestOptions described;
    // The failures thrown here carry this description instead of the real request, so they show
    // the link without its query.
    described.method = request.method;
    described.path = linkForLog(request.url);
    if (!request.url.isValid() || !isWebScheme(request.url) || request.url.host().isEmpty()) {
        const QString scheme = request.url.scheme().isEmpty() ? QStringLiteral("(none)") : request.url.scheme();
        throw HttpFailure(HttpFailureKind::Unknown, described,
                          QStringLiteral("Only http and https links are opened, not this one; scheme: ") + scheme);
    }
    const rest::http::Timeout connectTimeout =
        request.connectTimeout ? request.connectTimeout : client.options().connectTimeout;

    const QNetworkRequest wire = wireRequestOf(request);
    QNetworkAccessManager& network = client.network();
    // Qt does not take ownership of the body device: it has to stay open and alive until the
    // transfer ends.
    QNetworkReply* raw = request.body ? network.sendCustomRequest(wire, request.method, request.body)
                                      : network.sendCustomRequest(wire, request.method);
    // Becomes null if the reply is destroyed while the coroutine is suspended; raw must not be
    // used in that case.
    QPointer<QNetworkReply> guard(raw);
    raw->setReadBufferSize(kReadBuffer);
    auto state = std::make_shared<TransferState>();

    const rest::http::ReplyWatchdog watchdog(raw, {connectTimeout, request.sendTimeout, request.receiveTimeout},
                                             bool(request.body));
    const std::function<void()> drain = watchTransfer(raw, state, request);

    // -1 sets no limit on the whole transfer, so a large file may take as long as it needs while
    // the watchdog looks after the separate time-outs.
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));

    if (!guard) {
        throw HttpFailure(HttpFailureKind::Cancel, described, QStringLiteral("The transfer was cancelled."));
    }
    // The reply is still used below; it is deleted after control returns to the event loop.
    raw->deleteLater();
    // Bytes can remain buffered when the reply finishes. This last pass may also run into a sink
    // error, so it has to come before finishedReply() looks at the state.
    if (!state->sinkError && !watchdog.timedOut()) {
        drain();
    }
    co_return finishedReply(raw, *state, watchdog, described, request);
}

}  // namespace sondrix::client
