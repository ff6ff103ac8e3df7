#pragma once
// The one access object for the server: the client root over the authenticated HTTP client, the tokens of the
// sign-in, password sign-in and sign-out, the refresh of the tokens and the application-level operations.
// The layers above plug in through ApiClientHooks (preferences, query selection, system browser), since this
// layer may not include them.
// THREADING: main thread only; the process-wide client and both HTTP clients live there.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include "client/app_exception.h"
#include "client/oidc_client.h"
#include "client/server_info.h"
#include "client/token_store.h"
#include "client/uploads.h"
#include "rest/api/corvane_client.h"
#include "rest/http/interceptor.h"
#include "rest/model/all_models.h"

namespace sondrix::client {

// Attribute keys with their values, in the order of the server's answer.
using DistinctAttributes = std::vector<std::pair<QString, QStringList>>;

// The state of the dataset browser's query selection that the operations read.
struct QuerySnapshot {
    std::optional<QString> scopeUuid;
    std::map<QString, QStringList> attributes;
    std::optional<QString> searchText;
    std::optional<qint64> ranking;
    // The selected day at local midnight.
    std::optional<QDateTime> selectedDay;
    // The record of the selected scope.
    std::optional<rest::ScopeReadV3> selectedScope;
};

struct ApiClientHooks {
    std::function<QCoro::Task<>()> loadPreferences;
    std::function<void()> clearQuerySelection;
    std::function<void()> clearSelectedScope;
    std::function<QuerySnapshot()> querySnapshot;
    // Opens an address in the system browser; false when the system cannot.
    std::function<bool(const QUrl&)> openUrl;
};

// What a token refresh did: `failure` is null when the tokens were renewed (or the refresh ended the
// sign-in), else why they were left as they were.
struct RefreshOutcome {
    std::exception_ptr failure;
};

// The refresh in progress: joiners wait for its `finished` signal. It stays in progress until its grant has
// answered, even when every waiter has given up, so that no second grant goes out meanwhile.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;
    // Why the tokens were left as they were (a server or network fault), or null.
    std::exception_ptr failure;
signals:
    void finished();
};

class ApiClient : public rest::api::CorvaneClient {
public:
    // The process-wide client over httpAuth(), built on first use.
    static ApiClient& instance();
    // Destroys the singleton and both HTTP clients; the next use builds them afresh.
    static void resetForTests();
    // The process-wide hooks, which the process-wide client uses.
    static ApiClientHooks& hooks();

    // The authenticated client: base URL of the current server, connect 20 s, receive 30 s.
    static rest::http::HttpClient& httpAuth();
    // The options of an authenticated client for `baseUrl`.
    static rest::http::BaseOptions authOptions(const QString& baseUrl);
    // The plain client: no base URL, no credentials, connect 15 s, receive 30 s.
    static rest::http::HttpClient& httpClient();

    // A client of its own over `http` (whose interceptor chain it joins while it lives), calling up through
    // `sessionHooks` and keeping remembered sign-ins in `persistence`; all three must outlive it.
    explicit ApiClient(rest::http::HttpClient& http, ApiClientHooks& sessionHooks = hooks(),
                       TokenPersistence& persistence = TokenPersistence::instance());
    ~ApiClient() override;

    // The authenticated HTTP client this client sends through.
    rest::http::HttpClient& authenticatedHttp() const { return CorvaneClient::httpClient(); }
    // The tokens of the current sign-in.
    const StoredTokens& tokens() const { return tokens_; }
    StoredTokens& tokens() { return tokens_; }
    // The user the last "me" request returned; none while signed out.
    const std::optional<rest::UserReadV3>& signedInUser() const { return signedInUser_; }
    // Whether a token refresh is under way.
    bool refreshInProgress() const { return !pendingRefresh_.isNull(); }
    // How long a request waits for a token refresh at most: 30 s unless changed.
    std::chrono::milliseconds refreshTimeout() const { return refreshTimeout_; }
    void setRefreshTimeout(std::chrono::milliseconds timeout) { refreshTimeout_ = timeout; }

    QCoro::Task<> login(QString username, QString password);
    QCoro::Task<rest::UserReadV3> getUserMe();
    QCoro::Task<bool> checkIfLoggedIn();
    // Never fails.
    QCoro::Task<> refreshAuthToken();
    // Joins the refresh in progress or starts one, waiting at most refreshTimeout; a wait that ran out counts
    // as a failure.
    QCoro::Task<RefreshOutcome> refreshSingleFlight();
    QCoro::Task<> logOut(bool logOutFromBrowser = true, bool pushLoginPage = true);
    QCoro::Task<> changeServer();
    void updateCorvaneUrl(const QString& url);
    void setIdToken(const QString& idToken);

    static QCoro::Task<OidcClient> getOidcClient(OpenIdConfig config);
    static QCoro::Task<OidcClient> getCurrentOidcClient();

    // Datasets and files.
    QCoro::Task<std::optional<rest::DatasetRead>> getDataset(QString datasetUuid);
    QCoro::Task<> updateDataset(QString datasetUuid, rest::DatasetUpdate update);
    QCoro::Task<> createEmptyDataset(QString uuid);
    QCoro::Task<std::vector<rest::DatasetRead>> getMeasurementsList(std::optional<QDateTime> fromDateOnwards = {},
                                                                    std::optional<qint64> limit = {},
                                                                    std::optional<qint64> offset = {});
    QCoro::Task<DistinctAttributes> getDistinctAttributes(rest::DatasetSelection selection);
    QCoro::Task<std::vector<QDateTime>> getDistinctDates();
    QCoro::Task<std::optional<rest::FileRead>> getFileWithVersion(QString fileUuid, qint64 versionId);
    QCoro::Task<QString> uploadFileFromFileDB(FileUploadDescription file, QString localPath, FileUploader& uploader);

    // Scopes and schemas.
    QCoro::Task<std::vector<rest::ScopeReadV3>> getScopesV3();
    QCoro::Task<std::optional<rest::ScopeReadV3>> getScopeReadV3FromUuid(QString scopeUid);
    QCoro::Task<std::vector<rest::UserGroupRead>> getUserGroupsOfScope(QString scopeUid);
    QCoro::Task<> addUserGroupToScope(QString scopeUid, QString groupUid);
    QCoro::Task<> removeUserGroupFromScope(QString scopeUid, QString groupUid);
    QCoro::Task<std::vector<rest::SchemaReadV3>> getSchemas();

    // Users, groups, API tokens and password.
    QCoro::Task<std::vector<rest::UserReadV3>> getUsersV3();
    QCoro::Task<std::vector<rest::UserGroupRead>> getGroupsOfUser(QString sub);
    QCoro::Task<std::vector<rest::ScopeReadV3>> getUserScopes(QString sub);
    QCoro::Task<std::vector<rest::UserGroupRead>> getUserGroups();
    QCoro::Task<> createUserGroup(rest::UserGroupCreate group);
    QCoro::Task<> updateUserGroup(QString groupUid, rest::UserGroupUpdate update);
    QCoro::Task<std::vector<rest::UserReadV3>> getUserGroupUsers(QString groupUid);
    QCoro::Task<> addUsersToGroup(QString groupUid, QStringList subs);
    QCoro::Task<> removeUsersFromGroup(QString groupUid, QStringList subs);
    QCoro::Task<std::vector<rest::ScopeReadV3>> getUserGroupScopes(QString groupUid);
    QCoro::Task<> addScopeToUserGroup(QString groupUid, QString scopeUid);
    QCoro::Task<> removeScopeFromUserGroup(QString groupUid, QString scopeUid);
    QCoro::Task<> updatePassword(QString username, QString currentPassword, QString newPassword);
    QCoro::Task<std::vector<rest::APITokenRead>> getApiKeys(std::optional<QString> sub = std::nullopt);
    QCoro::Task<std::optional<rest::APITokenCreateResponse>> createApiKey(rest::APITokenCreate create);
    QCoro::Task<> deleteApiKey(QString apiTokenUid);

    // Object storage.
    QCoro::Task<std::optional<std::vector<rest::S3ResourceRead>>> getS3Resources();
    QCoro::Task<> createS3Resource(rest::S3ResourceCreate create);
    QCoro::Task<std::optional<std::vector<rest::S3BucketRead>>> getBuckets(std::optional<QString> resourceUuid = {});
    QCoro::Task<> createS3Bucket(QString name, bool isPublic, QString resourceUuid);

private:
    // The refresh of refreshAuthToken.
    QCoro::Task<RefreshOutcome> refreshTokens();
    QCoro::Task<> refreshCorvane();
    QCoro::Task<> refreshOidc();
    QuerySnapshot query() const;

    ApiClientHooks& hooks_;
    StoredTokens tokens_;
    std::optional<rest::UserReadV3> signedInUser_;
    QPointer<RefreshFlight> pendingRefresh_;
    std::chrono::milliseconds refreshTimeout_{std::chrono::seconds(30)};
    // This client's links in the interceptor chain of its HTTP client.
    std::vector<std::shared_ptr<rest::http::Interceptor>> interceptors_;
};

// The local offset from UTC as "UTC+hh:mm" (or "UTC-hh:mm").
QString localOffsetText();

// POST "/api/v3/bug-reports" on the authenticated client of `api`.
QCoro::Task<> submitBugReport(QString description, ApiClient& api = ApiClient::instance());

}  // namespace sondrix::client
