#pragma once
// The input area over a plot (both axes) or inside an axis strip (one axis): turns mouse, wheel, trackpad
// and pinch events into the zoom maths and offers the small context menu (reset, copy a coordinate).
// Input traps handled here: Qt's wheel delta is negated (a positive delta means wheel down); X11 sends the
// context-menu event on press, which would collide with right-drag zoom, so the menu opens on a release
// without drag; trackpad pans arrive as phased wheel events and pinches as native gesture events.
// THREADING: main thread only.
#include <functional>

#include <QPointer>
#include <QWidget>

#include "plotlib/gestures/zoom_pan_math.h"

#include <QMenu>

namespace sondrix::plotlib {

// The clipboard text of a coordinate: the shortest decimal that reads back as the same double, ".0" on whole
// numbers, exponent form below 1e-6 and from 1e21 on, "NaN" for nothing hovered.
QString coordinateText(double value);

class ZoomPanWidget : public QWidget {
    Q_OBJECT
public:
    // A plot area gives both axes, a strip one (the other null); both stay owned by the caller.
    ZoomPanWidget(ZoomTransform& transform, AxisData* xAxis, AxisData* yAxis, std::function<void()> onUpdate,
                  std::function<void(QPointF)> onHover, QWidget* parent = nullptr);

    ZoomPanArea& area() { return area_; }
    // Menu entries for the current area, in order.
    QStringList menuEntries() const;
    void triggerMenuEntry(const QString& entry);
    QMenu* contextMenu() const { return menu_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void openMenu(QPointF local);

    AxisData* xAxis_;
    AxisData* yAxis_;
    ZoomPanArea area_;
    bool secondaryPressed_ = false;
    bool dragged_ = false;
    bool panning_ = false;
    QPointF pressPoint_;
    // Trackpad pan: the focal point moves by the summed pixel deltas of one phase.
    QPointF scrollFocal_;
    bool scrolling_ = false;
    double pinchScale_ = 1.0;
    QPointF pinchFocal_;
    QPointer<QMenu> menu_;
};

}  // namespace sondrix::plotlib
