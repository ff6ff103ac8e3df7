/*
 * Converts a schema between the form the server uses and the model the dialog edits, and sends the
 * result. Reading fills the model and derives the flags that say which restriction is in force.
 * Before sending, the model is cleaned in place and turned into a definition, which the create and
 * the update request share. The requests go through runApiAction, whose optional text is passed on
 * to the caller.
 */
#include "ui/admin/schema_editor.h"

#include <QUuid>

#include "client/api_client.h"
#include "client/app_exception.h"

namespace sondrix::ui::admin {

Schema schemaFromSchemaRead(const rest::SchemaReadV3& read)
{
    Schema schema;
    schema.name = read->name;
    const auto& definition = read->schema;
    schema.restrictAttributes = definition->restrictAttributes.value_or(false);
    // The list is created even if the server sent no attributes, so the dialog can add to it
    // directly.
    schema.attributes.emplace();
    if (definition->attributes) {
        for (const auto& a : *definition->attributes) {
            Attribute attribute;
            attribute.name = a->name;
            attribute.isRequired = a->isRequired.value_or(false);
            if (a->acceptedValues) {
                QStringList values;
                for (const QString& v : *a->acceptedValues) {
                    values << v;
                }
                attribute.acceptedValues = values;
                // An empty list from the server counts as no restriction, so its box starts
                // unticked; the empty pattern below is treated the same way.
                attribute.hasAcceptedValues = !values.isEmpty();
            }
            attribute.regexValidation = a->regexValidation;
            attribute.hasRegexValidation = a->regexValidation && !a->regexValidation->isEmpty();
            attribute.description = a->description;
            attribute.type = a->type;
            schema.attributes->push_back(attribute);
        }
    }
    return schema;
}

void prepareAcceptedValues(Attribute& attribute)
{
    // A missing or empty list becomes one blank value, which gives the user a field to type in.
    if (!attribute.acceptedValues || attribute.acceptedValues->isEmpty()) {
        attribute.acceptedValues = QStringList{QString()};
    }
    QStringList& values = *attribute.acceptedValues;
    // First find the last blank, then drop the others: "", "a", "", "b" has its last blank at
    // position 2 and becomes "a", "", "b". Only truly empty strings count here, so a value of
    // spaces is kept while the user is editing.
    qsizetype lastEmpty = -1;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty()) {
            lastEmpty = i;
        }
    }
    QStringList kept;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!values[i].isEmpty() || i == lastEmpty) {
            kept << values[i];
        }
    }
    values = kept;
}

void cleanupAttributes(Schema& schema)
{
    if (!schema.attributes) {
        return;
    }
    for (Attribute& a : *schema.attributes) {
        // Only a restriction that is switched on gets cleaned; leftover data of one that is off
        // stays in the model, and definitionOf does not send it.
        if (a.hasAcceptedValues && a.acceptedValues) {
            QStringList kept;
            for (const QString& v : *a.acceptedValues) {
                // Trimming serves only the blank test. Values are kept and compared as typed, so "
                // a", "a", "a", " " becomes " a", "a".
                if (!v.trimmed().isEmpty() && !kept.contains(v)) {
                    kept << v;
                }
            }
            if (kept.isEmpty()) {
                a.hasAcceptedValues = false;
                a.acceptedValues.reset();
            } else {
                a.acceptedValues = kept;
            }
        }
        if (a.hasRegexValidation && (!a.regexValidation || a.regexValidation->trimmed().isEmpty())) {
            a.hasRegexValidation = false;
            a.regexValidation.reset();
        }
    }
}

// Builds the definition to send without changing the model, so cleanupAttributes has to run first.
rest::SchemaDefinitionV3Input definitionOf(const Schema& schema)
{
    std::vector<rest::SchemaAttributeV3> attributes;
    for (const Attribute& a : schema.attributes.value_or(std::vector<Attribute>{})) {
        using F = rest::SchemaAttributeV3Fields;
        attributes.emplace_back([&](rest::SchemaAttributeV3Builder& b) {
            b.set(&F::name, a.name);
            b.set(&F::isRequired, a.isRequired);
            b.set(&F::type, a.type);
            if (a.description) {
                b.set(&F::description, *a.description);
            }
            // A restriction that is off is sent as an empty pattern, and likewise as an empty list
            // below, instead of being left out; the request thus states that it no longer applies.
            b.set(&F::regexValidation, a.hasRegexValidation ? a.regexValidation.value_or(QString()) : QString());
            std::vector<QString> values;
            if (a.hasAcceptedValues && a.acceptedValues) {
                values.assign(a.acceptedValues->begin(), a.acceptedValues->end());
            }
            b.set(&F::acceptedValues, rest::List<QString>(values));
        });
    }
    using D = rest::SchemaDefinitionV3InputFields;
    return rest::SchemaDefinitionV3Input([&](rest::SchemaDefinitionV3InputBuilder& b) {
        b.set(&D::attributes, rest::List<rest::SchemaAttributeV3>(attributes));
        b.set(&D::restrictAttributes, schema.restrictAttributes);
    });
}

// The parameters other than `schema` are taken by value and live in the coroutine's frame across
// the wait. `schema` is a reference into the caller and must not be used after the first co_await,
// since the caller may be gone by then.
QCoro::Task<std::optional<QString>> submitSchema(AppServices services, Schema& schema, QString name,
                                                 QString description, std::optional<QString> schemaUuid)
{
    cleanupAttributes(schema);
    const rest::SchemaDefinitionV3Input definition = definitionOf(schema);
    client::ApiClient& api = services.server();
    if (!schemaUuid) {
        using F = rest::SchemaCreateV3Fields;
        const rest::SchemaCreateV3 body([&](rest::SchemaCreateV3Builder& b) {
            // The new schema's uuid is chosen here, outside the action, so it is fixed before the
            // action runs.
            b.set(&F::uuid, QUuid::createUuid().toString(QUuid::WithoutBraces));
            b.set(&F::name, name);
            b.set(&F::description, description);
            b.set(&F::schema, definition);
        });
        client::ApiAction action = [&api, body]() -> QCoro::Task<> {
            co_await api.getSchemasApi().createSchemaApiV3SchemasPost(body);
        };
        const QString actionName = QStringLiteral("create the schema");
        co_return co_await client::runApiAction(std::move(action), actionName);
    }
    using F = rest::SchemaUpdateV3Fields;
    // The uuid is not part of the update body; it goes into the request path.
    const rest::SchemaUpdateV3 body([&](rest::SchemaUpdateV3Builder& b) {
        b.set(&F::name, name);
        b.set(&F::description, description);
        b.set(&F::schema, definition);
    });
    const QString uuid = *schemaUuid;
    client::ApiAction action = [&api, body, uuid]() -> QCoro::Task<> {
        co_await api.getSchemasApi().updateSchemaApiV3SchemasSchemaUuidPatch(uuid, body);
    };
    const QString actionName = QStringLiteral("update the schema");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

QCoro::Task<std::optional<QString>> deleteSchema(AppServices services, QString schemaUuid)
{
    // The action holds its own copies of the uuid and the api, so it does not refer back to this
    // function's parameters.
    client::ApiAction action = [api = services.api, schemaUuid]() -> QCoro::Task<> {
        co_await api->getSchemasApi().deleteSchemaApiV3SchemasSchemaUuidDelete(schemaUuid);
    };
    const QString actionName = QStringLiteral("delete the schema");
    co_return co_await client::runApiAction(std::move(action), actionName);
}

}  // namespace sondrix::ui::admin
