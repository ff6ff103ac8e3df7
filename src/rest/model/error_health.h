/*
 * Defines the bodies for failed requests and for the state of the service. A validation failure
 * nests in three levels: a list of errors, each with a message and a location, and each location a
 * list of wrapped steps. The general error and the health body are flat and stand apart from that
 * chain.
 */
#pragma once
// The server's error, validation-error and health bodies.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

// Its detail is text, while HTTPValidationErrorFields has a list under the same key, so a reader
// must know which body it has before it reads detail.
struct CorvaneerrorFields {
    using Self = CorvaneerrorFields;
    static constexpr const char* kName = "Corvaneerror";

    QString error{};
    std::optional<QString> detail{};
    std::optional<QString> traceId{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(error, "error"), SONDRIX_REST_FIELD(detail, "detail"),
                               SONDRIX_REST_FIELD(traceId, "trace_id"));
    }
};

struct HTTPValidationErrorFields {
    using Self = HTTPValidationErrorFields;
    static constexpr const char* kName = "HTTPValidationError";

    // The field struct of the element type follows further down, so this line relies on the name
    // ValidationError being declared beforehand.
    std::optional<List<ValidationError>> detail{};

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(detail, "detail")); }
};

struct ValidationErrorFields {
    using Self = ValidationErrorFields;
    static constexpr const char* kName = "ValidationError";

    // The steps form a path in order, and text and integers may be mixed, as in "files", 0,
    // "name".
    List<LocationInner> loc{};
    QString msg{};
    QString type{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(loc, "loc"), SONDRIX_REST_FIELD(msg, "msg"),
                               SONDRIX_REST_FIELD(type, "type"));
    }
};

// One step of a location, either text or an integer, wrapped like the other kAnyOfWrapper types.
struct LocationInnerFields {
    using Self = LocationInnerFields;
    static constexpr const char* kName = "LocationInner";
    static constexpr bool kAnyOfWrapper = true;

    AnyOf<QString, qint64> anyOf;

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(anyOf, "anyOf")); }
};

// Gives one flag per dependency and no combined flag. The flags start as false, so a
// value-initialised struct reports nothing as up.
struct HealthStatusFields {
    using Self = HealthStatusFields;
    static constexpr const char* kName = "HealthStatus";

    bool database{};
    bool objectStore{};
    bool redis{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(database, "database"),
                               SONDRIX_REST_FIELD(objectStore, "object_store"), SONDRIX_REST_FIELD(redis, "redis"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::CorvaneerrorFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::HTTPValidationErrorFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ValidationErrorFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::LocationInnerFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::HealthStatusFields)
