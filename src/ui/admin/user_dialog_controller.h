#pragma once
// What the user dialog edits and sends, apart from its widgets: the account's fields, role and enabled flag,
// its groups and, for roles other than admin and superuser, its scopes. Group and scope changes are set
// differences against what was loaded when the dialog opened; a failure stops the remaining calls.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::admin {

struct UserFieldErrors {
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> password;
    bool ok() const { return !username && !email && !password; }
};

class UserDialogController {
public:
    // Sends through the API client of `services`.
    UserDialogController(const AppServices& services, std::optional<rest::UserReadV3> user);

    const std::optional<rest::UserReadV3>& user() const { return user_; }
    const AppServices& services() const { return services_; }
    bool isNewUser() const { return !user_; }
    bool isAdminOrSuperuser() const;

    // Every scope, and in edit mode the user's scopes as chosen and initial ones; throws on failure.
    QCoro::Task<> getScopes();
    // The user's groups (edit mode) and every group; a failure is logged and keeps the lists.
    QCoro::Task<> loadGroups();

    UserFieldErrors validate() const;
    rest::UserCreateV3 buildUserCreate() const;
    rest::UserUpdateV3 buildUserUpdate() const;
    // Creates or updates the user, then its groups and scopes; none on success, else the message to show.
    QCoro::Task<std::optional<QString>> submit();
    // None on success, else the message of the failed deletion.
    QCoro::Task<std::optional<QString>> deleteUser();

    QString username;
    QString firstname;
    QString lastname;
    QString email;
    QString password;
    std::optional<rest::Role> role;
    bool isEnabled = true;
    std::vector<rest::ScopeReadV3> allScopes;
    std::vector<rest::ScopeReadV3> scopesAtOpening;
    QStringList selectedScopeUids;
    QStringList groupUidsAtOpening;
    QStringList selectedGroupUids;
    std::vector<rest::UserGroupRead> allGroups;

private:
    client::ApiClient& api() const { return services_.server(); }

    AppServices services_;
    QCoro::Task<> updateGroupsForUser(QString userName);
    std::optional<rest::UserReadV3> user_;
};

}  // namespace sondrix::ui::admin
