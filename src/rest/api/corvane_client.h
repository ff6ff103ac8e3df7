#pragma once
// The root of the REST client: binds an HTTP client and the serializer registry, installs the four
// authorisation interceptors on the HTTP client and hands out one new object per operation class.
// THREADING: lives on the HTTP client's thread (the main thread).
#include <memory>

#include "rest/api/api_tokens_api.h"
#include "rest/api/datasets_api.h"
#include "rest/api/files_api.h"
#include "rest/api/logs_api.h"
#include "rest/api/me_api.h"
#include "rest/api/s3_management_api.h"
#include "rest/api/schemas_api.h"
#include "rest/api/scope_api.h"
#include "rest/api/scopes_api.h"
#include "rest/api/token_api.h"
#include "rest/api/user_api.h"
#include "rest/api/user_groups_api.h"
#include "rest/api/users_api.h"
#include "rest/http/http_client.h"
#include "rest/serializer_registry.h"

namespace sondrix::rest::api {

class CorvaneClient {
public:
    // Appends OAuthInterceptor, BasicAuthInterceptor, BearerAuthInterceptor and ApiKeyAuthInterceptor, in
    // this order, to the client's interceptors. The HTTP client must outlive this object.
    explicit CorvaneClient(http::HttpClient& httpClient);
    virtual ~CorvaneClient() = default;
    CorvaneClient(const CorvaneClient&) = delete;
    CorvaneClient& operator=(const CorvaneClient&) = delete;

    // Stored by the first OAuthInterceptor of the client under "OAuth2PasswordBearer"; nothing happens when
    // the client has none.
    void setOAuthToken(const QString& accessToken);

    http::HttpClient& httpClient() const { return *http_; }
    const SerializerRegistry& serializers() const { return *serializers_; }

    APITokensApi getAPITokensApi() const { return APITokensApi(*http_, *serializers_); }
    DatasetsApi getDatasetsApi() const { return DatasetsApi(*http_, *serializers_); }
    FilesApi getFilesApi() const { return FilesApi(*http_, *serializers_); }
    LogsApi getLogsApi() const { return LogsApi(*http_, *serializers_); }
    MeApi getMeApi() const { return MeApi(*http_, *serializers_); }
    S3ManagementApi getS3ManagementApi() const { return S3ManagementApi(*http_, *serializers_); }
    SchemasApi getSchemasApi() const { return SchemasApi(*http_, *serializers_); }
    ScopeApi getScopeApi() const { return ScopeApi(*http_, *serializers_); }
    ScopesApi getScopesApi() const { return ScopesApi(*http_, *serializers_); }
    TokenApi getTokenApi() const { return TokenApi(*http_, *serializers_); }
    UserApi getUserApi() const { return UserApi(*http_, *serializers_); }
    UserGroupsApi getUserGroupsApi() const { return UserGroupsApi(*http_, *serializers_); }
    UsersApi getUsersApi() const { return UsersApi(*http_, *serializers_); }

private:
    http::HttpClient* http_;
    const SerializerRegistry* serializers_;
};

}  // namespace sondrix::rest::api
