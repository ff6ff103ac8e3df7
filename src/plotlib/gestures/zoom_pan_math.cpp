/*
 * Works out how wheel, drag and pinch input changes a zoom transform that the area holds by
 * reference and shares with its owner. Entries 0 and 5 act as the size of the visible window along
 * x and y, and entries 12 and 13 as its start, so a smaller scale zooms in. A gesture first saves
 * the transform and its start point, and later moves refer back to them, so pointerDown or
 * scaleStart has to precede the updates. While a right-button zoom is active, the scale calls are
 * ignored.
 */
#include "plotlib/gestures/zoom_pan_math.h"

#include <algorithm>
#include <cmath>

namespace sondrix::plotlib {

namespace {

double boundScale(double s)
{
    if (std::isnan(s)) {
        return s;
    }
    // An infinite scale, as from dividing by a pinch factor of 0, ends at the upper bound.
    return std::clamp(s, kMinZoomScale, kMaxZoomScale);
}

double signedRoot(double d)
{
    return d < 0 ? -std::sqrt(-d) : std::sqrt(d);
}

}  // namespace

void updateZoom(ZoomTransform& transform, const ZoomTransform& start, QPointF p, QSizeF size, double sx, double sy)
{
    sx = boundScale(sx);
    sy = boundScale(sy);
    const double w = size.width();
    const double h = size.height();
    transform[0] = sx;
    transform[5] = sy;
    // Keeps start + fraction * scale constant. With p a quarter across, start 0 and scale 1 going
    // to 0.8, the new start is 0.25 * 0.2 = 0.05, and 0.05 + 0.25 * 0.8 is still 0.25.
    transform[12] = start[12] + (p.x() / w) * (start[0] - sx);
    // The y fraction counts from the bottom edge: at height 200, a p.y of 50 gives 0.75.
    transform[13] = start[13] + ((h - p.y()) / h) * (start[5] - sy);
    transform[10] = 0.0;
    transform[14] = 0.0;
    transform[15] = 1.0;
}

double wheelZoomScale(double scale, double verticalDelta)
{
    return verticalDelta > 0 ? scale * 0.8 : scale / 0.8;
}

double dragZoomScale(double startScale, double d, double extent)
{
    // Half the extent gives a factor of 1 + 4 * 0.5 = 3, so equal drags either way multiply or
    // divide by 3 and the scale stays positive.
    return d >= 0 ? startScale * (1.0 + 4.0 * d / extent) : startScale / (1.0 + 4.0 * std::fabs(d) / extent);
}

double twoFingerZoomScale(double currentScale, double d, double extent)
{
    const double e = signedRoot(d);
    // With an extent of 200, a displacement of 100 has the root 10 and gives a factor of 1.2.
    return e >= 0 ? currentScale * (1.0 + 4.0 * e / extent) : currentScale / (1.0 + 4.0 * std::fabs(e) / extent);
}

ZoomPanArea::ZoomPanArea(ZoomTransform& transform, AxisData* xAxis, AxisData* yAxis, std::function<void()> onUpdate,
                         std::function<void(QPointF)> onHover)
    : transform_(transform), xAxis_(xAxis), yAxis_(yAxis), onUpdate_(std::move(onUpdate)), onHover_(std::move(onHover))
{
}

void ZoomPanArea::onChange()
{
    if (xAxis_) {
        xAxis_->updateLimits(transform_);
    }
    if (yAxis_) {
        yAxis_->updateLimits(transform_);
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

void ZoomPanArea::wheel(QPointF p, double verticalDelta)
{
    startTransform_ = transform_;
    // An axis that is not acted on passes its start scale, which makes the translation term in
    // updateZoom zero.
    const double sx = xAxis_ ? wheelZoomScale(startTransform_[0], verticalDelta) : startTransform_[0];
    const double sy = yAxis_ ? wheelZoomScale(startTransform_[5], verticalDelta) : startTransform_[5];
    updateZoom(transform_, startTransform_, p, size_, sx, sy);
    onChange();
}

void ZoomPanArea::pointerDown(QPointF p, bool secondaryOnly)
{
    startTransform_ = transform_;
    if (secondaryOnly) {
        rightZoomActive_ = true;
        startPoint_ = p;
    }
}

void ZoomPanArea::pointerMove(QPointF p)
{
    if (!rightZoomActive_) {
        return;
    }
    const QPointF d = startPoint_ - p;
    const double sx = xAxis_ ? dragZoomScale(startTransform_[0], d.x(), size_.width()) : startTransform_[0];
    const double sy = yAxis_ ? dragZoomScale(startTransform_[5], d.y(), size_.height()) : startTransform_[5];
    // Computed from the saved transform and anchored at the press point, so moving back to that
    // point restores the starting scale.
    updateZoom(transform_, startTransform_, startPoint_, size_, sx, sy);
    onChange();
}

void ZoomPanArea::pointerUp()
{
    rightZoomActive_ = false;
}

void ZoomPanArea::scaleStart(QPointF focalPoint)
{
    if (rightZoomActive_) {
        return;
    }
    startPoint_ = focalPoint;
    startTranslation_[0] = transform_[12];
    startTranslation_[1] = transform_[13];
    startTranslation_[2] = transform_[14];
    startTransform_ = transform_;
}

void ZoomPanArea::scaleUpdate(QPointF focalPoint, int pointerCount, double horizontalScale, double verticalScale,
                              double scale)
{
    if (rightZoomActive_) {
        return;
    }
    const QPointF d = focalPoint - startPoint_;
    if (pointerCount == 1) {
        if (xAxis_) {
            // Content follows the pointer: 100 pixels right in a width of 400 at scale 0.5 lowers
            // the start by 0.125. The y sign is opposite because pixel y grows downwards.
            transform_[12] = startTranslation_[0] - (d.x() / size_.width()) * transform_[0];
        } else {
            transform_[12] = startTranslation_[0];
        }
        if (yAxis_) {
            transform_[13] = startTranslation_[1] + (d.y() / size_.height()) * transform_[5];
        } else {
            transform_[13] = startTranslation_[1];
        }
        transform_[14] = startTranslation_[2];
        onChange();
        return;
    }
    if (pointerCount != 2) {
        return;
    }
    double sx = 0.0;
    double sy = 0.0;
    if (scale != 1.0) {
        // The pinch factor acts squared: spreading to 2 divides the scale by 4.
        sx = xAxis_ ? startTransform_[0] / (horizontalScale * horizontalScale) : startTransform_[0];
        sy = yAxis_ ? startTransform_[5] / (verticalScale * verticalScale) : startTransform_[5];
    } else {
        // Builds on the current scale, not the saved one, so successive updates compound: two
        // factors of 1.2 give 1.44.
        sx = xAxis_ ? twoFingerZoomScale(transform_[0], d.x(), size_.width()) : transform_[0];
        sy = yAxis_ ? twoFingerZoomScale(transform_[5], d.y(), size_.height()) : transform_[5];
    }
    updateZoom(transform_, startTransform_, startPoint_, size_, sx, sy);
    onChange();
}

QPointF ZoomPanArea::hover(QPointF p)
{
    const double x = xAxis_ ? xAxis_->getCurrentVal(transform_, p.x() / size_.width()) : qQNaN();
    const double y = yAxis_ ? yAxis_->getCurrentVal(transform_, p.y() / size_.height()) : qQNaN();
    hoverValue_ = QPointF(x, y);
    if (onHover_) {
        onHover_(hoverValue_);
    }
    return hoverValue_;
}

void ZoomPanArea::resetView()
{
    for (AxisData* axis : {xAxis_, yAxis_}) {
        if (axis) {
            axis->resetZoom();
            axis->updateImageTransform(transform_);
        }
    }
    if (onUpdate_) {
        onUpdate_();
    }
}

}  // namespace sondrix::plotlib
