/*
 * Lists the scopes and edits one in a dialog that loads its parts side by side. The dialog's state
 * lives in a shared controller, which the fields write to and the coroutines keep alive beyond the
 * dialog. Schemas and groups may arrive before or after the scope itself: results that come early
 * are kept, and buildForm puts them in place once the widgets exist. After each wait the
 * coroutines check that the dialog is still there before touching it. Submitting has two stages,
 * the scope first and then its members and schema, and the second continues after the dialog has
 * closed.
 */
#include "ui/admin/scope_admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/dialog_actions.h"
#include "ui/admin/list_page.h"
#include "ui/admin/page_parts.h"
#include "ui/admin/storage_dialogs.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/toggle_switch.h"

namespace sondrix::ui::admin {

namespace {
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::sectionTitle);
    return label;
}

QProgressBar* smallBusy(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    busy->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range makes Qt show a bar that moves without a percentage, as the duration is
    // unknown.
    busy->setRange(0, 0);
    busy->setMaximumWidth(120);
    busy->setTextVisible(false);
    return busy;
}

// Used for text that can come from the server or from an error, so that it is shown literally and
// long lines wrap.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// These match the five headers and the cells of scopeCells by position.
std::vector<int> scopeColumnWidths()
{
    return {100, 200, 50, 100, 100};
}

QStringList scopeCells(const rest::ScopeReadWithUsers& s)
{
    return {s->name, s->description, boolText(s->archived), formatUtc(s->created), formatUtc(s->modified)};
}

ScopeManagementPage::ScopeManagementPage(const AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      list_(
          [api = services.api]() -> QCoro::Task<std::vector<rest::ScopeReadWithUsers>> {
              auto reply = co_await api->getScopeApi().getScopesApiV2ScopesGet();
              // A reply without data counts as an empty list, not as an error.
              co_return reply.data ? reply.data->items() : std::vector<rest::ScopeReadWithUsers>{};
          },
          [](const rest::ScopeReadWithUsers& s, const QString& q) {
              // The search text is compared with the name and the description only, not with the
              // dates or the archived column.
              return matchesQuery(q, {s->name, s->description});
          },
          [](const rest::ScopeReadWithUsers& a, const rest::ScopeReadWithUsers& b) {
              // Newest first by creation time, so editing a scope does not move it in the list.
              return a->created.microsSinceEpoch() > b->created.microsSinceEpoch();
          },
          QStringLiteral("Error fetching scopes: "))
{
    setObjectName(QStringLiteral("ScopeManagementPage"));
    auto parts = buildListPage(this, QStringLiteral("Add a new scope"),
                               {"Name", "Description", "Archived", "Created", "Modified"}, scopeColumnWidths());
    search_ = parts.search;
    // Like `widths_`, this is read by showList and so is set before the callbacks are connected.
    view_ = parts.view;
    widths_ = parts.widths;
    connectListPage<rest::ScopeReadWithUsers>(
        this, parts, list_, whileAlive(this, &ScopeManagementPage::updateScopesList),
        [this](std::optional<rest::ScopeReadWithUsers> item) { openItem(std::move(item)); }, [this] { showList(); });
}

void ScopeManagementPage::openItem(std::optional<rest::ScopeReadWithUsers> item)
{
    openAddScopeDialog(services_, this, whileAlive(this, &ScopeManagementPage::updateScopesList), std::move(item));
}

void ScopeManagementPage::updateScopesList()
{
    core::detach(list_.refresh());
}

void ScopeManagementPage::showList()
{
    const ListPageRows<rest::ScopeReadWithUsers> rows{
        scopeCells, [this](std::optional<rest::ScopeReadWithUsers> item) { openItem(std::move(item)); }};
    showAdminList(this, view_, list_, QStringLiteral("Error: ") + list_.errorText(), widths_, rows);
}

// The controller is held by a shared pointer so that a running coroutine can take its own share
// and go on after the dialog is deleted. `page_` remembers the parent, where messages appear once
// the dialog has closed.
ScopeDialog::ScopeDialog(const AppServices& services, std::optional<rest::ScopeReadWithUsers> scope,
                         std::function<void()> onSubmitted, QWidget* parent)
    : QDialog(parent),
      controller_(std::make_shared<ScopeDialogController>(services, std::move(scope))),
      onSubmitted_(std::move(onSubmitted)),
      page_(parent)
{
    setObjectName(QStringLiteral("scopeDialog"));
    const auto& s = controller_->scope();
    setWindowTitle(s ? QStringLiteral("Edit Scope: ") + (*s)->name : QStringLiteral("Add New Scope"));
    if (s) {
        qDebug().noquote() << QStringLiteral("scopeDetails: ") +
                                  ((*s)->schema ? (*(*s)->schema)->name : QStringLiteral("null"));
        qDebug().noquote() << QStringLiteral("scopeDetails: ") + (*s).toString();
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(windowTitle(), this));
    // The pages are addressed by number elsewhere: 0 is the busy bar, 1 the load error and 2 the
    // form. The order of the addWidget calls fixes these numbers, and page 0 shows first.
    content_ = new QStackedWidget(this);
    auto* busyPage = new QWidget(content_);
    (new QVBoxLayout(busyPage))->addWidget(smallBusy(busyPage), 0, Qt::AlignCenter);
    content_->addWidget(busyPage);
    auto* error = plain(QString(), content_);
    error->setObjectName(QStringLiteral("loadError"));
    content_->addWidget(error);
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    formLayout_ = new QVBoxLayout(form_);
    scroll->setWidget(form_);
    content_->addWidget(scroll);
    layout->addWidget(content_, 1);

    // The empty delete text means no delete button is made, so its callback can be empty too.
    submit_ = addDialogButtons(layout, this, QString(), 0, {}, [this] { core::detach(onSubmitClicked()); }).submit;
    resize(860, 760);
    // Comes last because the loads run up to their first wait at once and report into the widgets
    // made above.
    core::detach(start());
}

// Starts the schema and group loads without waiting for them, then waits for the scope. Either the
// error page or the form follows. `pendingLoads_` goes up before each wait and down after it, as
// long as the dialog still exists.
QCoro::Task<> ScopeDialog::start()
{
    QPointer<ScopeDialog> self(this);
    auto controller = controller_;
    ++pendingLoads_;
    core::detach(loadSchemas());
    core::detach(loadGroups());
    std::optional<rest::ScopeReadWithUsers> fresh;
    QString error;
    try {
        fresh = co_await controller->getScope();
    } catch (...) {
        // The failure is carried out of the handler as text, so that the check for a deleted
        // dialog below covers both outcomes.
        error = currentErrorText();
        core::logger().error(error, std::nullopt, core::StackTrace::capture());
    }
    if (!self) {
        co_return;
    }
    --pendingLoads_;
    if (!error.isEmpty()) {
        findChild<QLabel*>(QStringLiteral("loadError"))->setText(QStringLiteral("Error: ") + error);
        content_->setCurrentIndex(1);
        // The form is never built in this case, so `formBuilt_` stays false and schemas or groups
        // that arrive later are not shown.
        co_return;
    }
    buildForm(fresh);
}

// Creates the widgets from the controller's values and connects them so that each change is
// written back at once; submitting therefore needs no reading of fields. It runs once, after the
// scope has loaded.
void ScopeDialog::buildForm(const std::optional<rest::ScopeReadWithUsers>& fresh)
{
    auto& c = *controller_;
    auto* name = new QLineEdit(c.name, form_);
    name->setObjectName(QStringLiteral("scopeName"));
    name->setPlaceholderText(QStringLiteral("Scope name"));
    connect(name, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->name = t; });
    formLayout_->addWidget(plain(QStringLiteral("Scope name"), form_));
    formLayout_->addWidget(name);
    auto* description = new QLineEdit(c.description, form_);
    description->setObjectName(QStringLiteral("scopeDescription"));
    description->setPlaceholderText(QStringLiteral("Description"));
    connect(description, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->description = t; });
    formLayout_->addWidget(plain(QStringLiteral("Description"), form_));
    formLayout_->addWidget(description);

    addStorageRows(fresh);

    auto* archivedRow = new QHBoxLayout;
    archivedRow->addWidget(plain(QStringLiteral("Archived"), form_));
    archivedRow->addStretch();
    auto* archived = new ToggleSwitch(form_);
    archived->setObjectName(QStringLiteral("archivedSwitch"));
    archived->setChecked(c.archived);
    connect(archived, &QCheckBox::toggled, this, [this](bool on) { controller_->archived = on; });
    archivedRow->addWidget(archived);
    formLayout_->addLayout(archivedRow);

    // The schema and group boxes start empty and only hold their places, so a late result appears
    // above the user list and not at the end of the form.
    schemaBox_ = new QWidget(form_);
    new QVBoxLayout(schemaBox_);
    schemaBox_->layout()->setContentsMargins(0, 0, 0, 0);
    formLayout_->addWidget(schemaBox_);
    groupBox_ = new QWidget(form_);
    new QVBoxLayout(groupBox_);
    groupBox_->layout()->setContentsMargins(0, 0, 0, 0);
    formLayout_->addWidget(groupBox_);

    formLayout_->addWidget(heading(QStringLiteral("Users in this scope"), form_));
    // The search bar is given the address of the controller's own selection and not a copy of it.
    auto* users = new ScopeUserSearchBar(c.services(), &c.selectedUsers, form_);
    users->setMinimumHeight(300);
    formLayout_->addWidget(users, 1);
    // Must be set before the calls below, since loadSchemas and rebuildGroups leave the form alone
    // while it is false.
    formBuilt_ = true;
    content_->setCurrentIndex(2);

    // The loads that have already ended fill their parts now.
    if (resourceRow_) {
        // The resource row exists only for a new scope, so an existing one fetches no resources.
        core::detach(loadResources());
    }
    // If the schemas are already here, this second call skips the request and only fills the box.
    // If not, the call that is still waiting will fill it when it resumes.
    if (schemas_) {
        core::detach(loadSchemas());
    }
    // Shows nothing while the groups are missing; loadGroups calls it again when it has finished.
    rebuildGroups();
}

// Fetches the resources for the drop-down, both when the form is built and after a resource has
// been added. A busy bar stands in the row meanwhile.
QCoro::Task<> ScopeDialog::loadResources()
{
    QPointer<ScopeDialog> self(this);
    ++pendingLoads_;
    if (resourceRow_) {
        clearLayout(resourceRow_->layout());
        resourceRow_->layout()->addWidget(smallBusy(resourceRow_));
    }
    std::optional<std::vector<rest::S3ResourceRead>> result;
    try {
        result = co_await api().getS3Resources();
    } catch (...) {
        // `result` stays without a value, which showResources turns into an error text; an empty
        // list is instead shown as a drop-down without entries.
        core::logger().error(QStringLiteral("Error loading resources: ") + currentErrorText());
    }
    if (!self) {
        co_return;
    }
    --pendingLoads_;
    if (!resourceRow_) {
        co_return;
    }
    showResources(result);
}

// Fetches the buckets of the selected resource, and does nothing for an existing scope or while no
// resource is selected. It runs after each choice of a resource and after a bucket has been added.
QCoro::Task<> ScopeDialog::loadBuckets()
{
    if (!bucketRow_ || !controller_->selectedResource) {
        co_return;
    }
    QPointer<ScopeDialog> self(this);
    // Numbers the requests so that only the newest one is shown. If the user picks one resource
    // (1) and then another (2) before the first reply, that reply finds 1 != 2 and is dropped.
    const quint64 generation = ++bucketGeneration_;
    ++pendingLoads_;
    clearLayout(bucketRow_->layout());
    // The drop-down was just removed from the row with the rest of its contents, so the pointer
    // must not be kept.
    buckets_ = nullptr;
    bucketRow_->layout()->addWidget(smallBusy(bucketRow_));
    // A copy, because the user can select another resource during the wait.
    const rest::S3ResourceRead resource = *controller_->selectedResource;
    std::optional<std::vector<rest::S3BucketRead>> result;
    try {
        result = co_await api().getBuckets(resource->resourceUuid);
    } catch (...) {
        core::logger().error(QStringLiteral("Error loading buckets: ") + currentErrorText());
    }
    if (!self) {
        co_return;
    }
    // Counted down before the generation check, so that a request that has been overtaken does not
    // stay in the count.
    --pendingLoads_;
    if (generation != bucketGeneration_) {
        co_return;
    }
    showBuckets(result, resource);
}

// For an existing scope the uuid and bucket are shown as selectable text without any means of
// changing them. A new scope gets two empty rows, which the resource and bucket loads fill.
void ScopeDialog::addStorageRows(const std::optional<rest::ScopeReadWithUsers>& fresh)
{
    const auto& c = *controller_;
    if (c.scope()) {
        auto* uuid = new QLabel(
            QStringLiteral("<b>Scope UUID: </b>") + (fresh ? (*fresh)->uuid : (*c.scope())->uuid).toHtmlEscaped(),
            form_);
        uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
        formLayout_->addWidget(uuid);
        auto* bucket = plain(bucketSummary((*c.scope())->bucket), form_);
        bucket->setStyleSheet(QStringLiteral("font-weight: bold;"));
        bucket->setObjectName(QStringLiteral("bucketSummary"));
        bucket->setTextInteractionFlags(Qt::TextSelectableByMouse);
        formLayout_->addWidget(bucket);
    } else {
        resourceRow_ = new QWidget(form_);
        new QHBoxLayout(resourceRow_);
        formLayout_->addWidget(resourceRow_);
        bucketRow_ = new QWidget(form_);
        new QHBoxLayout(bucketRow_);
        formLayout_->addWidget(bucketRow_);
    }
}

void ScopeDialog::showResources(const std::optional<std::vector<rest::S3ResourceRead>>& result)
{
    auto* row = resourceRow_->layout();
    clearLayout(row);
    if (!result) {
        auto* error = plain(QStringLiteral("Error loading resources."), resourceRow_);
        error->setObjectName(QStringLiteral("resourceError"));
        row->addWidget(error);
        return;
    }
    // Kept in the same order as the drop-down's entries, so the index of an entry is also its
    // position in this list.
    resourceList_ = *result;
    resources_ = new QComboBox(resourceRow_);
    resources_->setObjectName(QStringLiteral("resourceDropdown"));
    resources_->setPlaceholderText(QStringLiteral("Select a resource"));
    // Looks for the resource chosen earlier, so that a reload keeps the selection. If it is the
    // third entry added, the count is 3 and `current` becomes 2; -1 means no match and leaves the
    // placeholder showing.
    int current = -1;
    for (const auto& r : resourceList_) {
        resources_->addItem(r->name, r->resourceUuid);
        if (controller_->selectedResource && (*controller_->selectedResource)->resourceUuid == r->resourceUuid) {
            current = resources_->count() - 1;
        }
    }
    resources_->setCurrentIndex(current);
    row->addWidget(resources_);
    // `activated` fires only when the user picks an entry. Restoring the selection above therefore
    // neither clears the bucket nor starts a load.
    connect(resources_, &QComboBox::activated, this, [this](int index) {
        controller_->selectedResource = resourceList_.at(std::size_t(index));
        // The bucket chosen before belongs to the previous resource, so it must go before the new
        // buckets load.
        controller_->selectedBucket.reset();
        core::detach(loadBuckets());
    });
    if (isAdminOrSuperuser(signedInRole(controller_->services()))) {
        auto* add = new QToolButton(resourceRow_);
        add->setObjectName(QStringLiteral("addResource"));
        add->setToolTip(QStringLiteral("Add new resource"));
        setAdminIcon(add, AdminIcon::add);
        connect(add, &QToolButton::clicked, this, [this] {
            // The callback may come after this dialog has been deleted, hence the guarded pointer
            // instead of `this`.
            openAddResourceDialog(controller_->services(), this, [self = QPointer(this)] {
                if (self) {
                    core::detach(self->loadResources());
                }
            });
        });
        row->addWidget(add);
    }
    // Without a selected resource there are no buckets to load, so the row tells the user what to
    // do first.
    if (current < 0 && bucketRow_) {
        clearLayout(bucketRow_->layout());
        bucketRow_->layout()->addWidget(
            plain(QStringLiteral("Select a resource to view the available buckets"), bucketRow_));
    }
}

// Works like showResources: an error text without a result, otherwise a drop-down that restores
// the previous choice. `resource` is the one these buckets were fetched for.
void ScopeDialog::showBuckets(const std::optional<std::vector<rest::S3BucketRead>>& result,
                              const rest::S3ResourceRead& resource)
{
    auto* row = bucketRow_->layout();
    clearLayout(row);
    if (!result) {
        auto* error = plain(QStringLiteral("Error loading buckets."), bucketRow_);
        error->setObjectName(QStringLiteral("bucketError"));
        row->addWidget(error);
        return;
    }
    // Parallel to the entries of the drop-down, whose handler uses the index to look up the bucket
    // here.
    bucketList_ = *result;
    buckets_ = new QComboBox(bucketRow_);
    buckets_->setObjectName(QStringLiteral("bucketDropdown"));
    buckets_->setPlaceholderText(QStringLiteral("Select a bucket"));
    int current = -1;
    for (const auto& b : bucketList_) {
        buckets_->addItem(b->name, b->bucketUuid);
        if (controller_->selectedBucket && (*controller_->selectedBucket)->bucketUuid == b->bucketUuid) {
            current = buckets_->count() - 1;
        }
    }
    buckets_->setCurrentIndex(current);
    row->addWidget(buckets_);
    connect(buckets_, &QComboBox::activated, this,
            [this](int index) { controller_->selectedBucket = bucketList_.at(std::size_t(index)); });
    if (isAdminOrSuperuser(signedInRole(controller_->services()))) {
        auto* add = new QToolButton(bucketRow_);
        add->setObjectName(QStringLiteral("addBucket"));
        add->setToolTip(QStringLiteral("Add new bucket"));
        setAdminIcon(add, AdminIcon::add);
        // Captures the resource by value, so the new bucket is opened for the resource whose
        // buckets are on show.
        connect(add, &QToolButton::clicked, this, [this, resource] {
            openNewBucketDialog(
                controller_->services(), this,
                [self = QPointer(this)] {
                    if (self) {
                        core::detach(self->loadBuckets());
                    }
                },
                resource);
        });
        row->addWidget(add);
    }
}

// Has two jobs: fetching the schemas if that has not been done, and placing the drop-down if the
// form exists. start calls it for the first and buildForm, if the result came early, for the
// second.
QCoro::Task<> ScopeDialog::loadSchemas()
{
    QPointer<ScopeDialog> self(this);
    if (!schemas_) {
        ++pendingLoads_;
        std::vector<rest::SchemaReadV3> result;
        try {
            result = co_await api().getSchemas();
        } catch (...) {
            // A failure is logged and leaves the list empty. It is still stored as loaded, so the
            // drop-down is built without schemas and no further request is made.
            core::logger().error(QStringLiteral("Error loading schemas: ") + currentErrorText());
        }
        if (!self) {
            co_return;
        }
        --pendingLoads_;
        schemas_ = std::move(result);
    }
    if (!formBuilt_) {
        co_return;
    }
    clearLayout(schemaBox_->layout());
    schemaBox_->layout()->addWidget(
        new SchemaDropDownWidget(&controller_->selectedSchema, controller_->currentSchemaUuid, *schemas_, schemaBox_));
}

QCoro::Task<> ScopeDialog::loadGroups()
{
    QPointer<ScopeDialog> self(this);
    // The local share keeps the controller alive during the wait, even if the dialog is deleted.
    auto controller = controller_;
    ++pendingLoads_;
    co_await controller->loadGroups();
    if (self) {
        --pendingLoads_;
        rebuildGroups();
    }
}

// Can be called at any time and repeatedly: it returns until the form exists, and it empties the
// box before filling it.
void ScopeDialog::rebuildGroups()
{
    if (!formBuilt_) {
        return;
    }
    clearLayout(groupBox_->layout());
    // Without groups the box stays empty, so that no heading stands over nothing.
    if (controller_->allGroups.empty()) {
        return;
    }
    groupBox_->layout()->addWidget(heading(QStringLiteral("Groups in this scope"), groupBox_));
    groupBox_->layout()->addWidget(
        makeGroupMultiSelection(&controller_->selectedGroupUids, controller_->allGroups, false, groupBox_));
}

// Creates or updates the scope, then its members and schema. The locals copied at the start carry
// the work past the deletion of the dialog, which closes itself after the first stage.
QCoro::Task<> ScopeDialog::onSubmitClicked()
{
    QPointer<ScopeDialog> self(this);
    auto controller = controller_;
    auto onSubmitted = onSubmitted_;
    QPointer<QWidget> page = page_;
    submit_->setEnabled(false);
    const auto result = co_await controller->submitScope();
    if (self) {
        submit_->setEnabled(true);
        // A target means the first stage succeeded. Otherwise the dialog stays open with its
        // fields as they were, so the user can correct them and submit again.
        if (result.target) {
            self->accept();
        } else if (result.message) {
            showSnackBar(self, *result.message);
        }
    }
    // Called after the first stage whether it succeeded or not, and before the members and schema
    // are sent.
    if (onSubmitted) {
        onSubmitted();
    }
    if (!result.target) {
        co_return;
    }
    const auto message = co_await controller->updateMembersAndSchema(*result.target);
    if (message) {
        // The dialog has normally closed by now, so the message goes to the page that opened it.
        showSnackBar(page, *message);
    }
}

void openAddScopeDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                        std::optional<rest::ScopeReadWithUsers> scope)
{
    // `context` becomes both the dialog's parent and the page that later messages are shown on.
    auto* dialog = new ScopeDialog(services, std::move(scope), std::move(onSubmitted), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui::admin
