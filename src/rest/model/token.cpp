/*
 * Gives the token reply its starting token type and instantiates the seven models declared in the
 * header.
 */
#include "rest/model/token.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void TokenResponseFields::defaults(Builder<Self>& b)
{
    // A reply built without a token type therefore holds "bearer" instead of nullopt.
    b.set(&Self::tokenType, QStringLiteral("bearer"));
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::TokenResponseFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::APITokenCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::APITokenCreateResponseFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::APITokenReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserInfoV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserPasswordUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserPasswordUpdateV3Fields)
