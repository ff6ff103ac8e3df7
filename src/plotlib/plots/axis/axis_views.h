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

// "label $\;$ (unit)": the text under the x axis and beside the y axis.
QString axisText(const AxisData& axis);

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

class LogToggleButton : public QPushButton {
    Q_OBJECT
public:
    LogToggleButton(bool flag, std::function<void(bool)> onToggle, const PlotTheme& theme, QWidget* parent = nullptr);
    bool flag() const { return flag_; }

private:
    bool flag_;
    std::function<void(bool)> onToggle_;
};

// The x axis, 40 pixels high: ticks at the top, the text at the bottom centre, the log toggle at the bottom right. The
// owner keeps the AxisData alive while the view lives; a resize regenerates the ticks.
class XAxisView : public QWidget {
    Q_OBJECT
public:
    XAxisView(AxisData& axis, bool logFlag, std::function<void(bool)> onLogToggled, QWidget* parent = nullptr);
    const TickMap& ticks() const { return ticks_; }
    // After a zoom or new data: the ticks again for the current length, then a repaint.
    void refresh();
    LogToggleButton* logButton() const { return logButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AxisData& axis_;
    TickMap ticks_;
    LogToggleButton* logButton_;
};

// The y axis: 70 pixels wide; ticks at the right, the text turned to read upwards, the toggle at the top left.
class YAxisView : public QWidget {
    Q_OBJECT
public:
    YAxisView(AxisData& axis, bool logFlag, std::function<void(bool)> onLogToggled, QWidget* parent = nullptr);
    const TickMap& ticks() const { return ticks_; }
    // After a zoom or new data: the ticks again for the current length, then a repaint.
    void refresh();
    LogToggleButton* logButton() const { return logButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AxisData& axis_;
    TickMap ticks_;
    LogToggleButton* logButton_;
};

}  // namespace sondrix::plotlib
