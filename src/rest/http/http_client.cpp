/*
 * Runs one HTTP request from its options to a response or an HttpFailure. fetch() passes the
 * request hooks first, then the network, then the response hooks, and last the error hooks; an
 * Outcome shared by these stages records which result stands and so which stage still runs.
 * dispatch() does the network part: it checks the URL, sends, watches time-outs and redirects, and
 * suspends until the reply finishes. The signal handlers just take notes in a ReplyWatch, and
 * finishedResponse() turns those notes and the reply into a result.
 */
#include "rest/http/http_client.h"

#include <algorithm>
#include <cstring>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include "rest/http/reply_watchdog.h"

namespace sondrix::rest::http {

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// What the signal handlers of one reply found out while it ran.
struct ReplyWatch {
    // Empty as long as no redirect was refused; finishedResponse() takes any text here as the
    // reason the reply was aborted.
    QString refusal;
    QList<RedirectRecord> redirects;
};

// Reads the body according to the requested response type and the content type. Broken JSON does
// not throw here: the exception goes out through malformedJson and the body is kept as text, so
// that the caller can judge the status code first.
HttpResponse readReply(QNetworkReply& reply, const RequestOptions& options, const ReplyWatch& watch,
                       std::exception_ptr& malformedJson)
{
    HttpResponse response;
    response.requestOptions = options;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.statusMessage = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.redirects = watch.redirects;
    response.isRedirect = !watch.redirects.isEmpty();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.append(name, value);
    }
    const QByteArray body = reply.readAll();
    if (response.statusCode == 204) {
        // "No Content" carries no body by definition, whatever headers came with it.
        return response;
    }
    if (options.responseType == ResponseType::Bytes) {
        response.data = body;
    } else if (isJsonContentType(response.headers.value("Content-Type").value_or(QByteArray()))) {
        // An empty body is no JSON document and would fail to parse, so it leaves the data unset
        // and counts as no error.
        if (!body.isEmpty()) {
            try {
                response.data = Json::parse(body.constBegin(), body.constEnd());
            } catch (const Json::exception&) {
                malformedJson = std::current_exception();
                response.data = QString::fromUtf8(body);
            }
        }
    } else {
        response.data = QString::fromUtf8(body);
    }
    return response;
}

// A request body that can be read once: the network layer cannot rewind it to send the request again, so a
// dropped connection fails the request instead (QNetworkReply::ContentReSendError).
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : bytes_(std::move(bytes))
    {
        // Unbuffered, so that reads go straight to readData() and handedOut_ tells truly whether
        // bytes have left.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Has to be false although the body is read once: QIODevice keeps pos() at 0 for sequential
    // devices, and readData() finds its place by pos(). It also refuses to seek on them.
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    // Free to move until the first bytes are handed out; after that just a seek to the current
    // position succeeds. The failing rewind is what makes Qt end the request with
    // ContentReSendError.
    bool seek(qint64 pos) override { return (!handedOut_ || pos == this->pos()) && QIODevice::seek(pos); }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, bytes_.size() - pos());
        if (n <= 0) {
            // At the end of the bytes n is 0 and the read yields nothing; a position past the end
            // is an error.
            return n == 0 ? 0 : -1;
        }
        std::memcpy(data, bytes_.constData() + pos(), static_cast<std::size_t>(n));
        handedOut_ = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    bool handedOut_ = false;
};

QNetworkRequest networkRequestOf(const QUrl& url, const RequestOptions& options)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : options.headers.entries()) {
        request.setRawHeader(name, value);
    }
    if (options.contentType) {
        request.setRawHeader("Content-Type", *options.contentType);
    }
    // Under the user-verified policy Qt waits at each redirect for redirectAllowed(), which
    // watchRedirects() emits after its checks. With no redirects allowed, a 3xx reply comes back
    // as it is and fails as BadResponse.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.maxRedirects > 0
                                                                       ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    // Cookies and cached credentials are kept out of the request and the reply, so a request
    // carries just what its options state.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Zero switches off Qt's own transfer time-out; the ReplyWatchdog set up in dispatch() handles
    // the limits.
    request.setTransferTimeout(0);
    return request;
}

// Sends the body either as bytes, which Qt can send again after a lost connection, or, for
// sendOnce, through a OneShotBody, which it cannot. Without a body no upload data is passed at
// all, which differs from an empty body.
QNetworkReply* sendRequest(QNetworkAccessManager* network, QNetworkRequest request, const RequestOptions& options,
                           bool sendsBody)
{
    const QByteArray body = options.encodedBody();
    if (sendsBody && options.sendOnce) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto* device = new OneShotBody(body);
        QNetworkReply* raw = network->sendCustomRequest(request, options.method, device);
        // The reply reads from the device while it runs, so the device is tied to the reply's
        // lifetime and is deleted along with it.
        device->setParent(raw);
        return raw;
    }
    return sendsBody ? network->sendCustomRequest(request, options.method, body)
                     : network->sendCustomRequest(request, options.method);
}

// Follows up to options.maxRedirects redirects to web links; one of a request with credentials only within
// the first link's origin.
void watchRedirects(QNetworkReply* raw, const std::shared_ptr<ReplyWatch>& watch, const RequestOptions& options,
                    const QUrl& firstUrl)
{
    // An Authorization header is what marks a request as carrying credentials.
    const bool carriesCredentials = options.headers.contains("Authorization");
    const int maxRedirects = options.maxRedirects;
    const QByteArray method = options.method;
    // The handler outlives this function, so it captures copies: the limit, the method, the first
    // URL and a share of the watch. With raw as context object the connection ends with the reply.
    QObject::connect(raw, &QNetworkReply::redirected, raw, [=](const QUrl& target) {
        // The count is taken before this redirect is added: with maxRedirects 5, five are followed
        // and the sixth is refused.
        if (watch->redirects.size() >= maxRedirects) {
            watch->refusal = QStringLiteral("Too many redirects");
        } else if (!isWebScheme(target)) {
            // The reason is stored before abort(), because aborting finishes the reply and
            // finishedResponse() then looks for it.
            watch->refusal = QStringLiteral("Redirect to a non-http(s) address refused");
        } else if (carriesCredentials && !sameOrigin(firstUrl, target)) {
            // Compared with the first URL, not the previous hop, so a chain of redirects cannot
            // drift away from the origin step by step.
            watch->refusal = QStringLiteral("Redirect of a request with credentials to another origin refused");
        }
        if (!watch->refusal.isEmpty()) {
            raw->abort();
            return;
        }
        watch->redirects.append({target, raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), method});
        emit raw->redirectAllowed();
    });
}

// The response of a finished request, or the failure it ended in.
HttpResponse finishedResponse(QNetworkReply& raw, const RequestOptions& options, const ReplyWatch& watch,
                              const ReplyWatchdog& watchdog)
{
    // The order of the checks matters. A refused redirect also ends in an abort and may have left
    // a 3xx status on the reply, so the notes of the watchdog and the redirect handler are read
    // before the status and the network error.
    if (const auto kind = watchdog.timedOut()) {
        throw HttpFailure(*kind, options, watchdog.describeTimeout(QStringLiteral("request")));
    }
    if (!watch.refusal.isEmpty()) {
        throw HttpFailure(HttpFailureKind::Unknown, options, watch.refusal);
    }
    const QVariant status = raw.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came in, so the network error decides the kind of
    // failure.
    if (!status.isValid()) {
        if (raw.error() == QNetworkReply::ContentReSendError) {
            throw HttpFailure(HttpFailureKind::ConnectionError, options,
                              QStringLiteral("Connection closed before the reply; the request is not sent again"));
        }
        throw HttpFailure(kindOfNetworkError(raw.error()), options, raw.errorString());
    }
    std::exception_ptr malformedJson;
    HttpResponse response = readReply(raw, options, watch, malformedJson);
    if (response.statusCode < 200 || response.statusCode > 299) {
        // Copied out first, since the arguments of one call have no fixed order of evaluation and
        // the response is moved away in that same call.
        const int code = response.statusCode;
        throw HttpFailure(HttpFailureKind::BadResponse, options,
                          QStringLiteral("The request returned an invalid status code of %1.").arg(code),
                          std::move(response));
    }
    // Comes after the status check, so an error reply with a broken JSON body is reported as
    // BadResponse, with the body as text.
    if (malformedJson) {
        throw HttpFailure(HttpFailureKind::Unknown, options, QStringLiteral("The reply is not valid JSON."),
                          std::move(response), malformedJson);
    }
    return response;
}

// Takes the options by value: the coroutine is suspended while the reply runs, and its frame then
// owns what it uses afterwards.
QCoro::Task<HttpResponse> dispatch(QNetworkAccessManager* network, RequestOptions options)
{
    const QUrl url = QUrl::fromEncoded(options.encodedUri(), QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        // The URL itself stays out of the message: it may be a signed link.
        const QString scheme = url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme();
        throw HttpFailure(HttpFailureKind::Unknown, options,
                          QStringLiteral("Only http and https URLs are opened, not this one; scheme: ") + scheme);
    }
    const bool sendsBody = !std::holds_alternative<std::monostate>(options.data);
    QNetworkReply* raw = sendRequest(network, networkRequestOf(url, options), options, sendsBody);
    QPointer<QNetworkReply> reply(raw);
    auto watch = std::make_shared<ReplyWatch>();

    // The watchdog and the redirect handler are attached before the first suspension, so no signal
    // that comes from the event loop can be missed.
    const ReplyWatchdog watchdog(raw, {options.connectTimeout, options.sendTimeout, options.receiveTimeout}, sendsBody);
    watchRedirects(raw, watch, options, url);
    // -1 means no limit on this wait; a time-out reaches it as a finished reply.
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));

    // The reply may have been destroyed during the wait. The QPointer is then null and raw
    // dangles, so this test has to come before raw is used.
    if (!reply) {
        throw HttpFailure(HttpFailureKind::Cancel, options, QStringLiteral("The request was cancelled."));
    }
    // Deletion waits for the event loop, so the reply can still be read below, and it is scheduled
    // even if finishedResponse() throws.
    raw->deleteLater();
    co_return finishedResponse(*raw, options, *watch, watchdog);
}

// Call from inside a catch block: the bare throw rethrows the exception being handled, and without
// one the program terminates. An HttpFailure passes through unchanged; anything else is wrapped as
// Unknown with the original attached, and what() is called just for that case.
template <class Hook>
HttpFailure asFailure(const RequestOptions& options, Hook&& what)
{
    try {
        throw;
    } catch (const HttpFailure& f) {
        return f;
    } catch (...) {
        return HttpFailure(HttpFailureKind::Unknown, options, what(), std::nullopt, std::current_exception());
    }
}

}  // namespace

bool isJsonContentType(const QByteArray& contentType)
{
    // Parameters are cut off and case is ignored: "Application/Problem+JSON; charset=utf-8"
    // becomes "application/problem+json" and matches. An empty header gives false.
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

HttpClient::HttpClient(BaseOptions options)
    : base_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>())
{
    interceptors_.push_back(std::make_shared<ImplyContentTypeInterceptor>());
}

// Defined here, where QNetworkAccessManager is a complete type; the header just forward-declares
// it, and unique_ptr needs the full type to delete it.
HttpClient::~HttpClient() = default;

RequestOptions HttpClient::compose(const QByteArray& method, const QString& path) const
{
    RequestOptions o;
    o.method = method;
    o.baseUrl = base_.baseUrl;
    o.path = path;
    o.headers = base_.headers;
    o.connectTimeout = base_.connectTimeout;
    o.receiveTimeout = base_.receiveTimeout;
    o.sendTimeout = base_.sendTimeout;
    return o;
}

namespace {

using Chain = std::vector<std::shared_ptr<Interceptor>>;

// What the hooks of a request have made of it so far: a response, a failure, or neither yet.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    // Turned off by a request hook that rejects without wanting the error hooks; failures of other
    // origin leave it on.
    bool runErrorHooks = true;
};

// The request hooks in order, until one resolves or rejects the request.
QCoro::Task<void> runRequestHooks(const Chain& chain, RequestOptions& options, Outcome& outcome)
{
    for (const auto& interceptor : chain) {
        try {
            RequestAction action = co_await interceptor->onRequest(options);
            if (action.kind == RequestAction::Kind::Resolve) {
                outcome.response = std::move(action.response);
                co_return;
            }
            if (action.kind == RequestAction::Kind::Reject) {
                outcome.failure = std::move(action.failure);
                outcome.runErrorHooks = action.callErrorInterceptors;
                co_return;
            }
        } catch (...) {
            outcome.failure = asFailure(options, [] { return QStringLiteral("A request interceptor failed."); });
            // A hook that throws counts as a rejection, and the error hooks still get to see it.
            co_return;
        }
    }
}

// Sends the request, then runs the response hooks in order while none has rejected the response.
QCoro::Task<void> sendAndRunResponseHooks(QNetworkAccessManager* network, const Chain& chain,
                                          const RequestOptions& options, Outcome& outcome)
{
    try {
        HttpResponse r = co_await dispatch(network, options);
        outcome.response = std::move(r);
    } catch (...) {
        outcome.failure = asFailure(options, [] { return QStringLiteral("The request failed."); });
    }
    for (const auto& interceptor : chain) {
        // Covers both a failed dispatch, where no hook runs, and a rejection by the previous hook.
        if (!outcome.response) {
            break;
        }
        try {
            ResponseAction action = co_await interceptor->onResponse(*outcome.response);
            if (action.kind == ResponseAction::Kind::Reject) {
                outcome.failure = std::move(action.failure);
                outcome.response.reset();
            }
        } catch (...) {
            outcome.failure = asFailure(options, [] { return QStringLiteral("A response interceptor failed."); });
            outcome.response.reset();
        }
    }
}

// The error hooks in order: one may resolve the failure with a response or replace it.
QCoro::Task<void> runErrorHooks(const Chain& chain, const RequestOptions& options, Outcome& outcome)
{
    for (const auto& interceptor : chain) {
        try {
            ErrorAction action = co_await interceptor->onError(*outcome.failure);
            if (action.kind == ErrorAction::Kind::Resolve) {
                outcome.response = std::move(*action.response);
                outcome.failure.reset();
                co_return;
            }
            if (action.replacement) {
                outcome.failure = std::move(action.replacement);
            }
        } catch (...) {
            outcome.failure = asFailure(options, [] { return QStringLiteral("An error interceptor failed."); });
        }
    }
}

}  // namespace

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions options)
{
    // A copy, so changing the client's interceptor list during a suspension affects neither this
    // request's order nor the lifetime of its interceptors.
    const Chain chain = interceptors_;
    QNetworkAccessManager* network = network_.get();
    Outcome outcome;
    co_await runRequestHooks(chain, options, outcome);
    // A request hook that resolved or rejected the request skips both the network and the response
    // hooks.
    if (!outcome.response && !outcome.failure) {
        co_await sendAndRunResponseHooks(network, chain, options, outcome);
    }
    if (outcome.failure && outcome.runErrorHooks) {
        co_await runErrorHooks(chain, options, outcome);
    }
    if (outcome.failure) {
        // Reached when the error hooks were skipped or none of them resolved the failure.
        throw *outcome.failure;
    }
    co_return std::move(*outcome.response);
}

}  // namespace sondrix::rest::http
