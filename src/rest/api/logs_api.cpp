/*
 * Lists a user's log entries and handles the two deposit steps, create and confirm. All three
 * operations carry their input in the query, the POSTs included, so no JSON body is sent.
 */
#include "rest/api/logs_api.h"

namespace sondrix::rest::api {

QCoro::Task<TypedResponse<List<UserLogRead>>> LogsApi::getLogsApiV2LogsGet(const QString& username) const
{
    // The signature offers no paging, so entries beyond the first 50 cannot be asked for here. The
    // casts give both numbers an explicit 64-bit type.
    return typed<List<UserLogRead>>({"GET",
                                     QStringLiteral("/api/v2/logs/"),
                                     {{QStringLiteral("username"), username},
                                      {QStringLiteral("offset"), qint64(0)},
                                      {QStringLiteral("limit"), qint64(50)}}});
}

QCoro::Task<TypedResponse<UserLogUploadInfo>> LogsApi::depositLogCreateApiV2LogsDepositCreatePost(
    const QString& fileName, const QString& reason) const
{
    return typed<UserLogUploadInfo>({"POST",
                                     QStringLiteral("/api/v2/logs/deposit/create/"),
                                     {{QStringLiteral("file_name"), fileName}, {QStringLiteral("reason"), reason}}});
}

QCoro::Task<TypedResponse<Json>> LogsApi::depositLogConfirmApiV2LogsDepositConfirmPost(const QString& key) const
{
    // The key alone tells the server which deposit is meant.
    return typed<Json>({"POST", QStringLiteral("/api/v2/logs/deposit/confirm/"), {{QStringLiteral("key"), key}}});
}

}  // namespace sondrix::rest::api
