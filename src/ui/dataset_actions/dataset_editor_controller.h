#pragma once
// The form state of the dataset editor and its save on both sides, without widgets: name, description, tags,
// attribute rows (with the keys the scope's schema requires), copying from another dataset and the save.
// A create that reached the server is remembered, so a save tried again after a local failure never sends
// the create a second time; the same holds for the local row.
// THREADING: main thread only.
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include "browser/dataset_db.h"
#include "localdb/ordered_map.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::browserpage {

using AttributePair = std::pair<QString, QString>;

// The keys the dataset's schema requires, in schema order: from the selected scope's record when that is
// the dataset's own scope and its first schema lists attributes, else from the dataset's server record.
QStringList requiredKeysOf(const sondrix::browser::DatasetDB& dataset);
// "Schema applies to this dataset:" and one line per schema attribute of the server record, as rich text;
// empty when the record names no schema attribute.
QString schemaSummaryOf(const sondrix::browser::DatasetDB& dataset);

// The pairs in order, a later pair of a used key replacing the value in the key's first place; entries with
// an empty key or value dropped.
localdb::AttributeMap attributeMapOf(const std::vector<AttributePair>& pairs);
// Tags without the empty ones (blanks stay).
QStringList nonEmptyTags(const QStringList& tags);

// What the dialog does after a save attempt.
struct SaveOutcome {
    bool ignored = false;             // a save was already running
    bool callSaved = false;           // call onSaved
    bool close = false;               // close the dialog
    std::optional<QString> snackBar;  // shown before closing
};

class DatasetEditorController : public QObject {
    Q_OBJECT
public:
    // Saves through the server and the local mirror of `services`.
    DatasetEditorController(const AppServices& services, sondrix::browser::DatasetDBPtr dataset, bool createMode,
                            QObject* parent = nullptr);

    const sondrix::browser::DatasetDBPtr& dataset() const { return dataset_; }
    bool createMode() const { return createMode_; }
    const QString& name() const { return name_; }
    const QString& description() const { return description_; }
    const QStringList& tags() const { return tags_; }
    const std::vector<AttributePair>& attributes() const { return attributes_; }
    const QStringList& requiredKeys() const { return requiredKeys_; }
    bool isRequired(const QString& key) const { return requiredKeys_.contains(key); }
    bool saving() const { return saving_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    void setName(const QString& text) { name_ = text; }
    void setDescription(const QString& text) { description_ = text; }
    void setTag(int index, const QString& text);
    void addKeyword();
    void removeKeyword(int index);
    // `drawnKey` is the key the row was drawn with: typing it back changes nothing.
    void setKey(int index, const QString& drawnKey, const QString& text);
    void setValue(int index, const QString& text);
    void addAttribute();
    // A required key's row stays.
    void removeAttribute(int index);

    // True when copying would override a form the user has filled in.
    bool needsCopyConfirmation() const;
    void applyCopyFrom(const sondrix::browser::DatasetDB& source);

    QCoro::Task<SaveOutcome> save();

signals:
    // The rows changed (added, removed, replaced): the view redraws.
    void rowsChanged();
    // Saving or the error message changed.
    void stateChanged();

private:
    void seedRequiredAttributes();
    void printAttributes() const;
    QCoro::Task<std::optional<QString>> saveSteps(localdb::AttributeMap attributes, bool writeLocal);

    AppServices services_;
    sondrix::browser::DatasetDBPtr dataset_;
    bool createMode_;
    QString name_;
    QString description_;
    QStringList tags_;
    std::vector<AttributePair> attributes_;
    QStringList requiredKeys_;
    bool saving_ = false;
    std::optional<QString> errorMessage_;
    bool serverCreated_ = false;
    bool localCreated_ = false;
};

}  // namespace sondrix::ui::browserpage
