/*
 * Instantiates the model code for the create, update and reference types.
 */
#include "rest/model/dataset_write.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetUuidOrUidFields)
