/*
 * Opens a modal settings dialog and waits for it to finish, and opens a local path with the
 * desktop's handler. Both are coroutines, so a caller learns of the end, or of a failure, by
 * awaiting them.
 */
#include "ui/support/support_dialogs.h"
#include "ui/widgets/click_outside.h"

#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace sondrix::ui {

QCoro::Task<> showSettingsDialog(QWidget* context)
{
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("SettingsDialog"));
    dialog->setWindowTitle(QStringLiteral("Settings"));
    dialog->setModal(true);
    auto* column = new QVBoxLayout(dialog);
    auto* content = new SettingsDialogWidget(dialog);
    column->addWidget(content);
    QObject::connect(content, &SettingsDialogWidget::closeRequested, dialog.data(), &QDialog::reject);
    closeOnClickOutside(dialog);
    dialog->open();
    // Deleted only once the wait has ended: a dialog that deletes itself on closing can leave the wait hanging.
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The QPointer is null if the dialog was destroyed in the meantime, for instance with its
    // parent; nothing is left to delete then.
    if (dialog) {
        dialog->deleteLater();
    }
}

QCoro::Task<> openFileExplorer(QString path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        throw std::runtime_error("Could not open the file explorer.");
    }
    co_return;
}

}  // namespace sondrix::ui
