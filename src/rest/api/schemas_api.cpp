/*
 * Lists, creates, updates and deletes metadata schemas by handing OperationCall values to ApiBase.
 * The deletion returns the raw reply through undecoded, while the others decode it through typed.
 */
#include "rest/api/schemas_api.h"

namespace sondrix::rest::api {

namespace {
const QByteArray kJson = "application/json";
// Must pass through fillPath before sending: a schema_uuid of "a/b" gives "/api/v3/schemas/a%2Fb".
const QString kOne = QStringLiteral("/api/v3/schemas/{schema_uuid}");
}  // namespace

QCoro::Task<TypedResponse<List<SchemaReadV3>>> SchemasApi::getSchemasApiV3SchemasGet() const
{
    // Both filters are fixed, so a caller who wants fewer schemas has to filter the decoded list.
    return typed<List<SchemaReadV3>>(
        {"GET",
         QStringLiteral("/api/v3/schemas"),
         {{QStringLiteral("name"), QString()}, {QStringLiteral("include_deprecated"), true}}});
}

QCoro::Task<TypedResponse<SchemaReadV3>> SchemasApi::createSchemaApiV3SchemasPost(
    const SchemaCreateV3& schemaCreateV3) const
{
    return typed<SchemaReadV3>({"POST", QStringLiteral("/api/v3/schemas"), {}, json(schemaCreateV3), kJson});
}

QCoro::Task<TypedResponse<SchemaReadV3>> SchemasApi::updateSchemaApiV3SchemasSchemaUuidPatch(
    const QString& schemaUuid, const SchemaUpdateV3& schemaUpdateV3) const
{
    return typed<SchemaReadV3>(
        {"PATCH", fillPath(kOne, {{QStringLiteral("schema_uuid"), schemaUuid}}), {}, json(schemaUpdateV3), kJson});
}

QCoro::Task<http::HttpResponse> SchemasApi::deleteSchemaApiV3SchemasSchemaUuidDelete(const QString& schemaUuid) const
{
    // Nothing is decoded, so an unexpected reply body cannot raise the decoding failure that typed
    // could.
    return undecoded({"DELETE", fillPath(kOne, {{QStringLiteral("schema_uuid"), schemaUuid}})});
}

}  // namespace sondrix::rest::api
