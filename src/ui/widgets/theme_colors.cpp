#include "ui/widgets/theme_colors.h"

#include <QWidget>

namespace sondrix::ui {

bool isDarkPalette(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

core::ColorScheme themeScheme(const QWidget* widget)
{
    return core::sondrixColorScheme(isDarkPalette(widget));
}

QColor orFallback(const QColor& color, const QColor& fallback)
{
    return color.isValid() ? color : fallback;
}

}  // namespace sondrix::ui
