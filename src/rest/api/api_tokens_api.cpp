/*
 * Builds one request per operation and hands it to a shared helper: typed decodes the reply into
 * the named model, while undecoded gives the deletion's plain HttpResponse back.
 */
#include "rest/api/api_tokens_api.h"

namespace sondrix::rest::api {

QCoro::Task<TypedResponse<List<APITokenRead>>> APITokensApi::getApiTokenApiV3ApiTokensGet(
    std::optional<QString> sub) const
{
    http::QueryParameters query;
    // A text that is set but empty is still added.
    if (sub) {
        query.emplace_back(QStringLiteral("sub"), *sub);
    }
    return typed<List<APITokenRead>>({"GET", QStringLiteral("/api/v3/api-tokens"), std::move(query)});
}

QCoro::Task<TypedResponse<APITokenCreateResponse>> APITokensApi::createApiTokenApiV3ApiTokensPost(
    const APITokenCreate& apiTokenCreate) const
{
    // Fields go by position; {} stands for the empty query before the body.
    return typed<APITokenCreateResponse>(
        {"POST", QStringLiteral("/api/v3/api-tokens"), {}, json(apiTokenCreate), QByteArray("application/json")});
}

QCoro::Task<http::HttpResponse> APITokensApi::deleteApiTokenApiV3ApiTokensApiTokenUidDelete(
    const QString& apiTokenUid) const
{
    // The key must match the placeholder's name in the path.
    return undecoded({"DELETE", fillPath(QStringLiteral("/api/v3/api-tokens/{api_token_uid}"),
                                         {{QStringLiteral("api_token_uid"), apiTokenUid}})});
}

}  // namespace sondrix::rest::api
