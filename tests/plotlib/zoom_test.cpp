/*
 * Checks how wheel, drag and scale gestures change the visible window of a plot. One transform is
 * shared by two axes and three gesture areas: a gesture rewrites the transform, the affected axes
 * take their limits from it, and the area reports the change through its callback. NaN limits mean
 * automatic ones. An area needs a size before gestures have an effect, and a strip has a null
 * pointer in place of the axis it must not touch.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plotlib/gestures/zoom_pan_math.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::AxisInfo;
using plotmodel::LimitSelection;

constexpr double kW = 400;
constexpr double kH = 300;

AxisInfo range(double lo, double hi)
{
    AxisInfo i;
    i.minVal = lo;
    i.maxVal = hi;
    return i;
}

// A line plot over x 0..100 and y -1..1 with automatic limits (margin 0.015).
struct Plot {
    // The areas refer to transform, x and y, so these are declared, and thus built, before them.
    // The callbacks capture this, so a Plot must stay where it was created.
    Plot()
        : x(LimitSelection{}, range(0, 100), true, 0.015),
          y(LimitSelection{}, range(-1, 1), false, 0.015),
          area(transform, &x, &y, [this] { ++updates; }),
          xStrip(transform, &x, nullptr, [this] { ++updates; }),
          yStrip(transform, nullptr, &y, [this] { ++updates; })
    {
        // Each axis writes its own part of the shared transform, which replaces the identity with
        // the window including margins.
        x.updateImageTransform(transform);
        y.updateImageTransform(transform);
        area.setSize({kW, kH});
        xStrip.setSize({kW, 20});
        yStrip.setSize({40, kH});
    }
    ZoomTransform transform = identityTransform();
    AxisData x;
    AxisData y;
    int updates = 0;
    ZoomPanArea area;
    ZoomPanArea xStrip;
    ZoomPanArea yStrip;
};

TEST(ZoomTransform, AutomaticLimitsIncludeTheMargins)
{
    Plot p;
    // Elements 0 and 5 are the x and y scales, 12 and 13 the translations, all as fractions of the
    // data range. A margin of 0.015 on both sides gives 1 + 2 × 0.015 = 1.03, starting at -0.015.
    EXPECT_DOUBLE_EQ(p.transform[0], 1.03);
    EXPECT_DOUBLE_EQ(p.transform[12], -0.015);
    // Limits back from the transform are the automatic ones, now explicit.
    p.x.updateLimits(p.transform);
    // Back in data units: -0.015 × 100 = -1.5 and (1.03 - 0.015) × 100 = 101.5.
    EXPECT_DOUBLE_EQ(p.x.limits.min, -1.5);
    EXPECT_DOUBLE_EQ(p.x.limits.max, 101.5);
}

TEST(ZoomTransform, ZeroSpanLeavesTheTransformAlone)
{
    ZoomTransform t = identityTransform();
    // The scale is relative to the span of the data, and a span of 0 would mean dividing by zero.
    AxisData flat(LimitSelection{}, range(3, 3), true, 0.015);
    flat.updateImageTransform(t);
    EXPECT_EQ(t, identityTransform());
}

TEST(WheelZoom, StepsAboutThePointer)
{
    Plot p;
    const double leftValue = p.x.getCurrentVal(p.transform, 0);
    p.area.wheel({0, kH / 2}, 1);  // one step down: zoom in
    // One step in multiplies the scale by 0.8: 1.03 × 0.8 = 0.824. The value under the pointer,
    // here the left edge, must not move. A step out multiplies by 1.25, the inverse.
    EXPECT_DOUBLE_EQ(p.transform[0], 0.824);
    EXPECT_DOUBLE_EQ(p.x.getCurrentVal(p.transform, 0), leftValue);
    EXPECT_EQ(p.updates, 1);

    Plot q;
    q.area.wheel({kW / 2, kH / 2}, 0);  // a horizontal-only scroll zooms out
    EXPECT_DOUBLE_EQ(q.transform[0], 1.03 * 1.25);
    EXPECT_DOUBLE_EQ(q.transform[5], 1.03 * 1.25);
}

TEST(WheelZoom, AnAxisStripLeavesTheOtherAxisAlone)
{
    Plot p;
    p.xStrip.wheel({100, 10}, 1);
    // The y limits stay NaN and therefore automatic, because the strip has no y axis to update.
    EXPECT_TRUE(std::isnan(p.y.limits.min));
    EXPECT_TRUE(std::isnan(p.y.limits.max));
    EXPECT_DOUBLE_EQ(p.transform[5], 1.03);
    EXPECT_FALSE(std::isnan(p.x.limits.min));
}

TEST(WheelZoom, ScalesStayBoundedAndLimitsFinite)
{
    Plot p;
    // Without bounds 2000 steps of 0.8 would scale by about 1e-194, and 4000 steps of 1.25 by
    // about 1e387, more than a double can hold.
    for (int i = 0; i < 2000; ++i) {
        p.area.wheel({kW / 3, kH / 3}, 1);
    }
    EXPECT_GE(p.transform[0], kMinZoomScale);
    EXPECT_TRUE(std::isfinite(p.x.limits.min) && std::isfinite(p.x.limits.max));
    for (int i = 0; i < 4000; ++i) {
        p.area.wheel({kW / 3, kH / 3}, -1);
    }
    EXPECT_LE(p.transform[0], kMaxZoomScale);
    EXPECT_TRUE(std::isfinite(p.x.limits.min) && std::isfinite(p.x.limits.max));
}

TEST(RightDragZoom, OneWidthIsAFactorOfFive)
{
    struct Case {
        double dx;
        double factor;
    };
    // A drag to the left by the full width zooms out five times, one to the right zooms in by the
    // same factor. With no vertical movement the y scale stays as it was.
    for (const Case c : {Case{-kW, 5.0}, Case{kW, 0.2}}) {
        Plot p;
        p.area.pointerDown({kW / 2, kH / 2}, true);
        p.area.pointerMove({kW / 2 + c.dx, kH / 2});
        EXPECT_DOUBLE_EQ(p.transform[0], 1.03 * c.factor) << c.dx;
        EXPECT_DOUBLE_EQ(p.transform[5], 1.03);
        p.area.pointerUp();
        EXPECT_FALSE(p.area.rightZoomActive());
    }
}

TEST(RightDragZoom, APrimaryDragDoesNotZoom)
{
    Plot p;
    p.area.pointerDown({kW / 2, kH / 2}, false);
    p.area.pointerMove({0, 0});
    EXPECT_DOUBLE_EQ(p.transform[0], 1.03);
    EXPECT_EQ(p.updates, 0);
}

TEST(ScaleGesture, PanAndPinch)
{
    Plot pan;
    pan.area.scaleStart({100, 100});
    pan.area.scaleUpdate({100 + kW, 100}, 1, 1, 1, 1);
    // The window moves left by one visible range.
    const double ty = Plot().transform[13];
    // A pan by the full width of 400 px shifts the translation by one whole scale, 1.03, and
    // leaves y exactly unchanged.
    EXPECT_DOUBLE_EQ(pan.transform[12], -0.015 - 1.03);
    EXPECT_EQ(pan.transform[13], ty);

    Plot pinch;
    pinch.area.scaleStart({100, 100});
    pinch.area.scaleUpdate({100, 100}, 2, 2, 1, 2);
    // A spread of 2 acts squared: the scale is divided by 4.
    EXPECT_DOUBLE_EQ(pinch.transform[0], 1.03 / 4);
    EXPECT_DOUBLE_EQ(pinch.transform[5], 1.03);

    Plot strip;
    strip.xStrip.scaleStart({100, 10});
    strip.xStrip.scaleUpdate({100, 10}, 2, 2, 2, 2);
    EXPECT_DOUBLE_EQ(strip.transform[5], 1.03);
    EXPECT_EQ(strip.transform[13], ty);
}

TEST(ScaleGesture, TwoFingerDragZoomsMoreWithEveryUpdate)
{
    Plot p;
    p.area.scaleStart({200, 150});
    p.area.scaleUpdate({200 + 16, 150}, 2, 1, 1, 1);
    // The 16 px offset gives a factor of 1 + 16 / 400 = 1.04.
    const double once = 1.03 * (1 + 4 * 4 / kW);
    EXPECT_DOUBLE_EQ(p.transform[0], once);
    p.area.scaleUpdate({200 + 16, 150}, 2, 1, 1, 1);
    // The offset counts from the start of the gesture, so the same position sent again multiplies
    // by 1.04 once more.
    EXPECT_DOUBLE_EQ(p.transform[0], once * (1 + 4 * 4 / kW));
    // The translation keeps the point where the gesture started.
    EXPECT_NE(p.transform[12], -0.015);
}

TEST(Hover, ValuesUnderThePointer)
{
    Plot p;
    // The bottom edge is the y minimum with its margin: -1 - 0.015 × 2 = -1.03.
    const QPointF v = p.area.hover({0, kH});
    EXPECT_DOUBLE_EQ(v.x(), -1.5);
    EXPECT_DOUBLE_EQ(v.y(), -1.03);
    const QPointF strip = p.xStrip.hover({kW, 10});
    EXPECT_DOUBLE_EQ(strip.x(), 101.5);
    EXPECT_TRUE(std::isnan(strip.y()));
}

TEST(Hover, BeforeLayoutGivesAutomaticLimits)
{
    ZoomTransform t = identityTransform();
    AxisData x(LimitSelection{}, range(0, 1), true, 0);
    ZoomPanArea area(t, &x, nullptr, [] {});
    area.wheel({1, 1}, 1);  // no size yet
    EXPECT_TRUE(std::isnan(x.limits.min));
    EXPECT_TRUE(std::isnan(x.limits.max));
}

TEST(ResetView, BackToTheWholeRange)
{
    Plot p;
    p.area.wheel({50, 50}, 1);
    p.area.resetView();
    EXPECT_TRUE(std::isnan(p.x.limits.min));
    // The reset rebuilds the transform with its margins; it does not return to the identity.
    EXPECT_DOUBLE_EQ(p.transform[0], 1.03);
    EXPECT_DOUBLE_EQ(p.transform[12], -0.015);
    EXPECT_DOUBLE_EQ(p.transform[5], 1.03);
}

}  // namespace
}  // namespace sondrix::plotlib
