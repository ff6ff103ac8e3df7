/*
 * Lets the user pick one dataset in a modal dialog and reports it through a callback. The list
 * widget comes from a replaceable factory, which has to be set before a dialog is built because
 * the constructor asks for it once. A pick stores the dataset and accepts the dialog; the finished
 * signal then carries either that dataset or null to the caller.
 */
#include "ui/dataset_actions/copy_from_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/click_outside.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::DatasetDBPtr;
using sondrix::browser::DsListNotifier;

namespace {

PickListFactory& factorySlot()
{
    // A local static is built on first use, so the factory can be set even during static
    // initialisation elsewhere.
    static PickListFactory factory;
    return factory;
}

// Without a list set, the dialog stays usable: it shows nothing to pick and "Cancel" closes it.
QWidget* emptyPickList(DsListNotifier&, PickCallback, QWidget* parent)
{
    return new QWidget(parent);
}

}  // namespace

void setPickListFactory(PickListFactory factory)
{
    factorySlot() = std::move(factory);
}

PickListFactory pickListFactory()
{
    return factorySlot() ? factorySlot() : PickListFactory(emptyPickList);
}

CopyFromDatasetDialog::CopyFromDatasetDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("copyFromDatasetDialog"));
    setWindowTitle(QStringLiteral("Copy attributes from dataset"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    QWidget* listWidget = pickListFactory()(
        list_, [this](DatasetDBPtr d) { pick(std::move(d)); }, this);
    listWidget->setFixedSize(500, 500);
    layout->addWidget(listWidget);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A press outside the dialog gives no result, as "Cancel" does.
    closeOnClickOutside(this);
    layout->addWidget(buttons);
}

void CopyFromDatasetDialog::pick(DatasetDBPtr dataset)
{
    // The result must be stored before accept(), which emits finished, where the callback reads
    // it.
    result_ = std::move(dataset);
    accept();
}

CopyFromDatasetDialog* showCopyFromDatasetDialog(QWidget* parent, PickCallback onResult)
{
    auto* dialog = new CopyFromDatasetDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onResult](int code) {
        if (onResult) {
            onResult(code == QDialog::Accepted ? dialog->result() : nullptr);
        }
    });
    // open() returns at once, so the caller gets its answer through the callback and never from
    // this call.
    dialog->open();
    return dialog;
}

}  // namespace sondrix::ui::browserpage
