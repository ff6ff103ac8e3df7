/*
 * Compiles the Value and Builder templates for the four group and member structs.
 */
#include "rest/model/user_group.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserGroupCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserGroupUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserGroupReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::MemberReadFields)
