#pragma once
// The submit and delete steps the administration dialogs share: the button waits while the server works, a
// success tells the opener and closes the dialog, a failure is shown and the button works again.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class QAbstractButton;
class QDialog;

namespace sondrix::ui::admin {

// A call to the server: nothing on success, else the message to show.
using DialogCall = std::function<QCoro::Task<std::optional<QString>>()>;

// Runs `call` with `button` disabled. Success: `onDone` (which may outlive the dialog), then the dialog is
// accepted. Failure: the button is enabled again and `onFailure` shows the message. Nothing touches a dialog
// closed meanwhile.
QCoro::Task<> runDialogSubmit(QDialog* dialog, QAbstractButton* button, DialogCall call, std::function<void()> onDone,
                              std::function<void(const QString&)> onFailure);

struct DeleteTexts {
    QString title;
    QString question;
    QString done;           // the snack bar over the opener after the delete
    QString failurePrefix;  // before the server's message
};

// Asks first ("Delete" confirms), then runs `call` with `button` disabled. Success: `texts.done` over the
// opener, `onDone`, and the dialog is accepted; failure: the prefixed message over the dialog.
QCoro::Task<> runDialogDelete(QDialog* dialog, QAbstractButton* button, DeleteTexts texts, DialogCall call,
                              std::function<void()> onDone);

}  // namespace sondrix::ui::admin
