#pragma once
// A short message at the bottom of the window that goes away by itself.
// THREADING: main thread only (a widget).
#include <QString>

class QLabel;
class QWidget;

namespace sondrix::ui {

// Shows `text` over the window of `anchor` for `ms` milliseconds and returns the notice (it deletes itself).
QLabel* showTransientNotice(QWidget* anchor, const QString& text, int ms = 4000);

}  // namespace sondrix::ui
