#include "rest/model/user.h"

#include "rest/model_impl.h"

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserReadV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::UserReadFields)
