#pragma once
// Deposits of log archives under the older "/api/v2/logs/" (every path ends in "/").
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class LogsApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Always asks for offset 0 and limit 50.
    QCoro::Task<TypedResponse<List<UserLogRead>>> getLogsApiV2LogsGet(const QString& username) const;
    QCoro::Task<TypedResponse<UserLogUploadInfo>> depositLogCreateApiV2LogsDepositCreatePost(
        const QString& fileName, const QString& reason) const;
    QCoro::Task<TypedResponse<Json>> depositLogConfirmApiV2LogsDepositConfirmPost(const QString& key) const;
};

}  // namespace sondrix::rest::api
