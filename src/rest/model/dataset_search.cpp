/*
 * Instantiates the model code for the search, selection and attribute value types.
 */
#include "rest/model/dataset_search.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetSearchFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::DatasetSelectionFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::AttributesValueFields)
