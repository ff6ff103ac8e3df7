#include "browser/schema_compliance.h"

#include <algorithm>

#include <QRegularExpression>

namespace sondrix::browser {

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
        const QString* value = attributes.find(a->name);
        if (a->isRequired.value_or(false) && !value) {
            out << QStringLiteral("Attribute \"%1\" is required but not present in dataset").arg(a->name);
        }
        if (a->regexValidation && value) {
            const QRegularExpression pattern(*a->regexValidation);
            if (!pattern.isValid()) {
                out << QStringLiteral(
                           "Attribute \"%1\" cannot be checked: the schema's pattern is not valid (Regex: %2)")
                           .arg(a->name, *a->regexValidation);
            } else if (!pattern.match(*value).hasMatch()) {
                out << QStringLiteral("Attribute \"%1\" does not match the required pattern (Regex: %2)")
                           .arg(a->name, *a->regexValidation);
            }
        }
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
    if (!included.schemas || included.schemas->isEmpty()) {
        return std::nullopt;
    }
    return (*included.schemas)[0];
}

}  // namespace sondrix::browser
