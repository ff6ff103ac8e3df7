#pragma once
// The alert shown when a link cannot be followed: title "No dataset Found", the message as plain text
// (links come from outside and must not render as rich text), one "Close" button.
// THREADING: main thread only (a widget).
#include <QString>

class QMessageBox;
class QWidget;

namespace sondrix::ui {

// Opens the window-modal dialog without blocking and returns it; it deletes itself when closed. While the
// window already shows one, that one takes the new message instead.
QMessageBox* showNoDatasetDialog(QWidget* parent, const QString& message);

}  // namespace sondrix::ui
