/*
 * Describes version 3 schemas: attributes sit in a definition, and the read, create and update
 * structs wrap that definition with names and state. The definition exists twice, as Input for
 * create and update and as Output for read, with the same members and keys. fields() ties each
 * member to its key, and the defaults() functions in schema_v3.cpp fill some of the optionals in
 * new builders.
 */
#pragma once
// Metadata schemas of interface version 3.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

struct SchemaAttributeV3Fields {
    using Self = SchemaAttributeV3Fields;
    static constexpr const char* kName = "SchemaAttributeV3";

    QString name{};
    std::optional<QString> description{};
    // Nullopt by initializer, but defaults() turns it into false, so a new builder describes an
    // attribute that may be left out.
    std::optional<bool> isRequired{};
    // Not optional: {} gives the enum's zero value, so "no type chosen" cannot be told apart from
    // that value.
    AttributeType type{};
    std::optional<QString> regexValidation{};
    // Nullopt means no list was given, which differs from a list with no entries.
    std::optional<List<QString>> acceptedValues{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(isRequired, "is_required"), SONDRIX_REST_FIELD(type, "type"),
                               SONDRIX_REST_FIELD(regexValidation, "regex_validation"),
                               SONDRIX_REST_FIELD(acceptedValues, "accepted_values"));
    }
    static void defaults(Builder<Self>& b);
};

// Must stay in step with SchemaDefinitionV3OutputFields in members, keys and defaults(); the two
// are separate types, so a change to one does not carry over.
struct SchemaDefinitionV3InputFields {
    using Self = SchemaDefinitionV3InputFields;
    static constexpr const char* kName = "SchemaDefinitionV3Input";

    std::optional<List<SchemaAttributeV3>> attributes{};
    std::optional<bool> restrictAttributes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(attributes, "attributes"),
                               SONDRIX_REST_FIELD(restrictAttributes, "restrict_attributes"));
    }
    static void defaults(Builder<Self>& b);
};

struct SchemaDefinitionV3OutputFields {
    using Self = SchemaDefinitionV3OutputFields;
    static constexpr const char* kName = "SchemaDefinitionV3Output";

    std::optional<List<SchemaAttributeV3>> attributes{};
    std::optional<bool> restrictAttributes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(attributes, "attributes"),
                               SONDRIX_REST_FIELD(restrictAttributes, "restrict_attributes"));
    }
    static void defaults(Builder<Self>& b);
};

struct SchemaReadV3Fields {
    using Self = SchemaReadV3Fields;
    static constexpr const char* kName = "SchemaReadV3";

    QString uuid{};
    QString name{};
    std::optional<QString> description{};
    SchemaDefinitionV3Output schema{};
    std::optional<bool> deprecated{};
    // No default is set and nothing here ties this to deprecated, so code must cope with
    // deprecated being true while the date is nullopt.
    std::optional<UtcDateTime> deprecatedDate{};
    UtcDateTime created{};
    UtcDateTime modified{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(schema, "schema"),
                               SONDRIX_REST_FIELD(deprecated, "deprecated"),
                               SONDRIX_REST_FIELD(deprecatedDate, "deprecated_date"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"));
    }
    static void defaults(Builder<Self>& b);
};

// Has no defaults(), unlike SchemaCreateFields of version 2: a description nobody sets remains
// nullopt instead of becoming empty text.
struct SchemaCreateV3Fields {
    using Self = SchemaCreateV3Fields;
    static constexpr const char* kName = "SchemaCreateV3";

    QString uuid{};
    QString name{};
    std::optional<QString> description{};
    SchemaDefinitionV3Input schema{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(schema, "schema"));
    }
};

struct SchemaUpdateV3Fields {
    using Self = SchemaUpdateV3Fields;
    static constexpr const char* kName = "SchemaUpdateV3";

    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<SchemaDefinitionV3Input> schema{};
    // Giving this a false default, as SchemaReadV3Fields does, would make a plain rename also
    // carry deprecated = false.
    std::optional<bool> deprecated{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(schema, "schema"), SONDRIX_REST_FIELD(deprecated, "deprecated"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaAttributeV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaDefinitionV3InputFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaDefinitionV3OutputFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaReadV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaCreateV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::SchemaUpdateV3Fields)
