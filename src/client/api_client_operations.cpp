// The application-level operations of ApiClient: thin shaping of the REST operations for the screens.
#include <QCryptographicHash>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <QCoro/QCoroFuture>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "client/file_uploader.h"
#include "client/signed_transfer.h"
#include "core/app_logger.h"
#include "core/thread_handover.h"

namespace sondrix::client {

namespace {

// A reply without a body counts as an empty list, so callers cannot tell the two apart;
// optionalListOf keeps the difference.
template <class T>
std::vector<T> listOf(const std::optional<rest::List<T>>& reply)
{
    return reply ? reply->items() : std::vector<T>{};
}

// Returns nullopt for a reply without a body and an empty vector for an empty list, for callers
// that must tell "no answer" from "nothing there".
template <class T>
std::optional<std::vector<T>> optionalListOf(const std::optional<rest::List<T>>& reply)
{
    if (!reply) {
        return std::nullopt;
    }
    return reply->items();
}

// The membership operations take lists, so a single uid is wrapped into a list of one.
rest::List<QString> one(const QString& uid)
{
    return rest::List<QString>(std::vector<QString>(1, uid));
}

// Keys without chosen values are dropped, so they do not become a filter with nothing to match.
// For example, lab = [A, B] and run = [] gives a map with lab only. Entries follow the key order
// of std::map.
rest::Map<rest::List<QString>> attributeMap(const std::map<QString, QStringList>& selection)
{
    std::vector<rest::Map<rest::List<QString>>::Entry> entries;
    for (const auto& [key, values] : selection) {
        if (values.isEmpty()) {
            continue;
        }
        entries.emplace_back(key, rest::List<QString>(std::vector<QString>(values.begin(), values.end())));
    }
    return rest::Map<rest::List<QString>>(std::move(entries));
}

// The filters of the current query selection that every dataset search carries: scope, attributes,
// search text and ranking.
void setQueryFilters(rest::DatasetSearchBuilder& b, const QuerySnapshot& q)
{
    using F = rest::DatasetSearchFields;
    if (q.scopeUuid) {
        b.set(&F::scopeUuids, one(*q.scopeUuid));
    }
    // Set on every search, as an empty map when nothing is selected; the other filters are set
    // only when they have a value.
    b.set(&F::attributes, attributeMap(q.attributes));
    if (q.searchText) {
        b.set(&F::searchQuery, *q.searchText);
    }
    if (q.ranking) {
        b.set(&F::ranking, *q.ranking);
    }
}

}  // namespace

// Gives 32 lower-case hexadecimal digits, two for each of the digest's 16 bytes.
QString md5OfFile(const QString& path)
{
    return QString::fromLatin1(md5DigestOfFile(path).toHex());
}

// Runs the digest on a thread of its own and resumes the caller when the result is in. Failures
// cross the thread boundary as text in Outcome, and the awaiting side throws them again.
QCoro::Task<QString> md5OfFileOnWorker(QString path)
{
    struct Outcome {
        QString md5;
        QString error;
    };
    // Shared by the worker's lambda and this coroutine, so the promise lives until the later of
    // the two lets go of it.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThread* worker = QThread::create([promise, path] {
        Outcome outcome;
        try {
            outcome.md5 = md5OfFile(path);
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        // Forms a pair with takeOver after the await. Both must be given the same promise address,
        // and this call has to come before the result is published.
        core::handOver(promise.get());
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    worker->setObjectName(QStringLiteral("md5 digest"));
    // Nobody joins the thread, so it deletes its own object once it has finished; the pointer must
    // not be used after the start.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // The calling thread keeps running its event loop during this wait.
    const Outcome outcome = co_await future;
    core::takeOver(promise.get());
    if (!outcome.error.isEmpty()) {
        // Only the text survives: whatever the worker caught arrives here as a runtime_error.
        throw std::runtime_error(outcome.error.toStdString());
    }
    co_return outcome.md5;
}

// Returns none when the reply has no body; a failed request leaves as an exception.
QCoro::Task<std::optional<rest::DatasetRead>> ApiClient::getDataset(QString datasetUuid)
{
    auto reply = co_await getDatasetsApi().readDatasetByUuidApiV2DatasetGet(datasetUuid);
    co_return reply.data;
}

QCoro::Task<> ApiClient::updateDataset(QString datasetUuid, rest::DatasetUpdate update)
{
    co_await getDatasetsApi().updateDatasetApiV2DatasetPatch(datasetUuid, update);
}

// The caller chooses the uuid, so it knows the new dataset's identity without reading the reply.
// The creator is set only for a known user and the scope only when one is selected, so the dataset
// lands in the scope being viewed.
QCoro::Task<> ApiClient::createEmptyDataset(QString uuid)
{
    const QuerySnapshot q = query();
    using F = rest::DatasetCreateFields;
    const rest::DatasetCreate body([&](rest::DatasetCreateBuilder& b) {
        b.set(&F::uuid, uuid);
        b.set(&F::collected, rest::UtcDateTime::nowUtc());
        b.set(&F::name, QStringLiteral("New Dataset"));
        if (signedInUser_) {
            b.set(&F::creator, (*signedInUser_)->sub);
        }
        b.set(&F::ranking, qint64(0));
        if (q.scopeUuid) {
            b.set(&F::scopeUuid, *q.scopeUuid);
        }
        b.set(&F::keywords, rest::List<QString>());
    });
    co_await getDatasetsApi().createDatasetApiV2DatasetPost(body);
}

// Combines an explicit start with the selected day. The explicit start replaces the day's own
// start, but the day still sets the end. With 10 May selected at UTC+2 and no explicit start, the
// search runs from 9 May 22:00 to 10 May 22:00 UTC.
QCoro::Task<std::vector<rest::DatasetRead>> ApiClient::getMeasurementsList(std::optional<QDateTime> fromDateOnwards,
                                                                           std::optional<qint64> limit,
                                                                           std::optional<qint64> offset)
{
    const QuerySnapshot q = query();
    std::optional<QDateTime> start = fromDateOnwards;
    std::optional<QDateTime> end;
    if (q.selectedDay) {
        if (!start) {
            start = q.selectedDay->toUTC();
        }
        // The next local midnight: a day is 23 or 25 hours long when the clocks change.
        end = q.selectedDay->toLocalTime().addDays(1).toUTC();
    }
    using F = rest::DatasetSearchFields;
    const rest::DatasetSearch search([&](rest::DatasetSearchBuilder& b) {
        setQueryFilters(b, q);
        if (start) {
            // Converted here too, because fromDateOnwards may arrive in local time; for a value
            // already in UTC the conversion changes nothing.
            b.set(&F::startDate, rest::UtcDateTime::fromQDateTime(start->toUTC()));
        }
        if (end) {
            b.set(&F::endDate, rest::UtcDateTime::fromQDateTime(end->toUTC()));
        }
    });
    // The offset goes before the limit here, the reverse of this method's own parameters. Both
    // have the same type, so the compiler would not notice a swap.
    auto reply = co_await getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(search, offset, limit);
    co_return listOf(reply.data);
}

// Asks for the attributes of the selection, then hides those the selected scope's schema does not
// allow. The filter works on the answer and does not change the request.
QCoro::Task<DistinctAttributes> ApiClient::getDistinctAttributes(rest::DatasetSelection selection)
{
    auto reply = co_await getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(selection);
    DistinctAttributes out;
    if (!reply.data) {
        co_return out;
    }
    // The answer's map keeps the server's key order; so does this list.
    for (const auto& [key, values] : *reply.data) {
        out.emplace_back(key, QStringList(values.begin(), values.end()));
    }
    const QuerySnapshot q = query();
    // Each level may be absent: without a selected scope, its included part, its schemas or a
    // first schema, the list is returned unfiltered.
    if (q.selectedScope && (*q.selectedScope)->included && (**(*q.selectedScope)->included).schemas &&
        !(**(*q.selectedScope)->included).schemas->isEmpty()) {
        const auto& definition = (*(**(*q.selectedScope)->included).schemas)[0]->schema;
        // Only the first schema counts, and a missing flag means that attributes are not
        // restricted.
        if (definition->restrictAttributes.value_or(false)) {
            // Stays empty when a restricting schema lists no attributes, and then every key is
            // removed below.
            QSet<QString> allowed;
            if (definition->attributes) {
                for (const auto& attribute : *definition->attributes) {
                    allowed.insert(attribute->name);
                }
            }
            // Keeps the order of the remaining entries: lab, run, note with lab and note allowed
            // becomes lab, note.
            std::erase_if(out, [&](const auto& entry) { return !allowed.contains(entry.first); });
        }
    }
    co_return out;
}

// Uses the same filters as the dataset search, but not the selected day, so the other days remain
// available to choose. Each date comes back as local midnight, the form that
// QuerySnapshot::selectedDay has.
QCoro::Task<std::vector<QDateTime>> ApiClient::getDistinctDates()
{
    const QuerySnapshot q = query();
    using F = rest::DatasetSearchFields;
    const rest::DatasetSearch search([&](rest::DatasetSearchBuilder& b) {
        setQueryFilters(b, q);
        // This is the offset in force now, not the one that applied on each returned date.
        b.set(&F::timeZone, localOffsetText());
    });
    auto reply = co_await getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(search);
    std::vector<QDateTime> out;
    for (const auto& date : listOf(reply.data)) {
        out.emplace_back(QDate(date.year(), date.month(), date.day()), QTime(0, 0), Qt::LocalTime);
    }
    co_return out;
}

// The reply is a list, so the wanted version is picked by its id; none is returned when it is not
// among the entries.
QCoro::Task<std::optional<rest::FileRead>> ApiClient::getFileWithVersion(QString fileUuid, qint64 versionId)
{
    auto reply = co_await getFilesApi().readFile2ApiV2FileReadGet(fileUuid, versionId);
    for (const auto& file : listOf(reply.data)) {
        if (file->versionId == versionId) {
            co_return file;
        }
    }
    co_return std::nullopt;
}

// Works in a fixed order: digest, announcement, link, transfer, confirmation. Each step needs the
// one before it, and a failure at any of them leaves by exception, so a returned uuid means that
// the server accepted the checksum request.
QCoro::Task<QString> ApiClient::uploadFileFromFileDB(FileUploadDescription file, QString localPath,
                                                     FileUploader& uploader)
{
    // A large file takes seconds per gigabyte: the window must not freeze meanwhile.
    const QString md5 = co_await md5OfFileOnWorker(localPath);
    using C = rest::FileCreateFields;
    // Takes the descriptive values from the caller's description and reads none of them from the
    // file on disk.
    const rest::FileCreate announce([&](rest::FileCreateBuilder& b) {
        b.set(&C::name, file.name);
        b.set(&C::uuid, file.uuid);
        b.set(&C::filename, file.fileName);
        b.set(&C::immutable, true);
        b.set(&C::fileGenerator, QStringLiteral("sondrix"));
        b.set(&C::versionId, file.versionId);
        b.set(&C::creator, file.creator);
        b.set(&C::collected, file.collected);
        b.set(&C::size, file.size);
        b.set(&C::type, file.type);
        b.set(&C::dsUuid, file.datasetUuid);
    });
    // Has to precede the link request, which names the file by the uuid and version announced
    // here.
    co_await getFilesApi().addFileApiV2FilePost(announce);
    auto link =
        co_await getFilesApi().getPresignedLinkSingleApiV2FilePresignedLinkSinglePartGet(file.uuid, file.versionId);
    if (!link.data) {
        // Without a link nothing was uploaded: that is a failure, never the uuid of a file that is not there.
        core::logger().error(QStringLiteral("upload info is null"));
        throw ServerException(QStringLiteral("The server gave no upload link for ") + file.fileName);
    }
    const QUrl url((*link.data)->url);
    // The link must be absolute: a relative one has no scheme and is refused, as is any scheme
    // other than http and https.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        throw ServerException(QStringLiteral("The server gave an unusable upload link for ") + file.fileName);
    }
    bool uploaded = false;
    try {
        // Uses the plain client, because the link may lead to a host other than the server and the
        // session's tokens must not go there.
        uploaded = co_await uploader.upload(httpClient(), localPath, url);
    } catch (const UploadFailedException&) {
        // The uploader can report failure by returning false or by this exception; both end in the
        // same error below. Other exceptions pass through unchanged.
        uploaded = false;
    }
    if (!uploaded) {
        // The server must not be told to validate bytes that never arrived.
        throw UploadFailedException(QStringLiteral("Upload failed after retries"));
    }
    using V = rest::FileValidateFields;
    const rest::FileValidate validate([&](rest::FileValidateBuilder& b) {
        b.set(&V::uuid, file.uuid);
        b.set(&V::versionId, file.versionId);
        b.set(&V::uploadId, QString());
        // The digest taken before the transfer, so it describes the local file and not what
        // arrived.
        b.set(&V::md5Checksum, md5);
    });
    auto confirmed = co_await getFilesApi().validateUploadSingleApiV2FileValidateUploadSinglePartPost(validate);
    // Only 202 counts as confirmed; another success status such as 200 is treated as a failure
    // too.
    if (confirmed.statusCode != 202) {
        const QString status = QStringLiteral("upload validation failed with status code ") +
                               QString::number(confirmed.statusCode) + QStringLiteral(", message: ") +
                               confirmed.statusMessage;
        core::logger().error(status);
        // Bytes the server did not confirm are not an upload: the caller keeps the file as unsynchronised.
        throw UploadFailedException(status);
    }
    co_return file.uuid;
}

// Asks for the schemas along with the scopes, since getDistinctAttributes looks for them in the
// included part of the selected scope's record.
QCoro::Task<std::vector<rest::ScopeReadV3>> ApiClient::getScopesV3()
{
    const rest::List<rest::ScopeInclude> include(std::vector<rest::ScopeInclude>(1, rest::ScopeInclude::schemas));
    auto reply = co_await getScopesApi().getScopesApiV3ScopesGet(include);
    co_return listOf(reply.data);
}

// Sends no include list, unlike getScopesV3, so callers should not count on schemas in this
// record.
QCoro::Task<std::optional<rest::ScopeReadV3>> ApiClient::getScopeReadV3FromUuid(QString scopeUid)
{
    auto reply = co_await getScopesApi().getScopeApiV3ScopesScopeUidGet(scopeUid);
    co_return reply.data;
}

QCoro::Task<std::vector<rest::UserGroupRead>> ApiClient::getUserGroupsOfScope(QString scopeUid)
{
    auto reply = co_await getScopesApi().getScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsGet(scopeUid);
    co_return listOf(reply.data);
}

// The scope operations take the list first and the uid second, while the user group operations
// further down take the group's uid first.
QCoro::Task<> ApiClient::addUserGroupToScope(QString scopeUid, QString groupUid)
{
    co_await getScopesApi().addScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsPost(one(groupUid), scopeUid);
}

QCoro::Task<> ApiClient::removeUserGroupFromScope(QString scopeUid, QString groupUid)
{
    co_await getScopesApi().removeScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsDelete(one(groupUid), scopeUid);
}

QCoro::Task<std::vector<rest::SchemaReadV3>> ApiClient::getSchemas()
{
    auto reply = co_await getSchemasApi().getSchemasApiV3SchemasGet();
    co_return listOf(reply.data);
}

QCoro::Task<std::vector<rest::UserReadV3>> ApiClient::getUsersV3()
{
    auto reply = co_await getUsersApi().getUsersApiV3UsersGet();
    co_return listOf(reply.data);
}

QCoro::Task<std::vector<rest::UserGroupRead>> ApiClient::getGroupsOfUser(QString sub)
{
    auto reply = co_await getUsersApi().getUserUsergroupsApiV3UsersSubUsergroupsGet(sub);
    co_return listOf(reply.data);
}

QCoro::Task<std::vector<rest::ScopeReadV3>> ApiClient::getUserScopes(QString sub)
{
    auto reply = co_await getUsersApi().getUserScopesApiV3UsersSubScopesGet(sub);
    co_return listOf(reply.data);
}

QCoro::Task<std::vector<rest::UserGroupRead>> ApiClient::getUserGroups()
{
    auto reply = co_await getUserGroupsApi().getUsergroupsApiV3UsergroupsGet();
    co_return listOf(reply.data);
}

QCoro::Task<> ApiClient::createUserGroup(rest::UserGroupCreate group)
{
    co_await getUserGroupsApi().createUsergroupApiV3UsergroupsPost(group);
}

QCoro::Task<> ApiClient::updateUserGroup(QString groupUid, rest::UserGroupUpdate update)
{
    co_await getUserGroupsApi().updateUsergroupApiV3UsergroupsUsergroupUidPatch(groupUid, update);
}

QCoro::Task<std::vector<rest::UserReadV3>> ApiClient::getUserGroupUsers(QString groupUid)
{
    auto reply = co_await getUserGroupsApi().getUsergroupUsersApiV3UsergroupsUsergroupUidUsersGet(groupUid);
    co_return listOf(reply.data);
}

// The list is sent as given: duplicates are not removed, and an empty list still makes a request.
QCoro::Task<> ApiClient::addUsersToGroup(QString groupUid, QStringList subs)
{
    co_await getUserGroupsApi().addUsersToGroupApiV3UsergroupsUsergroupUidUsersPost(
        groupUid, rest::List<QString>(std::vector<QString>(subs.begin(), subs.end())));
}

QCoro::Task<> ApiClient::removeUsersFromGroup(QString groupUid, QStringList subs)
{
    co_await getUserGroupsApi().removeUsersFromGroupApiV3UsergroupsUsergroupUidUsersDelete(
        groupUid, rest::List<QString>(std::vector<QString>(subs.begin(), subs.end())));
}

QCoro::Task<std::vector<rest::ScopeReadV3>> ApiClient::getUserGroupScopes(QString groupUid)
{
    auto reply = co_await getUserGroupsApi().getUsergroupScopesApiV3UsergroupsUsergroupUidScopesGet(groupUid);
    co_return listOf(reply.data);
}

// Makes the same kind of link as addUserGroupToScope, but starting from the group, so here the
// scope is wrapped into the list.
QCoro::Task<> ApiClient::addScopeToUserGroup(QString groupUid, QString scopeUid)
{
    co_await getUserGroupsApi().addScopesToGroupApiV3UsergroupsUsergroupUidScopesPost(groupUid, one(scopeUid));
}

QCoro::Task<> ApiClient::removeScopeFromUserGroup(QString groupUid, QString scopeUid)
{
    co_await getUserGroupsApi().removeScopesFromGroupApiV3UsergroupsUsergroupUidScopesDelete(groupUid, one(scopeUid));
}

// Sends the current password along with the new one. An HttpFailure is not translated here, so the
// caller has to interpret the status.
QCoro::Task<> ApiClient::updatePassword(QString username, QString currentPassword, QString newPassword)
{
    using F = rest::UserPasswordUpdateFields;
    const rest::UserPasswordUpdate body([&](rest::UserPasswordUpdateBuilder& b) {
        b.set(&F::username, username);
        b.set(&F::password, currentPassword);
        b.set(&F::newPassword, newPassword);
    });
    co_await getUserApi().updatePasswordApiV2UserUpdatePasswordPatch(body);
}

// Without a sub the request goes out with no user given; a reply without a body yields an empty
// list.
QCoro::Task<std::vector<rest::APITokenRead>> ApiClient::getApiKeys(std::optional<QString> sub)
{
    auto reply = co_await getAPITokensApi().getApiTokenApiV3ApiTokensGet(sub);
    co_return listOf(reply.data);
}

// None means the reply had no body, so callers must check before reading the new token.
QCoro::Task<std::optional<rest::APITokenCreateResponse>> ApiClient::createApiKey(rest::APITokenCreate create)
{
    auto reply = co_await getAPITokensApi().createApiTokenApiV3ApiTokensPost(create);
    co_return reply.data;
}

QCoro::Task<> ApiClient::deleteApiKey(QString apiTokenUid)
{
    co_await getAPITokensApi().deleteApiTokenApiV3ApiTokensApiTokenUidDelete(apiTokenUid);
}

// Keeps a reply without a body apart from an empty list, unlike the list operations above.
QCoro::Task<std::optional<std::vector<rest::S3ResourceRead>>> ApiClient::getS3Resources()
{
    auto reply = co_await getS3ManagementApi().readS3ResourcesApiV2S3ResourceReadGet();
    co_return optionalListOf(reply.data);
}

// Failures go through throwMappedHttpError, where the text passed along names the attempted
// action.
QCoro::Task<> ApiClient::createS3Resource(rest::S3ResourceCreate create)
{
    try {
        co_await getS3ManagementApi().createS3ResourceApiV2S3ResourceCreatePost(create);
    } catch (const rest::http::HttpFailure& failure) {
        throwMappedHttpError(failure, QStringLiteral("create the resource"));
    }
}

QCoro::Task<std::optional<std::vector<rest::S3BucketRead>>> ApiClient::getBuckets(std::optional<QString> resourceUuid)
{
    auto reply = co_await getS3ManagementApi().readS3BucketsApiV2S3BucketReadGet(resourceUuid);
    co_return optionalListOf(reply.data);
}

// The request takes the resource first, then the name, whereas here the resource comes last. Both
// are strings, so a mix-up would compile.
QCoro::Task<> ApiClient::createS3Bucket(QString name, bool isPublic, QString resourceUuid)
{
    try {
        co_await getS3ManagementApi().createS3BucketApiV2S3BucketCreatePost(resourceUuid, name, isPublic);
    } catch (const rest::http::HttpFailure& failure) {
        throwMappedHttpError(failure, QStringLiteral("create the bucket"));
    }
}

// Builds the text from whole minutes. An offset of -12600 s gives 210 minutes, that is 3 hours and
// 30 minutes, and so "UTC-03:30"; an offset of zero gives "UTC+00:00".
QString localOffsetText()
{
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    // The sign is removed first, because dividing a negative number would put a minus into both
    // the hours and the minutes.
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace sondrix::client
