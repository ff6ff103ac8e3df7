/*
 * Sets starting values for four version 3 schema models; the create and update models have none,
 * so their unset optionals stay nullopt.
 */
#include "rest/model/schema_v3.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void SchemaAttributeV3Fields::defaults(Builder<Self>& b)
{
    b.set(&Self::isRequired, false);
}

void SchemaDefinitionV3InputFields::defaults(Builder<Self>& b)
{
    // The result is dropped and no list is passed in, so whatever this does to attributes happens
    // inside get().
    b.get(&Self::attributes);
    b.set(&Self::restrictAttributes, false);
}

void SchemaDefinitionV3OutputFields::defaults(Builder<Self>& b)
{
    b.get(&Self::attributes);
    b.set(&Self::restrictAttributes, false);
}

void SchemaReadV3Fields::defaults(Builder<Self>& b)
{
    // deprecatedDate is not touched, so a new builder says "not deprecated" and has no date.
    b.set(&Self::deprecated, false);
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaAttributeV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaDefinitionV3InputFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaDefinitionV3OutputFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaReadV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaCreateV3Fields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaUpdateV3Fields)
