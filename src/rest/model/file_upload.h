/*
 * Defines the two forms of signed upload link and the body that confirms an upload. A single link
 * carries one url, while the multi-part form carries an upload id, a part size and a list of urls.
 * The uuid, version id and upload id of the multi-part form recur in the confirming body, which
 * ties the confirmation to that upload.
 */
#pragma once
// Signed upload links of a file version and the body that confirms an upload.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

struct FileSignedUploadLinkFields {
    using Self = FileSignedUploadLinkFields;
    static constexpr const char* kName = "FileSignedUploadLink";

    QString uuid{};
    qint64 versionId{};
    QString url{};

    // A signed url works for whoever holds it, so it carries kSecret, unlike the identifiers
    // beside it.
    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(versionId, "version_id"),
                               SONDRIX_REST_FIELD(url, "url", kSecret));
    }
};

struct FileSignedUploadLinksFields {
    using Self = FileSignedUploadLinksFields;
    static constexpr const char* kName = "FileSignedUploadLinks";

    QString uuid{};
    qint64 versionId{};
    QString uploadId{};
    // Stays unset in a plain struct; the value 5242880 comes in only through defaults().
    std::optional<qint64> partSize{};
    List<QString> presignedUrls{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(versionId, "version_id"),
                               SONDRIX_REST_FIELD(uploadId, "upload_id"), SONDRIX_REST_FIELD(partSize, "part_size"),
                               SONDRIX_REST_FIELD(presignedUrls, "presigned_urls", kSecret));
    }
    static void defaults(Builder<Self>& b);
};

// Has the md5 checksum as a plain member but etags as an optional list, so a confirmation can be
// built without etags.
struct FileValidateFields {
    using Self = FileValidateFields;
    static constexpr const char* kName = "FileValidate";

    QString uuid{};
    qint64 versionId{};
    QString uploadId{};
    QString md5Checksum{};
    std::optional<List<QString>> etags{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(versionId, "version_id"),
                               SONDRIX_REST_FIELD(uploadId, "upload_id"),
                               SONDRIX_REST_FIELD(md5Checksum, "md5_checksum"), SONDRIX_REST_FIELD(etags, "etags"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileSignedUploadLinkFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileSignedUploadLinksFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::FileValidateFields)
