#pragma once
// The colour roles of the theme a widget is drawn in, for the few places that need a role the palette does
// not carry (surface-container, on-inverse-surface, primary-container). The palette the application sets from
// its theme tells the light theme from the dark one.
// THREADING: main thread only (reads a widget's palette).
#include <functional>

#include <QColor>

#include "core/theme.h"

class QWidget;

namespace sondrix::ui {

bool isDarkPalette(const QWidget* widget);
core::ColorScheme themeScheme(const QWidget* widget);
// `color`, or `fallback` where the theme leaves the role unset.
QColor orFallback(const QColor& color, const QColor& fallback);

// Paints `widget`'s background in `color(widget)` before the widget paints itself. The colour is taken at
// every paint, so it follows a theme switch; the palette stays inherited, so the widget's children keep the
// theme's own colours (an explicit palette would stay behind after a switch and pass on to every child).
void fillWithThemeColor(QWidget* widget, std::function<QColor(const QWidget*)> color);

}  // namespace sondrix::ui
