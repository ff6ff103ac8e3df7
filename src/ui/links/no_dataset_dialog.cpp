#include "ui/links/no_dataset_dialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace sondrix::ui {

QMessageBox* showNoDatasetDialog(QWidget* parent, const QString& message)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("noDatasetDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(QStringLiteral("No dataset Found"));
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    QPushButton* close = box->addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    box->setDefaultButton(close);
    box->setEscapeButton(close);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

}  // namespace sondrix::ui
