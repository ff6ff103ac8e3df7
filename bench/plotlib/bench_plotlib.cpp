// Heat-map painting of a 2000 x 2000 map in a 1000 x 800 plot: the first paint after the plot data arrive,
// and one pan frame, with uniform cells (scaled image) and with irregular edges (resampled to the screen).
// Line painting in a 1000 x 800 plot: one line of the most points a thinned line carries (8000) with its
// markers, painted whole and after one pan step.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "plotlib/gestures/zoom_pan_math.h"
#include "plotlib/plots/axis/axis_data.h"
#include "plotlib/plots/cbar/cbar_data.h"
#include "plotlib/plots/cbar/color_bar_widget.h"
#include "plotlib/plots/heatmap/heat_map_raster_view.h"
#include "plotlib/plots/plot2d/line_painters.h"

namespace {

using namespace sondrix;

constexpr int kSide = 2000;

// The fixed seed gives the same opaque pixels on every run, so timings can be compared. The map is
// shared and read-only, so a benchmark builds it once and hands it to as many views as it needs.
std::shared_ptr<const plotmodel::HeatMapDataRaw> makeMap(bool irregular)
{
    plotmodel::HeatMapItemRaw item;
    item.image = QImage(kSide, kSide, QImage::Format_ARGB32);
    std::mt19937 random(7);
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(item.image.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            line[x] = 0xff000000u | (random() & 0xffffffu);
        }
    }
    // A side of n cells has n + 1 edges, hence the <=. Squaring u keeps the ends at 0 and 1 and
    // the order ascending but makes the columns widen to the right: edge 1000 lies at 0.5 when
    // uniform, at 0.25 when irregular. The rows stay uniform in both cases.
    for (int i = 0; i <= kSide; ++i) {
        const double u = static_cast<double>(i) / kSide;
        item.xEdges.push_back(irregular ? u * u : u);
        item.yEdges.push_back(u);
    }
    item.xAxis = plotmodel::AxisInfo{0, 1, kSide, {}, {}, {}};
    item.yAxis = plotmodel::AxisInfo{0, 1, kSide, {}, {}, {}};
    auto data = std::make_shared<plotmodel::HeatMapDataRaw>();
    data->items.push_back(std::move(item));
    return data;
}

void firstPaint(benchmark::State& st)
{
    const auto data = makeMap(st.range(0) != 0);
    plotlib::ZoomTransform m = plotlib::identityTransform();
    plotlib::CBarData model(plotmodel::AxisInfo{0, 1, 1000, {}, {}, {}}, std::vector<double>(1000, 0.5),
                            plotmodel::LimitSelectionWithColorInfo::withInitialValues(), {});
    QImage target(1080, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        // View and bar are made anew for each paint, so nothing they keep from an earlier one can
        // shorten it. The map and the bar's model are made before the loop and stay untimed.
        plotlib::HeatMapRasterView view(m);
        plotlib::ColorBarWidget bar(model);
        view.resize(1000, 800);
        bar.resize(70, 800);
        view.setItem(data);
        view.render(&target);
        bar.render(&target, QPoint(1010, 0));
        benchmark::DoNotOptimize(target.constBits());
    }
}

void panFrame(benchmark::State& st)
{
    const auto data = makeMap(st.range(0) != 0);
    plotlib::ZoomTransform m = plotlib::identityTransform();
    m[0] = 0.5;
    m[5] = 0.5;
    plotlib::HeatMapRasterView view(m);
    view.resize(1000, 800);
    view.setItem(data);
    QImage target(1000, 800, QImage::Format_ARGB32_Premultiplied);
    // The first paint is done here, untimed, so the loop measures only the frames after it.
    view.render(&target);
    double step = 1e-3;
    for (auto _ : st) {
        m[12] += step;
        m[13] += step;
        if (m[12] > 0.4 || m[12] < 0.05) {
            step = -step;
        }
        // m was changed in place after the view was built on it, so the view has to be told before
        // it renders.
        view.transformChanged();
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The most points a line carries after thinning (twice the point limit).
constexpr int kLinePoints = 8000;

// x runs from 0 to 7.999 and y is a sine of height 1 plus noise, to fit the axes of 0 to 8 and -2
// to 2 in LinePlot.
std::vector<plotmodel::LinePlotItem> makeLine()
{
    plotmodel::LinePlotItem line;
    line.label = QStringLiteral("signal");
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (int i = 0; i < kLinePoints; ++i) {
        const double x = i * 1e-3;
        line.x.push_back(x);
        line.y.push_back(std::sin(x * 3) + noise(random));
    }
    return {line};
}

struct LinePlot {
    LinePlot()
        : lines(makeLine()),
          xAxis(plotmodel::LimitSelection{}, plotmodel::AxisInfo{0, 8, kLinePoints, {}, {}, {}}, true, 0.015),
          yAxis(plotmodel::LimitSelection{}, plotmodel::AxisInfo{-2, 2, kLinePoints, {}, {}, {}}, false, 0.015),
          target(1000, 800, QImage::Format_ARGB32_Premultiplied)
    {
        theme.text = Qt::black;
        theme.smallLabel.setPixelSize(11);
        // transform is declared after the axes and so initialised after them: they can take it
        // here in the body, but not in the initialiser list.
        xAxis.updateImageTransform(transform);
        yAxis.updateImageTransform(transform);
    }
    // The image is reused, so the fill has to wipe the previous frame first. The painter ends with
    // the function, before the caller reads the pixels.
    void paint()
    {
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size(target.size());
        plotlib::paintPlotFrame(painter, size, xAxis, yAxis, theme);
        plotlib::paintLines(painter, size, lines, xAxis, yAxis);
        // Drops any clip still set on the painter, which would otherwise cut the legend.
        painter.setClipping(false);
        plotlib::paintLegend(painter, size.width(), lines, theme);
    }

    std::vector<plotmodel::LinePlotItem> lines;
    plotlib::AxisData xAxis;
    plotlib::AxisData yAxis;
    plotlib::ZoomTransform transform = plotlib::identityTransform();
    plotlib::PlotTheme theme;
    QImage target;
};

void linePaint(benchmark::State& st)
{
    LinePlot plot;
    for (auto _ : st) {
        plot.paint();
        benchmark::DoNotOptimize(plot.target.constBits());
    }
}

// A left-button drag of 3 pixels through the zoom maths, then the repaint it causes.
void linePanStep(benchmark::State& st)
{
    LinePlot plot;
    // The area holds pointers into plot, so plot must outlive it. Its callback does nothing; the
    // loop repaints by hand.
    plotlib::ZoomPanArea area(plot.transform, &plot.xAxis, &plot.yAxis, [] {});
    area.setSize(QSizeF(plot.target.size()));
    QPointF pointer(500, 400);
    area.scaleStart(pointer);
    double step = 3;
    plot.paint();
    for (auto _ : st) {
        pointer.rx() += step;
        // The drag turns back past 300 or 700: from 500 the 67th step reaches 701, step becomes -3
        // and the next position is 698. It is one unbroken gesture, so scaleStart runs once.
        if (pointer.x() > 700 || pointer.x() < 300) {
            step = -step;
        }
        area.scaleUpdate(pointer, 1, 1, 1, 1);
        plot.paint();
        benchmark::DoNotOptimize(plot.target.constBits());
    }
}

}  // namespace

// Wall time is reported because the default CPU time covers the main thread only and would miss
// work done on others.
BENCHMARK(linePaint)->Name("BM_LinePaint")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linePanStep)->Name("BM_LinePanStep")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(firstPaint)->Name("BM_HeatMapFirstPaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(panFrame)->Name("BM_HeatMapPanFrame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
