#pragma once
// The schema administration page and the schema dialog. The page lists every schema (deprecated ones too),
// most recently modified first, and fetches afresh at its first showing, on its refresh button and after
// each submission or deletion; the dialog edits the name, description, attribute restriction and the
// attributes, and deletes a schema after a confirmation.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "rest/model/all_models.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/schema_editor.h"
#include "ui/widgets/app_services.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace sondrix::ui::admin {

class LoadView;

std::vector<int> schemaColumnWidths();
QStringList schemaCells(const rest::SchemaReadV3& schema);

class SchemaManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit SchemaManagementPage(const AppServices& services, QWidget* parent = nullptr);
    AdminList<rest::SchemaReadV3>& list() { return list_; }
    LoadView* listView() const { return view_; }
    void updateSchemaList();

private:
    void showList();
    void openItem(std::optional<rest::SchemaReadV3> item);
    AppServices services_;
    AdminList<rest::SchemaReadV3> list_;
    LoadView* view_;
    std::vector<int> widths_;
};

class SchemaDialog : public QDialog {
    Q_OBJECT
public:
    SchemaDialog(const AppServices& services, std::optional<rest::SchemaReadV3> schemaRead,
                 std::function<void()> onSubmitted, QWidget* parent);
    Schema& schema() { return schema_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* newAttributeButton() const { return newAttribute_; }
    // Rebuilds the attribute forms from the model.
    void rebuild();

private:
    AppServices services_;
    QWidget* buildForm(QWidget* scroll);
    QWidget* buildAttributeForm(int index);
    void addAttributeHeader(QFrame* box, QVBoxLayout* layout, int index);
    void addAcceptedValueFields(QFrame* box, QVBoxLayout* layout, int index);
    void addRegexPattern(QFrame* box, QVBoxLayout* layout, int index);
    QCoro::Task<> onSubmitClicked();
    QCoro::Task<> onDeleteClicked();

    std::optional<rest::SchemaReadV3> schemaRead_;
    std::function<void()> onSubmitted_;
    Schema schema_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QCheckBox* restrict_;
    QWidget* attributes_;
    QVBoxLayout* attributeLayout_;
    QPushButton* newAttribute_;
    QPushButton* delete_ = nullptr;
    QPushButton* submit_;
};

void openSchemaDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                      std::optional<rest::SchemaReadV3> schema);

}  // namespace sondrix::ui::admin
