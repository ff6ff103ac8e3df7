#pragma once
// What the scope dialog edits and sends, apart from its widgets. Submitting first creates or updates the
// scope itself; afterwards, and only then, its users, groups and schema are brought into line with the
// choices as separate calls, also once the dialog has closed (the controller is shared with that work).
// A bucket the server sent without its keys carries placeholder values; it is shown as unknown and never
// sent back.
// THREADING: main thread only.
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "rest/model/all_models.h"
#include "ui/admin/selection_controls.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::admin {

// Whether the bucket summary is the placeholder read for a bucket the server did not describe.
bool isPlaceholderBucket(const rest::S3BucketInfo& bucket);
// "Resource: <name>, Bucket: <name>", each "unknown" where only placeholders came.
QString bucketSummary(const rest::S3BucketInfo& bucket);

class ScopeDialogController {
public:
    // Sends through the API client of `services`.
    ScopeDialogController(const AppServices& services, std::optional<rest::ScopeReadWithUsers> scope);

    const std::optional<rest::ScopeReadWithUsers>& scope() const { return scope_; }
    const AppServices& services() const { return services_; }
    bool isNewScope() const { return !scope_; }

    // Edit mode: reads the scope afresh, takes its users as the chosen and the initial users and its
    // schema as the current one; create mode: none.
    QCoro::Task<std::optional<rest::ScopeReadWithUsers>> getScope();
    // The scope's groups (edit mode) and every group; a failure is logged and keeps the lists as they were.
    QCoro::Task<> loadGroups();

    struct SubmitResult {
        std::optional<QString> message;  // none on success
        std::optional<QString> target;   // the scope whose members and schema follow
    };
    // Creates or updates the scope itself; refuses, without a request, a new scope without a bucket.
    QCoro::Task<SubmitResult> submitScope();
    // The users, groups and schema of `target`; none on success, else the message to show.
    QCoro::Task<std::optional<QString>> updateMembersAndSchema(QString target);

    rest::ScopeCreate buildScopeCreate() const;
    rest::ScopeUpdate buildScopeUpdate() const;

    QString name;
    QString description;
    bool archived = false;
    std::optional<QString> currentSchemaUuid;
    std::optional<SchemaDropdownItem> selectedSchema;
    std::vector<rest::UserRead> selectedUsers;
    std::vector<rest::UserRead> initialUsers;
    QStringList selectedGroupUids;
    QStringList initialGroupUids;
    std::vector<rest::UserGroupRead> allGroups;
    std::optional<rest::S3ResourceRead> selectedResource;
    std::optional<rest::S3BucketRead> selectedBucket;

private:
    client::ApiClient& api() const { return services_.server(); }

    AppServices services_;
    QCoro::Task<> updateUsersInScope(QString scopeUuid);
    QCoro::Task<> updateGroupsInScope(QString scopeUuid);
    std::optional<rest::ScopeReadWithUsers> scope_;
};

}  // namespace sondrix::ui::admin
