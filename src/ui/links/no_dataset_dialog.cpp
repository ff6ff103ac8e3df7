#include "ui/links/no_dataset_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace sondrix::ui {

namespace {

const QString kDialogName = QStringLiteral("noDatasetDialog");

// The dialog of this kind that the window shows now, if any.
QMessageBox* shownDialog(QWidget* parent)
{
    QList<QMessageBox*> candidates;
    if (parent) {
        candidates = parent->window()->findChildren<QMessageBox*>(kDialogName);
    } else {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->objectName() == kDialogName) {
                candidates.append(box);
            }
        }
    }
    for (QMessageBox* box : candidates) {
        if (!box->isHidden()) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

QMessageBox* showNoDatasetDialog(QWidget* parent, const QString& message)
{
    // One at a time: a burst of failed links must not stack up a dialog each.
    if (QMessageBox* shown = shownDialog(parent)) {
        shown->setText(message);
        return shown;
    }
    auto* box = new QMessageBox(parent);
    box->setObjectName(kDialogName);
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
