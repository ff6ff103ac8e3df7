/*
 * Instantiates the five version 2 scope models declared extern in the header; none of them has a
 * defaults() function.
 */
#include "rest/model/scope_v2.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeReadNoSchemaFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeReadWithUsersFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeUpdateFields)
