/*
 * Holds the process-wide sign-in session and the two HTTP clients under it. The authenticated
 * client carries the server requests, while the plain one serves traffic that must not carry the
 * session's credentials, such as calls to the identity provider. A sign-in sets the access token
 * first, then stores the tokens and loads the user; sign-out undoes this in an order that keeps
 * the provider and id token readable until they are used. Requests that need new tokens meet in
 * one shared refresh, which ends in renewed tokens, a sign-out or a reported failure. All shared
 * state sits in one function-local static, reached through singletons().
 */
#include "client/api_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTextStream>
#include <algorithm>
#include "client/app_exception.h"
#include "client/token_interceptors.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/home_bound.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "rest/auth/auth_interceptors.h"

namespace sondrix::client {

using rest::http::HttpFailure;
using rest::http::HttpFailureKind;

namespace {

// The api object refers to both the auth client and the hooks, so it has to be released before
// either of them.
struct Singletons {
    std::unique_ptr<rest::http::HttpClient> auth;
    std::unique_ptr<rest::http::HttpClient> plain;
    std::unique_ptr<ApiClient> api;
    ApiClientHooks hooks;
};

// Declared ahead because singletons() registers it and it calls singletons() in turn.
void releaseClients();

// The second static registers the clean-up once, on the first call, however often the function
// runs afterwards.
Singletons& singletons()
{
    static Singletons s;
    static const bool released = [] {
        // The network managers go with the application: torn down during static destruction, after it, their
        // connection threads would be left half-stopped.
        qAddPostRoutine(releaseClients);
        return true;
    }();
    (void)released;
    return s;
}

// The api goes first: its destructor walks the interceptor chain of the auth client, which must
// still exist then. The hooks stay, since they own no connection.
void releaseClients()
{
    auto& s = singletons();
    s.api.reset();
    s.auth.reset();
    s.plain.reset();
}

// Qt::endl flushes, so the line appears at once even when the output is piped.
void console(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Does nothing while no navigator exists, for example in a run without a window. The route
// replaces the current page, so that page is not left underneath to go back to.
void navigate(const QString& route)
{
    if (auto* nav = core::navigatorKey().currentState()) {
        nav->pushReplacementNamed(route);
    }
}

QString describe(const std::exception_ptr& e)
{
    return rest::http::describeException(e);
}

}  // namespace

// The base URL is read from the current server only when the client is first built, and is empty
// without a server. A later change of server has to go through updateCorvaneUrl, because this
// function then returns the existing client untouched.
rest::http::HttpClient& ApiClient::httpAuth()
{
    auto& s = singletons();
    if (!s.auth) {
        s.auth = std::make_unique<rest::http::HttpClient>(
            authOptions(currentServer() ? currentServer()->corvane_url : QString()));
    }
    return *s.auth;
}

rest::http::BaseOptions ApiClient::authOptions(const QString& baseUrl)
{
    rest::http::BaseOptions base;
    base.baseUrl = baseUrl;
    base.connectTimeout = std::chrono::seconds(20);
    base.receiveTimeout = std::chrono::seconds(30);
    return base;
}

// ApiClient adds its token interceptors to the authenticated client only, so requests sent through
// this one do not pick up the session's access token or id token. Discovery, the provider's token
// refresh and file uploads go this way for that reason.
rest::http::HttpClient& ApiClient::httpClient()
{
    auto& s = singletons();
    if (!s.plain) {
        rest::http::BaseOptions base;
        base.connectTimeout = std::chrono::seconds(15);
        // A server that accepts and never answers must not hold the start screen forever.
        base.receiveTimeout = std::chrono::seconds(30);
        s.plain = std::make_unique<rest::http::HttpClient>(base);
        // Added inside the creation branch, so the chain holds it once however often the client is
        // asked for.
        s.plain->interceptors().push_back(std::make_shared<SslErrorInterceptor>());
    }
    return *s.plain;
}

// The client keeps its own pointers to the interceptors it appends, which lets the destructor find
// exactly these again. The id token callback captures this; that is sound because the callback
// lives in a member of the same object.
ApiClient::ApiClient(rest::http::HttpClient& http, ApiClientHooks& sessionHooks, TokenPersistence& persistence)
    : CorvaneClient(http), hooks_(sessionHooks), tokens_(persistence)
{
    interceptors_ = {std::make_shared<InterceptorRequestError>(*this, http), std::make_shared<TokenInterceptor>(*this)};
    auto& chain = http.interceptors();
    chain.insert(chain.end(), interceptors_.begin(), interceptors_.end());
    tokens_.onIdToken = [this](const QString& token) { setIdToken(token); };
}

// The interceptors hold a reference to this object, so leaving them in a chain that lives on would
// make the next request use a dead client. Comparison is by pointer, so links added by others stay
// in place and in order.
ApiClient::~ApiClient()
{
    auto& chain = authenticatedHttp().interceptors();
    for (const auto& own : interceptors_) {
        chain.erase(std::remove(chain.begin(), chain.end(), own), chain.end());
    }
}

ApiClient& ApiClient::instance()
{
    auto& s = singletons();
    if (!s.api) {
        s.api = std::make_unique<ApiClient>(httpAuth(), s.hooks);
    }
    return *s.api;
}

// The hooks are emptied in place and not replaced by a new object, so references handed out by
// hooks() stay valid. The api goes before the clients, as in releaseClients.
void ApiClient::resetForTests()
{
    auto& s = singletons();
    s.api.reset();
    s.auth.reset();
    s.plain.reset();
    s.hooks = {};
    currentServer().reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    core::home_bound::registerReset(core::home_bound::Rank::serverClient, &ApiClient::resetForTests);
}  // namespace

ApiClientHooks& ApiClient::hooks()
{
    return singletons().hooks;
}

// Translates HTTP failures into the application's exception types: 400 is read as wrong
// credentials, 403 as a refusal, a network kind as a connection error, and the rest as a server
// error with its message.
QCoro::Task<> ApiClient::login(QString username, QString password)
{
    try {
        const QString grantType = QStringLiteral("password");
        auto reply = co_await getTokenApi().getTokenApiV3TokenPost(grantType, username, password);
        if (reply.statusCode != 200 || !reply.data) {
            throw ServerException(QStringLiteral("Login failed with status code: ") +
                                  QString::number(reply.statusCode));
        }
        // Must come before getUserMe, whose request needs the new access token.
        setOAuthToken((*reply.data)->accessToken);
        console(QStringLiteral("logged in successfully"));
        co_await tokens_.setFromCorvaneResponse(*reply.data);
        // Translates its own HTTP failures, so a refused user request carries that method's
        // wording and not the wording of a failed sign-in.
        co_await getUserMe();
        if (hooks_.loadPreferences) {
            co_await hooks_.loadPreferences();
        }
    } catch (const HttpFailure& f) {
        const auto status = f.statusCode();
        if (status == 400) {
            throw AuthenticationException(QStringLiteral("Invalid username or password."));
        }
        if (status == 403) {
            throw ForbiddenException(QStringLiteral("Access denied by server."));
        }
        if (rest::http::isNetworkFailure(f.kind())) {
            throw NetworkException(QStringLiteral("Network connection error occurred during login."));
        }
        throw ServerException(QStringLiteral("Login failed: ") + f.message());
    }
}

QCoro::Task<rest::UserReadV3> ApiClient::getUserMe()
{
    try {
        auto reply = co_await getMeApi().getMeApiV3MeGet();
        if (reply.statusCode != 200) {
            throw ServerException(QStringLiteral("Unexpected status code: ") + QString::number(reply.statusCode));
        }
        // Assigned before the check, so a reply without a body also clears the user kept from an
        // earlier request.
        signedInUser_ = reply.data;
        if (!signedInUser_) {
            throw ServerException(QStringLiteral("Failed to retrieve user information: the reply had no body"));
        }
        // A copy: co_return of an lvalue moves from it, which would empty the kept user.
        co_return rest::UserReadV3(*signedInUser_);
    } catch (const HttpFailure& f) {
        const auto status = f.statusCode();
        if (status == 401) {
            throw AuthenticationException(QStringLiteral("Authentication required to access user information."));
        }
        if (status == 403) {
            throw ForbiddenException(QStringLiteral(
                "Access denied. Make sure you are connected to a network that has permission to access this server."));
        }
        throw ServerException(QStringLiteral("Failed to retrieve user information: ") + f.message());
    }
}

// Needs both tokens: with only one of them stored it answers false without asking the server. The
// user request bypasses getUserMe, so an HttpFailure reaches the caller untranslated.
QCoro::Task<bool> ApiClient::checkIfLoggedIn()
{
    co_await tokens_.loadFromStorage();
    if (!tokens_.refreshToken || !tokens_.accessToken) {
        co_return false;
    }
    console(QStringLiteral("Access token found, skipping login"));
    setOAuthToken(*tokens_.accessToken);
    auto reply = co_await getMeApi().getMeApiV3MeGet();
    if (reply.statusCode == 200 && reply.data) {
        signedInUser_ = reply.data;
        console(QStringLiteral("token valid"));
        co_return true;
    }
    co_return false;
}

// The first caller starts the flight and later callers join it. Each waits its own
// refreshTimeout_: with 30 s, a caller joining 20 s after the start may wait until second 50.
QCoro::Task<RefreshOutcome> ApiClient::refreshSingleFlight()
{
    // A QPointer, because the flight can be deleted while this coroutine is suspended; it then
    // reads as null.
    QPointer<RefreshFlight> flight = pendingRefresh_;
    if (!flight) {
        flight = new RefreshFlight();
        pendingRefresh_ = flight;
        // Captures nothing and takes its data as parameters. Parameters are kept in the coroutine
        // frame, whereas captures would die with the lambda object when this block ends.
        auto run = [](ApiClient* self, QPointer<RefreshFlight> f) -> QCoro::Task<> {
            const std::exception_ptr failure = (co_await self->refreshTokens()).failure;
            if (f) {
                f->failure = failure;
                // The order matters: done is set and pendingRefresh_ cleared before the signal, so
                // a resumed waiter sees the result and a new request starts a fresh flight.
                // deleteLater keeps the object alive while the waiters read failure.
                f->done = true;
                if (self->pendingRefresh_ == f) {
                    self->pendingRefresh_ = nullptr;
                }
                emit f->finished();
                f->deleteLater();
            }
        };
        core::detach(run(this, flight));
    }
    // The detached refresh may already have ended without suspending. Its signal is then past, and
    // waiting for it would only run into the timeout.
    if (flight && !flight->done) {
        // Bounded: a hung provider must not hold every request forever.
        co_await qCoro(flight.data(), &RefreshFlight::finished, refreshTimeout_);
    }
    if (flight && flight->done) {
        co_return RefreshOutcome{flight->failure};
    }
    // Still there but not done means this wait ran out. The flight stays pending, so later callers
    // join it.
    if (flight) {
        core::logger().error(QStringLiteral("error awaiting refreshing token: the refresh did not finish in time"));
        co_return RefreshOutcome{
            std::make_exception_ptr(std::runtime_error("the token refresh did not finish in time"))};
    }
    co_return RefreshOutcome{};  // ended and gone: the tokens tell what it did
}

QCoro::Task<> ApiClient::refreshCorvane()
{
    if (!tokens_.refreshToken) {
        throw std::runtime_error("no refresh token stored");
    }
    rest::api::TokenRequest request;
    request.grantType = QStringLiteral("refresh_token");
    request.refreshToken = tokens_.refreshToken;
    // The error interceptor knows this request by its grant and never lets it wait for itself.
    auto reply = co_await getTokenApi().getTokenApiV3TokenPost(request);
    if (!reply.data) {
        core::logger().warning(QStringLiteral("corvane token not set"));
        throw std::runtime_error("the token endpoint sent no tokens");
    }
    co_await tokens_.setFromCorvaneResponse(*reply.data);
    setOAuthToken((*reply.data)->accessToken);
}

// Each refresh builds the provider's client anew through discovery, so an unreachable provider
// fails here before the refresh token is sent.
QCoro::Task<> ApiClient::refreshOidc()
{
    if (!tokens_.refreshToken) {
        throw std::runtime_error("no refresh token stored");
    }
    const auto oidc = co_await getCurrentOidcClient();
    const rest::Json response = co_await oidc.refresh(httpClient(), *tokens_.refreshToken);
    // The type is checked as well, because get<std::string>() throws on any other JSON type.
    if (!response.contains("access_token") || !response["access_token"].is_string()) {
        core::logger().warning(QStringLiteral("oidc token not set"));
        throw std::runtime_error("the identity provider sent no access token");
    }
    co_await tokens_.setFromOidcResponse(response);
    setOAuthToken(QString::fromStdString(response["access_token"].get<std::string>()));
}

QCoro::Task<> ApiClient::refreshAuthToken()
{
    co_await refreshTokens();
}

// Sorts the result into three cases. Success leaves failure null. A rejected refresh token
// (invalid_grant from the provider, or status 400) signs out and also leaves it null. Anything
// else, say a 503, keeps the tokens and returns the exception.
QCoro::Task<RefreshOutcome> ApiClient::refreshTokens()
{
    if (!tokens_.tokenType) {
        core::logger().error(QStringLiteral("token type is null"));
        core::detach(logOut());
        co_return RefreshOutcome{};
    }
    // A flag is needed because C++ does not allow co_await inside a catch handler; the sign-out
    // runs after the handlers have ended.
    bool signOut = false;
    std::exception_ptr failure;
    try {
        if (*tokens_.tokenType == TokenType::oidcToken) {
            co_await refreshOidc();
        } else {
            co_await refreshCorvane();
        }
    } catch (const OidcException& e) {
        core::logger().error(QStringLiteral("OidcException refreshing token: ") + QString::fromUtf8(e.what()),
                             std::nullopt, core::StackTrace::capture());
        if (e.errorCode() == QLatin1String("invalid_grant")) {
            core::logger().error(QStringLiteral("Invalid grant, logging out"));
            signOut = true;
        } else {
            failure = std::current_exception();
        }
    } catch (const HttpFailure& f) {
        if (f.statusCode() == 400) {
            core::logger().error(QStringLiteral("HttpFailure refreshing token, logging out"), f.message(),
                                 f.stackTrace());
            signOut = true;
        } else {
            // A passing fault of the server or the network: the refresh token may well be valid still.
            core::logger().error(QStringLiteral("HttpFailure refreshing token: ") + f.message(), std::nullopt,
                                 f.stackTrace());
            failure = std::current_exception();
        }
    } catch (...) {
        core::logger().error(QStringLiteral("Error refreshing token: ") + describe(std::current_exception()),
                             std::nullopt, core::StackTrace::capture());
        failure = std::current_exception();
    }
    if (signOut) {
        try {
            co_await logOut();
        } catch (...) {
            core::logger().error(QStringLiteral("Error refreshing token: ") + describe(std::current_exception()));
        }
    }
    co_return RefreshOutcome{failure};
}

// Each step tolerates a missing part, so the method also works for a session that is only half set
// up.
QCoro::Task<> ApiClient::logOut(bool logOutFromBrowser, bool pushLoginPage)
{
    if (tokens_.tokenType == TokenType::oidcToken) {
        console(QStringLiteral("logging out oidc"));
        try {
            // Copied before the await and before discard() below, as the provider's sign-out
            // address is built from it.
            const auto idToken = tokens_.idToken;
            const auto oidc = co_await getCurrentOidcClient();
            const auto address = oidc.logoutUrl(idToken);
            if (logOutFromBrowser && address && hooks_.openUrl) {
                hooks_.openUrl(*address);
            }
        } catch (...) {
            core::logger().error(
                QStringLiteral("Error logging out oidc: ") + describe(std::current_exception()) + QStringLiteral("\n"),
                std::nullopt, core::StackTrace::capture());
        }
    }
    // Only after the block above, since getCurrentOidcClient reads selectedProvider.
    if (currentServer()) {
        currentServer()->selectedProvider.reset();
    }
    try {
        co_await tokens_.discard();
    } catch (...) {
        // The sign-out goes on: the tokens are gone from memory, only the stored copy may be left.
        core::logger().error(QStringLiteral("Error removing the stored sign-in: ") + describe(std::current_exception()),
                             std::nullopt, core::StackTrace::capture());
    }
    if (hooks_.clearQuerySelection) {
        hooks_.clearQuerySelection();
    }
    core::StorageService::instance().clearCurrentUserPrefs();
    signedInUser_.reset();
    if (hooks_.clearSelectedScope) {
        hooks_.clearSelectedScope();
    }
    // Otherwise requests after the next sign-in could still carry the previous user's id token.
    authenticatedHttp().options().headers.remove("X-ID-Token");
    if (pushLoginPage) {
        navigate(QStringLiteral("/login"));
    }
}

// Signs out first, while the server's provider is still known, and suppresses the login page
// because the server selection follows.
QCoro::Task<> ApiClient::changeServer()
{
    co_await logOut(true, false);
    core::SettingsManager::removeServerInfo();
    navigate(QStringLiteral("/server_selection"));
}

// Changes the options of the existing client, so its interceptors and the tokens stay as they are.
void ApiClient::updateCorvaneUrl(const QString& url)
{
    authenticatedHttp().options().baseUrl = url;
}

void ApiClient::setIdToken(const QString& idToken)
{
    authenticatedHttp().options().headers.set("X-ID-Token", idToken.toUtf8());
}

QCoro::Task<OidcClient> ApiClient::getOidcClient(OpenIdConfig config)
{
    co_return co_await OidcClient::discover(httpClient(), config.config_url, config.client_id);
}

// Throws without a selected provider. Within logOut that is logged and passed over; within a
// refresh it becomes the outcome's failure.
QCoro::Task<OidcClient> ApiClient::getCurrentOidcClient()
{
    if (!currentServer() || !currentServer()->selectedProvider) {
        throw std::runtime_error("no single-sign-on provider is selected");
    }
    co_return co_await getOidcClient(*currentServer()->selectedProvider);
}

// Without a hook the snapshot is empty, so searches carry no scope, text or ranking.
QuerySnapshot ApiClient::query() const
{
    return hooks_.querySnapshot ? hooks_.querySnapshot() : QuerySnapshot{};
}

QCoro::Task<> submitBugReport(QString description, ApiClient& api)
{
    auto& client = api.authenticatedHttp();
    auto request = client.compose("POST", QStringLiteral("/api/v3/bug-reports"));
    request.data = rest::Json{{"subject", "sondrix BUG REPORT"}, {"description", description.toStdString()}};
    co_await client.fetch(std::move(request));
}

}  // namespace sondrix::client
