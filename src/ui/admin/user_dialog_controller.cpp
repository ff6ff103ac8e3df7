/*
 * Holds the values being edited in the user dialog, checks them and turns them into requests. A
 * stored user means edit mode and its absence means a new account, which decides the validation
 * rules and the request that submit sends. The two loads record the memberships found at opening
 * beside the current selection, and submit later sends only the difference between them. Saving
 * writes the account first, then its groups, then its scopes.
 */
#include "ui/admin/user_dialog_controller.h"

#include <QRegularExpression>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/app_logger.h"
#include "ui/admin/admin_list.h"

namespace sondrix::ui::admin {

// Copies the stored values into the editable fields. The password stays empty, which
// buildUserUpdate takes as no change.
UserDialogController::UserDialogController(const AppServices& services, std::optional<rest::UserReadV3> user)
    : services_(services), user_(std::move(user))
{
    if (user_) {
        const auto& u = *user_;
        username = u->sub;
        firstname = u->firstname;
        lastname = u->lastname;
        email = u->email.value_or(QString());
        role = u->role;
        isEnabled = u->isEnabled;
    }
}

// False when no role is set, so such a user gets the scope selection.
bool UserDialogController::isAdminOrSuperuser() const
{
    return role == rest::Role::admin || role == rest::Role::superuser;
}

// The selection starts as a copy of the scopes at opening. Errors pass to the caller, which clears
// both lists.
QCoro::Task<> UserDialogController::getScopes()
{
    allScopes = co_await api().getScopesV3();
    if (user_) {
        scopesAtOpening = co_await api().getUserScopes((*user_)->sub);
        selectedScopeUids.clear();
        for (const auto& s : scopesAtOpening) {
            selectedScopeUids << s->uid;
        }
    }
}

// The user's own groups are recorded before the full list is fetched. If the first request fails,
// allGroups is not filled either and the dialog offers no group choice.
QCoro::Task<> UserDialogController::loadGroups()
{
    try {
        if (user_) {
            const auto groups = co_await api().getGroupsOfUser((*user_)->sub);
            QStringList uids;
            for (const auto& g : groups) {
                uids << g->uid;
            }
            groupUidsAtOpening = uids;
            selectedGroupUids = uids;
        }
        allGroups = co_await api().getUserGroups();
    } catch (...) {
        core::logger().error(QStringLiteral("Error loading groups: ") + currentErrorText());
    }
}

// Username and password are checked only for a new account: "abc" is too short for a username,
// "abcd" passes.
UserFieldErrors UserDialogController::validate() const
{
    UserFieldErrors errors;
    if (!user_) {
        if (username.isEmpty()) {
            errors.username = QStringLiteral("Username is required");
        } else if (username.size() < 4) {
            errors.username = QStringLiteral("Username must be at least 4 characters");
        }
        if (password.isEmpty()) {
            errors.password = QStringLiteral("Password is required");
        } else if (password.size() < 6) {
            errors.password = QStringLiteral("Password must be at least 6 characters");
        }
    }
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}")));
    if (!email.isEmpty() && !pattern.match(email).hasMatch()) {
        errors.email = QStringLiteral("Please enter a valid email address");
    } else if (email.isEmpty() && !user_) {
        // The server needs an address for a new account; asking here beats a failed request.
        errors.email = QStringLiteral("Email is required");
    }
    return errors;
}

// Email, password and role are set only when filled in, so an absent value is left out of the body
// instead of sent as empty.
rest::UserCreateV3 UserDialogController::buildUserCreate() const
{
    using F = rest::UserCreateV3Fields;
    return rest::UserCreateV3([&](rest::UserCreateV3Builder& b) {
        b.set(&F::sub, username);
        b.set(&F::firstname, firstname);
        b.set(&F::lastname, lastname);
        if (!email.isEmpty()) {
            b.set(&F::email, email);
        }
        if (!password.isEmpty()) {
            b.set(&F::password, password);
        }
        if (role) {
            b.set(&F::role, *role);
        }
    });
}

// Needs a stored user to compare with. Names and email are sent only when changed, a role whenever
// one is set, and the enabled state every time.
rest::UserUpdateV3 UserDialogController::buildUserUpdate() const
{
    using F = rest::UserUpdateV3Fields;
    const auto& u = *user_;
    return rest::UserUpdateV3([&](rest::UserUpdateV3Builder& b) {
        if (firstname != u->firstname) {
            b.set(&F::firstname, firstname);
        }
        if (lastname != u->lastname) {
            b.set(&F::lastname, lastname);
        }
        // A user without a stored email compares unequal to any text, so a first address is sent.
        if (!email.isEmpty() && email != u->email) {
            b.set(&F::email, email);
        }
        if (!password.isEmpty()) {
            b.set(&F::password, password);
        }
        if (role) {
            b.set(&F::role, *role);
        }
        b.set(&F::isEnabled, isEnabled);
    });
}

// Sends only differences: with A and B at opening and B and C selected, C is added, A is removed
// and B causes no request.
QCoro::Task<> UserDialogController::updateGroupsForUser(QString userName)
{
    const QStringList names(userName);
    for (const QString& uid : selectedGroupUids) {
        if (!groupUidsAtOpening.contains(uid)) {
            co_await api().addUsersToGroup(uid, names);
        }
    }
    for (const QString& uid : groupUidsAtOpening) {
        if (!selectedGroupUids.contains(uid)) {
            co_await api().removeUsersFromGroup(uid, names);
        }
    }
}

// Returns nullopt on success, else the message to show. The account comes first because the group
// and scope calls refer to it by name. An exception skips the remaining steps; those already done
// are not rolled back.
QCoro::Task<std::optional<QString>> UserDialogController::submit()
{
    try {
        QString userName;
        if (!user_) {
            const rest::UserCreateV3 body = buildUserCreate();
            co_await api().getUsersApi().createUserApiV3UsersPost(body);
            userName = username;
        } else {
            const rest::UserUpdateV3 body = buildUserUpdate();
            userName = (*user_)->sub;
            co_await api().getUsersApi().updateUserApiV3UsersSubPatch(userName, body);
        }
        co_await updateGroupsForUser(userName);
        // Admins and superusers have access to every scope, so their scope assignments are left
        // untouched.
        if (!isAdminOrSuperuser()) {
            QStringList initial;
            for (const auto& s : scopesAtOpening) {
                initial << s->uid;
            }
            UidCall add = [this, userName](QString scope) -> QCoro::Task<> {
                co_await api().getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(scope, userName);
            };
            UidCall remove = [this, userName](QString scope) -> QCoro::Task<> {
                co_await api().getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(scope, userName);
            };
            const QString logName = QStringLiteral("initUserScopeUuids");
            co_await applyScopeChanges(logName, initial, selectedScopeUids, std::move(add), std::move(remove));
        }
        co_return std::nullopt;
    } catch (...) {
        const QString error = currentErrorText();
        core::logger().error(error, std::nullopt, core::StackTrace::capture());
        co_return QStringLiteral("Error updating user: ") + error;
    }
}

// Only valid for an existing user. The login is copied into the action, which therefore does not
// read user_ when it runs.
QCoro::Task<std::optional<QString>> UserDialogController::deleteUser()
{
    const QString sub = (*user_)->sub;
    client::ApiAction action = [this, sub]() -> QCoro::Task<> {
        co_await api().getUsersApi().deleteUserApiV3UsersSubDelete(sub);
    };
    const QString actionName = QStringLiteral("delete the user");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

}  // namespace sondrix::ui::admin
