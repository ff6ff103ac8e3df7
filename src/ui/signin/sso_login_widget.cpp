/*
 * Turns one provider into a button that signs in. makeClient() discovers the provider and only
 * then shows the button; a press runs authenticate(), which waits for the browser flow and hands a
 * usable token response to takeTokens(). flow_ marks a running sign-in and is also what Cancel
 * acts on. The coroutines may outlive the widget, so they work on copies and reach it through a
 * QPointer. The pages of stack_ are addressed by index: 0 spinner, 1 error, 2 button.
 */
#include "ui/signin/sso_login_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "client/oidc/auth_code_flow.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/signin/auth_dialogs.h"
#include "ui/signin/url_openers.h"

namespace sondrix::ui {

namespace {

// Keeps the provider and the tokens of a successful sign-in, fetches the signed-in user and goes home; where
// that fails the user is signed out again and the error is shown over `widget` while it exists.
QCoro::Task<> takeTokens(rest::Json response, client::OpenIdConfig provider, QString accessToken,
                         client::ApiClient* api, QPointer<SsoLoginWidget> widget)
{
    // The provider is remembered on the current server when there is one, and by name in the
    // settings in either case.
    if (client::currentServer()) {
        client::currentServer()->selectedProvider = provider;
    }
    co_await core::SettingsManager::setOidcProviderName(provider.name);
    // The token is handed to the client before getUserMe() runs, since that call asks for the user
    // it belongs to.
    api->setOAuthToken(accessToken);
    co_await api->tokens().setFromOidcResponse(response);
    try {
        co_await api->getUserMe();
        // The hook is optional; calling an unset one would throw and turn a good sign-in into a
        // failed one.
        if (client::ApiClient::hooks().loadPreferences) {
            co_await client::ApiClient::hooks().loadPreferences();
        }
    } catch (const std::exception& error) {
        // co_await is not allowed inside a catch handler, so the sign-out is started detached and
        // the error is reported without waiting for it.
        core::detach(api->logOut(true, false));
        consoleLine(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
        // The button may be gone by now; the dialog is then left out, but the console line and the
        // log entry are still written.
        if (widget) {
            AuthDialogs::showAuthenticationError(widget, error);
        }
        core::logger().error(QStringLiteral("Failed to get user info: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(QStringLiteral("/homepage"));
    }
}

}  // namespace

SsoLoginWidget::SsoLoginWidget(const AppServices& services, client::OpenIdConfig provider, QWidget* parent)
    : QWidget(parent), services_(services), provider_(std::move(provider))
{
    setObjectName(QStringLiteral("SsoLoginWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    // Only as tall as the button: the page must not stretch it into a tall slab.
    stack_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(stack_, 0, Qt::AlignHCenter);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    stack_->addWidget(spinner);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    stack_->addWidget(error_);
    button_ =
        new QPushButton(icons::IconProvider::named(QStringLiteral("login")), provider_.name + QStringLiteral(" Login"));
    button_->setFlat(false);
    stack_->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { core::detach(authenticate()); });

    // The busy row sits below stack_ instead of being one of its pages, so the disabled button
    // stays in view while the sign-in runs.
    busy_ = new QWidget(this);
    busy_->setObjectName(QStringLiteral("ssoBusy"));
    auto* busyLayout = new QHBoxLayout(busy_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumSize(120, 6);
    busyLayout->addWidget(bar);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    busyLayout->addWidget(cancel_);
    busy_->hide();
    layout->addWidget(busy_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // flow_ is null when no sign-in runs, and a QPointer also turns null once its object is
        // deleted.
        if (flow_) {
            flow_->cancel();
        }
    });
    // Discovery starts from the event loop once the constructor is done, and not at all if the
    // widget is destroyed before that.
    QTimer::singleShot(0, this, [this] { core::detach(makeClient()); });
}

QString SsoLoginWidget::errorText() const
{
    return phase_ == Phase::failed ? error_->text() : QString();
}

QCoro::Task<> SsoLoginWidget::makeClient()
{
    QPointer<SsoLoginWidget> self(this);
    try {
        // Held in a local first, because client_ may no longer exist when the wait ends.
        client::OidcClient made = co_await client::ApiClient::getOidcClient(provider_);
        if (!self) {
            co_return;
        }
        // client_ is set before the button page is shown, so a click cannot reach authenticate()
        // without a client.
        client_ = std::move(made);
        phase_ = Phase::ready;
        stack_->setCurrentIndex(2);
    } catch (...) {
        core::logger().error(
            QStringLiteral("Error getting client: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
        if (self) {
            phase_ = Phase::failed;
            error_->setText(QStringLiteral("Error retrieving info: ") + provider_.name);
            stack_->setCurrentIndex(1);
        }
    }
}

// Changes only what is shown; the running state itself is flow_, which authenticate() sets before
// this call and clears before the matching one.
void SsoLoginWidget::setSigningIn(bool on)
{
    button_->setEnabled(!on);
    busy_->setVisible(on);
}

// Errors other than a cancelled flow pass through to the caller after the guard has released the
// button. The button stays disabled through takeTokens() too, as the guard lives until the
// coroutine ends.
QCoro::Task<rest::Json> SsoLoginWidget::authenticate()
{
    if (!client_) {
        throw std::logic_error("single sign-on pressed before its provider was discovered");
    }
    // One sign-in per button at a time: several would open several browser pages and take several token sets.
    if (flow_) {
        co_return rest::Json::object();
    }
    QPointer<SsoLoginWidget> self(this);
    // A child of this widget, so destroying the widget deletes it and the QPointers to it turn
    // null.
    QPointer<client::oidc::FlowCancel> flow = new client::oidc::FlowCancel(this);
    flow_ = flow;
    setSigningIn(true);
    // Whatever ends the sign-in, a button that is still shown becomes usable again.
    const auto release = qScopeGuard([self, flow] {
        // The comparison makes sure that a run clears only its own flow.
        if (self && self->flow_ == flow) {
            self->flow_ = nullptr;
            self->setSigningIn(false);
        }
        if (flow) {
            // Deleted later, not at once, because a call into the object, such as cancel(), could
            // still be on the stack.
            flow->deleteLater();
        }
    });
    // Copied before the first wait, so the flow does not depend on members of a widget that may be
    // destroyed.
    const client::OidcClient oidc = *client_;
    const client::OpenIdConfig provider = provider_;
    client::ApiClient& api = services_.server();
    const QStringList scopes = client::oidc::requestedScopes(provider.scopes, oidc.metadata());
    rest::Json response;
    try {
        response =
            co_await client::oidc::authenticate(oidc, scopes, ssoUrlOpener(), client::ApiClient::httpClient(), flow);
    } catch (const client::oidc::FlowCancelled&) {
        co_return rest::Json::object();
    }
    const auto token = response.find("access_token");
    // The end check has to come first, as an end iterator must not be read. A response without the
    // token, or with a null or a number there, goes back to the caller and nothing is stored.
    if (token == response.end() || !token->is_string()) {
        co_return response;
    }
    const QString accessToken = QString::fromStdString(token->get<std::string>());
    client::ApiClient* const signingApi = &api;
    co_await takeTokens(response, provider, accessToken, signingApi, self);
    co_return response;
}

}  // namespace sondrix::ui
