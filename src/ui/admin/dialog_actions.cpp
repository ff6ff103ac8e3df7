/*
 * Two coroutines wrap a server call in the button and dialog handling around it. Each keeps the
 * dialog in a QPointer and tests it after a wait, since the user may close the dialog meanwhile.
 * The call and the callbacks are taken by value, so they live in the coroutine's frame until it
 * ends.
 */
#include "ui/admin/dialog_actions.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include "ui/admin/admin_widgets.h"

namespace sondrix::ui::admin {

QCoro::Task<> runDialogSubmit(QDialog* dialog, QAbstractButton* button, DialogCall call, std::function<void()> onDone,
                              std::function<void(const QString&)> onFailure)
{
    QPointer<QDialog> self(dialog);
    button->setEnabled(false);
    const std::optional<QString> message = co_await call();
    if (!message) {
        if (onDone) {
            onDone();
        }
        // Both the wait and onDone can have destroyed the dialog, so it is tested only now.
        if (self) {
            self->accept();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    button->setEnabled(true);
    onFailure(*message);
}

QCoro::Task<> runDialogDelete(QDialog* dialog, QAbstractButton* button, DeleteTexts texts, DialogCall call,
                              std::function<void()> onDone)
{
    QPointer<QDialog> self(dialog);
    const QString yesText = QStringLiteral("Delete");
    const bool yes = co_await askConfirmation(dialog, texts.title, texts.question, yesText);
    if (!yes || !self) {
        co_return;
    }
    // Disabled only after the yes, so a dismissed question leaves the button usable.
    button->setEnabled(false);
    const std::optional<QString> message = co_await call();
    if (!self) {
        co_return;
    }
    button->setEnabled(true);
    if (!message) {
        showSnackBar(self->parentWidget(), texts.done);
        if (onDone) {
            onDone();
        }
        self->accept();
    } else {
        showSnackBar(self, texts.failurePrefix + *message);
    }
}

}  // namespace sondrix::ui::admin
