/*
 * Derives light or dark from a widget's palette and paints theme backgrounds through an event
 * filter, leaving the palette itself alone.
 */
#include "ui/widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace sondrix::ui {

bool isDarkPalette(const QWidget* widget)
{
    // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and counts as dark,
    // #F0F0F0 gives 240 and counts as light.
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

namespace {

class ThemeFill : public QObject {
public:
    ThemeFill(QWidget* widget, std::function<QColor(const QWidget*)> color)
        : QObject(widget), widget_(widget), color_(std::move(color))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            QPainter p(widget_);
            p.fillRect(widget_->rect(), color_(widget_));
        }
        // False lets the paint event go on to the widget, which then draws over the fill.
        return false;
    }

private:
    QWidget* widget_;
    std::function<QColor(const QWidget*)> color_;
};

}  // namespace

// Call it once per widget: the filter installed last runs first, so an earlier opaque fill would
// cover the newer one.
void fillWithThemeColor(QWidget* widget, std::function<QColor(const QWidget*)> color)
{
    widget->setAutoFillBackground(false);
    widget->setAttribute(Qt::WA_StyledBackground, false);
    widget->installEventFilter(new ThemeFill(widget, std::move(color)));
}

}  // namespace sondrix::ui
