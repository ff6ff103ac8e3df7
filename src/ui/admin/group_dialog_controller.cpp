/*
 * Loads a group's members and scopes, keeps an opening and an edited version of each, and sends
 * the difference on submit. The load methods must finish before submit, as it compares against
 * what they stored. The coroutines use this across waits, so the caller must keep the controller
 * alive until they end; the dialog does so with a shared pointer.
 */
#include "ui/admin/group_dialog_controller.h"

#include <QUuid>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "ui/admin/admin_list.h"

namespace sondrix::ui::admin {

namespace {
QStringList subsOf(const std::vector<rest::UserReadV3>& users)
{
    QStringList out;
    for (const auto& u : users) {
        out << u->sub;
    }
    return out;
}
}  // namespace

GroupDialogController::GroupDialogController(const AppServices& services, std::optional<rest::UserGroupRead> group)
    : services_(services), group_(std::move(group))
{
    if (group_) {
        name = (*group_)->name;
        description = (*group_)->description.value_or(QString());
    }
}

QCoro::Task<> GroupDialogController::loadInitialUsers()
{
    if (!group_) {
        co_return;
    }
    try {
        auto members = co_await api().getUserGroupUsers((*group_)->uid);
        // Two copies: the first is edited, the second stays as the base for the comparison in
        // submit.
        currentMembers = members;
        membersAtOpening = members;
    } catch (...) {
        // Clearing both keeps the comparison empty, so a save after a failed load removes nobody.
        currentMembers.clear();
        membersAtOpening.clear();
    }
}

QCoro::Task<> GroupDialogController::getScopes()
{
    allScopes = co_await api().getScopesV3();
    if (group_) {
        scopesAtOpening = co_await api().getUserGroupScopes((*group_)->uid);
        // Cleared first, or a second load would append the same uids again.
        selectedScopeUids.clear();
        for (const auto& s : scopesAtOpening) {
            selectedScopeUids << s->uid;
        }
    }
}

// Runs the steps in order: the group itself, its members, its scopes. An exception from one step
// skips those after it.
QCoro::Task<std::optional<QString>> GroupDialogController::submit()
{
    const bool newGroup = !group_;
    client::ApiAction action = [this]() -> QCoro::Task<> {
        QString uid;
        if (!group_) {
            // The uid is made here, so the member and scope calls below can use it without reading
            // the server's reply.
            uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            using F = rest::UserGroupCreateFields;
            const rest::UserGroupCreate body([&](rest::UserGroupCreateBuilder& b) {
                b.set(&F::uid, uid);
                b.set(&F::name, name);
                b.set(&F::description, description);
            });
            co_await api().createUserGroup(body);
        } else {
            uid = (*group_)->uid;
            if (!isFederated()) {
                using F = rest::UserGroupUpdateFields;
                const rest::UserGroupUpdate body([&](rest::UserGroupUpdateBuilder& b) {
                    b.set(&F::name, name);
                    b.set(&F::description, description);
                });
                co_await api().updateUserGroup(uid, body);
            }
        }
        // Also true for a new group, whose opening list is empty, so each chosen member is added.
        if (!isFederated()) {
            // With A and B at opening and B and C now, C is added and A removed; B causes no
            // request.
            const auto toAdd = missingFrom(currentMembers, membersAtOpening);
            const auto toRemove = missingFrom(membersAtOpening, currentMembers);
            if (!toAdd.empty()) {
                co_await api().addUsersToGroup(uid, subsOf(toAdd));
            }
            if (!toRemove.empty()) {
                co_await api().removeUsersFromGroup(uid, subsOf(toRemove));
            }
        }
        QStringList initial;
        for (const auto& s : scopesAtOpening) {
            initial << s->uid;
        }
        UidCall add = [this, uid](QString scope) -> QCoro::Task<> { co_await api().addScopeToUserGroup(uid, scope); };
        UidCall remove = [this, uid](QString scope) -> QCoro::Task<> {
            co_await api().removeScopeFromUserGroup(uid, scope);
        };
        const QString logName = QStringLiteral("initGroupScopeUuids");
        // Runs for federated groups too, as their scopes remain editable.
        co_await applyScopeChanges(logName, initial, selectedScopeUids, std::move(add), std::move(remove));
    };
    const QString actionName = newGroup ? QStringLiteral("create the group") : QStringLiteral("update the group");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

// Requires an existing group, because group_ is read without a test.
QCoro::Task<std::optional<QString>> GroupDialogController::deleteGroup()
{
    const QString uid = (*group_)->uid;
    client::ApiAction action = [this, uid]() -> QCoro::Task<> {
        co_await api().getUserGroupsApi().deleteUsergroupApiV3UsergroupsUsergroupUidDelete(uid);
    };
    const QString actionName = QStringLiteral("delete the group");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

}  // namespace sondrix::ui::admin
