/*
 * Shows the signed-in user's account and lets the e-mail and password be changed. UserAccountPage
 * drives it: each fetch puts the progress page in front, awaits the user, and then swaps in a new
 * AccountInfo card or a message. The card does not update itself after a change; it calls the two
 * callbacks it was given, which start another fetch that replaces the whole card. The network
 * calls are coroutines that can outlive their widget, so they hold a QPointer to it and test that
 * after the await before touching members.
 */
#include "ui/account/account_page.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "client/server_info.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "rest/enums.h"
#include "ui/account/api_tokens.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui {

namespace {

// Plain text is forced because names, e-mails and IDs come from data: QLabel's automatic detection
// would render a value such as "<b>x</b>" as markup.
QLabel* text(const QString& value, QWidget* parent, TextRole role = TextRole::largeText)
{
    auto* l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    setTextRole(l, role);
    return l;
}

QLabel* selectableText(const QString& value, QWidget* parent)
{
    QLabel* l = text(value, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// "Label: " bold in a 200-px column, then the value.
QWidget* infoRow(const QString& label, QWidget* value, QWidget* parent)
{
    // The value may arrive without a parent; the row adopts it, so it is deleted together with the
    // row.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    QLabel* name = text(label + QStringLiteral(": "), row, TextRole::largeStrong);
    name->setMinimumWidth(200);  // wider when a label needs it at this size
    layout->addWidget(name);
    value->setParent(row);
    // A value of fixed width would be centred in the space left; it starts at the label's end instead.
    const bool fixedWidth = value->maximumWidth() < QWIDGETSIZE_MAX;
    // The user ID label is fixed at 300 px, so its maximum width is below QWIDGETSIZE_MAX and it
    // is left-aligned. An ordinary label keeps the default maximum, gets no alignment and fills
    // the cell.
    layout->addWidget(value, 1, fixedWidth ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment());
    return row;
}

QFrame* framedCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    // The rule is tied to the object name set below, so both must change together. A bare QFrame
    // rule would also draw the border round the labels inside, because QLabel derives from QFrame.
    card->setStyleSheet(QStringLiteral("QFrame#card { border: 1px solid palette(mid); border-radius: 10px; }"));
    card->setObjectName(QStringLiteral("card"));
    return card;
}

// Only oidcToken counts as single sign-on. The password button is tested separately against
// corvaneToken, so a token type that is neither gets an editable e-mail but no "Change password".
bool signedInWithSso(const client::ApiClient& api)
{
    return api.tokens().tokenType == client::TokenType::oidcToken;
}

}  // namespace

// Takes over `controller`, which must not be null: its text is read here and the field becomes a
// child of this widget. The label and the field sit in the same layout, and visibility decides
// which one is seen.
EmailField::EmailField(QLineEdit* controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    display_ = new QWidget(this);
    auto* row = new QHBoxLayout(display_);
    row->setContentsMargins(0, 0, 0, 0);
    shown_ = text(controller_->text(), display_);
    row->addWidget(shown_);
    auto* edit = new QToolButton(display_);
    edit->setObjectName(QStringLiteral("editEmail"));
    edit->setIcon(icons::IconProvider::named(QStringLiteral("edit")));
    edit->setToolTip(QStringLiteral("Edit email"));
    connect(edit, &QToolButton::clicked, this, &EmailField::onEditPressed);
    row->addWidget(edit);
    row->addStretch(1);
    layout->addWidget(display_);
    controller_->setParent(this);
    controller_->setPlaceholderText(QStringLiteral("email"));
    setTextRole(controller_, TextRole::largeField);
    controller_->hide();
    layout->addWidget(controller_);
    // The label follows the field, so both hold the same text whichever of them is showing.
    connect(controller_, &QLineEdit::textChanged, shown_, &QLabel::setText);
}

// The switch goes one way: nothing here sets editing_ back, and the plain text returns only when
// the page builds a new card.
void EmailField::onEditPressed()
{
    editing_ = true;
    display_->hide();
    controller_->show();
    controller_->setFocus();
}

// `user` is moved into user_ before the body runs, so the rows must read user_ and not the
// parameter. The layout is one scrolling column with the account card above the token card.
AccountInfo::AccountInfo(const AppServices& services, rest::UserReadV3 user, std::function<void()> update,
                         std::function<void()> refresh, QWidget* parent)
    : QWidget(parent),
      services_(services),
      user_(std::move(user)),
      updateCallback_(std::move(update)),
      refreshCallback_(std::move(refresh))
{
    setObjectName(QStringLiteral("AccountInfo"));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // Lets the body grow to the width of the viewport, which the centred cards need to sit in the
    // middle of the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(15);

    QFrame* account = framedCard(body);
    account->setMaximumWidth(600);
    auto* rows = new QVBoxLayout(account);
    // Made without a parent because buildTitleRow gives it one.
    auto* refreshButton = new QToolButton;
    refreshButton->setObjectName(QStringLiteral("refreshUser"));
    refreshButton->setIcon(icons::IconProvider::named(QStringLiteral("refresh")));
    refreshButton->setToolTip(QStringLiteral("Refresh user info"));
    connect(refreshButton, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so a card made without a
        // callback just ignores the click.
        if (refreshCallback_) {
            refreshCallback_();
        }
    });
    rows->addWidget(buildTitleRow(QStringLiteral("Account information"), refreshButton, account));
    rows->addWidget(infoRow(QStringLiteral("Name"),
                            selectableText(user_->firstname + QStringLiteral(" ") + user_->lastname, nullptr),
                            account));
    QLabel* id = selectableText(user_->sub, nullptr);
    id->setFixedWidth(300);
    rows->addWidget(infoRow(QStringLiteral("User ID"), id, account));
    // The role is optional; a user without one is shown with the word "null".
    rows->addWidget(infoRow(QStringLiteral("User Type"),
                            text(user_->role ? rest::enumName(*user_->role) : QStringLiteral("null"), nullptr),
                            account));
    rows->addWidget(infoRow(QStringLiteral("Account is enabled"),
                            text(user_->isEnabled ? QStringLiteral("Yes") : QStringLiteral("No"), nullptr), account));
    // Read once and passed to both helpers, so the e-mail row and the login type agree about how
    // the user signed in.
    const bool sso = signedInWithSso(services_.server());
    addEmailRows(rows, account, sso);

    addSecurityRows(rows, account, sso);
    column->addWidget(account, 0, Qt::AlignHCenter);

    QFrame* tokens = framedCard(body);
    // The size is fixed, so a long token list scrolls inside its own card and does not stretch the
    // page.
    tokens->setFixedSize(600, 500);
    auto* tokensLayout = new QVBoxLayout(tokens);
    // The list starts its own fetch when constructed, so each rebuilt account card also loads the
    // tokens again.
    tokensLayout->addWidget(new APITokenListWidget(services_, tokens));
    column->addWidget(tokens, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

// The email (editable unless signed in through single sign-on) and the "Update" button it shows once changed.
void AccountInfo::addEmailRows(QVBoxLayout* rows, QFrame* account, bool sso)
{
    // Has no parent yet: with single sign-on this widget adopts it below, otherwise EmailField
    // does. A user without an e-mail starts with an empty field.
    email_ = new QLineEdit(user_->email.value_or(QString()));
    email_->setObjectName(QStringLiteral("emailText"));
    // With single sign-on the address is only a selectable label. The field is still created and
    // kept hidden, so email_ and emailText() are not null in either case.
    if (sso) {
        rows->addWidget(infoRow(QStringLiteral("Email"), selectableText(email_->text(), nullptr), account));
        email_->setParent(this);
        email_->hide();
    } else {
        rows->addWidget(infoRow(QStringLiteral("Email"), new EmailField(email_), account));
    }
    // Connected after the field has received its first text, so filling it in does not count as a
    // change and "Update" stays hidden.
    connect(email_, &QLineEdit::textChanged, this, &AccountInfo::onInfoChange);
    update_ = new QPushButton(QStringLiteral("Update"), account);
    update_->setObjectName(QStringLiteral("updateAccount"));
    update_->hide();
    connect(update_, &QPushButton::clicked, this, [this] { core::detach(onUpdateInfoClicked()); });
    rows->addWidget(update_, 0, Qt::AlignHCenter);
}

// The login type and, for a password sign-in, "Change password".
void AccountInfo::addSecurityRows(QVBoxLayout* rows, QFrame* account, bool sso)
{
    rows->addWidget(buildTitleRow(QStringLiteral("Security"), nullptr, account));
    QString loginType = QStringLiteral("username & password");
    if (sso) {
        // Both the server and its selected provider may be absent; the row then reads "SSO: null".
        const auto& server = client::currentServer();
        loginType = QStringLiteral("SSO: ") +
                    (server && server->selectedProvider ? server->selectedProvider->name : QStringLiteral("null"));
    }
    rows->addWidget(infoRow(QStringLiteral("Login Type"), text(loginType, nullptr), account));
    // For other token types changePassword_ stays null, so callers of changePasswordButton() must
    // be ready for that.
    if (services_.server().tokens().tokenType == client::TokenType::corvaneToken) {
        rows->addSpacing(15);
        changePassword_ = new QPushButton(QStringLiteral("Change password"), account);
        changePassword_->setObjectName(QStringLiteral("changePassword"));
        connect(changePassword_, &QPushButton::clicked, this, [this] {
            // On the heap because open() returns at once while the dialog stays up;
            // WA_DeleteOnClose frees it when it closes. The card is its parent, so replacing the
            // card removes the dialog too.
            auto* dialog = new ChangePasswordDialog(services_, user_, this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
        rows->addWidget(changePassword_, 0, Qt::AlignHCenter);
    }
}

// Runs on each change of the text, but only the first one has an effect. changed_ is not reset, so
// the button stays visible even when the old address is typed back.
void AccountInfo::onInfoChange()
{
    if (!changed_) {
        changed_ = true;
        update_->show();
    }
}

// Sends the typed e-mail and, on success, asks the page to fetch the user again. All it needs from
// the widgets is copied before the await, since the card may be replaced while the request runs.
QCoro::Task<> AccountInfo::onUpdateInfoClicked()
{
    QPointer<AccountInfo> self(this);
    const QString email = email_->text();
    const QString username = user_->sub;
    QPointer<QWidget> anchor(this);
    // Arguments made before the await: GCC 12 can destroy temporaries of a co_await expression twice.
    client::ApiClient* api = services_.api;
    // Captures copies and not `this`, so the request does not depend on the card. The captures
    // live in the closure and not in the coroutine frame, so the closure must stay alive until its
    // task has ended.
    client::ApiAction action = [api, email, username]() -> QCoro::Task<> {
        // Only the e-mail: the names stay as they are.
        const rest::UserUpdateMe body(
            [&](rest::UserUpdateMeBuilder& b) { b.set(&rest::UserUpdateMeFields::email, email); });
        const rest::api::UserApi users = api->getUserApi();
        const auto reply = co_await users.updateMeApiV2UserMePatch(body, username);
        (void)reply;
    };
    const QString name = QStringLiteral("update the account information");
    // The message may arrive after the card is gone; the guarded pointer then drops it.
    std::function<void(const QString&)> notify = [anchor](const QString& message) {
        if (anchor) {
            showTransientNotice(anchor, message);
        }
    };
    const bool updated = co_await client::runApiActionOrNotify(this, std::move(action), name, std::move(notify));
    // `self` has to be tested before updateCallback_, which is a member and would be read from a
    // deleted card. When the update did not succeed, no fetch starts and the typed address stays
    // in the field.
    if (updated && self && updateCallback_) {
        updateCallback_();
    }
}

// The three rows share one index across labels, fields_ and errors_: 0 is the previous password, 1
// the new one, 2 its confirmation. validate() and submit() rely on this order.
ChangePasswordDialog::ChangePasswordDialog(const AppServices& services, rest::UserReadV3 user, QWidget* parent)
    : QDialog(parent), services_(services), user_(std::move(user))
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    const QString labels[3] = {QStringLiteral("Previous Password"), QStringLiteral("New Password"),
                               QStringLiteral("Confirm New Password")};
    for (int i = 0; i < 3; ++i) {
        column->addWidget(new QLabel(labels[i], this));
        auto* row = new QHBoxLayout;
        fields_[i] = new QLineEdit(this);
        fields_[i]->setEchoMode(QLineEdit::Password);
        row->addWidget(fields_[i], 1);
        auto* toggle = new QToolButton(this);
        toggle->setText(QStringLiteral("Show"));
        // A copy of this row's pointer for the lambda, which runs long after the loop and must not
        // depend on `i`.
        QLineEdit* field = fields_[i];
        connect(toggle, &QToolButton::clicked, this, [field, toggle] {
            // Holds the state before the click: a hidden password becomes readable and the button
            // then offers "Hide".
            const bool hidden = field->echoMode() == QLineEdit::Password;
            field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            toggle->setText(hidden ? QStringLiteral("Hide") : QStringLiteral("Show"));
        });
        row->addWidget(toggle);
        column->addLayout(row);
        errors_[i] = new QLabel(this);
        errors_[i]->setTextFormat(Qt::PlainText);
        errors_[i]->setStyleSheet(colorRule(ColorRole::error));
        errors_[i]->hide();
        column->addWidget(errors_[i]);
        column->addSpacing(16);
    }
    auto* buttons = new QDialogButtonBox(this);
    connect(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    QPushButton* submitButton = buttons->addButton(QStringLiteral("Submit"), QDialogButtonBox::AcceptRole);
    // Submit is wired to submit() and not to accept(), so the dialog stays open while the request
    // runs and after a failure.
    connect(submitButton, &QPushButton::clicked, this, [this] { core::detach(submit()); });
    column->addWidget(buttons);
}

// Works out one message per field and writes all three labels, so messages from an earlier attempt
// disappear. With all fields empty, the first two report a required field and the third a password
// that is too short.
bool ChangePasswordDialog::validate()
{
    QString messages[3];
    for (int i = 0; i < 2; ++i) {
        if (fields_[i]->text().isEmpty()) {
            messages[i] = QStringLiteral("This field is required");
        }
    }
    // The length is checked only once both entries match, so it holds for the new password as
    // well. "abcdef" typed twice has 6 characters and is refused; 7 characters pass.
    if (fields_[2]->text() != fields_[1]->text()) {
        messages[2] = QStringLiteral("Passwords do not match");
    } else if (fields_[2]->text().size() < 7) {
        messages[2] = QStringLiteral("New password is too short");
    }
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
        errors_[i]->setText(messages[i]);
        errors_[i]->setVisible(!messages[i].isEmpty());
        // The loop does not stop at the first error, because the remaining labels still have to be
        // set or hidden.
        valid = valid && messages[i].isEmpty();
    }
    return valid;
}

QCoro::Task<> ChangePasswordDialog::submit()
{
    if (!validate()) {
        co_return;
    }
    QPointer<ChangePasswordDialog> self(this);
    try {
        const QString username = user_->sub;
        const QString previous = fields_[0]->text();
        const QString next = fields_[1]->text();
        co_await services_.server().updatePassword(username, previous, next);
        // Cancel stays usable during the request and may delete the dialog, in which case there is
        // nothing left to accept.
        if (self) {
            accept();
        }
    } catch (...) {
        // The message names no password: the logged error is the server's reply to a redacted request.
        core::logger().error(core::currentExceptionText() + QStringLiteral("\n"), std::nullopt,
                             core::StackTrace::capture());
        // Logging needs no widget and happens in any case; the notice needs the dialog to still
        // exist.
        if (self) {
            showTransientNotice(this, QStringLiteral("Something went wrong. Ensure your previous password is "
                                                     "correct and retry."));
        }
    }
}

UserAccountPage::UserAccountPage(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("UserAccountPage"));
    stack_ = new QStackedLayout(this);
    progress_ = new QWidget(this);
    auto* centre = new QVBoxLayout(progress_);
    auto* bar = new QProgressBar(progress_);
    // Equal minimum and maximum make QProgressBar show a busy animation, as the duration is
    // unknown.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    centre->addWidget(bar, 0, Qt::AlignCenter);
    // This page stays in the stack for good and is shown again for each later fetch; only content_
    // is replaced.
    stack_->addWidget(progress_);
    updateUserInfo();
}

void UserAccountPage::updateUserInfo()
{
    core::detach(fetchUser());
}

// The awaitable form of updateUserInfo(). It also ends when a newer fetch overtakes it, so its end
// alone does not prove that new content is showing.
QCoro::Task<> UserAccountPage::refreshUserInfo()
{
    co_await fetchUser();
}

QCoro::Task<> UserAccountPage::fetchUser()
{
    QPointer<UserAccountPage> self(this);
    // Numbers the fetches so that only the latest may change the page. If fetch 1 is waiting and a
    // refresh raises generation_ to 2, the reply to fetch 1 finds 1 != 2 and is dropped, whichever
    // reply comes first.
    const int generation = ++generation_;
    stack_->setCurrentWidget(progress_);
    std::optional<rest::UserReadV3> user;
    client::ApiClient& api = services_.server();
    try {
        user = co_await api.getUserMe();
    } catch (...) {
        // The error ends here: `user` stays empty and the fallback below takes over.
        core::logger().error(QStringLiteral("Could not fetch the user: ") + core::currentExceptionText());
    }
    if (!self || generation != generation_) {
        co_return;  // gone, or a newer fetch replaces this one
    }
    if (!user) {
        // After a failed request the user already known to the API client is shown; the message
        // appears only if there is none either.
        user = api.signedInUser();
    }
    // Null on the first fetch. removeWidget() does not delete the widget, and deleteLater() is
    // used because the old card's callbacks start this fetch, so its code may still be running.
    if (content_) {
        stack_->removeWidget(content_);
        content_->deleteLater();
    }
    if (!user) {
        // card_ is not assigned on this path; being a QPointer, it turns null once the old card is
        // deleted.
        QLabel* none = text(QStringLiteral("Could not retrive user information."), this, TextRole::body);
        none->setAlignment(Qt::AlignCenter);
        content_ = none;
    } else {
        // Both callbacks capture the page, which is the card's parent and therefore outlives it.
        card_ = new AccountInfo(
            services_, *user, [this] { updateUserInfo(); }, [this] { core::detach(refreshUserInfo()); }, this);
        content_ = card_;
    }
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    // Sent for the card and for the message alike, once the new content is in front, but not for a
    // fetch that was overtaken.
    emit userShown();
}

}  // namespace sondrix::ui
