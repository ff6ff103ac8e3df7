#pragma once
// How a dataset's attributes break the metadata schema of its scope: keys the schema does not allow, required
// keys that are missing, values that fail the schema's pattern or are not among its accepted values.
// THREADING: pure functions.
#include <optional>

#include <QStringList>

#include "localdb/ordered_map.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

// The messages in order (restricted keys first, then per schema attribute); empty without a schema.
// Patterns come from the server and are searched anywhere in the value (ECMAScript-style, case-sensitive, not
// multi-line: `$` matches only at the very end);
// a pattern that is not a valid expression gives its own message instead of a match.
QStringList checkSchemaCompliance(const localdb::AttributeMap& attributes,
                                  const std::optional<rest::SchemaReadV3>& schema);

// The first schema included in a scope record, or none.
std::optional<rest::SchemaReadV3> firstIncludedSchema(const std::optional<rest::ScopeReadV3>& scope);

}  // namespace sondrix::browser
