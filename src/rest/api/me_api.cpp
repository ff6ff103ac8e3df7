/*
 * Sends one GET without parameters and decodes the reply into UserReadV3.
 */
#include "rest/api/me_api.h"

namespace sondrix::rest::api {

QCoro::Task<TypedResponse<UserReadV3>> MeApi::getMeApiV3MeGet() const
{
    return typed<UserReadV3>({"GET", QStringLiteral("/api/v3/me")});
}

}  // namespace sondrix::rest::api
