/*
 * Describes two dataset records as plain structs whose fields() tuples pair members with their
 * wire keys, so generic model code can walk a record without knowing its type. One record nests
 * its scope and files as whole values, while the V3 record refers to scope, schema and related
 * datasets by string. A new member needs an entry in fields() as well, since the tuple is what the
 * generic code gets to see. A new struct needs an extern line here and the matching instantiation
 * line in the .cpp.
 */
#pragma once
// Dataset records of both interface versions.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/dataset_search.h"
#include "rest/model/enums.h"
#include "rest/model/file_version.h"
#include "rest/model/forward.h"
#include "rest/model/scope_v2.h"

namespace sondrix::rest {

// Holds a ScopeRead and FileRead values directly, which is why scope_v2.h and file_version.h are
// included above.
struct DatasetReadFields {
    using Self = DatasetReadFields;
    static constexpr const char* kName = "DatasetRead";

    QString uuid{};
    std::optional<QString> altUid{};
    UtcDateTime collected{};
    QString name{};
    QString creator{};
    std::optional<QString> description{};
    std::optional<QString> notes{};
    List<QString> keywords{};
    qint64 ranking{};
    UtcDateTime created{};
    UtcDateTime modified{};
    ScopeRead scope{};
    // Values are plain strings here, unlike the typed values of the V3 record. An unset optional
    // is a different state from a map with no entries.
    std::optional<Map<QString>> attributes{};
    List<FileRead> files{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(altUid, "alt_uid"),
                               SONDRIX_REST_FIELD(collected, "collected"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(creator, "creator"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(notes, "notes"), SONDRIX_REST_FIELD(keywords, "keywords"),
                               SONDRIX_REST_FIELD(ranking, "ranking"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"), SONDRIX_REST_FIELD(scope, "scope"),
                               SONDRIX_REST_FIELD(attributes, "attributes"), SONDRIX_REST_FIELD(files, "files"));
    }
};

// Uses the keys rank and tags where the record above has ranking and keywords, so the two structs
// cannot read each other's bodies field for field.
struct DatasetReadV3Fields {
    using Self = DatasetReadV3Fields;
    static constexpr const char* kName = "DatasetReadV3";

    QString name{};
    std::optional<QString> description{};
    UtcDateTime collected{};
    std::optional<QString> uid{};
    QString uuid{};
    QString scopeUid{};
    QString schemaUid{};
    qint64 rank{};
    List<QString> tags{};
    bool isMutable{};
    // Each value is an AttributesValue from dataset_search.h and so may be text, an integer or a
    // Number.
    Map<AttributesValue> attributes{};
    std::optional<QString> creator{};
    List<QString> parentDatasets{};
    List<QString> childDatasets{};
    UtcDateTime created{};
    UtcDateTime modified{};

    // The optional members description, uid and creator carry kAlwaysWritten here; the optional
    // members of DatasetReadFields carry no flag.
    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description", kAlwaysWritten),
            SONDRIX_REST_FIELD(collected, "collected"), SONDRIX_REST_FIELD(uid, "uid", kAlwaysWritten),
            SONDRIX_REST_FIELD(uuid, "uuid"), SONDRIX_REST_FIELD(scopeUid, "scope_uid"),
            SONDRIX_REST_FIELD(schemaUid, "schema_uid"), SONDRIX_REST_FIELD(rank, "rank"),
            SONDRIX_REST_FIELD(tags, "tags"), SONDRIX_REST_FIELD(isMutable, "is_mutable"),
            SONDRIX_REST_FIELD(attributes, "attributes"), SONDRIX_REST_FIELD(creator, "creator", kAlwaysWritten),
            SONDRIX_REST_FIELD(parentDatasets, "parent_datasets"), SONDRIX_REST_FIELD(childDatasets, "child_datasets"),
            SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::DatasetReadV3Fields)
