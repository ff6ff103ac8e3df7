#pragma once
// Metadata schemas of interface version 2.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/scope_v2.h"

namespace sondrix::rest {

// One attribute rule. Both optionals start as nullopt, which keeps "no default values given" apart
// from an empty list.
struct SchemaAttributesFields {
    using Self = SchemaAttributesFields;
    // Matches the struct name without its Fields suffix, as in the other structs here.
    static constexpr const char* kName = "SchemaAttributes";

    QString attributeName{};
    bool isRequired{};
    std::optional<List<QString>> defaultValues{};
    std::optional<QString> regexValidation{};

    static constexpr auto fields()
    {
        // Each member needs an entry here: one missing from the tuple has no key name.
        return std::make_tuple(SONDRIX_REST_FIELD(attributeName, "attribute_name"),
                               SONDRIX_REST_FIELD(isRequired, "is_required"),
                               SONDRIX_REST_FIELD(defaultValues, "default_values"),
                               SONDRIX_REST_FIELD(regexValidation, "regex_validation"));
    }
};

struct SchemaDataFields {
    using Self = SchemaDataFields;
    static constexpr const char* kName = "SchemaData";

    List<SchemaAttributes> attributes{};

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(attributes, "attributes")); }
};

struct SchemaReadFields {
    using Self = SchemaReadFields;
    static constexpr const char* kName = "SchemaRead";

    QString uuid{};
    QString name{};
    std::optional<QString> description{};
    SchemaData schema{};
    UtcDateTime created{};
    UtcDateTime modified{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(schema, "schema"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"));
    }
    static void defaults(Builder<Self>& b);
};

// The caller supplies the uuid; created and modified are absent, unlike in SchemaReadFields.
struct SchemaCreateFields {
    using Self = SchemaCreateFields;
    static constexpr const char* kName = "SchemaCreate";

    QString uuid{};
    QString name{};
    std::optional<QString> description{};
    SchemaData schema{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(schema, "schema"));
    }
    static void defaults(Builder<Self>& b);
};

// All members are optional and there is no defaults(), so a field nobody sets stays nullopt and
// can be told apart from one set to empty text. The uuid is not a member, so the schema to change
// has to be named outside this model.
struct SchemaUpdateFields {
    using Self = SchemaUpdateFields;
    static constexpr const char* kName = "SchemaUpdate";

    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<SchemaData> schema{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(schema, "schema"));
    }
};

struct SchemaReadWithScopesFields {
    using Self = SchemaReadWithScopesFields;
    static constexpr const char* kName = "SchemaReadWithScopes";

    QString uuid{};
    QString name{};
    std::optional<QString> description{};
    SchemaData schema{};
    UtcDateTime created{};
    UtcDateTime modified{};
    // These entries carry no schema of their own, so the enclosing schema is not repeated in each
    // scope.
    List<ScopeReadNoSchema> scopes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(schema, "schema"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"),
                               SONDRIX_REST_FIELD(scopes, "scopes"));
    }
    static void defaults(Builder<Self>& b);
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaAttributesFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaDataFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaReadWithScopesFields)
