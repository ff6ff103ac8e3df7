#pragma once
// The schema dialog's editor model and what it sends. An attribute has a name, a required flag and at most
// one value restriction (accepted values or a pattern); what the server holds beyond that (an attribute's
// description and type) rides along unchanged, so an edit never drops it.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::admin {

struct Attribute {
    QString name;
    bool isRequired = false;
    bool hasAcceptedValues = false;
    std::optional<QStringList> acceptedValues;
    bool hasRegexValidation = false;
    std::optional<QString> regexValidation;
    // Kept from the server; new attributes have none and the type "string".
    std::optional<QString> description;
    rest::AttributeType type = rest::AttributeType::string;
};

struct Schema {
    std::optional<std::vector<Attribute>> attributes;
    QString name;
    bool restrictAttributes = false;
};

Schema schemaFromSchemaRead(const rest::SchemaReadV3& read);

// The list an attribute's value fields show: never empty, and only its last empty value is kept.
void prepareAcceptedValues(Attribute& attribute);
// Drops blank and repeated accepted values and blank patterns, clearing the restriction that is left empty.
void cleanupAttributes(Schema& schema);
rest::SchemaDefinitionV3Input definitionOf(const Schema& schema);

// Cleans the model up, then creates (no uuid) or updates the schema; none on success, else the message.
QCoro::Task<std::optional<QString>> submitSchema(AppServices services, Schema& schema, QString name,
                                                 QString description, std::optional<QString> schemaUuid);
QCoro::Task<std::optional<QString>> deleteSchema(AppServices services, QString schemaUuid);

}  // namespace sondrix::ui::admin
