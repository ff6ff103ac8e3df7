/*
 * Turns each dataset operation into a request and passes it to typed, whose template argument
 * fixes what the reply is decoded into. No function here is a coroutine itself: the request is put
 * together during the call, and the task from typed is returned. Request models travel as JSON
 * bodies, while the uuid and the paging values go into the query.
 */
#include "rest/api/datasets_api.h"

namespace sondrix::rest::api {

namespace {
// Content type for each request here that carries a body.
const QByteArray kJson = "application/json";
}

QCoro::Task<TypedResponse<DatasetRead>> DatasetsApi::readDatasetByUuidApiV2DatasetGet(const QString& datasetUuid) const
{
    // A GET has no body, so body and content type keep their defaults.
    return typed<DatasetRead>(
        {"GET", QStringLiteral("/api/v2/dataset/"), {{QStringLiteral("dataset_uuid"), datasetUuid}}});
}

QCoro::Task<TypedResponse<Json>> DatasetsApi::updateDatasetApiV2DatasetPatch(const QString& datasetUuid,
                                                                             const DatasetUpdate& datasetUpdate) const
{
    // The uuid in the query selects the dataset; the body holds only the changes.
    return typed<Json>({"PATCH",
                        QStringLiteral("/api/v2/dataset/"),
                        {{QStringLiteral("dataset_uuid"), datasetUuid}},
                        json(datasetUpdate),
                        kJson});
}

QCoro::Task<TypedResponse<Json>> DatasetsApi::createDatasetApiV2DatasetPost(const DatasetCreate& datasetCreate) const
{
    return typed<Json>({"POST", QStringLiteral("/api/v2/dataset/"), {}, json(datasetCreate), kJson});
}

QCoro::Task<TypedResponse<List<DatasetRead>>> DatasetsApi::datasetSearchApiV2DatasetsSearchPost(
    const DatasetSearch& datasetSearch, std::optional<qint64> offset, std::optional<qint64> limit) const
{
    // Each paging value is added on its own, so either may be sent without the other, and a given
    // 0 is sent too. The search itself goes into the body.
    http::QueryParameters query;
    if (offset) {
        query.emplace_back(QStringLiteral("offset"), *offset);
    }
    if (limit) {
        query.emplace_back(QStringLiteral("limit"), *limit);
    }
    return typed<List<DatasetRead>>(
        {"POST", QStringLiteral("/api/v2/datasets/search/"), std::move(query), json(datasetSearch), kJson});
}

QCoro::Task<TypedResponse<Map<List<QString>>>> DatasetsApi::datasetGetAttributesApiV2DatasetsAttributesPost(
    const DatasetSelection& datasetSelection) const
{
    // The reply is an object whose values are lists of strings.
    return typed<Map<List<QString>>>(
        {"POST", QStringLiteral("/api/v2/datasets/attributes/"), {}, json(datasetSelection), kJson});
}

QCoro::Task<TypedResponse<List<Date>>> DatasetsApi::datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
    const DatasetSearch& datasetSearch) const
{
    return typed<List<Date>>(
        {"POST", QStringLiteral("/api/v2/datasets/distinct_dates/"), {}, json(datasetSearch), kJson});
}

}  // namespace sondrix::rest::api
