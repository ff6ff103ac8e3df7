#pragma once
// What the zoom-and-pan areas do to a plot's shared zoom transform: wheel zoom, right-drag zoom, one-pointer
// pan, pinch and two-finger zoom, the hover read-out and the resets, over the axes' models. The input areas
// (the plot content and each axis strip) turn their events into these calls.
// THREADING: main thread only.
#include <functional>

#include <QPointF>
#include <QSizeF>

#include "plotlib/plots/axis/axis_data.h"

namespace sondrix::plotlib {

// Scales are kept within these bounds, so that a long zoom never gives an infinite or zero window.
inline constexpr double kMinZoomScale = 1e-9;
inline constexpr double kMaxZoomScale = 1e9;

// The new scales replace entries 0 and 5; the translations move so that the data point under p stays under p
// (p in pixels, y growing downwards, within an area of the given size).
void updateZoom(ZoomTransform& transform, const ZoomTransform& start, QPointF p, QSizeF size, double sx, double sy);

// Wheel: a positive vertical delta zooms in (scale × 0.8), anything else zooms out (scale / 0.8).
double wheelZoomScale(double scale, double verticalDelta);
// Right-drag: d is start − current along the axis; moving right or down zooms in.
double dragZoomScale(double startScale, double d, double extent);
// Two-finger drag with a gesture scale of exactly 1: grows with the square root of the displacement.
double twoFingerZoomScale(double currentScale, double d, double extent);

class ZoomPanArea {
public:
    // The plot area acts on both axes (x and y given); an axis strip on the one axis it is given (the other
    // null). onUpdate runs after each change, once the limits have been written back.
    ZoomPanArea(ZoomTransform& transform, AxisData* xAxis, AxisData* yAxis, std::function<void()> onUpdate,
                std::function<void(QPointF)> onHover = {});

    void setSize(QSizeF size) { size_ = size; }

    void wheel(QPointF p, double verticalDelta);
    // secondaryOnly: the pressed buttons are exactly the secondary one.
    void pointerDown(QPointF p, bool secondaryOnly);
    void pointerMove(QPointF p);
    void pointerUp();
    bool rightZoomActive() const { return rightZoomActive_; }

    void scaleStart(QPointF focalPoint);
    // pointerCount 1: pan; 2: pinch (scale != 1) or two-finger zoom (scale == 1).
    void scaleUpdate(QPointF focalPoint, int pointerCount, double horizontalScale, double verticalScale, double scale);

    // The data values under p (NaN for the axis a strip does not act on); also reported to onHover.
    QPointF hover(QPointF p);
    QPointF hoverValue() const { return hoverValue_; }

    // Back to automatic limits on the axes acted on.
    void resetView();

private:
    void onChange();

    ZoomTransform& transform_;
    AxisData* xAxis_;
    AxisData* yAxis_;
    std::function<void()> onUpdate_;
    std::function<void(QPointF)> onHover_;
    QSizeF size_{qQNaN(), qQNaN()};
    ZoomTransform startTransform_ = identityTransform();
    double startTranslation_[3] = {0, 0, 0};
    QPointF hoverValue_{qQNaN(), qQNaN()};
    QPointF startPoint_;
    bool rightZoomActive_ = false;
};

}  // namespace sondrix::plotlib
