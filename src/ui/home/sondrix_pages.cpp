/*
 * Maps a role to an ordered list of page ids and builds the page behind an id when it is first
 * asked for. Results are cached in `built_` by id, so repeated calls return the same view while it
 * lives. The holder merely watches those views; the widget tree they are placed in owns them. The
 * browser page needs extra wiring: a shared opened-datasets object and factories for its two
 * dataset lists.
 */
#include "ui/home/sondrix_pages.h"

#include "datasets/opened_datasets_notifier.h"
#include "icons/icon_provider.h"
#include "ui/account/account_page.h"
#include "ui/admin/group_admin.h"
#include "ui/admin/schema_admin.h"
#include "ui/admin/scope_admin.h"
#include "ui/admin/user_admin.h"
#include "ui/browser/list/measurement_list.h"
#include "ui/browser/page/browser_page.h"
#include "ui/dataset_actions/copy_from_dialog.h"
#include "ui/support/logs_widget.h"

namespace sondrix::ui {

namespace {

// The dataset list in pick mode over the copy-from dialog's own list state; it follows the browser's search.
browserpage::PickListFactory measurementPickList(const AppServices& services)
{
    // Captures `services` by value because the factory is called after this function has returned.
    return [services](sondrix::browser::DsListNotifier& list, browserpage::PickCallback onPick, QWidget* parent) {
        browserlist::MeasurementListOptions options;
        options.list = &list;
        options.services = services;
        options.pickMode = true;
        options.onDatasetPicked = std::move(onPick);
        return static_cast<QWidget*>(new browserlist::MeasurementList(std::move(options), parent));
    };
}

// The browser page with the dataset list in its panel. Without opened datasets to open into (a page set
// built on its own), the page keeps opened datasets of its own.
QWidget* makeBrowserPage(AppServices services, datasets::OpenedDatasetsNotifier* opened)
{
    // Holds a fallback notifier until the page exists to adopt it, so it is freed if building the
    // page throws.
    std::unique_ptr<datasets::OpenedDatasetsNotifier> own;
    if (!opened) {
        own = std::make_unique<datasets::OpenedDatasetsNotifier>();
        opened = own.get();
    }
    // Must come before both factories: each copies `services`, and a later change would leave
    // their lists with the old pointer.
    services.openedDatasets = opened;
    // The editor's copy-from dialog (shared with the opened datasets) picks from the same list.
    browserpage::setPickListFactory(measurementPickList(services));
    auto listFactory = [services](sondrix::browser::DsListNotifier& list, QWidget* parent) -> QWidget* {
        browserlist::MeasurementListOptions options;
        options.list = &list;
        options.services = services;
        return new browserlist::MeasurementList(std::move(options), parent);
    };
    auto* page = new browserpage::BrowserPage(services, listFactory);
    if (own) {
        // From here the page owns the notifier and deletes it with its other children.
        own.release()->setParent(page);
    }
    return page;
}

}  // namespace

// The browser comes first for each role, so position 0 opens it. A superuser gets six pages and an
// admin five, without the logs; a scope admin also gets five, with GroupsMgmt in place of
// usersAndGroupsMgmt. An empty optional equals none of the tested roles and falls through to the
// last list.
std::vector<PageId> pagesForRole(std::optional<rest::Role> role)
{
    using enum PageId;
    if (role == rest::Role::superuser) {
        return {browser, scopeMgmt, schemaMgmt, usersAndGroupsMgmt, logs, userMe};
    }
    if (role == rest::Role::admin) {
        return {browser, scopeMgmt, schemaMgmt, usersAndGroupsMgmt, userMe};
    }
    if (role == rest::Role::scopeAdmin) {
        return {browser, scopeMgmt, schemaMgmt, GroupsMgmt, userMe};
    }
    return {browser, userMe};
}

QString SondrixPages::title(PageId id)
{
    switch (id) {
        case PageId::browser:
            return QStringLiteral("Sondrix");
        case PageId::scopeMgmt:
            return QStringLiteral("Scope management");
        case PageId::schemaMgmt:
            return QStringLiteral("Schema Management");
        case PageId::usersAndGroupsMgmt:
            return QStringLiteral("Users & Groups");
        case PageId::GroupsMgmt:
            return QStringLiteral("Groups Management");
        case PageId::logs:
            return QStringLiteral("Logs");
        case PageId::userMe:
            return QStringLiteral("Your account");
    }
    return {};
}

Page SondrixPages::page(PageId id)
{
    auto it = built_.find(id);
    // A cached entry counts while its view lives; once the widget is destroyed the guarded pointer
    // is null and the page is built anew.
    if (it != built_.end() && it->second.view) {
        return it->second;
    }
    Page page;
    page.title = title(id);
    switch (id) {
        case PageId::browser:
            page.icon = icons::IconProvider::named(QStringLiteral("show_chart"));
            // `opened_` may have become null by now, in which case the browser page gets a
            // notifier of its own.
            page.view = makeBrowserPage(services_, opened_);
            break;
        case PageId::scopeMgmt:
            page.icon = icons::IconProvider::named(QStringLiteral("layers"));
            page.view = new admin::ScopeManagementPage(services_);
            break;
        case PageId::schemaMgmt:
            page.icon = icons::IconProvider::named(QStringLiteral("schema"));
            page.view = new admin::SchemaManagementPage(services_);
            break;
        case PageId::usersAndGroupsMgmt:
            page.icon = icons::IconProvider::named(QStringLiteral("group"));
            page.view = new admin::UsersAndGroupsManagementPage(services_);
            break;
        case PageId::GroupsMgmt:
            page.icon = icons::IconProvider::named(QStringLiteral("group"));
            page.view = new admin::GroupManagementPage(services_);
            break;
        case PageId::logs:
            page.icon = icons::IconProvider::named(QStringLiteral("receipt_long"));
            page.view = new LogsWidget(services_);
            break;
        case PageId::userMe:
            page.icon = icons::IconProvider::named(QStringLiteral("person"));
            page.view = new UserAccountPage(services_);
            break;
    }
    built_[id] = page;
    return page;
}

}  // namespace sondrix::ui
