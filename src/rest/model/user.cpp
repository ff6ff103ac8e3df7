/*
 * Compiles the Value and Builder templates for the eight user field structs; a new struct needs a
 * line here and a matching extern line in the header.
 */
#include "rest/model/user.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserReadV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserReadWithScopesFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserCreateV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserUpdateV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserUpdateMeFields)
