/*
 * Keeps bearer requests on a current access token, both before they go out and after the server
 * refuses one. The outgoing step renews a token close to its expiry and puts the stored one into
 * the header; the failure step takes a 401, renews if needed and sends a marked copy. Both share
 * the tokens held by ApiClient and its refreshSingleFlight(), and both look at the tokens again
 * after awaiting it, because they can change or vanish while the coroutine is suspended. The mark
 * in the extra map limits a request to one re-send.
 */
#include "client/token_interceptors.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include "client/api_client.h"
#include "client/log_redaction.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"

namespace sondrix::client {

using rest::http::ErrorAction;
using rest::http::HttpFailure;
using rest::http::HttpFailureKind;
using rest::http::HttpResponse;
using rest::http::RequestAction;
using rest::http::RequestOptions;

namespace {

QString expiryText(const ApiClient& api)
{
    return api.tokens().expiresAt
               ? api.tokens().expiresAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
               : QStringLiteral("null");
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The failure of a request whose refused token could not be renewed, carrying the refresh's fault.
HttpFailure renewalFailure(const RequestOptions& request, const std::exception_ptr& cause)
{
    const QString prefix = QStringLiteral("The sign-in could not be renewed: ");
    // Rethrowing is how the type behind an exception_ptr is learned. A refresh that failed with an
    // HttpFailure keeps its kind and response: if the refresh was answered with 400, the caller
    // sees that 400 and not the 401 of its own request.
    try {
        std::rethrow_exception(cause);
    } catch (const HttpFailure& f) {
        return HttpFailure(f.kind(), request, prefix + f.message(), f.response(), cause);
    } catch (...) {
        return HttpFailure(HttpFailureKind::Unknown, request, prefix + rest::http::describeException(cause),
                           std::nullopt, cause);
    }
}

void startLogOut(ApiClient& api)
{
    // Not awaited: the failed request is answered without waiting for the sign-out to end.
    core::detach(api.logOut(false, true));
}

}  // namespace

bool isTokenExpired(const ApiClient& api)
{
    const auto& t = api.tokens();
    if (!t.expiresAt) {
        core::logger().warning(
            QStringLiteral("checking if token expired but no expiration is available: access token present: ") +
            boolText(t.accessToken.has_value()) + QStringLiteral(", refresh token present: ") +
            boolText(t.refreshToken.has_value()));
        // With no known expiry the token counts as usable, so the request goes out and a 401 is
        // what leads to a refresh.
        return false;
    }
    // For an expiry of 12:00:00 the token still counts as valid at exactly 11:58:00 and as expired
    // from the next millisecond on. Both sides are in UTC.
    return QDateTime::currentDateTimeUtc() > t.expiresAt->toUTC().addSecs(-120);
}

bool isLoginRequest(const RequestOptions& options)
{
    if (const auto* json = std::get_if<rest::Json>(&options.data)) {
        // Only an object is searched by key; an array or a plain value yields end() and so is no
        // login.
        const auto it = json->is_object() ? json->find("grant_type") : json->end();
        return it != json->end() && it->is_string() && it->get<std::string>() == "password";
    }
    if (const auto* form = std::get_if<rest::http::FormFields>(&options.data)) {
        for (const auto& [key, value] : *form) {
            if (key == QLatin1String("grant_type") && value == QLatin1String("password")) {
                return true;
            }
        }
    }
    return false;
}

bool isRefreshRequest(const RequestOptions& options)
{
    // The body test below looks at form fields only, so a refresh grant sent as JSON is recognised
    // by this mark alone. An absent mark reads as false.
    if (options.extra.value(kRefreshRequestMark).toBool()) {
        return true;
    }
    if (const auto* form = std::get_if<rest::http::FormFields>(&options.data)) {
        for (const auto& [key, value] : *form) {
            if (key == QLatin1String("grant_type") && value == QLatin1String("refresh_token")) {
                return true;
            }
        }
    }
    return false;
}

QString formatRequestResponse(const HttpResponse& response, const ApiClient& api)
{
    const RequestOptions& request = response.requestOptions;
    const QUrl uri = request.uri();
    const QString requestData = requestDataForLog(request);
    const QString replyData = replyDataForLog(response);
    // Only host and path describe the address, which leaves the query values out of the text.
    return QStringLiteral("Got error code in API response. \nstatuscode: ") + QString::number(response.statusCode) +
           QStringLiteral(",\nrequest url: ") + uri.host() + uri.path() + QStringLiteral(",\nrequest method: ") +
           QString::fromLatin1(request.method) + QStringLiteral(",\nrequest data: ") + requestData +
           QStringLiteral(",\nresponse statusMessage: ") +
           (response.statusMessage.isNull() ? QStringLiteral("null") : response.statusMessage) +
           QStringLiteral(",\nresponse data: ") + replyData + QStringLiteral(",\ntoken expiration (Local time) ") +
           expiryText(api) + QStringLiteral("\n");
}

QCoro::Task<RequestAction> TokenInterceptor::onRequest(RequestOptions& options)
{
    if (isRefreshRequest(options)) {
        // Refresh tokens may be single-use: a grant sent twice can void the session.
        options.sendOnce = true;
    }
    // A bearer header set by the caller is the request for this handling; without one the request
    // passes with its headers unchanged.
    const auto auth = options.headers.value("Authorization");
    if (!auth || !auth->contains("Bearer")) {
        co_return RequestAction::next();
    }
    if (options.path.contains(QLatin1String("token"))) {
        co_return RequestAction::next();
    }
    // Without a stored access token no refresh is tried, and the request falls through to the
    // rejection below.
    if (api_.tokens().accessToken && isTokenExpired(api_)) {
        if (!api_.refreshInProgress()) {
            core::logger().warning(QStringLiteral("token expired, trying to refresh: token expiration (Local time) ") +
                                   expiryText(api_));
        }
        // The result is not looked at, since the tokens tested next decide. Requests that arrive
        // during a refresh await it here too, but leave out the warning.
        co_await api_.refreshSingleFlight();
    }
    // Asked again because the wait may have renewed the tokens, left them or cleared them. A
    // renewed token with only 60 s left still falls within the 120 s margin, so its request is
    // rejected as well.
    if (!api_.tokens().accessToken || isTokenExpired(api_)) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50);
        co_await timer;
        co_return RequestAction::reject(HttpFailure(HttpFailureKind::Unknown, options,
                                                    QStringLiteral("token was not refreshed, request aborted.")));
    }
    // The caller's header may hold the token from before the refresh, so it is replaced even when
    // no refresh was needed.
    options.headers.set("Authorization", "Bearer " + api_.tokens().accessToken->toUtf8());
    co_return RequestAction::next();
}

QCoro::Task<ErrorAction> InterceptorRequestError::onError(const HttpFailure& failure)
{
    const auto& reply = failure.response();
    const QString text = reply ? formatRequestResponse(*reply, api_) : QString();
    const RequestOptions& request = failure.requestOptions();
    // Anything but a 401, a failure without a reply included, goes on to the caller as it came.
    // Past this point the reply is present.
    if (!reply || reply->statusCode != 401) {
        core::logger().error(text);
        co_return ErrorAction::next();
    }
    if (request.path.contains(QLatin1String("update_password")) || isLoginRequest(request) ||
        isRefreshRequest(request)) {
        // Wrong credentials reach the caller; a refused refresh request must not wait for its own refresh.
        core::logger().error(text);
        co_return ErrorAction::next();
    }
    const QString uri = QString::fromUtf8(request.encodedUri());
    // The mark is set on the copy sent below. A 401 for a marked request means that a current
    // token was refused too, so it ends in a sign-out and not in another round.
    if (request.extra.value(kRetryMark).toBool()) {
        core::logger().warning(QStringLiteral("Got 401 on retry, logging out. ") + uri +
                               QStringLiteral(" \nToken exp: ") + expiryText(api_) + text);
        startLogOut(api_);
        co_return ErrorAction::next();
    }
    // Reads the stored token at each call, so after a refresh it gives the new one. It must only
    // be called while an access token is stored.
    const auto bearer = [this] { return "Bearer " + api_.tokens().accessToken->toUtf8(); };
    const auto sent = request.headers.value("Authorization");
    const bool sentBearer = sent && sent->startsWith("Bearer ");
    // If the request carried token A and B is stored by now, it is sent again with B and no
    // refresh is spent. If A is still stored, or none is, the other branch refreshes.
    if (sentBearer && api_.tokens().accessToken && *sent != bearer()) {
        // The token was renewed while this request was under way: its 401 says nothing about the current one.
        core::logger().warning(QStringLiteral("Got 401 for a token that is no longer current, sending again. ") + uri +
                               QStringLiteral(" \nToken exp: ") + expiryText(api_) + text);
    } else {
        core::logger().warning(QStringLiteral("Got 401, attempting token refresh and retry. ") + uri +
                               QStringLiteral(" \nToken exp: ") + expiryText(api_) + text);
        const std::exception_ptr refreshFailure = (co_await api_.refreshSingleFlight()).failure;
        // Tested before the refresh's own failure: a refresh that leaves no access token signs
        // out, while one that failed but left the tokens in place only fails this request.
        if (!api_.tokens().accessToken) {
            core::logger().warning(QStringLiteral("Token is null after refresh, logging out."));
            startLogOut(api_);
            co_return ErrorAction::next();
        }
        if (refreshFailure) {
            // Sending the refused token again would earn a second 401 and sign out, though the refresh token
            // may be valid: the request fails with the fault of the refresh and the tokens stay.
            co_return ErrorAction::next(renewalFailure(request, refreshFailure));
        }
    }
    // The failed request is const, so a copy is changed. Both branches arrive here with an access
    // token stored, and nothing suspends in between, so bearer() has a value to read.
    RequestOptions again = request;
    again.headers.set("Authorization", bearer());
    again.extra.insert(kRetryMark, true);
    std::optional<HttpResponse> resent;
    std::optional<HttpFailure> replacement;
    // Exactly one of the two results is set. When the second attempt fails, its failure replaces
    // the first 401, so the caller learns the latest outcome.
    try {
        resent = co_await client_.fetch(again);
    } catch (const HttpFailure& second) {
        replacement = second;
    } catch (...) {
        replacement =
            HttpFailure(HttpFailureKind::Unknown, again, rest::http::describeException(std::current_exception()),
                        std::nullopt, std::current_exception());
    }
    if (resent) {
        co_return ErrorAction::resolve(std::move(*resent));
    }
    co_return ErrorAction::next(std::move(*replacement));
}

QCoro::Task<ErrorAction> SslErrorInterceptor::onError(const HttpFailure&)
{
    co_return ErrorAction::next();
}

}  // namespace sondrix::client
