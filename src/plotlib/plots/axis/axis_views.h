#pragma once
// The axis views below and left of a plot: tick marks and labels, the axis text (with mathematics) and its
// offset, and the "log" toggle. They keep no state: the owner lays them out again from its AxisData on every
// rebuild, so the ticks always fit the length the axis gets.
// THREADING: main thread only.
#include <functional>

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include "plotlib/plots/axis/axis_data.h"

class QPainter;

namespace sondrix::plotlib {

class ZoomPanWidget;

// The colours and text styles the plot views paint with, taken from a widget's palette and font.
struct PlotTheme {
    QColor text;  // medium body text: tick marks and labels
    QColor primary;
    QColor onSurface;
    QColor surface;
    QFont smallLabel;  // tick labels
    QFont mediumLabel;
    QFont largeLabel;
};
PlotTheme plotThemeOf(const QWidget& widget);

inline constexpr int kXAxisHeight = 40;
inline constexpr int kYAxisWidth = 70;
inline constexpr int kXStripHeight = 20;  // the x zoom strip over the tick labels
inline constexpr int kYStripWidth = 40;   // the y zoom strip along the right edge

// "label $\;$ (unit)": the text under the x axis and beside the y axis.
QString axisText(const AxisData& axis);

// The axis text as it fits into maxWidth pixels at the size: a label too long is cut with an ellipsis, the
// unit stays.
QString fittedAxisText(const AxisData& axis, const QFont& font, double pixelSize, double maxWidth);

// Paints the ticks of an x axis into a strip of the given width (marks hang down from y = 0).
void paintXAxisTicks(QPainter& painter, const TickMap& ticks, const PlotTheme& theme, double width);
// Paints the ticks of a y axis into a strip of the given size (marks end at the right edge).
void paintYAxisTicks(QPainter& painter, const TickMap& ticks, const PlotTheme& theme, QSizeF size);

// 10 plus the widest label of the map; minus infinity for an empty map.
double calcTicksYWidth(const TickMap& ticks, const PlotTheme& theme);
// The inset of the y axis text from the right edge: calcTicksYWidth clamped to 0..70, 0 when not finite.
double yLabelInset(double ticksWidth);

// The base font of a mathematical label of this size (large above 15, medium otherwise).
QFont latexBaseFont(const PlotTheme& theme, double size);

// The "log" toggle of an axis or the colour bar, in the theme's colours of the moment.
class LogToggleButton : public QPushButton {
    Q_OBJECT
public:
    LogToggleButton(bool flag, std::function<void(bool)> onToggle, QWidget* parent = nullptr);
    bool flag() const { return flag_; }
    // Shows a flag set elsewhere (the plot's settings changed) without calling back.
    void setFlag(bool flag);
    // Vertical: the button turned a quarter counter-clockwise (reading upwards), 20 pixels wide.
    void setOrientation(Qt::Orientation orientation);
    QSize sizeHint() const override;

    struct Colors {
        QColor text;
        QColor fill;
        QColor border;
    };
    // What it paints with now: the primary colour while set, the on-surface colour otherwise.
    Colors colors() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    bool flag_;
    std::function<void(bool)> onToggle_;
    Qt::Orientation orientation_ = Qt::Horizontal;
};

// One axis of a plot. Horizontal: the x axis, 40 pixels high, ticks at the top, the text at the bottom centre,
// the log toggle at the bottom right. Vertical: the y axis, 70 pixels wide, ticks at the right, the text turned
// to read upwards, the toggle at the top left. The owner keeps the AxisData alive while the view lives; a
// resize regenerates the ticks for the new length.
class AxisView : public QWidget {
    Q_OBJECT
public:
    AxisView(Qt::Orientation orientation, AxisData& axis, bool logFlag, std::function<void(bool)> onLogToggled,
             QWidget* parent = nullptr);
    Qt::Orientation orientation() const { return orientation_; }
    const TickMap& ticks() const { return ticks_; }
    // After a zoom or new data: the ticks again for the current length, then a repaint.
    void refresh();
    LogToggleButton* logButton() const { return logButton_; }
    // The strip over the tick labels that zooms and pans this axis alone (20 pixels under the top edge of an x
    // axis, 40 pixels along the right edge of a y axis). Made once; later calls return the same strip.
    ZoomPanWidget* addZoomStrip(ZoomTransform& transform, std::function<void()> onUpdate,
                                std::function<void(QPointF)> onHover);
    ZoomPanWidget* zoomStrip() const { return strip_; }
    // The room the axis text has along the axis, and the text shown in it.
    double labelRoom() const;
    QString labelText(const PlotTheme& theme) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool horizontal() const { return orientation_ == Qt::Horizontal; }
    double length() const { return horizontal() ? width() : height(); }
    void place();
    void paintHorizontal(QPainter& painter, const PlotTheme& theme, const QColor& color);
    void paintVertical(QPainter& painter, const PlotTheme& theme, const QColor& color);

    Qt::Orientation orientation_;
    AxisData& axis_;
    TickMap ticks_;
    LogToggleButton* logButton_;
    ZoomPanWidget* strip_ = nullptr;
};

}  // namespace sondrix::plotlib
