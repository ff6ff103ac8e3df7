/*
 * Instantiates the model code for both log deposit types.
 */
#include "rest/model/log_deposit.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserLogUploadInfoFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserLogReadFields)
