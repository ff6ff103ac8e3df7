/*
 * Instantiates the four version 3 scope models declared extern in the header, with no starting
 * values to define.
 */
#include "rest/model/scope_v3.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeReadV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeIncludedFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeCreateV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ScopeUpdateV3Fields)
