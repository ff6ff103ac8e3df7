/*
 * Keeps an edited copy of one dataset's texts, tags and attribute pairs, and writes it to the
 * server and the local mirror. The setters store what is typed without asking for a redraw;
 * adding, removing or copying rows emits rowsChanged. A save hands the cleaned attributes to
 * saveSteps, which goes to the server first and the mirror second, and turns the result into a
 * SaveOutcome for the dialog. The required keys are read once at construction and keep their rows
 * through edits and copies.
 */
#include "ui/dataset_actions/dataset_editor_controller.h"

#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "localdb/console.h"
#include "localdb/dataset_dao.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::DatasetDB;
using sondrix::browser::DatasetDBPtr;

namespace {

const QString kNewDatasetName = QStringLiteral("New Dataset");

QString pairText(const AttributePair& pair)
{
    return QStringLiteral("MapEntry(") + pair.first + QStringLiteral(": ") + pair.second + QLatin1Char(')');
}

std::vector<AttributePair> pairsOf(const localdb::AttributeMap& map)
{
    std::vector<AttributePair> out;
    for (const auto& [key, value] : map) {
        out.emplace_back(key, value);
    }
    return out;
}

// The attributes of the server record's schema, or none.
const rest::List<rest::SchemaAttributes>* recordSchemaAttributes(const DatasetDB& dataset)
{
    // The result points into the server record, not at a copy, so use it only while the dataset
    // keeps that record. Null covers both a dataset without a server record and a scope without a
    // schema.
    if (!dataset.remoteDataset) {
        return nullptr;
    }
    const auto& scope = (*dataset.remoteDataset)->scope;
    if (!scope->schema) {
        return nullptr;
    }
    return &(*scope->schema)->schema->attributes;
}

}  // namespace

QStringList requiredKeysOf(const DatasetDB& dataset)
{
    const auto& scope = sondrix::browser::selectedScope();
    // The selected scope speaks for the dataset only when it is the dataset's own scope: an opened dataset
    // of another scope keeps the rules of the scope it lives in.
    if (scope && (*scope)->uid == dataset.scopeUuid && (*scope)->included && (**(*scope)->included).schemas &&
        !(**(*scope)->included).schemas->isEmpty()) {
        // Only the first schema counts. Once it has an attribute list, that list decides even if
        // it requires nothing: the result is then empty and the server record is not consulted.
        const auto& definition = (*(**(*scope)->included).schemas)[0]->schema;
        if (definition->attributes) {
            QStringList keys;
            for (const auto& attribute : *definition->attributes) {
                if (attribute->isRequired.value_or(false)) {
                    keys << attribute->name;
                }
            }
            return keys;
        }
    }
    QStringList keys;
    if (const auto* attributes = recordSchemaAttributes(dataset)) {
        for (const auto& attribute : *attributes) {
            if (attribute->isRequired) {
                keys << attribute->attributeName;
            }
        }
    }
    return keys;
}

QString schemaSummaryOf(const DatasetDB& dataset)
{
    const auto* attributes = recordSchemaAttributes(dataset);
    if (!attributes || attributes->isEmpty()) {
        return {};
    }
    QString text = QStringLiteral("Schema applies to this dataset:<br>");
    for (const auto& attribute : *attributes) {
        // Names, values and patterns are escaped because this is rich text, where an angle bracket
        // in a pattern would be read as markup. A required attribute color that accepts red and
        // blue renders as "color: Required, Accepted values: [red, blue]".
        text += QStringLiteral("<b>") + attribute->attributeName.toHtmlEscaped() + QStringLiteral(": </b>");
        if (attribute->isRequired) {
            text += QStringLiteral(" Required, ");
        }
        if (attribute->defaultValues && !attribute->defaultValues->isEmpty()) {
            QStringList values;
            for (const QString& v : *attribute->defaultValues) {
                values << v.toHtmlEscaped();
            }
            text += QStringLiteral(" Accepted values: [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        if (attribute->regexValidation && !attribute->regexValidation->isEmpty()) {
            text += QStringLiteral(" Regex: ") + attribute->regexValidation->toHtmlEscaped();
        }
        text += QStringLiteral("<br>");
    }
    return text;
}

localdb::AttributeMap attributeMapOf(const std::vector<AttributePair>& pairs)
{
    // Repeated keys are merged before empty entries are dropped, and the order matters: for (a,
    // 1), (a, empty) the later pair wins, so a ends up empty and leaves the result. Dropping first
    // would let the earlier 1 through.
    localdb::AttributeMap all;
    for (const auto& [key, value] : pairs) {
        all.set(key, value);
    }
    localdb::AttributeMap out;
    for (const auto& [key, value] : all) {
        if (!key.isEmpty() && !value.isEmpty()) {
            out.set(key, value);
        }
    }
    return out;
}

QStringList nonEmptyTags(const QStringList& tags)
{
    QStringList out;
    for (const QString& tag : tags) {
        if (!tag.isEmpty()) {
            out << tag;
        }
    }
    return out;
}

DatasetEditorController::DatasetEditorController(const AppServices& services, DatasetDBPtr dataset, bool createMode,
                                                 QObject* parent)
    : QObject(parent), services_(services), dataset_(std::move(dataset)), createMode_(createMode)
{
    // The dataset must not be null. These fields are copies, so editing the form leaves the
    // dataset itself as it was.
    name_ = dataset_->name;
    description_ = dataset_->description.value_or(QString());
    tags_ = dataset_->keywords;
    attributes_ = pairsOf(dataset_->attributes);
    requiredKeys_ = requiredKeysOf(*dataset_);
    // Needs both attributes_ and requiredKeys_ filled in, so it comes last.
    seedRequiredAttributes();
}

void DatasetEditorController::seedRequiredAttributes()
{
    // Existing rows keep their place and value; missing required keys go to the end with an empty
    // value. With the row (b, 2) and required keys a and b, the form becomes (b, 2), (a, empty). A
    // value left empty is dropped by attributeMapOf at the save.
    for (const QString& key : requiredKeys_) {
        const bool present =
            std::any_of(attributes_.begin(), attributes_.end(), [&](const AttributePair& p) { return p.first == key; });
        if (!present) {
            attributes_.emplace_back(key, QString());
        }
    }
}

void DatasetEditorController::printAttributes() const
{
    QStringList entries;
    for (const auto& [key, value] : attributes_) {
        entries << key + QStringLiteral(": ") + value;
    }
    localdb::printLine(QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

void DatasetEditorController::setTag(int index, const QString& text)
{
    if (index >= 0 && index < tags_.size()) {
        tags_[index] = text;
    }
}

void DatasetEditorController::addKeyword()
{
    // The new row starts as an empty tag; if it is still empty at the save, nonEmptyTags drops it.
    tags_.append(QString());
    emit rowsChanged();
}

void DatasetEditorController::removeKeyword(int index)
{
    if (index >= 0 && index < tags_.size()) {
        tags_.removeAt(index);
        emit rowsChanged();
    }
}

void DatasetEditorController::setKey(int index, const QString& drawnKey, const QString& text)
{
    // A required key can be neither renamed here nor removed in removeAttribute, so its row stays.
    // Its value can still be changed through setValue.
    if (index < 0 || index >= int(attributes_.size()) || text == drawnKey || isRequired(attributes_[index].first)) {
        return;
    }
    attributes_[index].first = text;
    printAttributes();
}

void DatasetEditorController::setValue(int index, const QString& text)
{
    if (index < 0 || index >= int(attributes_.size())) {
        return;
    }
    attributes_[index].second = text;
    printAttributes();
}

void DatasetEditorController::addAttribute()
{
    attributes_.emplace_back(QString(), QString());
    printAttributes();
    emit rowsChanged();
}

void DatasetEditorController::removeAttribute(int index)
{
    if (index < 0 || index >= int(attributes_.size()) || isRequired(attributes_[index].first)) {
        return;
    }
    // Logged before the erase, while the index still names the row being removed.
    localdb::printLine(QStringLiteral("removing attribute at index ") + QString::number(index) + QStringLiteral(": ") +
                       pairText(attributes_[index]));
    attributes_.erase(attributes_.begin() + index);
    printAttributes();
    emit rowsChanged();
}

bool DatasetEditorController::needsCopyConfirmation() const
{
    // True only when every part is filled: an empty description alone makes it false, whatever the
    // other fields hold. Rows seeded for required keys count as attributes even while their values
    // are empty.
    return !attributes_.empty() && !tags_.isEmpty() && !name_.isEmpty() && name_ != kNewDatasetName &&
           !description_.isEmpty();
}

void DatasetEditorController::applyCopyFrom(const DatasetDB& source)
{
    // Only the form takes over the source's content. dataset_ and requiredKeys_ stay, so a later
    // save still writes to the uuid of the edited dataset, and required keys the source lacks come
    // back as empty rows.
    name_ = source.name;
    description_ = source.description.value_or(QString());
    attributes_ = pairsOf(source.attributes);
    tags_ = source.keywords;
    seedRequiredAttributes();
    printAttributes();
    emit rowsChanged();
}

// Returns the server's error text, or none when the server side went through; an exception from
// the mirror is left to save(). Members are used after the waits, so the controller has to stay
// alive until the task ends.
QCoro::Task<std::optional<QString>> DatasetEditorController::saveSteps(localdb::AttributeMap attributes,
                                                                       bool writeLocal)
{
    const DatasetDBPtr dataset = dataset_;  // the dialog may go while the save runs
    client::ApiClient& api = services_.server();
    const QString uuid = dataset->uuid;
    std::optional<QString> serverError;
    if (createMode_) {
        if (!serverCreated_) {
            const client::ApiAction create = [&api, uuid]() -> QCoro::Task<> { co_await api.createEmptyDataset(uuid); };
            const QString what = QStringLiteral("create the dataset on the server");
            serverError = co_await client::runApiAction(create, what);
            serverCreated_ = !serverError;
        }
        // Runs even when the server create failed, passing serverCreated_ as false. localCreated_
        // is set after the wait, so an exception leaves it false and the next save tries the row
        // again.
        if (!localCreated_) {
            const localdb::DateTime collected = sondrix::browser::toLocalDbTime(dataset->collected);
            const QString creator = dataset->creator;
            const QString scopeUuid = dataset->scopeUuid;
            co_await services_.mirror().createEmptyDataset(collected, creator, dataset->ranking, scopeUuid,
                                                           serverCreated_, uuid);
            localCreated_ = true;
        }
    }
    // After a failed create there is nothing to update on the server, and the error of the create
    // is the one returned.
    if (!serverError) {
        using F = rest::DatasetUpdateFields;
        const QString name = name_;
        const QString description = description_;
        const QStringList tags = tags_;
        std::vector<rest::Map<QString>::Entry> entries;
        for (const auto& [key, value] : attributes) {
            entries.emplace_back(key, value);
        }
        const rest::DatasetUpdate update([&](rest::DatasetUpdateBuilder& b) {
            b.set(&F::name, name);
            b.set(&F::description, description);
            b.set(&F::keywords, rest::List<QString>(std::vector<QString>(tags.begin(), tags.end())));
            b.set(&F::attributes, rest::Map<QString>(std::move(entries)));
        });
        const client::ApiAction send = [&api, uuid, update]() -> QCoro::Task<> {
            co_await api.updateDataset(uuid, update);
        };
        const QString what = QStringLiteral("save the dataset to the server");
        serverError = co_await client::runApiAction(send, what);
    }
    // Not tied to the server's answer, so the edit is kept in the mirror even when the server
    // update failed.
    if (writeLocal) {
        localdb::DatasetsCompanion row;
        row.name = name_;
        row.description = std::optional<QString>(description_);
        row.keywords = tags_;
        co_await services_.mirror().datasetDao().updateDatasetAndAttributes(attributes, row, uuid);
    }
    co_return serverError;
}

QCoro::Task<SaveOutcome> DatasetEditorController::save()
{
    SaveOutcome outcome;
    if (saving_) {
        outcome.ignored = true;
        co_return outcome;
    }
    // Set before the first wait, so a second save() started meanwhile finds it and returns as
    // ignored.
    saving_ = true;
    errorMessage_.reset();
    emit stateChanged();

    tags_ = nonEmptyTags(tags_);
    // The rows in attributes_ stay as typed, so a form left open after a failure still holds its
    // empty and repeated entries.
    const localdb::AttributeMap attributes = attributeMapOf(attributes_);
    // A create writes locally even if the dataset has no local record yet, because saveSteps makes
    // the row before updating it.
    const bool writeLocal = createMode_ || dataset_->localDataset != nullptr;
    std::optional<QString> serverError;
    try {
        serverError = co_await saveSteps(attributes, writeLocal);
    } catch (...) {
        core::AppLogger::instance().error(QStringLiteral("Error saving dataset locally: ") +
                                              core::currentExceptionText() + QLatin1Char('\n') +
                                              core::StackTrace::capture().toString(),
                                          std::nullopt, std::nullopt);
        // Clearing saving_ allows another try, and the outcome, still at its defaults, keeps the
        // dialog open.
        saving_ = false;
        errorMessage_ = QStringLiteral("Could not save the dataset locally.");
        emit stateChanged();
        co_return outcome;
    }
    // Three ends: server fine closes without a message; server failed but mirror written closes
    // with the error in the snack bar; server failed with no local side keeps the dialog open and
    // reports through errorMessage_.
    if (!serverError || writeLocal) {
        outcome.callSaved = true;
        outcome.close = true;
        if (serverError) {
            outcome.snackBar = QStringLiteral("Dataset saved locally, but the server update failed. ") + *serverError;
        }
        saving_ = false;
        co_return outcome;
    }
    saving_ = false;
    errorMessage_ = serverError;
    emit stateChanged();
    co_return outcome;
}

}  // namespace sondrix::ui::browserpage
