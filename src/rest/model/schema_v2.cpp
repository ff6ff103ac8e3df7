/*
 * Supplies starting values for three version 2 schema models and instantiates all six, matching
 * the extern list in the header one for one.
 */
#include "rest/model/schema_v2.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void SchemaReadFields::defaults(Builder<Self>& b)
{
    // A new builder holds an empty description that is present, where the member initializer alone
    // would leave nullopt.
    b.set(&Self::description, QString());
}

void SchemaCreateFields::defaults(Builder<Self>& b)
{
    b.set(&Self::description, QString());
}

void SchemaReadWithScopesFields::defaults(Builder<Self>& b)
{
    b.set(&Self::description, QString());
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaAttributesFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaDataFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::SchemaReadWithScopesFields)
