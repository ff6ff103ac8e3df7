/*
 * Builds the sign-in form from the configuration in currentServer() and carries out the password
 * sign-in. The server decides which parts exist, so the credential widgets are created only when
 * the password flow applies, and the methods that use them depend on that. A submit is validated,
 * locks the form through setSigningIn(), waits for the API client's login and ends either in the
 * error dialog or in a change of route to the home page. onFormSubmit() is a coroutine that can
 * outlast the page, so it reaches the page through a QPointer after the wait.
 */
#include "ui/signin/login_page.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "client/token_store.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/signin/auth_dialogs.h"
#include "ui/signin/centred_scroll.h"
#include "ui/signin/sso_login_widget.h"
#include "ui/widgets/theme_roles.h"
#include "ui/windowbar/window_bar.h"

namespace sondrix::ui {

namespace {

// Also appends the label to `captions`, in the order of creation, which is what captions() later
// reads. The spaces around a caption are part of its text and are returned too.
QWidget* divider(const QString& caption, QList<QLabel*>& captions)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    // Makes a new frame on every call, since a widget can have only one place in a layout and the
    // row needs a line on both sides.
    auto line = [] {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Sunken);
        return frame;
    };
    auto* label = new QLabel(caption);
    label->setTextFormat(Qt::PlainText);
    captions.append(label);
    layout->addWidget(line(), 1);
    layout->addWidget(label);
    layout->addWidget(line(), 1);
    return row;
}

QLabel* errorLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(colorRule(ColorRole::error));
    // Starts hidden, which usernameError() and passwordError() treat as no error.
    label->hide();
    return label;
}

}  // namespace

LoginPage::LoginPage(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("LoginPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildWindowTitleBar(services_, this));
    auto* column = new QWidget;
    column->setMaximumWidth(400);
    auto* form = new QVBoxLayout(column);
    layout->addWidget(centredInScroll(column), 1);

    auto* heading = new QLabel(QStringLiteral("Welcome back."));
    setTextRole(heading, TextRole::display);
    form->addWidget(heading);
    addServerLine(form);

    const std::optional<client::ServerConfig>& server = client::currentServer();
    // An empty provider list still counts as having providers; only a missing list or a missing
    // server does not.
    const bool hasProviders = server && server->openid_providers.has_value();
    // `server` is read only when hasProviders is true, so an empty optional is not dereferenced.
    // No provider list gives the password form alone; a list with allow_password_flow false gives
    // the SSO part alone; a list with it true gives both.
    const bool passwordFlow = !hasProviders || server->allow_password_flow;
    if (hasProviders) {
        addSsoButtons(form, *server);
    }
    if (passwordFlow) {
        addCredentialForm(form);
    }
    form->addStretch();
}

void LoginPage::addServerLine(QVBoxLayout* form)
{
    // The server name comes from the settings file: escaped before it goes into rich text.
    const QString serverName = core::SettingsManager::getServerName().value_or(QString());
    serverLine_ = new QLabel(QStringLiteral("You are connecting to the <b>") + serverName.toHtmlEscaped() +
                             QStringLiteral("</b> server. <a href=\"change\" style=\"color: %1;\">(change)</a>")
                                 .arg(roleColor(ColorRole::link).name()));
    serverLine_->setObjectName(QStringLiteral("serverLine"));
    serverLine_->setTextFormat(Qt::RichText);
    serverLine_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    serverLine_->setWordWrap(true);
    // The link target is only a marker: QLabel emits linkActivated instead of opening it, as
    // external links are off by default. The API pointer is captured by value, so the handler does
    // not read the page's members.
    connect(serverLine_, &QLabel::linkActivated, this, [api = services_.api] { core::detach(api->changeServer()); });
    form->addWidget(serverLine_);
}

void LoginPage::addSsoButtons(QVBoxLayout* form, const client::ServerConfig& server)
{
    form->addWidget(divider(QStringLiteral("  SSO login  "), captions_));
    for (const client::OpenIdConfig& provider : *server.openid_providers) {
        auto* button = new SsoLoginWidget(services_, provider);
        sso_.append(button);
        form->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Tests the flag that also decides on the credential form in the constructor, so this caption
    // appears only when a form follows it.
    if (server.allow_password_flow) {
        form->addWidget(divider(QStringLiteral("  Credential login  "), captions_));
    }
}

void LoginPage::addCredentialForm(QVBoxLayout* form)
{
    username_ = new QLineEdit;
    username_->setObjectName(QStringLiteral("usernameField"));
    username_->setPlaceholderText(QStringLiteral("Username"));
    username_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    form->addWidget(new QLabel(QStringLiteral("Username")));
    form->addWidget(username_);
    usernameError_ = errorLabel();
    form->addWidget(usernameError_);

    // Has to run before the connections at the end of this method, which need password_ to exist.
    addPasswordField(form);

    remember_ = new QCheckBox(QStringLiteral("Remember me"));
    remember_->setChecked(client::rememberMe());
    // The choice is written on each toggle, not on submit, so it holds even if the user never
    // presses the button.
    connect(remember_, &QCheckBox::toggled, this, [](bool on) { client::rememberMe() = on; });
    form->addWidget(remember_);

    signIn_ = new QPushButton(QStringLiteral("Sign In"));
    setTextRole(signIn_, TextRole::strong);
    signIn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addWidget(signIn_);

    busy_ = new QProgressBar;
    busy_->setObjectName(QStringLiteral("signInBusy"));
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setMaximumHeight(6);
    busy_->hide();
    form->addWidget(busy_);

    // The button and the Enter key in either field share this handler; onFormSubmit() itself turns
    // away a submit while another is running.
    auto submit = [this] { core::detach(onFormSubmit()); };
    connect(signIn_, &QPushButton::clicked, this, submit);
    connect(username_, &QLineEdit::returnPressed, this, submit);
    connect(password_, &QLineEdit::returnPressed, this, submit);
}

void LoginPage::addPasswordField(QVBoxLayout* form)
{
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setPlaceholderText(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    QAction* eye =
        password_->addAction(icons::IconProvider::named(QStringLiteral("visibility_off")), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordVisibility"));
    eye->setToolTip(QStringLiteral("Show password"));
    connect(eye, &QAction::triggered, this, [this, eye] {
        // Read before the mode changes, so it describes the old state while the icon and tooltip
        // are set for the new one. If the text was hidden, it is now shown, the icon becomes
        // "visibility" and the tooltip offers to hide it.
        const bool hidden = password_->echoMode() == QLineEdit::Password;
        password_->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        // Crossed out while the text is hidden, open while it is shown.
        eye->setIcon(
            icons::IconProvider::named(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
        eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });
    form->addWidget(new QLabel(QStringLiteral("Password")));
    form->addWidget(password_);
    passwordError_ = errorLabel();
    form->addWidget(passwordError_);
}

QStringList LoginPage::captions() const
{
    QStringList out;
    for (const QLabel* label : captions_) {
        out.append(label->text());
    }
    return out;
}

QString LoginPage::usernameError() const
{
    // isHidden() reflects only the label's own flag, so the answer is right even while the page is
    // not on screen. A page without the credential form has no label and gives an empty string.
    return usernameError_ && !usernameError_->isHidden() ? usernameError_->text() : QString();
}

QString LoginPage::passwordError() const
{
    return passwordError_ && !passwordError_->isHidden() ? passwordError_->text() : QString();
}

bool LoginPage::validate()
{
    bool ok = true;
    // Both fields are checked even when the first one fails, so both messages can appear together.
    // With an empty username and the password "x", only the username is marked and the result is
    // false. The text is not trimmed: a single space passes as filled.
    for (auto [field, error] : {std::pair{username_, usernameError_}, std::pair{password_, passwordError_}}) {
        const bool empty = field->text().isEmpty();
        error->setText(empty ? QStringLiteral("Required field") : QString());
        error->setVisible(empty);
        ok = ok && !empty;
    }
    return ok;
}

void LoginPage::setSigningIn(bool on)
{
    signingIn_ = on;
    // Uses the credential widgets without a null check, so it may be called only when the form was
    // built; onFormSubmit() makes sure of that by testing username_ first.
    for (QWidget* control : std::initializer_list<QWidget*>{username_, password_, remember_, signIn_}) {
        control->setEnabled(!on);
    }
    busy_->setVisible(on);
}

QCoro::Task<> LoginPage::onFormSubmit()
{
    // One sign-in at a time: a second press would send a second token request and show a second dialog.
    if (!username_ || signingIn_ || !validate()) {
        co_return;
    }
    QPointer<LoginPage> self(this);
    client::ApiClient& api = services_.server();
    setSigningIn(true);
    // Whatever ends the sign-in, a page that is still shown becomes usable again.
    const auto release = qScopeGuard([self] {
        if (self && self->signingIn_) {
            self->setSigningIn(false);
        }
    });
    try {
        // Both texts are copied into the coroutine frame, so they stay valid during the login even
        // if the page and its fields are destroyed.
        const QString username = username_->text();
        const QString password = password_->text();
        co_await api.login(username, password);
    } catch (const std::exception& error) {
        // Written before the page is checked, so the failure reaches the console even when there
        // is no page left to show a dialog on.
        consoleLine(QStringLiteral("login error: ") + exceptionKind(error) + QStringLiteral(" - ") +
                    QString::fromUtf8(error.what()));
        if (self) {
            setSigningIn(false);
            AuthDialogs::showAuthenticationError(self, error);
        }
        co_return;
    }
    // Unlocks the form before the route changes, because replacing the route may destroy the page.
    if (self) {
        setSigningIn(false);
    }
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(QStringLiteral("/homepage"));
    }
}

}  // namespace sondrix::ui
