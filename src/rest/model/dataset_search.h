/*
 * Defines the bodies that pick datasets by criteria, together with the wrapper for one typed
 * attribute value. Search and selection share the scope_uuids and attributes keys, and search adds
 * text, ranking, notes and date criteria. The wrapper is not used by either of them;
 * dataset_read.h includes this header to get it for its V3 record.
 */
#pragma once
// Dataset search and attribute-selection bodies, and the typed attribute value.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

// All members are optional, so a criterion that was not given stays distinct from one given as
// empty, zero or false.
struct DatasetSearchFields {
    using Self = DatasetSearchFields;
    static constexpr const char* kName = "DatasetSearch";

    std::optional<List<QString>> scopeUuids{};
    std::optional<Map<List<QString>>> attributes{};
    std::optional<QString> searchQuery{};
    std::optional<qint64> ranking{};
    // Has three states: unset, true and false. Testing only the optional itself would treat false
    // like true.
    std::optional<bool> hasNotes{};
    std::optional<UtcDateTime> startDate{};
    std::optional<UtcDateTime> endDate{};
    std::optional<QString> timeZone{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(scopeUuids, "scope_uuids"),
                               SONDRIX_REST_FIELD(attributes, "attributes"),
                               SONDRIX_REST_FIELD(searchQuery, "search_query"), SONDRIX_REST_FIELD(ranking, "ranking"),
                               SONDRIX_REST_FIELD(hasNotes, "has_notes"), SONDRIX_REST_FIELD(startDate, "start_date"),
                               SONDRIX_REST_FIELD(endDate, "end_date"), SONDRIX_REST_FIELD(timeZone, "time_zone"));
    }
};

struct DatasetSelectionFields {
    using Self = DatasetSelectionFields;
    static constexpr const char* kName = "DatasetSelection";

    std::optional<List<QString>> scopeUuids{};
    std::optional<Map<List<QString>>> attributes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(scopeUuids, "scope_uuids"),
                               SONDRIX_REST_FIELD(attributes, "attributes"));
    }
};

// Wraps a single value instead of describing an object with several keys; kAnyOfWrapper marks that
// for the generic code.
struct AttributesValueFields {
    using Self = AttributesValueFields;
    static constexpr const char* kName = "AttributesValue";
    static constexpr bool kAnyOfWrapper = true;

    // An integer has its own alternative beside Number, so 5 can be held as qint64.
    AnyOf<QString, qint64, Number> anyOf;

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(anyOf, "anyOf")); }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetSearchFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetSelectionFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::AttributesValueFields)
