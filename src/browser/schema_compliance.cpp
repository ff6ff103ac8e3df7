/*
 * Checks a dataset's attributes against a schema and returns one readable message per violation,
 * in schema order after the messages about attributes that are not allowed. firstIncludedSchema()
 * takes the schema out of a scope record, and its result fits checkSchemaCompliance() directly: no
 * schema means no messages. Violations and unusable patterns are reported as text, not thrown.
 */
#include "browser/schema_compliance.h"

#include <algorithm>

#include <QRegularExpression>

namespace sondrix::browser {

namespace {

// In ECMAScript a `$` outside a character class matches only at the end of the value; in PCRE2 it also matches
// before a final line break, so "12\n" would pass `^[0-9]+$`. Each such `$` becomes PCRE2's `\z`.
QString withEcmaScriptEnd(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 4);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escape is copied as a pair, so "\$" stays a literal dollar and "\]" does not close a
        // class. "^a\$[$]$" becomes "^a\$[$]\z".
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
        } else if (inClass) {
            inClass = c != QLatin1Char(']');
            out += c;
        } else if (c == QLatin1Char('[')) {
            inClass = true;
            out += c;
        } else if (c == QLatin1Char('$')) {
            out += QLatin1String("\\z");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QStringList checkSchemaCompliance(const localdb::AttributeMap& attributes,
                                  const std::optional<rest::SchemaReadV3>& schema)
{
    QStringList out;
    if (!schema) {
        return out;
    }
    const auto& definition = (*schema)->schema;
    const rest::List<rest::SchemaAttributeV3> none;
    const auto& schemaAttributes = definition->attributes ? *definition->attributes : none;
    // With the restriction on and no attribute list in the schema, every key of the dataset is
    // reported.
    if (definition->restrictAttributes.value_or(false)) {
        for (const auto& entry : attributes) {
            const QString& key = entry.first;
            const bool allowed = std::any_of(schemaAttributes.begin(), schemaAttributes.end(),
                                             [&](const rest::SchemaAttributeV3& a) { return a->name == key; });
            if (!allowed) {
                out << QStringLiteral("Attribute \"%1\" is present in dataset but it is not allowed").arg(key);
            }
        }
    }
    for (const auto& a : schemaAttributes) {
        // Null when the dataset lacks the attribute; the pattern and value checks are then
        // skipped, so a missing required attribute gives a single message and a missing optional
        // one gives none.
        const QString* value = attributes.find(a->name);
        if (a->isRequired.value_or(false) && !value) {
            out << QStringLiteral("Attribute \"%1\" is required but not present in dataset").arg(a->name);
        }
        if (a->regexValidation && value) {
            // The match may lie anywhere in the value: "[0-9]+" accepts "ab12" unless the schema
            // anchors it.
            const QRegularExpression pattern(withEcmaScriptEnd(*a->regexValidation));
            if (!pattern.isValid()) {
                out << QStringLiteral(
                           "Attribute \"%1\" cannot be checked: the schema's pattern is not valid (Regex: %2)")
                           .arg(a->name, *a->regexValidation);
            } else if (!pattern.match(*value).hasMatch()) {
                out << QStringLiteral("Attribute \"%1\" does not match the required pattern (Regex: %2)")
                           .arg(a->name, *a->regexValidation);
            }
        }
        // An empty list sets no limit. The comparison is exact, including case, and a value can
        // fail both this and the pattern, giving two messages.
        if (a->acceptedValues && !a->acceptedValues->isEmpty() && value &&
            std::find(a->acceptedValues->begin(), a->acceptedValues->end(), *value) == a->acceptedValues->end()) {
            const QStringList accepted(a->acceptedValues->begin(), a->acceptedValues->end());
            out << QStringLiteral("Attribute \"%1\" is not in the list of allowed values. Only [%2] are allowed")
                       .arg(a->name, accepted.join(QStringLiteral(", ")));
        }
    }
    return out;
}

std::optional<rest::SchemaReadV3> firstIncludedSchema(const std::optional<rest::ScopeReadV3>& scope)
{
    if (!scope || !(*scope)->included) {
        return std::nullopt;
    }
    const auto& included = **(*scope)->included;
    // An absent list and an empty one both mean no schema, which also keeps the index below in
    // range.
    if (!included.schemas || included.schemas->isEmpty()) {
        return std::nullopt;
    }
    return (*included.schemas)[0];
}

}  // namespace sondrix::browser
