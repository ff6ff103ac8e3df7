/*
 * Supplies the needsUpdate default and instantiates the release and version models.
 */
#include "rest/model/release.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void VersionCreateFields::defaults(Builder<Self>& b)
{
    // Makes an unset flag false instead of leaving it open.
    b.set(&Self::needsUpdate, false);
}

void VersionReadFields::defaults(Builder<Self>& b)
{
    // Same default as for creation; VersionUpdateFields deliberately differs by having none.
    b.set(&Self::needsUpdate, false);
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ReleaseCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::ReleaseReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::VersionCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::VersionReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::VersionUpdateFields)
