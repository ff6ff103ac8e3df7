/*
 * Holds the edited values of one scope and turns them into requests in two stages. The values
 * start from the scope passed in; getScope and loadGroups then fill pairs of chosen and initial
 * lists. submitScope creates or patches the scope and hands back its uuid as the target.
 * updateMembersAndSchema takes that uuid, sends the differences between the chosen and initial
 * lists, and then replaces the schema. Both stages go through runApiAction, and an empty message
 * from it counts as success.
 */
#include "ui/admin/scope_dialog_controller.h"

#include <QUuid>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/app_logger.h"
#include "ui/admin/admin_list.h"

namespace sondrix::ui::admin {

namespace {
// Compared with uuids, not names, so a bucket that is really named "default" is still shown by its
// name.
const QString kPlaceholder = QStringLiteral("default");
const QString kUnknown = QStringLiteral("unknown");

QStringList namesOf(const std::vector<rest::UserRead>& users)
{
    QStringList out;
    for (const auto& u : users) {
        out << u->username;
    }
    return out;
}
}  // namespace

bool isPlaceholderBucket(const rest::S3BucketInfo& bucket)
{
    return bucket->bucketUuid == kPlaceholder;
}

QString bucketSummary(const rest::S3BucketInfo& bucket)
{
    const bool unknownBucket = isPlaceholderBucket(bucket);
    // Without a known bucket the resource counts as unknown too, whatever uuid it carries. The
    // reverse does not hold: a real bucket on a placeholder resource reads "Resource: unknown,
    // Bucket: b1".
    const bool unknownResource = bucket->resource->resourceUuid == kPlaceholder || unknownBucket;
    return QStringLiteral("Resource: ") + (unknownResource ? kUnknown : bucket->resource->name) +
           QStringLiteral(", Bucket: ") + (unknownBucket ? kUnknown : bucket->name);
}

ScopeDialogController::ScopeDialogController(const AppServices& services, std::optional<rest::ScopeReadWithUsers> scope)
    : services_(services), scope_(std::move(scope))
{
    // Users and groups stay empty here until getScope and loadGroups have filled them.
    if (scope_) {
        name = (*scope_)->name;
        description = (*scope_)->description;
        archived = (*scope_)->archived;
        if (const auto& schema = (*scope_)->schema) {
            currentSchemaUuid = (*schema)->uuid;
            selectedSchema = SchemaDropdownItem{(*schema)->name, (*schema)->uuid};
        }
    }
}

QCoro::Task<std::optional<rest::ScopeReadWithUsers>> ScopeDialogController::getScope()
{
    if (!scope_) {
        co_return std::nullopt;
    }
    auto reply = co_await api().getScopeApi().getScopeApiV2ScopeGet((*scope_)->uuid);
    // A reply without data gives the same empty result as create mode and leaves the user lists
    // and the current schema untouched.
    if (!reply.data) {
        co_return std::nullopt;
    }
    const rest::ScopeReadWithUsers& fresh = *reply.data;
    // Both lists are appended to, so they are expected to be empty, as they are after
    // construction. Filling them alike means that an unedited selection yields no member calls.
    for (const auto& u : fresh->users) {
        selectedUsers.push_back(u);
        initialUsers.push_back(u);
    }
    // The schema in force is refreshed here, while selectedSchema, name, description and archived
    // keep what the constructor or the user put there.
    currentSchemaUuid = fresh->schema ? std::optional<QString>((*fresh->schema)->uuid) : std::nullopt;
    co_return fresh;
}

QCoro::Task<> ScopeDialogController::loadGroups()
{
    try {
        if (scope_) {
            const auto groups = co_await api().getUserGroupsOfScope((*scope_)->uuid);
            // The lists change after the reply has arrived, so a failed read leaves them alone. If
            // getUserGroups fails afterwards, the groups taken here stay.
            selectedGroupUids.clear();
            for (const auto& g : groups) {
                selectedGroupUids << g->uid;
            }
            initialGroupUids = selectedGroupUids;
        }
        allGroups = co_await api().getUserGroups();
    } catch (...) {
        // The error ends here, so the awaiting caller sees a failure just by the lists that were
        // not filled.
        core::logger().error(QStringLiteral("Error loading groups: ") + currentErrorText());
    }
}

rest::ScopeCreate ScopeDialogController::buildScopeCreate() const
{
    using F = rest::ScopeCreateFields;
    return rest::ScopeCreate([&](rest::ScopeCreateBuilder& b) {
        // Each call makes a new uuid, so two calls describe two different scopes.
        b.set(&F::uuid, QUuid::createUuid().toString(QUuid::WithoutBraces));
        b.set(&F::name, name);
        b.set(&F::description, description);
        if (selectedBucket) {
            b.set(&F::bucketUuid, (*selectedBucket)->bucketUuid);
        }
    });
}

// The bucket is not part of an update, so a bucket choice has no effect on an existing scope.
rest::ScopeUpdate ScopeDialogController::buildScopeUpdate() const
{
    using F = rest::ScopeUpdateFields;
    return rest::ScopeUpdate([&](rest::ScopeUpdateBuilder& b) {
        b.set(&F::name, name);
        b.set(&F::description, description);
        b.set(&F::archived, archived);
    });
}

QCoro::Task<ScopeDialogController::SubmitResult> ScopeDialogController::submitScope()
{
    SubmitResult result;
    if (!scope_) {
        if (!selectedBucket) {
            result.message = QStringLiteral("Please select a bucket for the new scope.");
            co_return result;
        }
        // The body is built once and kept, because the uuid generated in it becomes the target
        // below.
        const rest::ScopeCreate body = buildScopeCreate();
        client::ApiAction action = [this, body]() -> QCoro::Task<> {
            co_await api().getScopeApi().createScopeApiV2ScopePost(body);
        };
        const QString actionName = QStringLiteral("create the scope");
        result.message = co_await client::runApiAction(std::move(action), actionName);
        // A failed request leaves target empty, so there is no scope for the member calls to
        // follow.
        if (!result.message) {
            result.target = body->uuid;
        }
    } else {
        const rest::ScopeUpdate body = buildScopeUpdate();
        const QString uuid = (*scope_)->uuid;
        client::ApiAction action = [this, body, uuid]() -> QCoro::Task<> {
            co_await api().getScopeApi().updateScopeApiV2ScopePatch(body, uuid);
        };
        const QString actionName = QStringLiteral("update the scope");
        result.message = co_await client::runApiAction(std::move(action), actionName);
        if (!result.message) {
            result.target = uuid;
        }
    }
    co_return result;
}

QCoro::Task<> ScopeDialogController::updateUsersInScope(QString scopeUuid)
{
    // With initial users {a, b} and chosen users {b, c}, c is added, a is removed, and b causes no
    // request.
    const auto toAdd = missingFrom(selectedUsers, initialUsers);
    const auto toRemove = missingFrom(initialUsers, selectedUsers);
    consoleLine(QStringLiteral("adding users: ") + namesOf(toAdd).join(QStringLiteral(", ")));
    std::vector<QCoro::Task<>> adds;
    for (const auto& u : toAdd) {
        // Scope and user are parameters because those are copied into the coroutine frame;
        // captures live in this temporary lambda and are gone after the statement.
        adds.push_back([this](QString scope, QString user) -> QCoro::Task<> {
            co_await api().getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(scope, user);
        }(scopeUuid, u->username));
    }
    // The removals are not created until the additions have been awaited; an error thrown here
    // skips them.
    co_await awaitBatch(std::move(adds));
    consoleLine(QStringLiteral("removing users: ") + namesOf(toRemove).join(QStringLiteral(", ")));
    std::vector<QCoro::Task<>> removes;
    for (const auto& u : toRemove) {
        removes.push_back([this](QString scope, QString user) -> QCoro::Task<> {
            co_await api().getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(scope, user);
        }(scopeUuid, u->username));
    }
    co_await awaitBatch(std::move(removes));
}

QCoro::Task<> ScopeDialogController::updateGroupsInScope(QString scopeUuid)
{
    // Group calls run one after another, additions first, and the first failure stops the rest.
    for (const QString& uid : selectedGroupUids) {
        if (!initialGroupUids.contains(uid)) {
            co_await api().addUserGroupToScope(scopeUuid, uid);
        }
    }
    for (const QString& uid : initialGroupUids) {
        if (!selectedGroupUids.contains(uid)) {
            co_await api().removeUserGroupFromScope(scopeUuid, uid);
        }
    }
}

QCoro::Task<std::optional<QString>> ScopeDialogController::updateMembersAndSchema(QString target)
{
    // The order is users, groups, schema. An error in one step skips the later ones, and the calls
    // already made are not undone.
    client::ApiAction action = [this, target]() -> QCoro::Task<> {
        co_await updateUsersInScope(target);
        co_await updateGroupsInScope(target);
        // A schema in force is removed first even when the same one is chosen again: with A
        // current and A selected, A is removed and then assigned. Choosing none stops after the
        // removal.
        if (currentSchemaUuid) {
            co_await api().getScopeApi().removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(target);
        }
        if (selectedSchema) {
            co_await api().getScopeApi().assignSchemaToScopeApiV2ScopeAssignSchemaPut(selectedSchema->uuid, target);
        }
    };
    const QString actionName = QStringLiteral("update the scope members and schema");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

}  // namespace sondrix::ui::admin
