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
    QString refusal;
    QList<RedirectRecord> redirects;
};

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
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 pos) override { return (!handedOut_ || pos == this->pos()) && QIODevice::seek(pos); }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, bytes_.size() - pos());
        if (n <= 0) {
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

QCoro::Task<HttpResponse> dispatch(QNetworkAccessManager* network, RequestOptions options)
{
    const QUrl url = QUrl::fromEncoded(options.encodedUri(), QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) {
        // The URL itself stays out of the message: it may be a signed link.
        const QString scheme = url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme();
        throw HttpFailure(HttpFailureKind::Unknown, options,
                          QStringLiteral("Only http and https URLs are opened, not this one; scheme: ") + scheme);
    }
    QNetworkRequest request(url);
    for (const auto& [name, value] : options.headers.entries()) {
        request.setRawHeader(name, value);
    }
    if (options.contentType) {
        request.setRawHeader("Content-Type", *options.contentType);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.maxRedirects > 0
                                                                       ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(0);

    const QByteArray body = options.encodedBody();
    const bool sendsBody = !std::holds_alternative<std::monostate>(options.data);
    QNetworkReply* raw = nullptr;
    if (sendsBody && options.sendOnce) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto* device = new OneShotBody(body);
        raw = network->sendCustomRequest(request, options.method, device);
        device->setParent(raw);
    } else {
        raw = sendsBody ? network->sendCustomRequest(request, options.method, body)
                        : network->sendCustomRequest(request, options.method);
    }
    QPointer<QNetworkReply> reply(raw);
    auto watch = std::make_shared<ReplyWatch>();

    const ReplyWatchdog watchdog(raw, {options.connectTimeout, options.sendTimeout, options.receiveTimeout}, sendsBody);
    const QUrl firstUrl = url;
    const bool carriesCredentials = options.headers.contains("Authorization");
    const int maxRedirects = options.maxRedirects;
    const QByteArray method = options.method;
    QObject::connect(raw, &QNetworkReply::redirected, raw, [=](const QUrl& target) {
        if (watch->redirects.size() >= maxRedirects) {
            watch->refusal = QStringLiteral("Too many redirects");
        } else if (!isWebScheme(target)) {
            watch->refusal = QStringLiteral("Redirect to a non-http(s) address refused");
        } else if (carriesCredentials && !sameOrigin(firstUrl, target)) {
            watch->refusal = QStringLiteral("Redirect of a request with credentials to another origin refused");
        }
        if (!watch->refusal.isEmpty()) {
            raw->abort();
            return;
        }
        watch->redirects.append({target, raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), method});
        emit raw->redirectAllowed();
    });
    co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));

    if (!reply) {
        throw HttpFailure(HttpFailureKind::Cancel, options, QStringLiteral("The request was cancelled."));
    }
    raw->deleteLater();
    if (const auto kind = watchdog.timedOut()) {
        throw HttpFailure(*kind, options, watchdog.describeTimeout(QStringLiteral("request")));
    }
    if (!watch->refusal.isEmpty()) {
        throw HttpFailure(HttpFailureKind::Unknown, options, watch->refusal);
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (raw->error() == QNetworkReply::ContentReSendError) {
            throw HttpFailure(HttpFailureKind::ConnectionError, options,
                              QStringLiteral("Connection closed before the reply; the request is not sent again"));
        }
        throw HttpFailure(kindOfNetworkError(raw->error()), options, raw->errorString());
    }
    std::exception_ptr malformedJson;
    HttpResponse response = readReply(*raw, options, *watch, malformedJson);
    if (response.statusCode < 200 || response.statusCode > 299) {
        const int code = response.statusCode;
        throw HttpFailure(HttpFailureKind::BadResponse, options,
                          QStringLiteral("The request returned an invalid status code of %1.").arg(code),
                          std::move(response));
    }
    if (malformedJson) {
        throw HttpFailure(HttpFailureKind::Unknown, options, QStringLiteral("The reply is not valid JSON."),
                          std::move(response), malformedJson);
    }
    co_return response;
}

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
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

HttpClient::HttpClient(BaseOptions options)
    : base_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>())
{
    interceptors_.push_back(std::make_shared<ImplyContentTypeInterceptor>());
}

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

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions options)
{
    const auto chain = interceptors_;
    QNetworkAccessManager* network = network_.get();
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    bool runErrorHooks = true;

    for (const auto& interceptor : chain) {
        try {
            RequestAction action = co_await interceptor->onRequest(options);
            if (action.kind == RequestAction::Kind::Resolve) {
                response = std::move(action.response);
                break;
            }
            if (action.kind == RequestAction::Kind::Reject) {
                failure = std::move(action.failure);
                runErrorHooks = action.callErrorInterceptors;
                break;
            }
        } catch (...) {
            failure = asFailure(options, [] { return QStringLiteral("A request interceptor failed."); });
            break;
        }
    }
    if (!response && !failure) {
        try {
            HttpResponse r = co_await dispatch(network, options);
            response = std::move(r);
        } catch (...) {
            failure = asFailure(options, [] { return QStringLiteral("The request failed."); });
        }
        for (const auto& interceptor : chain) {
            if (!response) {
                break;
            }
            try {
                ResponseAction action = co_await interceptor->onResponse(*response);
                if (action.kind == ResponseAction::Kind::Reject) {
                    failure = std::move(action.failure);
                    response.reset();
                }
            } catch (...) {
                failure = asFailure(options, [] { return QStringLiteral("A response interceptor failed."); });
                response.reset();
            }
        }
    }
    if (failure && runErrorHooks) {
        for (const auto& interceptor : chain) {
            try {
                ErrorAction action = co_await interceptor->onError(*failure);
                if (action.kind == ErrorAction::Kind::Resolve) {
                    co_return std::move(*action.response);
                }
                if (action.replacement) {
                    failure = std::move(action.replacement);
                }
            } catch (...) {
                failure = asFailure(options, [] { return QStringLiteral("An error interceptor failed."); });
            }
        }
    }
    if (failure) {
        throw *failure;
    }
    co_return std::move(*response);
}

}  // namespace sondrix::rest::http
