#pragma once
// The colour roles of the theme a widget is drawn in, for the few places that need a role the palette does
// not carry (surface-container, on-inverse-surface, primary-container). The palette the application sets from
// its theme tells the light theme from the dark one.
// THREADING: main thread only (reads a widget's palette).
#include <QColor>

#include "core/theme.h"

class QWidget;

namespace sondrix::ui {

bool isDarkPalette(const QWidget* widget);
core::ColorScheme themeScheme(const QWidget* widget);
// `color`, or `fallback` where the theme leaves the role unset.
QColor orFallback(const QColor& color, const QColor& fallback);

}  // namespace sondrix::ui
