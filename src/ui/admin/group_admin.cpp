/*
 * Builds the group list page and the dialog that adds, edits or deletes one group. The page leaves
 * loading, filtering and sorting to its AdminList, whose change signal leads to showList; a
 * clicked row or the add button leads to openItem, and a saved dialog calls back into
 * updateGroupList. The dialog starts two independent loads, members in start and scopes in
 * loadScopes. The form appears once the members are there, and rebuildScopeSection fills the scope
 * part whichever load ends first. Edits go into a shared controller, which can outlive a closed
 * dialog while a request runs.
 */
#include "ui/admin/group_admin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/dialog_actions.h"
#include "ui/admin/list_page.h"
#include "ui/admin/page_parts.h"
#include "ui/admin/selection_controls.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

// The order and number of the widths must match the headings in the page's constructor and the
// texts from groupCells.
std::vector<int> groupColumnWidths()
{
    return {200, 300, 80, 150, 150};
}

QStringList groupCells(const rest::UserGroupRead& g)
{
    return {g->name, g->description.value_or(QString()), boolText(g->isExternal), formatUtc(g->created),
            formatUtc(g->modified)};
}

GroupManagementPage::GroupManagementPage(const AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      list_(
          [api = services.api]() -> QCoro::Task<std::vector<rest::UserGroupRead>> {
              co_return co_await api->getUserGroups();
          },
          [](const rest::UserGroupRead& g, const QString& q) {
              return matchesQuery(q, {g->name, g->description});
          },
          [](const rest::UserGroupRead& a, const rest::UserGroupRead& b) {
              // Equal instants compare false both ways, as a strict ordering for sorting requires.
              return a->created.microsSinceEpoch() > b->created.microsSinceEpoch();
          },
          QStringLiteral("Error while loading groups: "))
{
    setObjectName(QStringLiteral("GroupManagementPage"));
    auto parts = buildListPage(this, QStringLiteral("Add a new group"),
                               {"Name", "Description", "Federated", "Created", "Modified"}, groupColumnWidths());
    search_ = parts.search;
    view_ = parts.view;
    widths_ = parts.widths;
    // Comes last because it starts the first load, whose result reaches showList, and that reads
    // view_ and widths_.
    connectListPage<rest::UserGroupRead>(
        this, parts, list_, whileAlive(this, &GroupManagementPage::updateGroupList),
        [this](std::optional<rest::UserGroupRead> item) { openItem(std::move(item)); }, [this] { showList(); });
}

void GroupManagementPage::openItem(std::optional<rest::UserGroupRead> item)
{
    // A save can finish after the page is gone, so the callback goes through whileAlive instead of
    // holding a bare pointer. Without an item the dialog adds a new group.
    openAddGroupDialog(services_, this, whileAlive(this, &GroupManagementPage::updateGroupList), std::move(item));
}

void GroupManagementPage::updateGroupList()
{
    core::detach(list_.refresh());
}

void GroupManagementPage::showList()
{
    // Capturing this is enough here: showAdminList connects each row with the page as context, so
    // Qt drops the connections when the page dies.
    const ListPageRows<rest::UserGroupRead> rows{
        groupCells, [this](std::optional<rest::UserGroupRead> item) { openItem(std::move(item)); }};
    showAdminList(this, view_, list_, QStringLiteral("Error while loading groups."), widths_, rows);
}

namespace {
QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::pageHeading);
    return label;
}

QProgressBar* busyBar(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    busy->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range makes Qt show a moving bar without a percentage, as the length of the load is
    // unknown.
    busy->setRange(0, 0);
    busy->setMaximumWidth(200);
    busy->setTextVisible(false);
    return busy;
}

// A federated group's text: its label and the text itself, selectable.
void addReadOnly(QVBoxLayout* layout, const QString& label, const QString& text, const QString& name)
{
    // The layout must already be installed on a widget, as formLayout_ is on form_; that widget
    // becomes the parent of both labels.
    QWidget* parent = layout->parentWidget();
    layout->addWidget(new QLabel(label, parent));
    layout->addSpacing(6);
    auto* value = new QLabel(text, parent);
    value->setObjectName(name);
    // The text comes from outside, and QLabel would otherwise detect and render HTML in it.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFrameShape(QFrame::StyledPanel);
    value->setMargin(6);
    layout->addWidget(value);
    layout->addSpacing(10);
}
}  // namespace

GroupDialog::GroupDialog(const AppServices& services, std::optional<rest::UserGroupRead> group,
                         std::function<void()> onSubmitted, QWidget* parent)
    : QDialog(parent),
      controller_(std::make_shared<GroupDialogController>(services, std::move(group))),
      onSubmitted_(std::move(onSubmitted))
{
    setObjectName(QStringLiteral("groupDialog"));
    // The parameter was moved into the controller above, so the group is read back from there.
    const auto& g = controller_->group();
    const QString title = g ? QStringLiteral("Edit Group: ") + (*g)->name : QStringLiteral("Add New Group");
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(heading, TextRole::sectionTitle);
    outer->addWidget(heading);

    // The page order matters: index 0 is the busy page, which shows first, and index 1 is the form
    // that buildForm switches to.
    content_ = new QStackedWidget(this);
    auto* busyPage = new QWidget(content_);
    (new QVBoxLayout(busyPage))->addWidget(busyBar(busyPage), 0, Qt::AlignCenter);
    content_->addWidget(busyPage);
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    formLayout_ = new QVBoxLayout(form_);
    scroll->setWidget(form_);
    content_->addWidget(scroll);
    outer->addWidget(content_, 1);

    // Deleting is offered only for an existing group that is not federated, and only when the
    // signed-in role passes the check. onDeleteClicked relies on the group being there.
    const bool canDelete =
        g && isAdminOrSuperuser(signedInRole(controller_->services())) && !controller_->isFederated();
    const DialogButtons buttons = addDialogButtons(
        outer, this, canDelete ? QStringLiteral("Delete Group") : QString(), 8,
        [this] { core::detach(onDeleteClicked()); }, [this] { core::detach(onSubmitClicked()); });
    delete_ = buttons.remove;
    submit_ = buttons.submit;
    resize(740, 760);
    // Started last because a QCoro task runs at once until its first real wait. For a new group
    // loadInitialUsers returns immediately, so buildForm already runs inside this constructor,
    // before loadScopes has begun, and the scope section first shows its busy bar.
    core::detach(start());
    core::detach(loadScopes());
}

// Waits for the members, then builds the form. A failed member load does not throw, so the form
// still appears, with an empty member list. The local shared pointer keeps the controller alive
// for its own coroutine if the dialog is destroyed during the wait; after that, no member of the
// dialog may be touched until self has been tested.
QCoro::Task<> GroupDialog::start()
{
    QPointer<GroupDialog> self(this);
    auto controller = controller_;
    co_await controller->loadInitialUsers();
    if (!self) {
        co_return;
    }
    membersPending_ = false;
    buildForm();
}

// Loads the scopes beside start and records either success or an error text for
// rebuildScopeSection. Like start, it holds its own reference to the controller and tests self
// before touching the dialog.
QCoro::Task<> GroupDialog::loadScopes()
{
    QPointer<GroupDialog> self(this);
    auto controller = controller_;
    std::optional<QString> error;
    try {
        co_await controller->getScopes();
    } catch (...) {
        error = currentErrorText();
        core::logger().error(QStringLiteral("Error retrieving scopes for this group. ") + *error, std::nullopt,
                             core::StackTrace::capture());
        // getScopes can fail halfway. With both lists empty, a later submit finds no difference
        // between opening and chosen scopes, so it changes none. The local controller pointer
        // makes this valid even when the dialog is gone.
        controller->scopesAtOpening.clear();
        controller->selectedScopeUids.clear();
    }
    if (!self) {
        co_return;
    }
    scopesPending_ = false;
    scopeError_ = error;
    // Does nothing if the form is not built yet; buildForm then makes the same call and finds the
    // flags set here.
    rebuildScopeSection();
}

// Fills the form once, after start has the members, because the member count and the read-only
// tiles are taken from the list as it stands now.
void GroupDialog::buildForm()
{
    auto& c = *controller_;
    const bool federated = c.isFederated();
    if (federated) {
        addFederatedInfo();
        formLayout_->addSpacing(16);
        addReadOnly(formLayout_, QStringLiteral("Name:"), c.name, QStringLiteral("groupName"));
        addReadOnly(formLayout_, QStringLiteral("Description:"), c.description, QStringLiteral("groupDescription"));
    } else {
        addEditableFields();
    }
    formLayout_->addSpacing(20);
    formLayout_->addWidget(sectionHeading(QStringLiteral("Scope Selection"), form_));
    formLayout_->addSpacing(10);
    // From here on scopeSection_ is set, which is what lets rebuildScopeSection do its work.
    scopeSection_ = new QWidget(form_);
    scopeSection_->setObjectName(QStringLiteral("scopeSection"));
    new QVBoxLayout(scopeSection_);
    scopeSection_->layout()->setContentsMargins(0, 0, 0, 0);
    formLayout_->addWidget(scopeSection_);
    formLayout_->addSpacing(20);
    auto* usersRow = new QHBoxLayout;
    usersRow->addWidget(sectionHeading(QStringLiteral("Users in this group"), form_));
    usersRow->addStretch();
    if (federated) {
        auto* count = new QLabel(QString::number(c.currentMembers.size()) + QStringLiteral(" users"), form_);
        count->setObjectName(QStringLiteral("memberCount"));
        count->setStyleSheet(colorRule(ColorRole::muted) + QStringLiteral(" font-style: italic;"));
        usersRow->addWidget(count);
    }
    formLayout_->addLayout(usersRow);
    formLayout_->addSpacing(10);
    QWidget* members = buildMemberArea(federated);
    formLayout_->addWidget(members, 1);
    content_->setCurrentIndex(1);
    // Shows whatever loadScopes has reached so far: the busy bar, the error or the selection.
    rebuildScopeSection();
}

void GroupDialog::addFederatedInfo()
{
    auto* box = new QFrame(form_);
    box->setObjectName(QStringLiteral("federatedInfo"));
    // The name selector limits the border to the box; a rule without it would also apply to the
    // labels inside.
    box->setStyleSheet(QStringLiteral("#federatedInfo { border: 1px solid %1; border-radius: 4px; }")
                           .arg(roleColor(ColorRole::accentBorder).name()));
    auto* boxLayout = new QVBoxLayout(box);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(adminIconLabel(AdminIcon::info, box));
    auto* title = new QLabel(QStringLiteral("Federated Group"), box);
    title->setStyleSheet(colorRule(ColorRole::accent) + QStringLiteral(" font-weight: bold;"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    boxLayout->addLayout(titleRow);
    auto* text = new QLabel(
        QStringLiteral("This is a federated group imported automatically from your identity provider. Only "
                       "federated groups of users that logged in to this platform are visible. This group and "
                       "its permissions are in sync with your identity provider."),
        box);
    text->setWordWrap(true);
    boxLayout->addWidget(text);
    formLayout_->addWidget(box);
}

// Each edit is written to the controller as it is typed, so submit needs no widget. The starting
// texts are passed to the constructors before the signals are connected, so setting them does not
// count as an edit.
void GroupDialog::addEditableFields()
{
    const auto& c = *controller_;
    formLayout_->addWidget(new QLabel(QStringLiteral("Name:"), form_));
    auto* name = new QLineEdit(c.name, form_);
    name->setObjectName(QStringLiteral("groupName"));
    connect(name, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->name = t; });
    formLayout_->addWidget(name);
    formLayout_->addSpacing(16);
    formLayout_->addWidget(new QLabel(QStringLiteral("Description:"), form_));
    auto* description = new QPlainTextEdit(c.description, form_);
    description->setObjectName(QStringLiteral("groupDescription"));
    // Room for about eight lines plus 16 pixels: a line spacing of 17 gives 17 * 8 + 16 = 152.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 8 + 16);
    // This signal carries no text, unlike the line edit's, so the handler reads it from the
    // widget.
    connect(description, &QPlainTextEdit::textChanged, this,
            [this, description] { controller_->description = description->toPlainText(); });
    formLayout_->addWidget(description);
}

// Returns a widget owned by the form: fixed tiles or a placeholder for a federated group, else the
// search bar for choosing members.
QWidget* GroupDialog::buildMemberArea(bool federated)
{
    auto& c = *controller_;
    auto* members = new QWidget(form_);
    members->setObjectName(QStringLiteral("memberArea"));
    members->setMinimumHeight(400);
    auto* membersLayout = new QVBoxLayout(members);
    membersLayout->setContentsMargins(0, 0, 0, 0);
    if (federated) {
        if (c.currentMembers.empty()) {
            auto* none = new QLabel(QStringLiteral("No users in this group"), members);
            none->setObjectName(QStringLiteral("noMembers"));
            none->setAlignment(Qt::AlignCenter);
            none->setStyleSheet(colorRule(ColorRole::muted) + QStringLiteral(" font-style: italic;"));
            membersLayout->addWidget(none);
        } else {
            for (const auto& u : c.currentMembers) {
                membersLayout->addWidget(makeReadOnlyUserTile(u, members));
            }
            membersLayout->addStretch();
        }
    } else {
        // The bar gets the address of the controller's own list, not a copy, and submit later
        // compares that same list with the members at opening.
        membersLayout->addWidget(new GroupUserSearchBar(c.services(), &c.currentMembers, members));
    }
    return members;
}

// Empties the section and fills it again from the current flags, so it can be called repeatedly.
// The pending flag is tested first, then the error, and the selection is built only when neither
// holds, when the scope lists are complete.
void GroupDialog::rebuildScopeSection()
{
    if (!scopeSection_) {
        return;
    }
    QLayout* layout = scopeSection_->layout();
    clearLayout(layout);
    if (scopesPending_) {
        layout->addWidget(busyBar(scopeSection_));
        return;
    }
    if (scopeError_) {
        auto* text = new QLabel(QStringLiteral("Error retrieving scopes for this group."), scopeSection_);
        text->setObjectName(QStringLiteral("scopeError"));
        layout->addWidget(text);
        return;
    }
    layout->addWidget(makeScopeMultiSelection(&controller_->selectedScopeUids, controller_->allScopes, scopeSection_));
}

QCoro::Task<> GroupDialog::onSubmitClicked()
{
    // The closure shares ownership of the controller, so closing the dialog does not pull it away
    // from a running submit.
    const DialogCall call = [controller = controller_] { return controller->submit(); };
    const std::function<void()> onDone = onSubmitted_;
    // The bare this is fine because runDialogSubmit calls onFailure only while the dialog exists.
    const std::function<void(const QString&)> onFailure = [this](const QString& message) {
        showSnackBar(this, message);
    };
    // The dialog may be gone when this resumes, so nothing after it may use a member.
    co_await runDialogSubmit(this, submit_, call, onDone, onFailure);
}

// Needs an existing group, since it reads the name without a test; canDelete in the constructor
// demands one.
QCoro::Task<> GroupDialog::onDeleteClicked()
{
    const QString name = (*controller_->group())->name;
    const DeleteTexts texts{QStringLiteral("Delete Group"),
                            QStringLiteral("Are you sure you want to delete group \"") + name +
                                QStringLiteral("\"? This action cannot be undone."),
                            QStringLiteral("Group deleted successfully"), QStringLiteral("Failed to delete group: ")};
    const DialogCall call = [controller = controller_] { return controller->deleteGroup(); };
    const std::function<void()> onDone = onSubmitted_;
    co_await runDialogDelete(this, delete_, texts, call, onDone);
}

// Returns at once, because open() does not block as exec() would; the caller learns of a save or
// delete through onSubmitted. The dialog deletes itself when closed, which clears the QPointers
// its coroutines test.
void openAddGroupDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                        std::optional<rest::UserGroupRead> group)
{
    auto* dialog = new GroupDialog(services, std::move(group), std::move(onSubmitted), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui::admin
