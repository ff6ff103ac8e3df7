/*
 * Checks the heat map from the inside out: the cell arithmetic of the raster, the colour bar with
 * its model and menu, and then the whole HeatMapView with its axes, cursor and toolbars. Most
 * tests use the four-colour map of twoByTwo(), so that one pixel tells which cell was painted.
 * Input is sent as synthetic Qt events straight to the widget, and results are read from the
 * models, from the FakeSource's list of requests or from a grabbed image. A zoom changes the
 * view's transform and repaints, while colour, mapping and log edits go out as plot states.
 */
#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "fakes.h"
#include "plotlib/gestures/zoom_pan_widget.h"
#include "plotlib/plots/axis/axis_views.h"
#include "plotlib/plots/cbar/cbar_data.h"
#include "plotlib/plots/cbar/color_bar_widget.h"
#include "plotlib/plots/cbar/color_maps.h"
#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/heatmap/heat_map_raster_view.h"
#include "plotlib/plots/heatmap/heat_map_view.h"
#include "plotlib/plots/plot2d/plot2d_view.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;
using plotmodel::AxisInfo;
using plotmodel::ColorStop;
using plotmodel::HeatMapDataRaw;
using plotmodel::HeatMapItemRaw;

// QRgb is 0xAARRGGBB. The alpha is opaque here, so comparing with a pixel also rules out a
// transparent one.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kWhite = 0xffffffff;

// Two columns, two rows: the top row (largest y) red, green; the bottom row blue, white.
std::shared_ptr<const HeatMapDataRaw> twoByTwo(std::vector<double> xEdges = {0, 1, 2},
                                               std::vector<double> yEdges = {0, 1, 2})
{
    HeatMapItemRaw item;
    item.image = QImage(2, 2, QImage::Format_ARGB32);
    item.image.setPixel(0, 0, kRed);
    item.image.setPixel(1, 0, kGreen);
    item.image.setPixel(0, 1, kBlue);
    item.image.setPixel(1, 1, kWhite);
    item.xAxis = AxisInfo{xEdges.front(), xEdges.back(), 2, u"x"_s, u"m"_s, {}};
    item.yAxis = AxisInfo{yEdges.front(), yEdges.back(), 2, u"y"_s, u"m"_s, {}};
    item.zAxis = AxisInfo{0, 3, 1000, u"z"_s, u"K"_s, {}};
    item.zHistogram.assign(1000, 0.5);
    // The values start with the bottom row while the image starts with the top one, so blue holds
    // 2, white 3, red 0 and green 1. A value is found at yBin * 2 + xBin.
    item.zValues = plotmodel::SharedReals({2, 3, 0, 1});  // row y0 (bottom) first
    // Moved only after the axes above have read front() and back(); an earlier move would leave
    // those calls with empty vectors.
    item.xEdges = std::move(xEdges);
    item.yEdges = std::move(yEdges);
    auto data = std::make_shared<HeatMapDataRaw>();
    data->items.push_back(std::move(item));
    return data;
}

QImage render(QWidget& w)
{
    // grab() paints the widget even if it was never shown, which several tests here rely on.
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Elements 0 and 5 are the x and y scales, 12 and 13 the offsets. A place u across the area, from
// 0 to 1, shows x0 + sx * u of the map, with y counted from the bottom. A scale below 1 therefore
// zooms in.
ZoomTransform window(double x0, double sx, double y0, double sy)
{
    ZoomTransform m = identityTransform();
    m[0] = sx;
    m[5] = sy;
    m[12] = x0;
    m[13] = y0;
    return m;
}

TEST(HeatMapRaster, VisibleCellsUnderTheTransform)
{
    struct Case {
        ZoomTransform m;
        QRect source;
        QRectF target;
    };
    // A cell edge c lands at (c - x0) / sx * 400 px. For the quarter-cell case the window runs
    // from 0.0625 to 0.3125 and touches columns 0 and 1. Their left edge falls at -0.0625 / 0.25 *
    // 400 = -100, and two columns of 400 px make 800. Whole cells are taken, and the target
    // reaches past the area instead of cutting a cell.
    const Case cases[] = {
        {identityTransform(), QRect(0, 0, 4, 2), QRectF(0, 0, 400, 200)},
        // The right half: columns 2 and 3 fill the width.
        {window(0.5, 0.5, 0, 1), QRect(2, 0, 2, 2), QRectF(0, 0, 400, 200)},
        // The top half of y is image row 0.
        {window(0, 1, 0.5, 0.5), QRect(0, 0, 4, 1), QRectF(0, 0, 400, 200)},
        // A quarter cell past the left edge: the cell reaches out of the area.
        {window(0.0625, 0.25, 0, 1), QRect(0, 0, 2, 2), QRectF(-100, 0, 800, 200)},
        // Zoomed out: the map covers the middle half.
        {window(-0.5, 2, -0.5, 2), QRect(0, 0, 4, 2), QRectF(100, 50, 200, 100)},
    };
    for (const Case& c : cases) {
        const auto cells = visibleCells(QSize(4, 2), c.m, QSizeF(400, 200));
        ASSERT_TRUE(cells.has_value());
        EXPECT_EQ(cells->source, c.source);
        EXPECT_EQ(cells->target, c.target);
    }
    // No cells come back when the window starts beyond the map, when the transform holds NaN or a
    // zero scale, or when the image is empty. The last two would otherwise lead to a division by
    // zero or an empty source.
    EXPECT_FALSE(visibleCells(QSize(4, 2), window(1.5, 1, 0, 1), QSizeF(400, 200)));
    EXPECT_FALSE(visibleCells(QSize(4, 2), window(qQNaN(), 1, 0, 1), QSizeF(400, 200)));
    EXPECT_FALSE(visibleCells(QSize(4, 2), window(0, 0, 0, 1), QSizeF(400, 200)));
    EXPECT_FALSE(visibleCells(QSize(), identityTransform(), QSizeF(400, 200)));
}

TEST(HeatMapRaster, CellLookupOnEdges)
{
    // A cell owns its lower edge but not its upper one, so 0.1 falls in cell 1. The last cell owns
    // both, otherwise the very end of the map, 1, would have no cell. Places outside and NaN give
    // -1.
    const std::vector<double> edges{0, 0.1, 0.5, 1};
    const std::pair<double, int> cases[] = {{0, 0}, {0.05, 0},   {0.1, 1},   {0.7, 2},
                                            {1, 2}, {-0.01, -1}, {1.01, -1}, {qQNaN(), -1}};
    for (const auto& [u, cell] : cases) {
        EXPECT_EQ(cellAt(edges, u), cell) << u;
    }
    // A single edge encloses no cell.
    EXPECT_EQ(cellAt({0}, 0), -1);
    // Falling edges count as uniform too, since equal spacing matters and not direction.
    EXPECT_TRUE(uniformEdges(normalizedEdges({5, 4, 3}, 3, 5)));
    EXPECT_FALSE(uniformEdges(normalizedEdges({1, 10, 100}, 1, 100)));
    EXPECT_TRUE(normalizedEdges({1, 1}, 1, 1).empty());  // a constant axis has no range
}

TEST(HeatMapRaster, NonUniformCellsStayOnTheirEdges)
{
    // x edges 0, 1, 4: the first column covers a quarter of the width.
    const auto data = twoByTwo({0, 1, 4}, {0, 3, 4});
    const auto& item = data->items.front();
    const auto xs = normalizedEdges(item.xEdges, 0, 4);
    const auto ys = normalizedEdges(item.yEdges, 0, 4);
    // On the 8-pixel buffer the first column covers 1/4 of the width, pixels 0 and 1. The top
    // image row spans y from 3 to 4, also a quarter, so it fills rows 0 and 1. Pixel (1, 1) is
    // thus red, (2, 1) green and (1, 2) blue.
    const QImage out = resampleCells(item.image, xs, ys, identityTransform(), QSize(8, 8));
    ASSERT_EQ(out.size(), QSize(8, 8));
    // Top two screen rows: y in [3, 4], the top image row.
    EXPECT_EQ(out.pixel(0, 0), kRed);
    EXPECT_EQ(out.pixel(1, 1), kRed);
    EXPECT_EQ(out.pixel(2, 1), kGreen);
    EXPECT_EQ(out.pixel(7, 0), kGreen);
    EXPECT_EQ(out.pixel(1, 2), kBlue);
    EXPECT_EQ(out.pixel(7, 7), kWhite);
    // Outside the map stays transparent; the buffer is capped.
    const QImage away = resampleCells(item.image, xs, ys, window(-1, 2, 0, 1), QSize(8, 8));
    // The window runs from -1 to 1 in x, so the left half of the buffer lies off the map. The
    // centre of column 7 shows -1 + 2 * 7.5 / 8 = 0.875, inside the second column.
    EXPECT_EQ(qAlpha(away.pixel(0, 4)), 0);
    EXPECT_EQ(away.pixel(7, 7), kWhite);
    EXPECT_EQ(resampleCells(item.image, xs, ys, identityTransform(), QSize(99999, 3)).width(), kMaxResampleSide);
    // Edges that do not fit the image give nothing rather than reading past it.
    EXPECT_TRUE(resampleCells(item.image, {0, 1}, ys, identityTransform(), QSize(8, 8)).isNull());
}

TEST(HeatMapRaster, PaintsCellsWithoutSmoothingAndFollowsTheTransform)
{
    // Evenly spaced cells are drawn straight from the image, uneven ones are resampled first. Both
    // ways have to give the same picture rules, so the same checks run on each.
    for (const bool uniform : {true, false}) {
        ZoomTransform m = identityTransform();
        HeatMapRasterView view(m);
        view.resize(202, 202);
        view.setItem(uniform ? twoByTwo() : twoByTwo({0, 1, 4}, {0, 3, 4}));
        EXPECT_EQ(view.resampling(), !uniform);
        QImage img = render(view);
        // Equal cells meet at pixel 101 of 202. With the edges 0, 1, 4 the first column ends at
        // about 51, and the top row is just as narrow, so the sample point moves to 20 to stay
        // inside it.
        const int left = uniform ? 50 : 20;
        const int top = uniform ? 50 : 20;
        EXPECT_EQ(img.pixel(left, top), kRed) << uniform;
        EXPECT_EQ(img.pixel(180, top), kGreen) << uniform;
        EXPECT_EQ(img.pixel(left, 180), kBlue) << uniform;
        EXPECT_EQ(img.pixel(180, 180), kWhite) << uniform;
        // No blending at a cell border.
        const int border = uniform ? 101 : 51;
        // Two pixels on either side of the border have to be pure colours; smoothing would mix red
        // and green there.
        EXPECT_TRUE(img.pixel(border - 2, top) == kRed && img.pixel(border + 2, top) == kGreen) << uniform;
        // Zoom into the bottom-right cell.
        m = window(0.9, 0.05, 0.05, 0.05);
        // The view keeps a reference to `m`, so it sees the new values, but it has to be told of
        // the change. The window now lies wholly within the white cell, and all of the view should
        // be white.
        view.transformChanged();
        img = render(view);
        EXPECT_EQ(img.pixel(100, 100), kWhite) << uniform;
        EXPECT_EQ(img.pixel(10, 190), kWhite) << uniform;
    }
}

TEST(HeatMapRaster, DeepZoomDrawsTheCellUnderIt)
{
    // At this scale half the map is 0.5 / 1e-9 * 100 = 5e10 pixels wide, far beyond a 32-bit
    // integer. The cell under 0.1, 0.1 is the bottom-left one.
    ZoomTransform m = window(0.1, 1e-9, 0.1, 1e-9);
    HeatMapRasterView view(m);
    view.resize(100, 100);
    view.setItem(twoByTwo());
    EXPECT_EQ(render(view).pixel(50, 50), kBlue);
}

TEST(ColorBar, GradientStopsKeepStopsOnTheSamePlace)
{
    // Two stops on one place make a sharp change of colour, and both have to survive in their
    // order. The result must rise strictly and still end at or below 1, so the pair at 1 cannot
    // simply be pushed upwards.
    const std::vector<ColorStop> stops{{0, kRed}, {0.5, kGreen}, {0.5, kBlue}, {1, kWhite}, {1, kRed}};
    const QGradientStops out = gradientStops(stops);
    ASSERT_EQ(out.size(), 5);
    for (int i = 1; i < out.size(); ++i) {
        EXPECT_LT(out[i - 1].first, out[i].first);
    }
    EXPECT_LE(out.back().first, 1.0);
    EXPECT_EQ(out[1].second.rgba(), kGreen);
    EXPECT_EQ(out[2].second.rgba(), kBlue);
    // The flag turns the direction round, so the colour given for place 1 comes first.
    const QGradientStops reversed = gradientStops({{0, kRed}, {1, kBlue}}, true);
    EXPECT_EQ(reversed.front().second.rgba(), kBlue);
}

TEST(ColorBar, ValueTexts)
{
    // Two digits are enough for these ranges; when the ends are equal or one is infinite there is
    // no usable span, and the answer is 3.
    EXPECT_EQ(significantDigits(0, 1), 2);
    EXPECT_EQ(significantDigits(10.25, 10.75), 2);
    EXPECT_EQ(significantDigits(3, 3), 3);
    EXPECT_EQ(significantDigits(0, qInf()), 3);
    // Digits are significant ones, so 9.96 at two digits becomes 10 and 0.1234 at three becomes
    // 0.123. Zeros at the end are dropped, small numbers are written out without an exponent, and
    // a value that is not finite shows as dashes.
    const std::tuple<int, double, QString> linear[] = {
        {2, 0, u"0"_s},         {2, 1, u"1"_s},       {2, 10.25, u"10"_s},
        {2, 10.75, u"11"_s},    {2, 9.96, u"10"_s},   {3, 0.1234, u"0.123"_s},
        {2, qQNaN(), u"---"_s}, {3, -2.5, u"-2.5"_s}, {2, 1.5e-7, u"0.00000015"_s},
    };
    for (const auto& [digits, x, text] : linear) {
        EXPECT_EQ(renderLinearValue(digits, x), text) << x;
    }
    // The input is the base-10 exponent. For 3.5 the value is 10^3.5, about 3162, which gives
    // 3.16e3 at three digits. With -400 the power is too small for a double, so dashes appear as
    // they do for infinity.
    const std::tuple<int, double, QString> logs[] = {
        {3, 3.5, u"3.16e3"_s}, {3, 2, u"1e2"_s}, {2, -1, u"1e-1"_s}, {3, qInf(), u"---"_s}, {3, -400, u"---"_s},
    };
    for (const auto& [digits, x, text] : logs) {
        EXPECT_EQ(renderLogValue(digits, x), text) << x;
    }
}

// A colour bar over z from 0 to 10 with automatic limits, which are stored as NaN. `model` must
// stay declared above `widget`, because the widget is built on it and has to be destroyed first.
struct Bar {
    explicit Bar(std::vector<ColorStop> stops = {{0, 0xff000000}, {1, kWhite}})
        : model(AxisInfo{0, 10, 1000, u"z"_s, u"K"_s, {}}, std::vector<double>(50, 1.0),
                plotmodel::LimitSelectionWithColorInfo{qQNaN(), qQNaN(), std::move(stops)},
                plotmodel::AxisScaleMode::linear),
          widget(model)
    {
        widget.resize(70, 215);  // bar area 191 high: drawing range 176
        widget.show();
        QApplication::processEvents();
        // Connected after the first layout and paint, so `changes` counts what a test does and not
        // the set-up.
        QObject::connect(&model, &CBarData::changed, [this] { ++changes; });
    }
    ColorBarArea& area() { return *widget.area(); }
    // Turns a place on the scale into a y pixel. At the height of 191, place 1 is at 7.5 and place
    // 0 at 7.5 + 176 = 183.5, since y grows downwards.
    double yAt(double position) { return 7.5 + (1 - position) * (area().height() - 15); }
    // Delivers one mouse event at once. A move reports the button as held even when nothing was
    // pressed, so the widget has to know a drag from an earlier press. Tests move before they
    // press, because a press acts on what is hovered.
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, p, area().mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&area(), &event);
    }
    CBarData model;
    ColorBarWidget widget;
    int changes = 0;
};

TEST(ColorBar, PaintsTheGradientTopToBottomAndTheEndValues)
{
    Bar bar;
    const QImage img = render(bar.area());
    // Near the ends the samples sit 10 px inside. Row 10 is place 1 - 2.5 / 176, about 0.986,
    // which is nearly white, and the lower sample is nearly black in the same way.
    const int x = 27;
    EXPECT_GT(qGray(img.pixel(x, 10)), 230);  // position 1: white
    EXPECT_LT(qGray(img.pixel(x, img.height() - 10)), 25);
    EXPECT_NEAR(qGray(img.pixel(x, img.height() / 2)), 128, 40);
    EXPECT_EQ(bar.widget.lowerText(), u"0"_s);
    EXPECT_EQ(bar.widget.upperText(), u"10"_s);
}

TEST(ColorBar, HoverFindsRingsHandlesAndTheBand)
{
    Bar bar;
    bar.model.setLimits(0.25, 0.75);
    struct Case {
        QPointF p;
        int colorHandle;
        int limitHandle;
        bool band;
    };
    // x 27 is on the gradient, x 10 on the histogram and x 50 beside both. The handles have some
    // reach: 5 px off a stop and 2 px off a limit still hit. On the histogram the stretch between
    // the limits counts as the band, so 0.5 is in it and 0.9 is not.
    const Case cases[] = {
        {{27, bar.yAt(1)}, 1, -1, false},        {{27, bar.yAt(0) - 5}, 0, -1, false},
        {{27, bar.yAt(0.5)}, -1, -1, false},     {{10, bar.yAt(0.25) + 2}, -1, 0, false},
        {{10, bar.yAt(0.75) - 2}, -1, 1, false}, {{10, bar.yAt(0.5)}, -1, -1, true},
        {{10, bar.yAt(0.9)}, -1, -1, false},     {{50, bar.yAt(0.5)}, -1, -1, false},
    };
    for (const Case& c : cases) {
        bar.area().hoverAt(c.p);
        EXPECT_EQ(bar.area().hoveredColorHandle(), c.colorHandle) << c.p.y();
        EXPECT_EQ(bar.area().hoveredLimitHandle(), c.limitHandle) << c.p.y();
        EXPECT_EQ(bar.area().overLimitRegion(), c.band) << c.p.y();
    }
}

TEST(ColorBar, DragsEditTheModel)
{
    {  // A stop follows the pointer and keeps its colour.
        // Both default stops exist, black at 0 and white at 1. Dragging index 1 to 0.6 must leave
        // the other stop and both colours alone.
        Bar bar;
        bar.mouse(QEvent::MouseMove, {27, bar.yAt(1)});
        bar.mouse(QEvent::MouseButtonPress, {27, bar.yAt(1)});
        bar.mouse(QEvent::MouseMove, {27, bar.yAt(0.6)});
        bar.mouse(QEvent::MouseButtonRelease, {27, bar.yAt(0.6)});
        EXPECT_NEAR(bar.model.colorInfo.heatmapColors[1].position, 0.6, 1e-9);
        EXPECT_EQ(bar.model.colorInfo.heatmapColors[1].color, kWhite);
        EXPECT_EQ(bar.model.colorInfo.heatmapColors[0].position, 0);
        // After the release a move only hovers.
        bar.mouse(QEvent::MouseMove, {27, bar.yAt(0.2)});
        EXPECT_NEAR(bar.model.colorInfo.heatmapColors[1].position, 0.6, 1e-9);
    }
    {  // The upper limit handle moves down.
        Bar bar;
        // With automatic limits the upper handle sits at the top of the scale, so it is found at
        // place 1 on the histogram side.
        bar.mouse(QEvent::MouseMove, {10, bar.yAt(1)});
        ASSERT_EQ(bar.area().hoveredLimitHandle(), 1);
        bar.mouse(QEvent::MouseButtonPress, {10, bar.yAt(1)});
        bar.mouse(QEvent::MouseMove, {10, bar.yAt(0.5)});
        bar.mouse(QEvent::MouseButtonRelease, {10, bar.yAt(0.5)});
        // Half of the range 0 to 10 is 5. The tolerance is wider than for a stop, so the limit
        // need not match the pointer exactly.
        EXPECT_NEAR(bar.model.zMax(), 5, 0.1);
        EXPECT_GT(bar.changes, 0);
        EXPECT_EQ(bar.widget.upperText(), QString::number(std::round(bar.model.zMax())));
    }
}

TEST(ColorBar, SecondaryPressRemovesAStopButNotTheLast)
{
    // With one stop left the press must not remove it, since a gradient needs at least one colour.
    Bar bar({{0.5, kRed}});
    bar.mouse(QEvent::MouseMove, {27, bar.yAt(0.5)});
    bar.mouse(QEvent::MouseButtonPress, {27, bar.yAt(0.5)}, Qt::RightButton);
    bar.mouse(QEvent::MouseButtonRelease, {27, bar.yAt(0.5)}, Qt::RightButton);
    EXPECT_EQ(bar.model.colorInfo.heatmapColors.size(), 1u);

    Bar two;
    two.mouse(QEvent::MouseMove, {27, two.yAt(0)});
    two.mouse(QEvent::MouseButtonPress, {27, two.yAt(0)}, Qt::RightButton);
    two.mouse(QEvent::MouseButtonRelease, {27, two.yAt(0)}, Qt::RightButton);
    ASSERT_EQ(two.model.colorInfo.heatmapColors.size(), 1u);
    EXPECT_EQ(two.model.colorInfo.heatmapColors[0].color, kWhite);
    // Index 0 would now mean the white stop, which is not under the pointer, so the hover has to
    // be cleared with the removal.
    EXPECT_EQ(two.area().hoveredColorHandle(), -1);
}

TEST(ColorBar, StaleHoveredStopIsIgnored)
{
    Bar bar;
    bar.mouse(QEvent::MouseMove, {27, bar.yAt(1)});
    // Makes sure index 1 really is remembered before the list shrinks beneath it.
    ASSERT_EQ(bar.area().hoveredColorHandle(), 1);
    bar.model.colorHandleUpdateAll({{0, kRed}});  // the stops change under the pointer
    // No move comes in between, so the press meets a hover index past the end of the list. Neither
    // it nor the following drag may read that entry or shift the stop that is left.
    bar.mouse(QEvent::MouseButtonPress, {200, 200});
    bar.mouse(QEvent::MouseMove, {27, bar.yAt(0.5)});
    bar.mouse(QEvent::MouseButtonRelease, {27, bar.yAt(0.5)});
    ASSERT_EQ(bar.model.colorInfo.heatmapColors.size(), 1u);
    EXPECT_EQ(bar.model.colorInfo.heatmapColors[0].position, 0);
}

TEST(ColorBar, ConstantMapHasNoLimitHandles)
{
    Bar bar;
    // Equal ends leave a span of zero, on which a limit has no place. The handles are therefore
    // neither found nor dragged, and the upper limit stays automatic.
    bar.model.zInfo.minVal = 4;
    bar.model.zInfo.maxVal = 4;
    bar.mouse(QEvent::MouseMove, {10, bar.yAt(1)});
    EXPECT_EQ(bar.area().hoveredLimitHandle(), -1);
    bar.mouse(QEvent::MouseButtonPress, {10, bar.yAt(1)});
    bar.mouse(QEvent::MouseMove, {10, bar.yAt(0.5)});
    bar.mouse(QEvent::MouseButtonRelease, {10, bar.yAt(0.5)});
    EXPECT_TRUE(std::isnan(bar.model.colorInfo.max));
    render(bar.widget);  // paints without dividing by the zero span
}

TEST(ColorBar, WheelZoomsTheHistogramOnlyOverItAndAStepUpShrinksIt)
{
    Bar bar;
    // NoScrollPhase marks a plain mouse wheel, and 120 units are one notch.
    const auto wheel = [&](QPointF p, QPoint delta) {
        QWheelEvent event(p, bar.area().mapToGlobal(p), {}, delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&bar.area(), &event);
    };
    // x 27 is over the gradient, where the wheel must leave the histogram alone.
    wheel({27, 50}, {0, 120});
    EXPECT_EQ(bar.model.histZoom, 1.0);
    // Qt's positive delta is a step up.
    wheel({10, 50}, {0, 120});
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 1 / 1.2);
    wheel({10, 50}, {0, -120});
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 1.0);
    wheel({10, 50}, {0, -120});
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 1.2);
    // A horizontal scroll has a vertical delta of 0: it magnifies.
    wheel({10, 50}, {120, 0});
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 1.44);
    // Ten steps from 1.44 would give 1.44 / 1.2^10, about 0.23, so the zoom is held at its lower
    // bound of 0.5.
    for (int i = 0; i < 10; ++i) {
        wheel({10, 50}, {0, 120});
    }
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 0.5);
}

TEST(ColorBar, TrackpadPinchZoomsTheHistogramBySuccessiveScales)
{
    Bar bar;
    // Qt reports a pinch as small increments: a value of 0.5 enlarges by the factor 1.5.
    const auto gesture = [&](Qt::NativeGestureType type, QPointF p, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, p, p, bar.area().mapToGlobal(p),
                                  value, QPointF());
        QApplication::sendEvent(&bar.area(), &event);
    };
    // The begin and end events frame the steps, so that each call is a gesture of its own.
    const auto pinch = [&](QPointF p, std::initializer_list<double> steps) {
        gesture(Qt::BeginNativeGesture, p, 0);
        for (const double step : steps) {
            gesture(Qt::ZoomNativeGesture, p, step);
        }
        gesture(Qt::EndNativeGesture, p, 0);
    };
    // Over the gradient nothing zooms.
    pinch({27, 50}, {0.5});
    EXPECT_EQ(bar.model.histZoom, 1.0);
    // Scales 1.5 and then 1.8 of the gesture: factors 1.5 and 1.2.
    const int changes = bar.changes;
    // The factors multiply: 1 * 1.5 * 1.2 = 1.8, where adding the increments would give 1.7.
    pinch({10, 50}, {0.5, 0.2});
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 1.8);
    EXPECT_GT(bar.changes, changes);
    // A new gesture starts again from scale 1.
    pinch({10, 50}, {-0.5});
    // An increment of -0.5 is the factor 0.5, and it applies to the zoom already reached: 1.8 *
    // 0.5 = 0.9. The zoom lasts from one gesture to the next.
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 0.9);

    // A two-finger swipe is a pan of scale 1: it neither zooms nor counts as wheel steps.
    const int before = bar.changes;
    // A scroll phase tells a trackpad from a wheel. Treated as notches, these events of 120 units
    // would shrink the histogram step by step.
    for (const Qt::ScrollPhase phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollEnd}) {
        const QPointF p(10, 50);
        QWheelEvent event(p, bar.area().mapToGlobal(p), {0, 12}, {0, 120}, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(&bar.area(), &event);
    }
    EXPECT_DOUBLE_EQ(bar.model.histZoom, 0.9);
    EXPECT_EQ(bar.changes, before);
}

TEST(ColorMapMenu, RowsAndChoice)
{
    // rowAt() does not hold the result within the list of maps. Further down, a press at y 152
    // leaves the colours as they were, so the menu has to check the row before using it.
    const std::pair<double, int> rows[] = {{0, 0}, {10, 0}, {30, 1}, {147, 6}, {150, 7}};
    for (const auto& [y, row] : rows) {
        EXPECT_EQ(ColorMapMenu::rowAt(y), row) << y;
    }
    const auto move = [](QWidget& w, QPointF p, QEvent::Type type) {
        QMouseEvent event(type, p, w.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
    {
        Bar bar;
        auto* menu = new ColorMapMenu(bar.model);
        menu->show();
        move(*menu, {60, 30}, QEvent::MouseMove);
        EXPECT_EQ(menu->hoveredRow(), 1);
        move(*menu, {60, 30}, QEvent::MouseButtonPress);
        EXPECT_EQ(bar.model.colorInfo.heatmapColors, colorMaps()[1]);
        EXPECT_TRUE(std::isnan(bar.model.colorInfo.min));  // the limits stay automatic
    }
    {  // The bottom margin names no map.
        Bar bar;
        const auto before = bar.model.colorInfo.heatmapColors;
        auto* menu = new ColorMapMenu(bar.model);
        menu->show();
        move(*menu, {60, 152}, QEvent::MouseButtonPress);
        EXPECT_EQ(bar.model.colorInfo.heatmapColors, before);
    }
    {  // Leaving closes it without a change.
        Bar bar;
        const auto before = bar.model.colorInfo.heatmapColors;
        // A QPointer turns null if the menu deletes itself on closing. Either outcome, deleted or
        // hidden, is accepted below.
        QPointer<ColorMapMenu> menu = new ColorMapMenu(bar.model);
        menu->show();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(menu, &leave);
        // Gives a close or deletion that was queued the chance to run before the check.
        QApplication::processEvents();
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        EXPECT_EQ(bar.model.colorInfo.heatmapColors, before);
    }
}

TEST(ColorBar, SecondaryPressOnTheGradientOpensTheMenuBesideTheBar)
{
    Bar bar;
    // Place 0.5 has no stop on it, so the secondary press opens the menu here instead of removing
    // one.
    bar.mouse(QEvent::MouseMove, {27, bar.yAt(0.5)});
    bar.mouse(QEvent::MouseButtonPress, {27, bar.yAt(0.5)}, Qt::RightButton);
    bar.mouse(QEvent::MouseButtonRelease, {27, bar.yAt(0.5)}, Qt::RightButton);
    ASSERT_NE(bar.area().menu(), nullptr);
    const QPoint corner = bar.area().mapToGlobal(QPoint(0, 0));
    // The menu is placed in screen coordinates, its left edge 140 px to the left of the bar area.
    EXPECT_EQ(bar.area().menu()->x(), corner.x() - 140);
    EXPECT_GE(bar.area().menu()->y(), corner.y());
    // Another press closes it.
    bar.mouse(QEvent::MouseButtonPress, {10, 5});
    EXPECT_EQ(bar.area().menu(), nullptr);
}

// Casting const away is allowed because twoByTwo() creates the object as non-const. Edit the item
// before a view gets the data: the payload is shared, and the view would not learn of a later
// change.
HeatMapItemRaw* mutableItem(const std::shared_ptr<const HeatMapDataRaw>& data)
{
    return const_cast<HeatMapItemRaw*>(&data->items.front());
}

// State code 3 is used each time, so successive updates count as data for the same plot state.
plotmodel::PlotData heatMap(std::shared_ptr<const HeatMapDataRaw> payload)
{
    plotmodel::PlotData data = testing::heatMapData(3);
    data.plotData = std::move(payload);
    return data;
}

TEST(HeatMapView, ColourEditsBecomePlotStatesAndZoomOnlyRepaints)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo()));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    // Building and showing the view must not send anything; otherwise the counts below would be
    // off.
    EXPECT_TRUE(source.requests.empty());
    view.cBarData()->colorHandleUpdateAll(colorMaps()[2]);
    ASSERT_EQ(source.requests.size(), 1u);
    EXPECT_EQ(source.requests.back().currentAxisLimits().colorLimits.heatmapColors, colorMaps()[2]);
    view.cBarData()->setLimits(0.2, 0.8);
    // A further signal after setLimits() must not produce a second request, so the total is 2 and
    // not 3.
    emit view.cBarData()->changed();
    ASSERT_EQ(source.requests.size(), 2u);
    // Limits are set as places on the scale but sent as values: 0.8 of the range 0 to 3 is 2.4.
    EXPECT_NEAR(source.requests.back().currentAxisLimits().colorLimits.max, 2.4, 1e-9);

    // A wheel step down over the map zooms in, as over a line plot: the transform changes, no request goes out.
    const QPointF centre(view.raster()->width() / 2.0, view.raster()->height() / 2.0);
    QWheelEvent wheel(centre, view.raster()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.plotArea(), &wheel);
    // Element 0 is the share of the x range in view, so zooming in brings it below 1.
    EXPECT_LT(view.zoomTransform()[0], 1.0);
    EXPECT_EQ(source.requests.size(), 2u);
    view.resetZoom();
    EXPECT_EQ(view.zoomTransform()[0], 1.0);
}

TEST(HeatMapView, CursorReadsTheCellValue)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo()));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    auto* raster = view.raster();
    // The top-left quarter holds the cell of x bin 0 and y bin 1: value 0.
    const QPointF p(raster->width() * 0.25, raster->height() * 0.25);
    QMouseEvent move(QEvent::MouseMove, p, raster->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.plotArea(), &move);
    EXPECT_TRUE(view.cursorTracker()->lines().z.contains(u"0"_s)) << view.cursorTracker()->lines().z.toStdString();
    // The bottom-right quarter is x bin 1 and y bin 0, which is entry 1 of zValues: 3. Reading the
    // rows from the wrong end would give 1 here.
    const QPointF q(raster->width() * 0.75, raster->height() * 0.75);
    QMouseEvent move2(QEvent::MouseMove, q, raster->mapToGlobal(q), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.plotArea(), &move2);
    EXPECT_TRUE(view.cursorTracker()->lines().z.contains(u"3"_s)) << view.cursorTracker()->lines().z.toStdString();
}

TEST(HeatMapView, NewDataKeepZoomUnlessTheScaleChanges)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo()));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    const QPointF centre(view.raster()->width() / 2.0, view.raster()->height() / 2.0);
    QWheelEvent wheel(centre, view.raster()->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.plotArea(), &wheel);
    const double zoomed = view.zoomTransform()[0];
    ASSERT_LT(zoomed, 1.0);
    // Same state and same scales, so the user's window has to survive the new data.
    view.updatePlotData(heatMap(twoByTwo()));
    EXPECT_NEAR(view.zoomTransform()[0], zoomed, 1e-12);
    auto logX = twoByTwo({1, 10, 100});
    // On a log axis the range is given in exponents, so the edges 1 to 100 become 0 to 2. The old
    // window was chosen on a linear scale and would show other values now, so the zoom starts
    // again.
    mutableItem(logX)->xAxis = AxisInfo{0, 2, 2, u"x"_s, {}, plotmodel::AxisScaleMode::log10};
    view.updatePlotData(heatMap(logX));
    EXPECT_EQ(view.zoomTransform()[0], 1.0);
    // Data without items and a payload of two items (the first one shows).
    view.updatePlotData(heatMap(std::make_shared<HeatMapDataRaw>()));
    // Comes straight after a payload without items, which the view has to accept and then recover
    // from.
    auto two = std::make_shared<HeatMapDataRaw>(*twoByTwo());
    two->items.push_back(two->items.front());
    // fill() detaches the image first, as QImage shares its pixels until one copy is written. The
    // first item thus keeps its four colours, and white in the bottom-right corner proves it is
    // the one shown.
    two->items.back().image.fill(kRed);
    view.updatePlotData(heatMap(two));
    const QImage img = render(*view.raster());
    EXPECT_EQ(img.pixel(img.width() - 20, img.height() - 20), kWhite);
}

TEST(HeatMapView, ComplexDataShowTheMappingToolbar)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo()));
    EXPECT_EQ(view.complexToolbar(), nullptr);
    plotmodel::PlotData complex = heatMap(twoByTwo());
    complex.isComplex = true;
    // The toolbar exists only while the data are complex: it is created here and removed again by
    // the next real-valued update, on the same view.
    view.updatePlotData(complex);
    EXPECT_NE(view.complexToolbar(), nullptr);
    view.updatePlotData(heatMap(twoByTwo()));
    EXPECT_EQ(view.complexToolbar(), nullptr);
}

// Both plot kinds keep their view for new data of the same state; the toolbar must follow the plot's mapping
// either way: after "∠" and the data that answer it, the angle slider shows and only "∠" is checked.
TEST(ComplexMappingToolbar, FollowsTheMappingOnHeatMapsAsOnLinePlots)
{
    // The toolbar is reached through a function for each kind, because it is taken from the
    // concrete view class and not from PlotView.
    struct Case {
        const char* name;
        plotmodel::PlotData data;
        std::function<PlotView*(testing::FakeSource&, const plotmodel::PlotData&)> make;
        std::function<ComplexMappingToolbar*(PlotView&)> toolbar;
    };
    plotmodel::PlotData map = heatMap(twoByTwo());
    // Both kinds use state code 4 for the first data and for the answer, which is the case in
    // which the view is kept.
    map.stateCode = 4;
    plotmodel::PlotData line = testing::lineData(4);
    const Case cases[] = {
        {"heat map", map,
         [](testing::FakeSource& s, const plotmodel::PlotData& d) -> PlotView* { return new HeatMapView(s, d); },
         [](PlotView& v) { return static_cast<HeatMapView&>(v).complexToolbar(); }},
        {"line plot", line,
         [](testing::FakeSource& s, const plotmodel::PlotData& d) -> PlotView* {
             return new Plot2DView(PlotViewKind::linePlot, s, d);
         },
         [](PlotView& v) { return static_cast<Plot2DView&>(v).complexToolbar(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeSource source;
        plotmodel::PlotData complex = c.data;
        complex.isComplex = true;
        std::unique_ptr<PlotView> view(c.make(source, complex));
        ComplexMappingToolbar* bar = c.toolbar(*view);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->modeButtons().size(), 6U);
        bar->modeButtons()[5]->click();  // "∠"
        ASSERT_FALSE(source.requests.empty());
        EXPECT_EQ(source.requests.back().plotSettings.complexMapping.mode, plotmodel::ComplexMappingMode::customAngle);
        // The same data come back, state code and all, as an answer that does not change the plot
        // state code.
        view->updatePlotData(complex);
        // Runs pending deletions, so a toolbar that was replaced is gone. The old pointer could
        // dangle after this, which is why `bar` is fetched anew.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bar = c.toolbar(*view);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->angleRowShown());
        std::vector<QString> checked;
        for (const QPushButton* b : bar->modeButtons()) {
            if (b->isChecked()) {
                checked.push_back(b->text());
            }
        }
        // Comparing the list of checked labels also fails if a second button stays checked beside
        // the right one.
        EXPECT_EQ(checked, std::vector<QString>{u"∠"_s});
    }
}

TEST(HeatMapView, LogColourScaleStartsWithAutomaticLimitsAndKeepsTheColours)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo()));
    view.cBarData()->colorHandleUpdateAll(colorMaps()[3]);
    view.cBarData()->setLimits(0.1, 0.9);
    ASSERT_FALSE(std::isnan(view.cBarData()->colorInfo.min));
    auto logZ = twoByTwo();
    // The limits above are 0.1 and 0.9 of the range 0 to 3, that is 0.3 and 2.7. Under log10 those
    // numbers would be read as exponents, so they have to go back to automatic; colours have no
    // such tie to the scale.
    mutableItem(logZ)->zAxis.scaleMode = plotmodel::AxisScaleMode::log10;
    view.updatePlotData(heatMap(logZ));
    EXPECT_TRUE(std::isnan(view.cBarData()->colorInfo.min));
    EXPECT_TRUE(std::isnan(view.cBarData()->colorInfo.max));
    EXPECT_EQ(view.cBarData()->colorInfo.heatmapColors, colorMaps()[3]);
}

bool isDark(const QImage& img, int x, int y)
{
    // Alpha is checked as well, because a transparent pixel with zero colour has a grey value of 0
    // and would pass for a mark.
    return qGray(img.pixel(x, y)) < 128 && qAlpha(img.pixel(x, y)) > 128;
}

// Every major tick with a numeric label sits where the axis shows that value under the transform, and its mark
// is painted there.
void expectTicksFollowTheTransform(AxisView& view, const AxisData& axis, const ZoomTransform& m)
{
    // Rendered once up front; the marks are then looked up in this image at the places the tick
    // list gives.
    const QImage img = render(view);
    const bool horizontal = view.orientation() == Qt::Horizontal;
    const double length = horizontal ? view.width() : view.height();
    int checked = 0;
    for (const auto& [p, label] : view.ticks().entries()) {
        bool ok = false;
        const double value = label.toDouble(&ok);
        // Labels that are not numbers have no value to compare, and ticks within 2 px of an end
        // may have their mark cut off.
        if (!ok || p < 2 || p > length - 2) {
            continue;
        }
        // The tolerance is relative for values above 1 and a fixed 1e-6 below that, so a tick at 0
        // can still pass.
        EXPECT_NEAR(value, axis.getCurrentVal(m, p / length), 1e-6 * std::max(1.0, std::abs(value)))
            << label.toStdString();
        const int at = static_cast<int>(std::lround(p));
        // Marks are looked for on the side next to the map: near the top of the x axis and near
        // the right edge of the y axis.
        EXPECT_TRUE(horizontal ? isDark(img, at, 2) : isDark(img, view.width() - 2, at)) << "mark at " << p;
        ++checked;
    }
    // Without this the check would pass on an axis that shows no numeric tick at all.
    EXPECT_GE(checked, 1);
}

TEST(HeatMapView, AxesBesideTheMapFollowItsZoom)
{
    testing::FakeSource source;
    HeatMapView view(source, heatMap(twoByTwo({0, 5, 10}, {0, 5, 10})));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    const QRect map = view.plotArea()->geometry();
    AxisView& x = *view.xAxisView();
    AxisView& y = *view.yAxisView();
    // 70 pixels to the left of the map, 40 under it, each as long as the map's side.
    EXPECT_EQ(y.geometry(), QRect(map.left() - 70, map.top(), 70, map.height()));
    // QRect::bottom() is the last row inside the map, so the axis starts one pixel further down.
    EXPECT_EQ(x.geometry(), QRect(map.left(), map.bottom() + 1, map.width(), 40));
    expectTicksFollowTheTransform(x, view.xAxis(), view.zoomTransform());
    expectTicksFollowTheTransform(y, view.yAxis(), view.zoomTransform());
    // The whole view shows the y axis marks left of the map.
    const QImage whole = render(view);
    // Scans the column 2 px left of the map, where the y axis has its marks, over the full height.
    int marks = 0;
    for (int row = map.top(); row <= map.bottom(); ++row) {
        marks += isDark(whole, map.left() - 2, row) ? 1 : 0;
    }
    EXPECT_GE(marks, 3);

    // Two wheel steps down on the map zoom in: both axes show the new window.
    const QPointF centre(map.width() / 4.0, map.height() / 4.0);
    // A delta of 240 units is two notches. The pointer is a quarter of the way in from the top
    // left, so the offsets change along with the scales and a mistake in either would shift the
    // ticks.
    QWheelEvent wheel(centre, view.raster()->mapToGlobal(centre), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.plotArea(), &wheel);
    ASSERT_LT(view.zoomTransform()[0], 1.0);
    expectTicksFollowTheTransform(x, view.xAxis(), view.zoomTransform());
    expectTicksFollowTheTransform(y, view.yAxis(), view.zoomTransform());

    // A step down on the x strip zooms x alone, in the same direction.
    const double yScale = view.zoomTransform()[5];
    const double xScale = view.zoomTransform()[0];
    ASSERT_NE(x.zoomStrip(), nullptr);
    const QPointF onStrip(x.width() / 2.0, 10);
    QWheelEvent stripWheel(onStrip, x.zoomStrip()->mapToGlobal(onStrip), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    QApplication::sendEvent(x.zoomStrip(), &stripWheel);
    EXPECT_LT(view.zoomTransform()[0], xScale);
    // Compared exactly: the y scale must not be touched at all, not even by rounding.
    EXPECT_EQ(view.zoomTransform()[5], yScale);
    expectTicksFollowTheTransform(x, view.xAxis(), view.zoomTransform());
    EXPECT_TRUE(source.requests.empty());  // zooming only repaints
}

TEST(HeatMapView, LogTogglesStoreTheirFlagAndShowIt)
{
    using Flag = bool plotmodel::PlotSettings::*;
    struct Case {
        const char* name;
        LogToggleButton* (*button)(HeatMapView&);
        Flag flag;
    };
    const Case cases[] = {
        {"x", [](HeatMapView& v) { return v.xAxisView()->logButton(); }, &plotmodel::PlotSettings::xLog},
        {"y", [](HeatMapView& v) { return v.yAxisView()->logButton(); }, &plotmodel::PlotSettings::yLog},
        {"colour", [](HeatMapView& v) { return v.colorBar()->logButton(); }, &plotmodel::PlotSettings::zLog},
    };
    // Each case gets its own source and view, so the request counts start from zero and no flag
    // carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeSource source;
        HeatMapView view(source, heatMap(twoByTwo()));
        view.resize(500, 400);
        view.show();
        LogToggleButton* button = c.button(view);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->flag());
        button->click();
        // One click sends one state, and the flag is read through the member pointer of this case,
        // so a button wired to another axis would fail.
        ASSERT_EQ(source.requests.size(), 1u);
        EXPECT_TRUE(source.requests.back().plotSettings.*c.flag);
        // Shown at once, before the engine's data arrive; a second press clears it again.
        EXPECT_TRUE(button->flag());
        EXPECT_TRUE(button->font().bold());
        button->click();
        ASSERT_EQ(source.requests.size(), 2u);
        EXPECT_FALSE(source.requests.back().plotSettings.*c.flag);
        EXPECT_FALSE(button->flag());
    }
}

TEST(ColorBar, LogToggleReadsUpwardsInTheTopRightCorner)
{
    CBarData model(AxisInfo{0, 1, 1000, u"z"_s, {}, {}}, std::vector<double>(1000, 0.5),
                   plotmodel::LimitSelectionWithColorInfo::withInitialValues(), {});
    std::vector<bool> sent;
    // The bar starts with its log flag on, so the first click has to report false. The callback
    // collects the values, which also shows that it runs once.
    ColorBarWidget bar(model, true, [&](bool v) { sent.push_back(v); });
    bar.resize(70, 300);
    bar.show();
    QApplication::processEvents();
    const LogToggleButton* button = bar.logButton();
    EXPECT_EQ(button->width(), 20);
    // Taller than wide, because the label is turned to read upwards.
    EXPECT_GT(button->height(), button->width());
    // QRect::right() is left + width - 1, so this holds when the button touches the right edge.
    EXPECT_EQ(button->geometry().right(), bar.width() - 1);
    EXPECT_LT(button->geometry().top(), 20);
    bar.logButton()->click();
    EXPECT_EQ(sent, std::vector<bool>{false});
}

TEST(HeatMapView, ConstantMapPaints)
{
    testing::FakeSource source;
    auto constant = twoByTwo();
    // All values are 4, so the z span is zero and a place on the scale cannot be found by dividing
    // by it. Painting still has to finish, and both end texts show the one value.
    mutableItem(constant)->zAxis = AxisInfo{4, 4, 1000, u"z"_s, {}, {}};
    HeatMapView view(source, heatMap(constant));
    view.resize(400, 300);
    const QImage img = view.grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_EQ(view.colorBar()->upperText(), u"4"_s);
    EXPECT_EQ(view.colorBar()->lowerText(), u"4"_s);
}

}  // namespace
}  // namespace sondrix::plotlib
