/*
 * Checks line and histogram painting on a small bare canvas, then the complete two-dimensional
 * plot view with its gestures, log toggle and menu. The painter tests use axes without margins, so
 * a data value maps to a pixel that can be worked out by hand and probed. The view tests send
 * gestures or clicks, look at the zoom transform, the limits and the requests recorded by the fake
 * source, and call updatePlotData themselves where the plot is to receive new data.
 */
#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "fakes.h"
#include "plotlib/gestures/zoom_pan_widget.h"
#include "plotlib/plots/axis/axis_views.h"
#include "plotlib/plots/plot2d/line_painters.h"
#include "plotlib/plots/plot2d/plot2d_view.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::AxisInfo;
using plotmodel::AxisScaleMode;
using plotmodel::LimitSelection;
using plotmodel::LinePlotItem;
using testing::FakeSource;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Leaves label, unit and scale mode at their defaults; linePlot sets the mode afterwards where a
// test needs another one.
AxisInfo range(double lo, double hi)
{
    AxisInfo i;
    i.minVal = lo;
    i.maxVal = hi;
    return i;
}

// Axes without margins, so that data 0..10 maps exactly onto a 100-pixel image.
struct Canvas {
    // The last argument of each axis is the margin, here 0. With limits 0 to 10, x = 1 falls on
    // column 10 and y = 1 on row 90, because values grow upwards and rows downwards.
    Canvas(double xlo, double xhi, double ylo, double yhi)
        : x(LimitSelection{}, range(xlo, xhi), true, 0), y(LimitSelection{}, range(ylo, yhi), false, 0)
    {
        img.fill(Qt::white);
    }
    // Paints onto the canvas's own image and returns a copy. The image is cleared in the
    // constructor only, so a second call would draw over the first. The namespace prefix is needed
    // because the member hides the free function of the same name.
    QImage paintLines(const std::vector<LinePlotItem>& lines)
    {
        QPainter p(&img);
        plotlib::paintLines(p, QSizeF(img.size()), lines, x, y);
        return img;
    }
    QImage paintHistogram(const std::vector<LinePlotItem>& lines)
    {
        QPainter p(&img);
        plotlib::paintHistogram(p, QSizeF(img.size()), lines, x, y);
        return img;
    }
    AxisData x;
    AxisData y;
    QImage img{100, 100, QImage::Format_RGB32};
};

LinePlotItem line(std::vector<double> xs, std::vector<double> ys)
{
    LinePlotItem l;
    l.label = QStringLiteral("signal");
    l.x = std::move(xs);
    l.y = std::move(ys);
    return l;
}

// Compares exactly, so even a faint antialiased pixel counts as ink.
bool white(const QImage& img, int x, int y)
{
    return img.pixel(x, y) == qRgb(255, 255, 255);
}

TEST(LineColors, FixedThenRedToBlue)
{
    // The value is packed as alpha, red, green, blue: this colour is translucent with alpha D8,
    // while the seventh is opaque grey.
    EXPECT_EQ(lineColor(0, 1).rgba(), 0xD80084FFU);
    EXPECT_EQ(lineColor(6, 7).rgba(), 0xFF3F3F3FU);
    const QColor eighth = lineColor(7, 8);
    // From the eighth line on the colour is computed: 223 and 32 are seven eighths and one eighth
    // of 255, rounded.
    EXPECT_EQ(eighth.red(), 223);
    EXPECT_EQ(eighth.green(), 0);
    EXPECT_EQ(eighth.blue(), 32);
    EXPECT_EQ(eighth.alpha(), 255);
}

TEST(LinePainter, NaNLeavesAGapButKeepsTheMarkers)
{
    Canvas c(0, 10, 0, 10);
    // Points at pixels (10, 90), (50, -), (90, 10).
    const QImage img = c.paintLines({line({1, 5, 9}, {1, kNaN, 9})});
    EXPECT_FALSE(white(img, 10, 90));
    EXPECT_FALSE(white(img, 90, 10));
    // Where a segment 0-2 would run (the diagonal) nothing is drawn.
    EXPECT_TRUE(white(img, 50, 50));
    EXPECT_TRUE(white(img, 30, 70));
}

TEST(LinePainter, SegmentsJoinFinitePoints)
{
    // The counterpart to the gap test: the same end points without the NaN between them do ink the
    // two probe pixels, which shows that the probes lie on the line.
    Canvas c(0, 10, 0, 10);
    const QImage img = c.paintLines({line({1, 9}, {1, 9})});
    EXPECT_FALSE(white(img, 50, 50));
    EXPECT_FALSE(white(img, 30, 70));
}

// Counts runs of ink along one row by adding one at each change from white to ink. White, ink,
// ink, white, ink gives 2; marks that touch count as one.
int markerBlobs(const QImage& img, int row)
{
    int blobs = 0;
    bool inside = false;
    for (int x = 0; x < img.width(); ++x) {
        const bool ink = !white(img, x, row);
        blobs += ink && !inside ? 1 : 0;
        inside = ink;
    }
    return blobs;
}

// The centre of the ink of a marker painted alone, in logical pixels.
QPointF markerCentre(double px, double py, double ratio)
{
    AxisData x(LimitSelection{}, range(0, 100), true, 0);
    AxisData y(LimitSelection{}, range(0, 100), false, 0);
    // The image has ratio times as many pixels each way but keeps a logical size of 100 by 100.
    // The ratio is set before the painter starts, so painting happens in logical pixels.
    QImage img(QSize(100, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // A single point has no segment, so all ink comes from the marker. The y value is turned
        // round because row py corresponds to the value 100 - py.
        plotlib::paintLines(p, QSizeF(100, 100), {line({px}, {100 - py})}, x, y);
    }
    double sx = 0;
    double sy = 0;
    double sum = 0;
    for (int row = 0; row < img.height(); ++row) {
        for (int col = 0; col < img.width(); ++col) {
            // Darkness is the weight of the average, so half-covered edge pixels pull the centre
            // by their share. The added 0.5 takes the middle of a pixel and not its corner.
            const double ink = 255 - qGray(img.pixel(col, row));
            sx += ink * (col + 0.5);
            sy += ink * (row + 0.5);
            sum += ink;
        }
    }
    // With no ink there is no centre. NaN makes the EXPECT_NEAR checks fail, where (0, 0) could
    // pass for a position.
    return sum > 0 ? QPointF(sx / sum / ratio, sy / sum / ratio) : QPointF(kNaN, kNaN);
}

TEST(LinePainter, MarkersSitOnTheirPointAtEveryPixelRatio)
{
    const struct {
        double x;
        double y;
        double ratio;
    } cases[] = {
        {40, 60, 1}, {40.25, 60.5, 1}, {40.8, 60.1, 1}, {40.5, 60.75, 3}, {13.3, 71.6, 2},
    };
    for (const auto& c : cases) {
        // Snapping to quarter steps moves a marker by at most 0.125, so a tolerance of 0.2 allows
        // for that and for antialiasing but not for a shift of half a pixel.
        const QPointF centre = markerCentre(c.x, c.y, c.ratio);
        // Within the quarter-pixel steps the markers are drawn at.
        EXPECT_NEAR(centre.x(), c.x, 0.2) << c.x << " at ratio " << c.ratio;
        EXPECT_NEAR(centre.y(), c.y, 0.2) << c.y << " at ratio " << c.ratio;
    }
}

TEST(LinePainter, OneMarkerPerFinitePoint)
{
    const struct {
        std::vector<double> y;
        int markers;
    } cases[] = {
        {{5, 5, 5, 5, 5}, 5},  // markers on a flat line: the segments join them, count the row above
        {{5, kNaN, 5, kInf, 5}, 3},
        {{kNaN, kNaN, kNaN, kNaN, kNaN}, 0},
    };
    for (const auto& tc : cases) {
        // A fresh canvas for each case, because ink from the previous one would stay and be
        // counted again.
        Canvas c(0, 10, 0, 10);
        // x at 1, 3, 5, 7, 9 -> pixels 10, 30, 50, 70, 90; y 5 -> row 50. Row 48 is hit by markers only.
        const QImage img = c.paintLines({line({1, 3, 5, 7, 9}, tc.y)});
        EXPECT_EQ(markerBlobs(img, 48), tc.markers);
    }
}

TEST(LinePainter, ErrorBarsOnlyForFiniteErrors)
{
    Canvas c(0, 10, 0, 10);
    LinePlotItem l = line({2, 8}, {5, 5});
    // The value 5 with an error of 3 spans 2 to 8. Row 25 is inside that bar and far enough from
    // row 50 that the marker cannot reach it.
    l.yErr = std::vector<double>{3, kInf};
    const QImage img = c.paintLines({l});
    // The bar of point 0 reaches y 8 (row 20); point 1 has none.
    EXPECT_FALSE(white(img, 20, 25));
    EXPECT_TRUE(white(img, 80, 25));
}

TEST(LinePainter, FarOffPointsAreCutNotDropped)
{
    Canvas c(0, 10, 0, 10);
    // A segment from inside to a point a billion widths away still shows its visible part.
    const QImage img = c.paintLines({line({5, 1e12}, {5, 5})});
    // The second point maps to about column 1e13. Column 80 lies on the stretch between the inner
    // point at 50 and the right edge.
    EXPECT_FALSE(white(img, 80, 50));
    // An empty window (equal limits) draws nothing.
    Canvas flat(3, 3, 0, 10);
    // A range of zero width offers no scale to turn values into pixels, so the finite points do
    // not help.
    const QImage none = flat.paintLines({line({3, 3}, {1, 9})});
    EXPECT_TRUE(white(none, 50, 50));
}

TEST(HistogramPainter, BarsFromZeroAndOutlinesOnlyWhenWide)
{
    Canvas c(0, 10, 0, 10);
    // Bins [0,5] with 4 and [5,5.4] with 8: a 50-px bar and a 4-px bar.
    LinePlotItem h = line({0, 5, 5.4}, {4, 8});
    // For a histogram x holds the bin edges, one more than the values in y. The first bar covers
    // columns 0 to 50 from row 60 down, the second columns 50 to 54 from row 20 down.
    const QImage img = c.paintHistogram({h});
    EXPECT_FALSE(white(img, 25, 80));  // inside the first bar
    EXPECT_TRUE(white(img, 25, 50));   // above it
    // The wide bar has an outline at its top edge (row 60) darker than its fill.
    EXPECT_LT(qGray(img.pixel(25, 60)), qGray(img.pixel(25, 80)));
    // The narrow bar is filled only: its top edge (row 20) is no darker than its inside.
    EXPECT_GE(qGray(img.pixel(52, 20)), qGray(img.pixel(52, 50)));
    EXPECT_FALSE(white(img, 52, 50));
}

TEST(HistogramPainter, NonFiniteBinsAreSkipped)
{
    Canvas c(0, 10, 0, 10);
    // The NaN edge belongs to both bins, [0, NaN] and [NaN, 10], so neither has a drawable width.
    // The second item has one edge and no values, hence no bin.
    const QImage img = c.paintHistogram({line({0, kNaN, 10}, {5, 5}), line({1}, {})});
    EXPECT_TRUE(white(img, 25, 80));
    EXPECT_TRUE(white(img, 75, 80));
}

TEST(Legend, LabelsSayWhatIsMissing)
{
    LinePlotItem a = line({1, 2}, {kNaN, kNaN});
    EXPECT_EQ(legendLabel(a), QStringLiteral(" signal (only NaN values)"));
    // No points at all is reported just like points that are all NaN.
    LinePlotItem b = line({}, {});
    EXPECT_EQ(legendLabel(b), QStringLiteral(" signal (only NaN values)"));
    LinePlotItem c = line({1}, {1});
    // The step is mentioned when the data were thinned; the lines above keep the default and get
    // no such note.
    c.step = 4;
    EXPECT_EQ(legendLabel(c), QStringLiteral(" signal (subsamples: 4)"));
}

TEST(Legend, SwatchShowsTheLineColourAtTheTopRight)
{
    QImage img(300, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QWidget w;
    PlotTheme t = plotThemeOf(w);
    {
        QPainter p(&img);
        paintLegend(p, 300, {line({1}, {1})}, t);
    }
    bool blue = false;
    for (int x = 150; x < 300 && !blue; ++x) {
        for (int y = 10; y < 40; ++y) {
            const QColor c = img.pixelColor(x, y);
            // The first line colour, 0084FF at alpha 216, gives red 39 and blue 255 over plain
            // white, well within these bounds.
            if (c.blue() > 200 && c.red() < 100) {
                blue = true;
                break;
            }
        }
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(white(img, 5, 50));
}

// Starts from the ready-made data for the state code and replaces the payload. That is filled
// while still mutable and then stored as a pointer to const, so changes have to be made before
// that step.
plotmodel::PlotData linePlot(std::int64_t stateCode, AxisScaleMode yMode, bool subSampled)
{
    auto payload = std::make_shared<plotmodel::LinePlotData>();
    payload->xAxis = range(0, 100);
    payload->yAxis = range(-1, 1);
    payload->yAxis.scaleMode = yMode;
    payload->isSubSampled = subSampled;
    payload->lines.push_back(line({0, 50, 100}, {-1, 1, 0}));
    plotmodel::PlotData data = testing::lineData(stateCode);
    data.plotData = std::shared_ptr<const plotmodel::LinePlotData>(payload);
    return data;
}

// The source comes first because the view is constructed with it. The view gets linear data with
// state code 1; a test that updates it with the same code changes just the scale mode.
struct View {
    explicit View(bool subSampled = false)
        : view(PlotViewKind::linePlot, source, linePlot(1, AxisScaleMode::linear, subSampled))
    {
        view.resize(500, 340);
        view.show();
    }
    FakeSource source;
    Plot2DView view;
};

TEST(Plot2DView, WheelZoomAsksAgainOnlyForThinnedData)
{
    for (const bool thinned : {false, true}) {
        View v(thinned);
        // Compares against the count after setup, so requests made while the view was built would
        // not be mistaken for one caused by the wheel.
        const std::size_t before = v.source.requests.size();
        v.view.plotArea()->area().wheel({0, 100}, 1);
        EXPECT_DOUBLE_EQ(v.view.zoomTransform()[0], 0.824);
        // The zoom itself works for both kinds of data. Full data can be redrawn from what is
        // there, while thinned data lead to one request.
        EXPECT_EQ(v.source.requests.size() > before, thinned);
        EXPECT_EQ(v.view.engineRequests(), thinned ? 1 : 0);
    }
}

TEST(Plot2DView, ScaleModeChangeDropsTheZoomOfThatAxisOnly)
{
    View v;
    v.view.plotArea()->area().wheel({100, 100}, 1);
    v.view.plotArea()->area().scaleStart({100, 100});  // a pan sets both limits explicitly
    v.view.plotArea()->area().scaleUpdate({120, 110}, 1, 1, 1, 1);
    const LimitSelection xBefore = v.view.xAxis().limits;
    // NaN stands for a limit that is not set. If the pan had left x unset, the later check that
    // its limits survive would prove little.
    ASSERT_FALSE(std::isnan(xBefore.min));
    // The x axis stays linear and y goes from linear to log10, so limits chosen on the old y scale
    // are dropped and those of x are kept.
    v.view.updatePlotData(linePlot(1, AxisScaleMode::log10, false));
    EXPECT_TRUE(std::isnan(v.view.yAxis().limits.min));
    EXPECT_EQ(v.view.xAxis().limits, xBefore);
    EXPECT_EQ(v.view.yAxis().scaleMode, AxisScaleMode::log10);
}

TEST(Plot2DView, LogToggleStoresTheFlag)
{
    View v;
    ASSERT_NE(v.view.yAxisView(), nullptr);
    v.view.yAxisView()->logButton()->click();
    // The click stores the flag in the model's state. The bold toggle is checked after the update,
    // which brings the axis back with a log10 scale.
    EXPECT_TRUE(v.source.model().state().plotSettings.yLog);
    v.view.updatePlotData(linePlot(1, AxisScaleMode::log10, false));
    EXPECT_TRUE(v.view.yAxisView()->logButton()->font().bold());
}

TEST(Plot2DView, RightDragZoomsAndOnlyAClickOpensTheMenu)
{
    View v;
    ZoomPanWidget* area = v.view.plotArea();
    const double s0 = v.view.zoomTransform()[0];
    QTest::mousePress(area, Qt::RightButton, {}, QPoint(100, 100));
    // Moving 60 pixels between press and release makes this a drag: it zooms and leaves no menu
    // behind. The click further down does not move and gets one.
    QTest::mouseMove(area, QPoint(160, 100));
    QTest::mouseRelease(area, Qt::RightButton, {}, QPoint(160, 100));
    EXPECT_LT(v.view.zoomTransform()[0], s0);
    EXPECT_EQ(area->contextMenu(), nullptr);
    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(50, 50));
    ASSERT_NE(area->contextMenu(), nullptr);
    EXPECT_EQ(area->menuEntries(), QStringList({QStringLiteral("Reset View"), QStringLiteral("Copy x-Coordinate"),
                                                QStringLiteral("Copy y-Coordinate")}));
    area->triggerMenuEntry(QStringLiteral("Reset View"));
    // The drag started from the untouched view, so the reset has to bring back exactly the first
    // scale.
    EXPECT_DOUBLE_EQ(v.view.zoomTransform()[0], s0);
}

TEST(Plot2DView, PaintsTheLineInsideTheFrame)
{
    View v;
    const QImage img = v.view.grab().toImage();
    int blue = 0;
    for (int y = 0; y < img.height(); ++y) {
        // Starting right of the y axis strip keeps its text and marks out of the count.
        for (int x = kYAxisWidth + 2; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            blue += c.blue() > 180 && c.red() < 120 && c.green() > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 50);
}

TEST(CoordinateText, ShortestRoundTrip)
{
    // Whole numbers get a trailing .0, and 1e20 is still written out in full. The exponent form
    // appears for the very large 1.5e21 and the very small 1e-7, without padding zeros in the
    // exponent.
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.25, "0.25"},
                 {12, "12.0"},
                 {-3, "-3.0"},
                 {0.1, "0.1"},
                 {1e-7, "1e-7"},
                 {1.5e21, "1.5e+21"},
                 {1e20, "100000000000000000000.0"},
                 {kNaN, "NaN"},
                 {0, "0.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(coordinateText(c.v), QString::fromUtf8(c.text)) << c.v;
    }
}

}  // namespace
}  // namespace sondrix::plotlib
