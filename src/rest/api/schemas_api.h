#pragma once
// The metadata-schema operations under "/api/v3/schemas".
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class SchemasApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Sends "name" empty and "include_deprecated" true.
    QCoro::Task<TypedResponse<List<SchemaReadV3>>> getSchemasApiV3SchemasGet() const;
    QCoro::Task<TypedResponse<SchemaReadV3>> createSchemaApiV3SchemasPost(const SchemaCreateV3& schemaCreateV3) const;
    QCoro::Task<TypedResponse<SchemaReadV3>> updateSchemaApiV3SchemasSchemaUuidPatch(
        const QString& schemaUuid, const SchemaUpdateV3& schemaUpdateV3) const;
    // Undecoded: any accepted reply counts as success.
    QCoro::Task<http::HttpResponse> deleteSchemaApiV3SchemasSchemaUuidDelete(const QString& schemaUuid) const;
};

}  // namespace sondrix::rest::api
