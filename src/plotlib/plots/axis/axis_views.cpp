/*
 * Lays out and paints the axes beside a plot, with their ticks, text, offset and log toggle.
 * AxisView has its AxisData generate ticks on refresh and on resize, keeps the resulting map, and
 * paints from it. Painting also reads the unit and offset text that the last tick generation left
 * in the AxisData, so a change to the axis needs a refresh before it shows correctly. Colours and
 * fonts are taken from the palette and font anew at each paint. The toggle reports a click through
 * its callback and waits for setFlag to change its look.
 */
#include "plotlib/plots/axis/axis_views.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "plotlib/gestures/zoom_pan_widget.h"
#include "plotlib/latex/latex_text.h"

namespace sondrix::plotlib {
namespace {

constexpr double kTickStroke = 1.5;
constexpr int kLabelSize = 17;
constexpr int kOffsetSize = 15;

QFont sized(QFont f, int pixels)
{
    f.setPixelSize(pixels);
    return f;
}

// The size of a tick label laid out between the minimum and maximum widths (one line, elided never).
QSizeF labelSize(const QFontMetricsF& metrics, const QString& label, double minWidth, double maxWidth)
{
    // Limits the box and not the text: a label 4 pixels wide gets a box of 10, one of 140 gets the
    // maximum.
    const double w = std::clamp(metrics.horizontalAdvance(label), minWidth, maxWidth);
    return {w, metrics.height()};
}

QPen tickPen(const PlotTheme& theme)
{
    QPen pen(theme.text.isValid() ? theme.text : QColor(Qt::black));
    pen.setWidthF(kTickStroke);
    // A flat cap ends the mark at its end point; a square cap would add 0.75 pixels at each end of
    // a mark only 3 or 5 long.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

}  // namespace

// The result is a copy that does not follow later palette changes, so callers here build a new one
// each time they need colours.
PlotTheme plotThemeOf(const QWidget& widget)
{
    const QPalette& p = widget.palette();
    PlotTheme t;
    t.text = p.color(QPalette::WindowText);
    t.primary = p.color(QPalette::Highlight);
    t.onSurface = p.color(QPalette::WindowText);
    t.surface = p.color(QPalette::Base);
    t.smallLabel = sized(widget.font(), 11);
    t.mediumLabel = sized(widget.font(), 12);
    t.largeLabel = sized(widget.font(), 14);
    return t;
}

QString axisText(const AxisData& axis)
{
    // The part between the dollar signs is a LaTeX thick space, so this text has to be drawn
    // through LatexText and not as a plain string.
    return axis.label() + QStringLiteral(" $\\;$ (") + axis.shownUnit() + QStringLiteral(")");
}

QString fittedAxisText(const AxisData& axis, const QFont& font, double pixelSize, double maxWidth)
{
    const QString full = axisText(axis);
    // Lays out the whole candidate each time, because the width of mathematics cannot be told from
    // its character count.
    const auto fits = [&](const QString& text) { return LatexText(text, font, pixelSize).size().width() <= maxWidth; };
    if (fits(full)) {
        return full;
    }
    // The label gives way, the unit stays: the longest start of the label that fits, with an ellipsis.
    const QString label = axis.label();
    const QString tail = QStringLiteral("\u2026 $\\;$ (") + axis.shownUnit() + QStringLiteral(")");
    qsizetype lo = 0;
    qsizetype hi = label.size();
    // Binary search for the longest start that fits, relying on a longer start not being narrower.
    // Rounding mid up keeps it moving: with lo = 3 and hi = 4 it tries 4, whereas rounding down
    // would give lo = 3 again without end.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(label.left(mid).trimmed() + tail)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // If no character fits, lo is 0 and the ellipsis with the unit is returned, even when that
    // alone is wider than maxWidth.
    return label.left(lo).trimmed() + tail;
}

void paintXAxisTicks(QPainter& painter, const TickMap& ticks, const PlotTheme& theme, double width)
{
    painter.save();
    painter.setPen(tickPen(theme));
    painter.setFont(theme.smallLabel);
    const QFontMetricsF metrics(theme.smallLabel);
    for (const auto& [p, label] : ticks.entries()) {
        if (!std::isfinite(p)) {
            continue;
        }
        const bool major = !label.isEmpty();
        painter.drawLine(QPointF(p, 0), QPointF(p, major ? 5 : 3));
        if (!major) {
            continue;
        }
        const QSizeF size = labelSize(metrics, label, 10, 100);
        double left = p - size.width() / 2;
        // Keeps the label inside the strip. With a width of 200 and a 30 pixel label, a mark at 10
        // has its label from 0, one at 100 is centred from 85, and one at 180 has it from 150,
        // ending at the mark.
        if (left < 0) {
            left = 0;
        } else if (p + size.width() > width) {
            left = p - size.width();
        }
        painter.drawText(QRectF(QPointF(left, 3), size), Qt::AlignCenter | Qt::TextSingleLine, label);
    }
    painter.restore();
}

void paintYAxisTicks(QPainter& painter, const TickMap& ticks, const PlotTheme& theme, QSizeF size)
{
    painter.save();
    painter.setPen(tickPen(theme));
    painter.setFont(theme.smallLabel);
    const QFontMetricsF metrics(theme.smallLabel);
    const double w = size.width();
    for (const auto& [p, label] : ticks.entries()) {
        if (!std::isfinite(p)) {
            continue;
        }
        const bool major = !label.isEmpty();
        painter.drawLine(QPointF(w - (major ? 5 : 3), p), QPointF(w, p));
        if (!major) {
            continue;
        }
        const QSizeF ls = labelSize(metrics, label, 10, 50);
        // Centred on the mark, but moved inside at the ends: in a height of 200 with labels 14
        // high, a mark at 3 gives top 0 and one at 198 gives 184, with the label standing on the
        // mark.
        double top = p - ls.height() / 2;
        if (top < 0) {
            top = 0;
        } else if (p + ls.height() / 2 > size.height()) {
            top = p - ls.height();
        }
        // The labels end in one column 10 pixels from the right edge, which leaves 5 pixels
        // between them and the longest marks.
        painter.drawText(QRectF(QPointF(w - 10 - ls.width(), top), ls), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.restore();
}

double calcTicksYWidth(const TickMap& ticks, const PlotTheme& theme)
{
    if (ticks.empty()) {
        return -std::numeric_limits<double>::infinity();
    }
    const QFontMetricsF metrics(theme.smallLabel);
    double room = std::numeric_limits<double>::infinity();
    for (const auto& entry : ticks.entries()) {
        // Finds the space left of the widest label once 10 of the 70 pixels are set aside for the
        // marks: a widest label of 35 leaves 25 and returns 45. The numbers repeat the spacing and
        // label widths of paintYAxisTicks, so the two must change together. A minor tick counts as
        // 10 wide.
        room = std::min(room, 60 - labelSize(metrics, entry.second, 10, 50).width());
    }
    return 70 - room;
}

double yLabelInset(double ticksWidth)
{
    return std::isfinite(ticksWidth) ? std::clamp(ticksWidth, 0.0, static_cast<double>(kYAxisWidth)) : 0.0;
}

QFont latexBaseFont(const PlotTheme& theme, double size)
{
    // The axis text at 17 pixels takes the large font, the offset text at 15 the medium one.
    return size > 15 ? theme.largeLabel : theme.mediumLabel;
}

LogToggleButton::LogToggleButton(bool flag, std::function<void(bool)> onToggle, QWidget* parent)
    : QPushButton(QStringLiteral("log"), parent), flag_(flag), onToggle_(std::move(onToggle))
{
    setObjectName(QStringLiteral("logToggle"));
    setFixedHeight(20);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    restyle();
    connect(this, &QPushButton::clicked, this, [this] {
        if (onToggle_) {
            // Passes on the wanted flag and leaves flag_ alone, so the button shows the old state
            // until its owner calls setFlag.
            onToggle_(!flag_);
        }
    });
}

void LogToggleButton::setFlag(bool flag)
{
    if (flag != flag_) {
        flag_ = flag;
        restyle();
    }
}

void LogToggleButton::setOrientation(Qt::Orientation orientation)
{
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    constexpr int kThickness = 20;
    // A fixed size sets both minimum and maximum, so the direction fixed before has to be released
    // first; otherwise a turned button would be held at 20 by 20 pixels.
    if (orientation_ == Qt::Vertical) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(kThickness);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(kThickness);
    }
    adjustSize();
}

QSize LogToggleButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The extra 8 pixels match the 4 that paintEvent leaves free at each end of the text: an
    // advance of 16.2 gives 25 by 20, or 20 by 25 when vertical.
    const QSize hint(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 8, 20);
    return orientation_ == Qt::Vertical ? hint.transposed() : hint;
}

LogToggleButton::Colors LogToggleButton::colors() const
{
    // Read at paint time from the palette, so that a theme switch shows at once.
    const PlotTheme theme = plotThemeOf(*this);
    const QColor base = flag_ ? theme.primary : theme.onSurface;
    return {flag_ ? base : withAlpha(base, 0.5), withAlpha(base, flag_ ? 0.15 : 0.06),
            withAlpha(base, flag_ ? 0.4 : 0.2)};
}

void LogToggleButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, width(), height());
    if (orientation_ == Qt::Vertical) {
        // Drawn as if it lay flat, then turned to read upwards.
        painter.translate(0, height());
        // The origin has to be at the bottom left before the turn: flat x then runs up the button
        // and flat y to the right, so the drawing falls inside the widget.
        painter.rotate(-90);
        box = QRectF(0, 0, height(), width());
    }
    const Colors c = colors();
    painter.setPen(QPen(c.border, 0.5));
    // withAlpha replaces the alpha and does not multiply it, so a pressed button has the same fill
    // strength whether the flag is set or not.
    painter.setBrush(isDown() ? withAlpha(c.text, 0.25) : c.fill);
    // The inset is half the pen width, which keeps the whole border line inside the widget.
    painter.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    painter.setPen(c.text);
    painter.setFont(font());
    painter.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void LogToggleButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QPushButton::changeEvent(event);
}

void LogToggleButton::restyle()
{
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(flag_ ? QFont::Bold : QFont::Normal);
    setFont(f);
    // Bold text is wider, so the size hint changes with the flag: updateGeometry tells a layout
    // about it, and adjustSize covers a button placed by hand, as in AxisView.
    updateGeometry();
    adjustSize();
    update();
}

AxisView::AxisView(Qt::Orientation orientation, AxisData& axis, bool logFlag, std::function<void(bool)> onLogToggled,
                   QWidget* parent)
    : QWidget(parent), orientation_(orientation), axis_(axis)
{
    if (horizontal()) {
        setFixedHeight(kXAxisHeight);
    } else {
        setFixedWidth(kYAxisWidth);
    }
    // The toggle must exist before place(), which sizes and moves it; the strip may still be null
    // there.
    logButton_ = new LogToggleButton(logFlag, std::move(onLogToggled), this);
    place();
}

ZoomPanWidget* AxisView::addZoomStrip(ZoomTransform& transform, std::function<void()> onUpdate,
                                      std::function<void(QPointF)> onHover)
{
    // A later call drops its arguments, and the strip keeps the transform and callbacks it was
    // first made with.
    if (!strip_) {
        // The axis goes into the x or the y argument and null into the other, which ties the strip
        // to this one direction.
        strip_ = new ZoomPanWidget(transform, horizontal() ? &axis_ : nullptr, horizontal() ? nullptr : &axis_,
                                   std::move(onUpdate), std::move(onHover), this);
        strip_->setObjectName(QStringLiteral("axisZoomStrip"));
        place();
    }
    return strip_;
}

void AxisView::refresh()
{
    ticks_ = axis_.generateTicks(length());
    update();
}

void AxisView::resizeEvent(QResizeEvent* /*event*/)
{
    // Qt paints a widget after a resize, so unlike refresh this needs no update().
    ticks_ = axis_.generateTicks(length());
    place();
}

void AxisView::place()
{
    // The size comes first because the position on an x axis depends on it: a toggle of 25 by 20
    // on an axis 300 wide goes to x = 273 and y = 20, just below the zoom strip.
    logButton_->adjustSize();
    if (horizontal()) {
        logButton_->move(width() - 2 - logButton_->width(), height() - logButton_->height());
    } else {
        logButton_->move(2, 2);
    }
    if (strip_) {
        if (horizontal()) {
            strip_->setGeometry(0, 0, width(), kXStripHeight);
        } else {
            strip_->setGeometry(kYAxisWidth - kYStripWidth, 0, kYStripWidth, height());
        }
        // The strip is created after the toggle and would lie above it, taking the clicks wherever
        // the two overlap.
        logButton_->raise();
    }
}

double AxisView::labelRoom() const
{
    // Centred along the axis, clear of the "log" toggle at one end (and so of the same room at the other).
    const double toggle = horizontal() ? logButton_->width() : logButton_->height();
    // An x axis 300 long with a toggle 25 wide leaves 300 - 2 * 31 = 238 pixels; an axis too short
    // for both ends gives 0, not a negative width.
    return std::max(0.0, length() - 2 * (toggle + 6));
}

QString AxisView::labelText(const PlotTheme& theme) const
{
    // Font and size must be those the paint functions use, or the text would be fitted to a width
    // other than the one drawn.
    return fittedAxisText(axis_, latexBaseFont(theme, kLabelSize), kLabelSize, labelRoom());
}

void AxisView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PlotTheme theme = plotThemeOf(*this);
    const QColor color = theme.text.isValid() ? theme.text : QColor(Qt::black);
    if (horizontal()) {
        paintHorizontal(painter, theme, color);
    } else {
        paintVertical(painter, theme, color);
    }
}

void AxisView::paintHorizontal(QPainter& painter, const PlotTheme& theme, const QColor& color)
{
    paintXAxisTicks(painter, ticks_, theme, width());
    const LatexText label(labelText(theme), latexBaseFont(theme, kLabelSize), kLabelSize);
    const double rowBottom = kXAxisHeight;
    label.paint(painter, QPointF((width() - label.size().width()) / 2, rowBottom - label.size().height()), color);
    if (!axis_.offsetText.isEmpty()) {
        const LatexText offset(axis_.offsetText, latexBaseFont(theme, kOffsetSize), kOffsetSize);
        // The offset text shares the bottom row with the axis text and ends 10 pixels from the
        // right edge.
        offset.paint(painter, QPointF(width() - 10 - offset.size().width(), rowBottom - offset.size().height()), color);
    }
}

void AxisView::paintVertical(QPainter& painter, const PlotTheme& theme, const QColor& color)
{
    painter.setClipRect(rect());
    paintYAxisTicks(painter, ticks_, theme, size());
    // Moves the axis text clear of the tick labels: a widest label of 35 gives an inset of 45, so
    // the text ends at x = 25, where that label's box begins. Without ticks the inset is 0.
    const double inset = yLabelInset(calcTicksYWidth(ticks_, theme));
    const double h = std::isfinite(static_cast<double>(height())) ? height() : 0.0;
    const LatexText label(labelText(theme), latexBaseFont(theme, kLabelSize), kLabelSize);
    // Turned a quarter counter-clockwise: the text's height runs along x, its width up the axis.
    const double right = kYAxisWidth - inset;
    painter.save();
    // After the turn the text runs upwards from the origin, so the origin is its lower end: a text
    // 80 long on an axis 200 high starts at y = 140 and ends at 60, which centres it.
    painter.translate(right - label.size().height(), (h + label.size().width()) / 2);
    painter.rotate(-90);
    label.paint(painter, QPointF(0, 0), color);
    painter.restore();
    if (!axis_.offsetText.isEmpty()) {
        const LatexText offset(axis_.offsetText, latexBaseFont(theme, kOffsetSize), kOffsetSize);
        painter.save();
        // Starting one text width down makes the turned offset end at the top edge, against the
        // left side.
        painter.translate(0, offset.size().width());
        painter.rotate(-90);
        offset.paint(painter, QPointF(0, 0), color);
        painter.restore();
    }
}

}  // namespace sondrix::plotlib
