/*
 * Supplies the default part size and instantiates the upload models.
 */
#include "rest/model/file_upload.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void FileSignedUploadLinksFields::defaults(Builder<Self>& b)
{
    // The value is 5 * 1024 * 1024; the cast matches the member's qint64.
    b.set(&Self::partSize, qint64(5242880));
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileSignedUploadLinkFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileSignedUploadLinksFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileValidateFields)
