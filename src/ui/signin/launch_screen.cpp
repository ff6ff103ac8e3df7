#include "ui/signin/launch_screen.h"

#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/preference_store.h"
#include "client/api_client.h"
#include "client/token_store.h"
#include "core/app_logger.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/windowbar/window_bar.h"

namespace sondrix::ui {

namespace {

// The first step of every run: the settings store takes over what a legacy store held, once.
QCoro::Task<> migrateLegacyPreferences()
{
    co_await core::SettingsManager::migrateLegacyPreferences();
}

QLabel* centred(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A run that needs the server selection ends with this route and no error.
struct ChangeServer {};

}  // namespace

LaunchScreen::LaunchScreen(core::ConnCheck* connectivity, QWidget* parent)
    : QWidget(parent), connectivity_(connectivity ? connectivity : &core::connCheck())
{
    setObjectName(QStringLiteral("LaunchScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    logOut_ = new QToolButton;
    logOut_->setObjectName(QStringLiteral("logOutButton"));
    logOut_->setToolTip(QStringLiteral("Log out"));
    logOut_->setAutoRaise(true);
    logOut_->setIconSize(QSize(18, 18));
    logOut_->setIcon(icons::IconProvider::named(QStringLiteral("logout")));
    connect(logOut_, &QToolButton::clicked, this, [this] {
        loggingOut_ = true;
        core::detach(client::ApiClient::instance().logOut());
    });
    layout->addWidget(buildWindowTitleBar(this, {logOut_}));

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->addStretch();
    auto* label = centred(initializingText());
    label->setObjectName(QStringLiteral("status"));
    progressLayout->addWidget(label);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // busy indicator
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    progressLayout->addStretch();
    body_->addWidget(progress);
    body_->addWidget(buildErrorScreen());
    body_->addWidget(buildStorageErrorScreen());

    QTimer::singleShot(0, this, [this] {
        core::detach(initialize());
        browser::preferenceStore().attachAutoSave();
    });
}

QWidget* LaunchScreen::buildErrorScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(centred(QStringLiteral("Something went wrong while initializing Sondrix.")));
    layout->addWidget(
        centred(QStringLiteral("Please check your internet connection, network settings (including VPN "
                               "if required), and verify that the target server is accessible and "
                               "running.")));
    layout->addWidget(centred(QStringLiteral("If the problem persists, please log out and log in again.")));
    retry_ = new QPushButton(icons::IconProvider::named(QStringLiteral("refresh")), QString());
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setToolTip(QStringLiteral("Retry"));
    retry_->setFlat(true);
    layout->addWidget(retry_, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(retry_, &QPushButton::clicked, this, [this] { core::detach(initialize()); });
    return screen;
}

QWidget* LaunchScreen::buildStorageErrorScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(centred(QStringLiteral("The user preferences database could not be opened."), true));
    layout->addWidget(centred(
        QStringLiteral("This usually happens after switching between different app versions (the stored preferences "
                       "are from a newer version than this one).\n\nYou can reset the user preferences database to "
                       "continue. This only clears your local preferences and \"last viewed file\" history — it does "
                       "NOT affect any of your datasets or files on the server.")));
    auto* row = new QHBoxLayout;
    row->addStretch();
    reset_ = new QPushButton(icons::IconProvider::named(QStringLiteral("delete")),
                             QStringLiteral("Reset user preferences and continue"));
    reset_->setObjectName(QStringLiteral("resetButton"));
    storageRetry_ = new QPushButton(icons::IconProvider::named(QStringLiteral("refresh")), QStringLiteral("Retry"));
    storageRetry_->setObjectName(QStringLiteral("storageRetryButton"));
    row->addWidget(reset_);
    row->addWidget(storageRetry_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(reset_, &QPushButton::clicked, this, [this] { core::detach(confirmAndResetLocalData()); });
    connect(storageRetry_, &QPushButton::clicked, this, [this] { core::detach(initialize()); });
    return screen;
}

QString LaunchScreen::statusText() const
{
    switch (view_) {
        case View::progress:
            return initializingText();
        case View::error:
            return QStringLiteral("Something went wrong while initializing Sondrix.");
        case View::storageError:
            return QStringLiteral("The user preferences database could not be opened.");
    }
    return {};
}

QPushButton* LaunchScreen::retryButton() const
{
    return view_ == View::storageError ? storageRetry_ : retry_;
}

void LaunchScreen::show(View view)
{
    view_ = view;
    body_->setCurrentIndex(static_cast<int>(view));
}

QCoro::Task<QString> LaunchScreen::runSteps()
{
    QPointer<LaunchScreen> self(this);
    auto gone = [&self] { return !self; };
    auto& api = client::ApiClient::instance();

    co_await migrateLegacyPreferences();
    co_await core::SettingsManager::init();
    co_await client::StoredTokens::init();
    co_await core::StorageService::instance().initialize(core::getNoSqlDir());
    if (gone()) {
        co_return {};
    }
    co_await connectivity_->checkConnectionPlus();
    if (gone()) {
        co_return {};
    }
    if (connectivity_->status != core::ConnectionStatus::connected) {
        throw std::runtime_error("No internet connection");
    }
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
    const auto server = std::find_if(servers.begin(), servers.end(),
                                     [&](const client::ServerConfig& s) { return s.name == *serverName; });
    if (server == servers.end()) {
        throw ChangeServer{};
    }
    client::currentServer() = *server;
    api.updateCorvaneUrl(server->corvane_url);
    co_await api.storedTokens.loadFromStorage();
    if (gone()) {
        co_return {};
    }
    if (api.storedTokens.tokenType == client::TokenType::oidcToken) {
        const client::OpenIdConfig* provider = nullptr;
        if (providerName && server->openid_providers) {
            for (const auto& p : *server->openid_providers) {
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
        client::currentServer()->selectedProvider = *provider;
    }
    const bool confirmed = co_await api.checkIfLoggedIn();
    if (gone()) {
        co_return {};
    }
    signedIn_ = confirmed;
    if (api.signedInUser && client::ApiClient::hooks().loadPreferences) {
        co_await client::ApiClient::hooks().loadPreferences();
    }
    co_return confirmed ? QStringLiteral("/homepage") : QStringLiteral("/login");
}

QCoro::Task<> LaunchScreen::initialize()
{
    if (running_) {
        co_return;
    }
    running_ = true;
    signedIn_.reset();
    show(View::progress);
    QPointer<LaunchScreen> self(this);
    QString route;
    bool changeServer = false;
    std::optional<View> failure;
    try {
        route = co_await runSteps();
    } catch (const ChangeServer&) {
        changeServer = true;
    } catch (const core::StorageInitException&) {
        core::logger().error(
            QStringLiteral("Error while initializing Sondrix: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
        failure = View::storageError;
    } catch (...) {
        core::logger().error(
            QStringLiteral("Error while initializing Sondrix: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
        failure = View::error;
    }
    // A screen that went meanwhile (its "Log out" replaced it) decides nothing more: a sign-out during the
    // launch must never end on the home page.
    if (!self || loggingOut_) {
        co_return;
    }
    running_ = false;
    if (failure) {
        show(*failure);
        co_return;
    }
    if (changeServer) {
        try {
            co_await client::ApiClient::instance().changeServer();
        } catch (...) {
            // A sign-out that fails (for example without a credential service) must not keep the user on
            // the launch screen: the server selection needs nothing of it.
            core::logger().error(QStringLiteral("Sign-out before the server selection failed: ") +
                                 core::currentExceptionText());
            core::SettingsManager::removeServerInfo();
            if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
                navigator->pushReplacementNamed(QStringLiteral("/server_selection"));
            }
        }
        co_return;
    }
    if (route.isEmpty()) {
        co_return;
    }
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(route);  // destroys this screen
    }
}

QString LaunchScreen::resetDialogText()
{
    return QStringLiteral(
        "This clears your local preferences and \"last viewed file\" history so the app can start with a fresh "
        "user preferences database. Your datasets and files on the server are not affected.\n\nContinue?");
}

QColor LaunchScreen::resetActionColor()
{
    return QColor(0xD3, 0x2F, 0x2F);  // red 700: readable on both themes' dialog surfaces
}

QCoro::Task<> LaunchScreen::confirmAndResetLocalData()
{
    QPointer<LaunchScreen> self(this);
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("resetDialog"));
    box->setWindowTitle(QStringLiteral("Reset user preferences"));
    box->setTextFormat(Qt::PlainText);
    box->setText(resetDialogText());
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("resetConfirmButton"));
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(resetActionColor().name()));
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    const bool confirmed = self && box && box->clickedButton() == yes;
    if (box) {
        box->deleteLater();
    }
    if (!confirmed) {
        co_return;
    }
    try {
        co_await core::StorageService::instance().resetStore();
    } catch (...) {
        core::logger().error(
            QStringLiteral("Failed to reset local data store: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
    }
    if (self) {
        co_await initialize();
    }
}

}  // namespace sondrix::ui
