#pragma once
// The two small dialogs beside the scope dialog's resource and bucket choices: ResourceDialog registers an
// object-store resource with its credentials, NewBucketDialog creates a bucket on the chosen resource. Each
// calls back after a successful creation so the scope dialog reloads its list. The secret key stays in its
// masked field and travels only in the creation body.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sondrix::ui::admin {

class ButtonBusyIndicator;

// The message of the first rule the text breaks, none when valid.
std::optional<QString> bucketNameError(const QString& name);
std::optional<QString> resourceNameError(const QString& name);

class NewBucketDialog : public QDialog {
    Q_OBJECT
public:
    NewBucketDialog(const AppServices& services, std::function<void()> onSubmitted, rest::S3ResourceRead resource,
                    QWidget* parent);
    QLineEdit* nameField() const { return name_; }
    QCheckBox* publicBox() const { return public_; }
    QPushButton* createButton() const { return create_; }
    QString nameError() const;
    QString errorMessage() const;

private:
    QCoro::Task<> create();
    AppServices services_;
    std::function<void()> onSubmitted_;
    rest::S3ResourceRead resource_;
    QLineEdit* name_;
    QLabel* nameError_;
    QCheckBox* public_;
    QLabel* error_;
    QPushButton* create_;
};

class ResourceDialog : public QDialog {
    Q_OBJECT
public:
    ResourceDialog(const AppServices& services, std::function<void()> onSubmitted, QWidget* parent);
    QLineEdit* field(const QString& label) const;
    QComboBox* typeBox() const { return type_; }
    QCheckBox* publicBox() const { return public_; }
    QPushButton* submitButton() const { return submit_; }
    ButtonBusyIndicator* busyIndicator() const { return busy_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The rule message under the field with that label, empty when none.
    QString fieldError(const QString& label) const;
    QString errorMessage() const;
    bool isSubmitting() const { return submitting_; }
    rest::S3ResourceCreate buildBody() const;

private:
    bool validate();
    QCoro::Task<> handleSubmit();
    void setSubmitting(bool submitting);
    QDialogButtonBox* buildButtons();
    AppServices services_;
    std::function<void()> onSubmitted_;
    QList<QPair<QLineEdit*, QLabel*>> fields_;
    QComboBox* type_;
    QCheckBox* public_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* submit_;
    ButtonBusyIndicator* busy_;
    bool submitting_ = false;
};

void openNewBucketDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                         rest::S3ResourceRead resource);
void openAddResourceDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted);

}  // namespace sondrix::ui::admin
