/*
 * Supplies the ranking default and instantiates the file version models.
 */
#include "rest/model/file_version.h"

#include "rest/model_impl.h"

namespace sondrix::rest {

void FileReadFields::defaults(Builder<Self>& b)
{
    // Without this an unset ranking would stay unset instead of being 0.
    b.set(&Self::ranking, qint64(0));
}

void FileCreateFields::defaults(Builder<Self>& b)
{
    // Matches FileReadFields, so created and read records start from the same ranking.
    b.set(&Self::ranking, qint64(0));
}

}  // namespace sondrix::rest

SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileReadFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileCreateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileUpdateFields)
SONDRIX_REST_INSTANTIATE_MODEL(sondrix::rest::FileSelectFields)
