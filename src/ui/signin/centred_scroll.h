#pragma once
// The frame of the sign-in pages: their column centred in a frameless scroll area.
// THREADING: main thread only (widgets).
class QScrollArea;
class QWidget;

namespace sondrix::ui {

// A frameless, resizable scroll area over `column` with stretch on both sides of it.
QScrollArea* centredInScroll(QWidget* column);

}  // namespace sondrix::ui
