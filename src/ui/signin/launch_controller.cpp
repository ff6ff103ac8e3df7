/*
 * Runs the start-up as a chain of awaited steps and turns whatever stops it into a Result.
 * runSteps() answers with a route, with an empty string when the controller has gone, or with an
 * exception, and run() maps these to an Outcome. ChangeServer is thrown as a jump out of the
 * helpers, not as a failure, so run() does not log it. Order matters: the stores are opened before
 * the settings are read, and currentServer() is set before a provider is written into it.
 */
#include "ui/signin/launch_controller.h"

#include <algorithm>
#include <stdexcept>

#include <QPointer>

#include "client/api_client.h"
#include "client/token_store.h"
#include "core/app_logger.h"
#include "core/conn_check.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"

namespace sondrix::ui {

namespace {

// The first step of every run: the settings store takes over what a legacy store held, once.
QCoro::Task<> migrateLegacyPreferences()
{
    co_await core::SettingsManager::migrateLegacyPreferences();
}

// A run that needs the server selection ends with this route and no error.
struct ChangeServer {};

// The server named in the settings, else the run goes to the server selection.
const client::ServerConfig& savedServer(const std::vector<client::ServerConfig>& servers, const QString& serverName)
{
    // The name must match exactly. The returned reference points into `servers`, so the caller has
    // to keep that list alive while using it.
    const auto server = std::find_if(servers.begin(), servers.end(),
                                     [&](const client::ServerConfig& s) { return s.name == serverName; });
    if (server == servers.end()) {
        throw ChangeServer{};
    }
    return *server;
}

// A single-sign-on session signs in through the provider named in the settings, else the run goes to the
// server selection.
void selectSavedProvider(const client::ServerConfig& server, const std::optional<QString>& providerName)
{
    // Stays null in three cases that end the same way: no provider name saved, no provider list on
    // the server, or no entry with that name.
    const client::OpenIdConfig* provider = nullptr;
    if (providerName && server.openid_providers) {
        for (const auto& p : *server.openid_providers) {
            if (p.name == *providerName) {
                provider = &p;
                break;
            }
        }
    }
    if (!provider) {
        core::logger().warning(QStringLiteral("No oidc provider selected, redirecting to server selection page."));
        throw ChangeServer{};
    }
    // Writes into the server that runSteps() has already stored; currentServer() must not be empty
    // here.
    client::currentServer()->selectedProvider = *provider;
}

}  // namespace

// The connectivity watch is kept as a plain pointer and not owned, so it has to outlive the
// controller.
LaunchController::LaunchController(const AppServices& services, core::ConnCheck* connectivity, QObject* parent)
    : QObject(parent), services_(services), connectivity_(connectivity ? connectivity : &core::connCheck())
{
}

QCoro::Task<> LaunchController::openStores()
{
    emit stepStarted(QStringLiteral("settings"));
    co_await migrateLegacyPreferences();
    co_await core::SettingsManager::init();
    emit stepStarted(QStringLiteral("tokens"));
    co_await client::StoredTokens::init();
    emit stepStarted(QStringLiteral("preferences store"));
    co_await core::StorageService::instance().initialize(core::getNoSqlDir());
}

QCoro::Task<QString> LaunchController::runSteps()
{
    // The controller can be destroyed while a step is suspended. gone() is asked after a wait,
    // before members are used again, and the empty route then tells run() that nothing was
    // decided.
    QPointer<LaunchController> self(this);
    auto gone = [&self] { return !self; };
    client::ApiClient& api = services_.server();

    co_await openStores();
    if (gone()) {
        co_return {};
    }
    emit stepStarted(QStringLiteral("network"));
    co_await connectivity_->checkConnectionPlus();
    if (gone()) {
        co_return {};
    }
    // A status other than connected stops the run here, before the server list is requested, and
    // run() reports it as Outcome::error.
    if (connectivity_->status != core::ConnectionStatus::connected) {
        throw std::runtime_error("No internet connection");
    }
    emit stepStarted(QStringLiteral("server"));
    const std::optional<QString> serverName = core::SettingsManager::getServerName();
    const std::optional<QString> providerName = core::SettingsManager::getOidcProviderName();
    if (!serverName) {
        core::logger().warning(QStringLiteral("No server provider selected, redirecting to server selection page"));
        throw ChangeServer{};
    }
    const std::vector<client::ServerConfig> servers = co_await client::ServerInfoMgr::getConfigs();
    if (gone()) {
        co_return {};
    }
    const client::ServerConfig& server = savedServer(servers, *serverName);
    // Must come before selectSavedProvider(), which changes this stored copy and not the local
    // list.
    client::currentServer() = server;
    api.updateCorvaneUrl(server.corvane_url);
    emit stepStarted(QStringLiteral("sign-in"));
    co_await api.tokens().loadFromStorage();
    if (gone()) {
        co_return {};
    }
    if (api.tokens().tokenType == client::TokenType::oidcToken) {
        selectSavedProvider(server, providerName);
    }
    const bool confirmed = co_await api.checkIfLoggedIn();
    if (gone()) {
        co_return {};
    }
    // A member, so it is written only after the check that the controller still exists.
    signedIn_ = confirmed;
    // The condition is a signed-in user, not `confirmed`, and the hook may be unset. The wait lets
    // the preferences finish loading before the route is handed out.
    if (api.signedInUser() && client::ApiClient::hooks().loadPreferences) {
        emit stepStarted(QStringLiteral("user preferences"));
        co_await client::ApiClient::hooks().loadPreferences();
    }
    co_return confirmed ? QStringLiteral("/homepage") : QStringLiteral("/login");
}

QCoro::Task<LaunchController::Result> LaunchController::run()
{
    // Cleared first, so that during a retry signedIn() does not answer with the result of the run
    // before.
    signedIn_.reset();
    QPointer<LaunchController> self(this);
    Result result;
    try {
        result.route = co_await runSteps();
        result.outcome = Outcome::route;
    } catch (const ChangeServer&) {
        result.outcome = Outcome::changeServer;
    } catch (const core::StorageInitException&) {
        core::logger().error(
            QStringLiteral("Error while initializing Sondrix: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
        result.outcome = Outcome::storageError;
    } catch (...) {
        core::logger().error(
            QStringLiteral("Error while initializing Sondrix: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
        result.outcome = Outcome::error;
    }
    // A controller that has gone overrides whatever outcome was set, even an error: the default
    // Result says abandoned.
    if (!self || (result.outcome == Outcome::route && result.route.isEmpty())) {
        co_return Result{};
    }
    co_return result;
}

}  // namespace sondrix::ui
