/*
 * Instantiates the model code for the error, validation error and health types, including the
 * location wrapper inside validation errors.
 */
#include "rest/model/error_health.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::CorvaneerrorFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::HTTPValidationErrorFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ValidationErrorFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::LocationInnerFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::HealthStatusFields)
