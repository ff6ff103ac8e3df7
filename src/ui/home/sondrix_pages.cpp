#include "ui/home/sondrix_pages.h"

#include <QApplication>
#include <QStyle>

#include "ui/account/account_page.h"
#include "ui/home/placeholder_pages.h"

namespace sondrix::ui {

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
    if (it != built_.end() && it->second.view) {
        return it->second;
    }
    QStyle* style = QApplication::style();
    Page page;
    page.title = title(id);
    switch (id) {
        case PageId::browser:
            page.icon = style->standardIcon(QStyle::SP_FileDialogContentsView);
            page.view = new BrowserApp;
            break;
        case PageId::scopeMgmt:
            page.icon = style->standardIcon(QStyle::SP_FileDialogDetailedView);
            page.view = new ScopeManagementPage;
            break;
        case PageId::schemaMgmt:
            page.icon = style->standardIcon(QStyle::SP_FileDialogListView);
            page.view = new SchemaManagementPage;
            break;
        case PageId::usersAndGroupsMgmt:
            page.icon = style->standardIcon(QStyle::SP_DirHomeIcon);
            page.view = new UsersAndGroupsManagementPage;
            break;
        case PageId::GroupsMgmt:
            page.icon = style->standardIcon(QStyle::SP_DirHomeIcon);
            page.view = new GroupManagementPage;
            break;
        case PageId::logs:
            page.icon = style->standardIcon(QStyle::SP_FileDialogInfoView);
            page.view = new LogsWidget;
            break;
        case PageId::userMe:
            page.icon = style->standardIcon(QStyle::SP_DialogHelpButton);
            page.view = new UserAccountPage;
            break;
    }
    built_[id] = page;
    return page;
}

}  // namespace sondrix::ui
