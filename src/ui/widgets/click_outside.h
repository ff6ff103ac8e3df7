#pragma once
// Closes a dialog as "Cancel" when the user presses a mouse button outside its frame, on any window of the
// application. While a modal dialog is up the toolkit drops presses on the windows it blocks before any
// event filter sees them, so on X11 the raw button presses are watched as well.
// THREADING: main thread only.
#include <QDialog>

namespace sondrix::ui {

// From now on until `dialog` is destroyed: while it is shown, a press outside its frame rejects it. A press
// on the dialog, on a popup or on a window opened from the dialog (a message box above it) does not, and
// of two such dialogs only the topmost closes.
void closeOnClickOutside(QDialog* dialog);

}  // namespace sondrix::ui
