/*
 * Instantiates the model code for both dataset records declared in the header.
 */
#include "rest/model/dataset_read.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetReadV3Fields)
