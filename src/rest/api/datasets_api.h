/*
 * Declares the dataset calls, each of which returns a task that yields a typed response. Lookup
 * and update address one dataset by uuid; the other calls are POSTs that describe their input in a
 * request model.
 */
#pragma once
// The older dataset operations under "/api/v2/" (every path ends in "/").
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class DatasetsApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    QCoro::Task<TypedResponse<DatasetRead>> readDatasetByUuidApiV2DatasetGet(const QString& datasetUuid) const;
    // The reply stays general Json, as no model is named for it.
    QCoro::Task<TypedResponse<Json>> updateDatasetApiV2DatasetPatch(const QString& datasetUuid,
                                                                    const DatasetUpdate& datasetUpdate) const;
    QCoro::Task<TypedResponse<Json>> createDatasetApiV2DatasetPost(const DatasetCreate& datasetCreate) const;
    // Without offset or limit the query omits them, leaving paging to the server.
    QCoro::Task<TypedResponse<List<DatasetRead>>> datasetSearchApiV2DatasetsSearchPost(
        const DatasetSearch& datasetSearch, std::optional<qint64> offset = std::nullopt,
        std::optional<qint64> limit = std::nullopt) const;
    QCoro::Task<TypedResponse<Map<List<QString>>>> datasetGetAttributesApiV2DatasetsAttributesPost(
        const DatasetSelection& datasetSelection) const;
    // Takes the same search model as the dataset search, but without paging.
    QCoro::Task<TypedResponse<List<Date>>> datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
        const DatasetSearch& datasetSearch) const;
};

}  // namespace sondrix::rest::api
