#pragma once
// The dataset editor dialog: a thin view over DatasetEditorController (name, description, tags, attribute
// rows with the required keys marked, the schema summary, copying from another dataset, save and cancel).
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>

#include <QDialog>
#include <QPointer>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "ui/dataset_actions/dataset_editor_controller.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class QScrollArea;

namespace sondrix::ui::browserpage {

class DatasetEditorWidget : public QWidget {
    Q_OBJECT
public:
    // `list` is the list state whose most recent other dataset "Copy from last dataset" takes (may be null).
    DatasetEditorWidget(const AppServices& services, sondrix::browser::DatasetDBPtr dataset,
                        std::function<void()> onSaved, QPointer<sondrix::browser::DsListNotifier> list, bool createMode,
                        QWidget* parent = nullptr);

    DatasetEditorController& controller() { return *controller_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return error_; }

    void startSave();
    void copyFromLast();
    void copyFromPicked();
    // Copies after asking when the form would lose what the user filled in.
    void copyFrom(const sondrix::browser::DatasetDBPtr& source);

    static constexpr int kMinWidth = 400;
    static constexpr int kMaxWidth = 700;
    // The whole form without scrolling, 400 to 700 px wide.
    QSize sizeHint() const override;
    // Sizes the editor's window to the form, at most 90 % of the window it was opened over (or of the
    // screen); once shown it only grows, so a rebuild never shrinks it under the user.
    void fitWindow();

signals:
    // The save ended with the dialog to close.
    void closeRequested();

private:
    // "Copy from last dataset" and "Copy from dataset…", centred under the form.
    QHBoxLayout* buildCopyRow(QWidget* body);
    // The error line and the "Cancel" and "Save" buttons below the form.
    void buildFooter(QVBoxLayout* outer);
    void addSaveShortcuts();
    void rebuildRows();
    // The tag rows and the attribute rows (required keys marked and fixed) of a rebuilt form.
    void addTagRows(QWidget* block, QVBoxLayout* layout);
    void addAttributeRows(QWidget* block, QVBoxLayout* layout);
    void refreshState();

    std::shared_ptr<DatasetEditorController> controller_;
    std::function<void()> onSaved_;
    QPointer<sondrix::browser::DsListNotifier> list_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

class DatasetEditorDialog : public QDialog {
    Q_OBJECT
public:
    DatasetEditorDialog(const AppServices& services, sondrix::browser::DatasetDBPtr dataset,
                        std::function<void()> onSaved, QPointer<sondrix::browser::DsListNotifier> list, bool createMode,
                        QWidget* parent);
    DatasetEditorWidget* editor() const { return editor_; }

private:
    DatasetEditorWidget* editor_;
};

// Opens the editor over `context` and returns at once (the dialog deletes itself once closed).
DatasetEditorDialog* showEditDsDialog(const AppServices& services, QWidget* context,
                                      sondrix::browser::DatasetDBPtr dataset, std::function<void()> onSaved,
                                      QPointer<sondrix::browser::DsListNotifier> list = nullptr,
                                      bool createMode = false);

}  // namespace sondrix::ui::browserpage
