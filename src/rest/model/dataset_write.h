/*
 * Defines what a client sends to create or change a dataset, and a wrapper that refers to one by
 * either kind of identifier. The create body has plain members for what it must hold and optionals
 * for the rest. The update body has optionals throughout, so a change can name just the members it
 * touches.
 */
#pragma once
// Dataset create and update bodies, and the dataset reference by UUID or uid.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

// Names its scope by UUID, where DatasetReadFields nests the whole scope, and has no created or
// modified member.
struct DatasetCreateFields {
    using Self = DatasetCreateFields;
    static constexpr const char* kName = "DatasetCreate";

    QString uuid{};
    std::optional<QString> altUid{};
    UtcDateTime collected{};
    QString name{};
    QString creator{};
    std::optional<QString> description{};
    std::optional<QString> notes{};
    List<QString> keywords{};
    qint64 ranking{};
    QString scopeUuid{};
    std::optional<Map<QString>> attributes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(altUid, "alt_uid"),
                               SONDRIX_REST_FIELD(collected, "collected"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(creator, "creator"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(notes, "notes"), SONDRIX_REST_FIELD(keywords, "keywords"),
                               SONDRIX_REST_FIELD(ranking, "ranking"), SONDRIX_REST_FIELD(scopeUuid, "scope_uuid"),
                               SONDRIX_REST_FIELD(attributes, "attributes"));
    }
};

// Has no uuid, collected, creator or scope member, so this body cannot express a change to those.
struct DatasetUpdateFields {
    using Self = DatasetUpdateFields;
    static constexpr const char* kName = "DatasetUpdate";

    std::optional<QString> altUid{};
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QString> notes{};
    // An empty list is a set value and differs from an unset optional: the first says there are no
    // keywords, the second says nothing about them.
    std::optional<List<QString>> keywords{};
    std::optional<qint64> ranking{};
    std::optional<Map<QString>> attributes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(altUid, "alt_uid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(notes, "notes"),
                               SONDRIX_REST_FIELD(keywords, "keywords"), SONDRIX_REST_FIELD(ranking, "ranking"),
                               SONDRIX_REST_FIELD(attributes, "attributes"));
    }
};

// Wraps one string that may be either identifier, marked by kAnyOfWrapper like
// AttributesValueFields.
struct DatasetUuidOrUidFields {
    using Self = DatasetUuidOrUidFields;
    static constexpr const char* kName = "DatasetUuidOrUid";
    static constexpr bool kAnyOfWrapper = true;

    // Both alternatives have the same C++ type, so the type of the held value cannot tell a UUID
    // from a uid.
    AnyOf<QString, QString> anyOf;

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(anyOf, "anyOf")); }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetUuidOrUidFields)
