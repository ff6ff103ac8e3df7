/*
 * Defines the starting values of S3ResourceInfo and S3BucketInfo and instantiates the eight
 * storage models; the others have no defaults().
 */
#include "rest/model/storage.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void S3ResourceInfoFields::defaults(Builder<Self>& b)
{
    b.set(&Self::name, QString());
    b.set(&Self::type, ObjectStoreType::AWS);
    b.set(&Self::resourceUuid, QString());
    b.set(&Self::endpoint, QString());
}

void S3BucketInfoFields::defaults(Builder<Self>& b)
{
    // public_ gets no value in this function, so a new bucket does not say whether it is public.
    b.set(&Self::name, QStringLiteral("default"));
    b.set(&Self::bucketUuid, QStringLiteral("default"));
    // Built once: every new bucket builder starts from this resource.
    static const S3ResourceInfo defaultResource([](S3ResourceInfoBuilder& r) {
        // Covers the same four fields as S3ResourceInfoFields::defaults, with "default" as the
        // text in place of empty strings; region is left alone in both. The lambda captures
        // nothing, so the shared object does not depend on the builder that triggers its creation.
        r.set(&S3ResourceInfoFields::name, QStringLiteral("default"));
        r.set(&S3ResourceInfoFields::type, ObjectStoreType::AWS);
        r.set(&S3ResourceInfoFields::resourceUuid, QStringLiteral("default"));
        r.set(&S3ResourceInfoFields::endpoint, QStringLiteral("default"));
    });
    // Replaces the nested resource as a whole instead of setting its fields one by one.
    b.get(&Self::resource).replace(defaultResource);
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3ResourceInfoFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3BucketInfoFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3ResourcePermissionFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3ResourceReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3BucketReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3ResourceCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3ResourceUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::S3TransferStatusFields)
