/*
 * Builds the user list page, the tab page that holds it beside the group list, and the dialog that
 * creates, edits or deletes one account. The dialog's input widgets write straight into a shared
 * controller, which validates the values and sends the requests, while the dialog shows progress,
 * field errors and choices. Its constructor builds the form first and then starts two independent
 * loads, for scopes and for groups, which rebuild their own section when they end. The callback
 * passed to the dialog is how the list learns that it must reload.
 */
#include "ui/admin/user_admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/dialog_actions.h"
#include "ui/admin/group_admin.h"
#include "ui/admin/list_page.h"
#include "ui/admin/page_parts.h"
#include "ui/admin/selection_controls.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/toggle_switch.h"

namespace sondrix::ui::admin {

// Eight widths in the order of the header labels in UserManagementPage and of the cells from
// userCells: the fourth, 150, is for Email and the fifth, 40, for Enabled. A new column has to be
// added in all three places.
std::vector<int> userColumnWidths()
{
    return {100, 100, 100, 150, 40, 80, 100, 100};
}

// A missing email or role gives an empty cell instead of none, so a row keeps its eight entries
// and the later columns stay under their headers.
QStringList userCells(const rest::UserReadV3& u)
{
    return {u->sub,
            u->firstname,
            u->lastname,
            u->email.value_or(QString()),
            boolText(u->isEnabled),
            u->role ? rest::enumName(*u->role) : QString(),
            formatUtc(u->created),
            formatUtc(u->modified)};
}

// Passes only the names, the login and the email to the search. Role, enabled state and dates take
// no part, although they are columns too.
bool userMatches(const rest::UserReadV3& u, const QString& query)
{
    return matchesQuery(query, {u->firstname, u->lastname, u->sub, u->email});
}

UserManagementPage::UserManagementPage(const AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      list_(
          [api = services.api]() -> QCoro::Task<std::vector<rest::UserReadV3>> {
              // The loader holds its own copy of services.api and not the page, so the request
              // itself does not touch page members.
              co_return co_await api->getUsersV3();
          },
          userMatches,
          [](const rest::UserReadV3& a, const rest::UserReadV3& b) {
              // The later creation time goes first: an account created at 2000 microseconds sorts
              // before one created at 1000.
              return a->created.microsSinceEpoch() > b->created.microsSinceEpoch();
          },
          QStringLiteral("Error while loading users: "))
{
    setObjectName(QStringLiteral("UserManagementPage"));
    auto parts = buildListPage(this, QStringLiteral("Add a new user"),
                               {"Username", "Firstname", "Lastname", "Email", "Enabled", "Type", "Created", "Modified"},
                               userColumnWidths());
    // These members are filled before connectListPage gets the callbacks, because showList reads
    // view_ and widths_.
    search_ = parts.search;
    view_ = parts.view;
    widths_ = parts.widths;
    connectListPage<rest::UserReadV3>(
        this, parts, list_, whileAlive(this, &UserManagementPage::updateUserList),
        [this](std::optional<rest::UserReadV3> item) { openItem(std::move(item)); }, [this] { showList(); });
}

void UserManagementPage::openItem(std::optional<rest::UserReadV3> item)
{
    // An item opens the dialog for editing, an empty optional opens it for a new account. The
    // refresh goes through whileAlive because the dialog's coroutines keep a copy of the callback
    // across a suspension, when the page may already be gone.
    openAddUserDialog(services_, this, whileAlive(this, &UserManagementPage::updateUserList), std::move(item));
}

void UserManagementPage::updateUserList()
{
    // Starts the reload without waiting for it. The outcome is kept in list_, from which showList
    // draws.
    core::detach(list_.refresh());
}

void UserManagementPage::showList()
{
    // A row hands its own user to openItem, which makes the dialog open in edit mode.
    const ListPageRows<rest::UserReadV3> rows{
        userCells, [this](std::optional<rest::UserReadV3> item) { openItem(std::move(item)); }};
    showAdminList(this, view_, list_, QStringLiteral("Error while loading users."), widths_, rows);
}

UsersAndGroupsManagementPage::UsersAndGroupsManagementPage(const AppServices& services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UsersAndGroupsManagementPage"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("usersAndGroupsTabs"));
    tabs_->addTab(new UserManagementPage(services, tabs_), QStringLiteral("Users"));
    tabs_->addTab(new GroupManagementPage(services, tabs_), QStringLiteral("Groups"));
    // With two short tabs the scroll arrows are turned off.
    tabs_->tabBar()->setUsesScrollButtons(false);
    layout->addWidget(tabs_);
}

namespace {
QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::pageHeading);
    return label;
}
}  // namespace

// The order matters here: buildForm creates the section widgets that the rebuild functions and
// both loads use, so it has to run before them.
UserDialog::UserDialog(const AppServices& services, std::optional<rest::UserReadV3> user,
                       std::function<void()> onSubmitted, QWidget* parent)
    : QDialog(parent),
      controller_(std::make_shared<UserDialogController>(services, std::move(user))),
      onSubmitted_(std::move(onSubmitted))
{
    setObjectName(QStringLiteral("userDialog"));
    auto& c = *controller_;
    const QString title = c.user() ? QStringLiteral("Edit User: ") + (*c.user())->sub : QStringLiteral("Add New User");
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    // The title contains a login name. QLabel would by default guess the format and could render a
    // name such as <b>x</b> as markup; plain text shows it literally.
    heading->setTextFormat(Qt::PlainText);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(heading, TextRole::sectionTitle);
    outer->addWidget(heading);

    // Only the form scrolls, so the heading and the buttons stay in view when the scope and group
    // sections grow.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* form = buildForm(scroll);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // Deleting needs an existing account and a signed-in admin or superuser. Otherwise an empty
    // label is passed for the delete button.
    const bool canDelete = c.user() && isAdminOrSuperuser(signedInRole(c.services()));
    const DialogButtons buttons = addDialogButtons(
        outer, this, canDelete ? QStringLiteral("Delete User") : QString(), 8,
        [this] { core::detach(onDeleteClicked()); }, [this] { core::detach(onSubmitClicked()); });
    delete_ = buttons.remove;
    submit_ = buttons.submit;
    resize(500, 720);
    // Fills the scope section at once, with the progress bar or the note for admins, before the
    // load has an answer. The group section stays empty until its own load ends.
    rebuildScopeSection();
    core::detach(loadScopes());
    core::detach(loadGroups());
}

// Username and password fields are made only for a new account, so fields_ gets five entries then
// and three when editing. field() returns null for the two left out.
QWidget* UserDialog::buildForm(QWidget* scroll)
{
    auto& c = *controller_;
    auto* form = new QWidget(scroll);
    auto* layout = new QVBoxLayout(form);
    if (c.isNewUser()) {
        addField(layout, QStringLiteral("Username"), &c.username);
    }
    addField(layout, QStringLiteral("First Name"), &c.firstname);
    addField(layout, QStringLiteral("Last Name"), &c.lastname);
    addField(layout, QStringLiteral("Email"), &c.email);
    if (c.isNewUser()) {
        addField(layout, QStringLiteral("Password"), &c.password, true);
    }
    layout->addSpacing(10);
    addRoleBox(form);
    layout->addWidget(role_);
    layout->addSpacing(10);
    auto* enabledRow = new QHBoxLayout;
    enabledRow->addWidget(new QLabel(QStringLiteral("Enabled"), form));
    enabledRow->addStretch();
    auto* enabled = new ToggleSwitch(form);
    enabled->setObjectName(QStringLiteral("enabledSwitch"));
    // The initial state is set before the signal is connected, so only later changes are written
    // to the controller.
    enabled->setChecked(c.isEnabled);
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) { controller_->isEnabled = on; });
    enabledRow->addWidget(enabled);
    layout->addLayout(enabledRow);
    layout->addSpacing(50);
    layout->addWidget(sectionHeading(QStringLiteral("Scopes selection"), form));
    auto* line = new QFrame(form);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    scopeSection_ = new QWidget(form);
    scopeSection_->setObjectName(QStringLiteral("scopeSection"));
    // The layout installs itself on its parent widget. rebuildScopeSection finds it again through
    // layout(), so it needs no member.
    new QVBoxLayout(scopeSection_);
    layout->addWidget(scopeSection_);
    groupSection_ = new QWidget(form);
    groupSection_->setObjectName(QStringLiteral("groupSection"));
    new QVBoxLayout(groupSection_);
    layout->addWidget(groupSection_);
    layout->addStretch();
    return form;
}

// Each item shows the role's name and carries its numeric value as item data, so the code does not
// depend on the order of the entries.
void UserDialog::addRoleBox(QWidget* form)
{
    const auto& c = *controller_;
    role_ = new QComboBox(form);
    role_->setObjectName(QStringLiteral("roleDropdown"));
    role_->setPlaceholderText(QStringLiteral("Select User Type"));
    for (const auto& entry : rest::EnumInfo<rest::Role>::kEntries) {
        role_->addItem(QString::fromLatin1(entry.name), int(entry.value));
    }
    // Index -1 selects nothing and lets the placeholder show, which is the state of a user without
    // a role.
    role_->setCurrentIndex(c.role ? role_->findData(int(*c.role)) : -1);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex above.
    // The scope section is rebuilt because admins and superusers see a note there instead of the
    // selection.
    connect(role_, &QComboBox::activated, this, [this](int index) {
        controller_->role = rest::Role(role_->itemData(index).toInt());
        rebuildScopeSection();
    });
}

// The value pointer must outlive the edit. The callers pass members of the controller, which the
// dialog keeps for its whole life.
QLineEdit* UserDialog::addField(QVBoxLayout* layout, const QString& label, QString* value, bool password)
{
    // The layout must already be installed on the form, since the new widgets take their parent
    // from it.
    QWidget* parent = layout->parentWidget();
    layout->addWidget(new QLabel(label, parent));
    auto* edit = new QLineEdit(*value, parent);
    // The label doubles as the lookup key for field(), fieldError() and the error mapping in
    // onSubmitClicked. Changing a label's text means changing it there too.
    edit->setObjectName(label);
    connect(edit, &QLineEdit::textChanged, this, [value](const QString& t) { *value = t; });
    auto* error = new QLabel(parent);
    error->setObjectName(label + QStringLiteral(" error"));
    error->setStyleSheet(colorRule(ColorRole::error));
    error->hide();
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* eye = new QToolButton(parent);
        eye->setObjectName(QStringLiteral("passwordVisibility"));
        setAdminIcon(eye, AdminIcon::visibilityOff);
        connect(eye, &QToolButton::clicked, this, [edit, eye] {
            // The mode before the click decides both changes: a masked field becomes readable and
            // gets the visibility icon, a readable one is masked again and gets visibilityOff.
            const bool hidden = edit->echoMode() == QLineEdit::Password;
            edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            eye->setText(QString());
            setAdminIcon(eye, hidden ? AdminIcon::visibility : AdminIcon::visibilityOff);
        });
        row->addWidget(eye);
        layout->addLayout(row);
    } else {
        layout->addWidget(edit);
    }
    layout->addWidget(error);
    layout->addSpacing(10);
    fields_.append({edit, error});
    return edit;
}

QLineEdit* UserDialog::field(const QString& label) const
{
    for (const auto& [edit, error] : fields_) {
        if (edit->objectName() == label) {
            return edit;
        }
    }
    return nullptr;
}

QString UserDialog::fieldError(const QString& label) const
{
    for (const auto& [edit, error] : fields_) {
        if (edit->objectName() == label) {
            // isHidden tells whether the label itself was hidden. isVisible would also be false
            // while the dialog is not on screen, and the error would be lost.
            return error->isHidden() ? QString() : error->text();
        }
    }
    return {};
}

QCoro::Task<> UserDialog::loadScopes()
{
    // The dialog can be destroyed while the request runs. The QPointer detects that, and the
    // copied shared pointer keeps the controller alive until the coroutine ends.
    QPointer<UserDialog> self(this);
    auto controller = controller_;
    std::optional<QString> error;
    try {
        co_await controller->getScopes();
    } catch (...) {
        error = currentErrorText();
        core::logger().error(QStringLiteral("Error retrieving scopes for this user. ") + *error, std::nullopt,
                             core::StackTrace::capture());
        // After a failure both lists are emptied together, so a later submit compares two empty
        // lists and has no scope difference to send.
        controller->selectedScopeUids.clear();
        controller->scopesAtOpening.clear();
    }
    if (!self) {
        co_return;
    }
    // The flag and the error must be set before the rebuild, which would otherwise draw the
    // progress bar again.
    scopesPending_ = false;
    scopeError_ = error;
    rebuildScopeSection();
}

QCoro::Task<> UserDialog::loadGroups()
{
    QPointer<UserDialog> self(this);
    auto controller = controller_;
    // No try block is needed around this: the controller catches and logs its own failures. The
    // section is then built from whatever allGroups holds, and an empty list leaves it blank.
    co_await controller->loadGroups();
    if (self) {
        groupsPending_ = false;
        rebuildGroupSection();
    }
}

// The cases are tested in order, and the role comes first: choosing admin while the scopes still
// load replaces the progress bar with the note. Choosing a lower role brings back the state of the
// load.
void UserDialog::rebuildScopeSection()
{
    QLayout* layout = scopeSection_->layout();
    clearLayout(layout);
    if (controller_->isAdminOrSuperuser()) {
        auto* text = new QLabel(QStringLiteral("Superusers and admins have access to every scope."), scopeSection_);
        text->setObjectName(QStringLiteral("allScopesNote"));
        layout->addWidget(text);
        return;
    }
    if (scopesPending_) {
        auto* busy = new QProgressBar(scopeSection_);
        busy->setObjectName(QStringLiteral("busyIndicator"));
        // A range from 0 to 0 makes QProgressBar show a busy animation without a percentage.
        busy->setRange(0, 0);
        layout->addWidget(busy);
        return;
    }
    if (scopeError_) {
        auto* text = new QLabel(QStringLiteral("Error retrieving scopes for this user."), scopeSection_);
        text->setObjectName(QStringLiteral("scopeError"));
        layout->addWidget(text);
        return;
    }
    // The selection works on the controller's list through a pointer, so the choices outlast the
    // widget: switching to admin and back shows the same scopes selected.
    layout->addWidget(makeScopeMultiSelection(&controller_->selectedScopeUids, controller_->allScopes, scopeSection_));
}

void UserDialog::rebuildGroupSection()
{
    QLayout* layout = groupSection_->layout();
    clearLayout(layout);
    if (controller_->allGroups.empty()) {
        return;
    }
    // QLayout itself has no addSpacing. The cast holds because buildForm installs a QVBoxLayout on
    // this section.
    static_cast<QVBoxLayout*>(layout)->addSpacing(30);
    layout->addWidget(sectionHeading(QStringLiteral("Groups"), groupSection_));
    layout->addWidget(
        makeGroupMultiSelection(&controller_->selectedGroupUids, controller_->allGroups, true, groupSection_));
}

// Every field's label is refreshed before the check, so errors corrected since the last click
// disappear and several new ones show at once. Nothing is sent while one remains.
QCoro::Task<> UserDialog::onSubmitClicked()
{
    const UserFieldErrors errors = controller_->validate();
    for (const auto& [edit, error] : fields_) {
        const QString label = edit->objectName();
        // Only these three labels can carry an error; the name fields fall through to nullopt and
        // their error label is hidden.
        const std::optional<QString> text = label == QLatin1String("Username")   ? errors.username
                                            : label == QLatin1String("Email")    ? errors.email
                                            : label == QLatin1String("Password") ? errors.password
                                                                                 : std::nullopt;
        error->setText(text.value_or(QString()));
        error->setVisible(text.has_value());
    }
    if (!errors.ok()) {
        co_return;
    }
    // The call owns a share of the controller and onDone is a copy of the member, so neither
    // depends on the dialog while the request is under way.
    const DialogCall call = [controller = controller_] { return controller->submit(); };
    const std::function<void()> onDone = onSubmitted_;
    const std::function<void(const QString&)> onFailure = [this](const QString& message) {
        showSnackBar(this, message);
    };
    co_await runDialogSubmit(this, submit_, call, onDone, onFailure);
}

// Requires an existing user, since user() is dereferenced unchecked. The constructor asks for a
// delete label only in that case.
QCoro::Task<> UserDialog::onDeleteClicked()
{
    const QString sub = (*controller_->user())->sub;
    const DeleteTexts texts{QStringLiteral("Delete User"),
                            QStringLiteral("Are you sure you want to delete user \"") + sub +
                                QStringLiteral("\"? This action cannot be undone."),
                            QStringLiteral("User deleted successfully"), QStringLiteral("Failed to delete user: ")};
    const DialogCall call = [controller = controller_] { return controller->deleteUser(); };
    const std::function<void()> onDone = onSubmitted_;
    co_await runDialogDelete(this, delete_, texts, call, onDone);
}

// open() shows the dialog window-modal and returns at once, so the result arrives only through
// onSubmitted. WA_DeleteOnClose frees the dialog when it closes, and callers get no pointer to it.
void openAddUserDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                       std::optional<rest::UserReadV3> user)
{
    auto* dialog = new UserDialog(services, std::move(user), std::move(onSubmitted), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui::admin
