#pragma once
// What the group dialog edits and sends, apart from its widgets. A federated group (supplied by the identity
// provider) keeps its name, description and members; only its scopes change here.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::admin {

class GroupDialogController {
public:
    // Sends through the API client of `services`.
    GroupDialogController(const AppServices& services, std::optional<rest::UserGroupRead> group);

    const std::optional<rest::UserGroupRead>& group() const { return group_; }
    const AppServices& services() const { return services_; }
    bool isNewGroup() const { return !group_; }
    bool isFederated() const { return group_ && (*group_)->isExternal; }

    // The members (edit mode); a failure leaves both lists empty.
    QCoro::Task<> loadInitialUsers();
    // Every scope, and in edit mode the group's as chosen and initial ones; throws on failure.
    QCoro::Task<> getScopes();

    // Creates or updates the group, then its members and scopes; none on success, else the message.
    QCoro::Task<std::optional<QString>> submit();
    QCoro::Task<std::optional<QString>> deleteGroup();

    QString name;
    QString description;
    std::vector<rest::UserReadV3> currentMembers;
    std::vector<rest::UserReadV3> membersAtOpening;
    std::vector<rest::ScopeReadV3> allScopes;
    std::vector<rest::ScopeReadV3> scopesAtOpening;
    QStringList selectedScopeUids;

private:
    client::ApiClient& api() const { return services_.server(); }

    AppServices services_;
    std::optional<rest::UserGroupRead> group_;
};

}  // namespace sondrix::ui::admin
