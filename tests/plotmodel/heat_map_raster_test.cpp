#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/expressions/histogram.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/heat_map_raster.h"

using namespace sondrix::plotmodel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Values that hit stops, sit just beside them, lie beyond both ends or are not numbers.
std::vector<double> probeValues(const std::vector<ColorStop>& stops, std::mt19937_64& rng, int randomCount)
{
    std::vector<double> values = {kNaN, kInf, -kInf, 0.0, -0.0};
    if (!stops.empty()) {
        const double lo = stops.front().position;
        const double hi = stops.back().position;
        const double span = hi > lo ? hi - lo : 1.0;
        for (const auto& s : stops) {
            values.push_back(s.position);
            values.push_back(std::nextafter(s.position, -kInf));
            values.push_back(std::nextafter(s.position, kInf));
        }
        // Points where a channel lands on or beside half a step of its 8 bits, which a value placed by the
        // reciprocal of its segment's width rather than by a division could round the other way.
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            for (int k = 0; k <= 510; ++k) {
                values.push_back(stops[i].position + (stops[i + 1].position - stops[i].position) * k / 510.0);
            }
        }
        std::uniform_real_distribution<double> around(lo - 0.2 * span, hi + 0.2 * span);
        for (int i = 0; i < randomCount; ++i) {
            values.push_back(around(rng));
        }
    }
    return values;
}

TEST(ColorLookup, GivesTheColourOfData2ColorForEveryValue)
{
    std::mt19937_64 rng(7);
    std::vector<std::vector<ColorStop>> stopLists = {
        {},
        {{2.0, 0xFF123456u}},
        {{0.0, 0xFFFF0000u}, {5.0, 0xFF00FF00u}, {10.0, 0xFF0000FFu}},
        {{0.0, 0x00000000u}, {1.0, 0xFF000000u}},
        // Equal positions (stops dragged onto each other) and a segment far narrower than a bucket.
        {{-1.0, 0xFF111111u}, {-1.0, 0xFF222222u}, {3.0, 0xFF333333u}, {3.0 + 1e-9, 0xFF444444u}, {4.0, 0xFF555555u}},
        // The default map over a large, offset range.
        {{1e6, 0xFF000004u},
         {1e6 + 25, 0xFF57106Eu},
         {1e6 + 50, 0xFFBC3754u},
         {1e6 + 75, 0xFFF98E09u},
         {1e6 + 100, 0xFFFCFFA4u}},
        // The default map (evenly spaced stops, found arithmetically) over the ranges of typical data.
        generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {0.0, 976.0}),
        generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {-3.7, 4.2}),
        generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {0.0, 1.0}),
        generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {-1e-300, 1e-300}),
        // Out of order: no table, the search of data2color.
        {{5.0, 0xFFAA0000u}, {1.0, 0xFF00AA00u}, {9.0, 0xFF0000AAu}},
    };
    // And random maps of up to 40 stops.
    std::uniform_real_distribution<double> position(-50.0, 50.0);
    std::uniform_int_distribution<std::uint32_t> color;
    for (int m = 0; m < 20; ++m) {
        std::vector<ColorStop> stops(static_cast<std::size_t>(2 + m * 2));
        for (auto& s : stops) {
            s = {position(rng), color(rng)};
        }
        std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        stopLists.push_back(stops);
    }
    for (std::size_t m = 0; m < stopLists.size(); ++m) {
        SCOPED_TRACE(m);
        const auto& stops = stopLists[m];
        const ColorLookup lookup(stops);
        for (const double v : probeValues(stops, rng, 2000)) {
            ASSERT_EQ(lookup(v), data2color(stops, v)) << "value " << v;
        }
        // Integer data over the map (the engine's sample file holds such values).
        for (int v = -5; v <= 1000; ++v) {
            ASSERT_EQ(lookup(v), data2color(stops, v)) << "value " << v;
        }
    }
}

TEST(EqualBins, CountsAsHistogramLinBin)
{
    std::mt19937_64 rng(11);
    struct Case {
        int bins;
        double min;
        double max;
    };
    const Case cases[] = {{1000, -3.0, 3.0}, {7, 0.0, 1.0}, {1, -1.0, 1.0}, {1000, 2.0, 2.0}, {3, 0.1, 0.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bins);
        std::normal_distribution<double> normal(0.5 * (c.min + c.max), 0.6 * (c.max - c.min) + 0.5);
        std::vector<double> values = {
            c.min, c.max, kNaN, kInf, -kInf, std::nextafter(c.max, kInf), std::nextafter(c.min, -kInf)};
        for (int i = 0; i < 20000; ++i) {
            values.push_back(normal(rng));
        }
        // Values on and beside every inner edge, where a rounded product picks the wrong bin.
        const double step = (c.max - c.min) / c.bins;
        for (int i = 1; i < c.bins; ++i) {
            const double edge = i * step + c.min;
            values.insert(values.end(), {edge, std::nextafter(edge, -kInf), std::nextafter(edge, kInf)});
        }
        const EqualBins bins(c.bins, c.min, c.max);
        std::vector<double> ours(static_cast<std::size_t>(c.bins), 0.0);
        for (const double v : values) {
            const int k = bins.index(v);
            if (k >= 0) {
                ours[static_cast<std::size_t>(k)] += 1.0;
            }
        }
        const auto expected = sondrix::arrays::histogramLinBin(makeArray(values), c.bins, c.min, c.max);
        EXPECT_EQ(ours, expected.counts.asTypedList());
    }
    EXPECT_THROW(EqualBins(0, 0.0, 1.0), std::invalid_argument);
    EXPECT_THROW(EqualBins(10, 0.0, kNaN), std::invalid_argument);
    EXPECT_THROW(EqualBins(10, 1.0, 0.0), std::invalid_argument);
}

TEST(RasterizeHeatMap, EveryPixelIsItsCellsColourAndEveryValueIsCounted)
{
    // A small map, and one large enough to be coloured in parts on several threads (rows reversed there).
    const struct {
        std::size_t nx, ny;
        bool descendingY;
    } cases[] = {{37, 23, true}, {1100, 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nx);
        std::mt19937_64 rng(3);
        std::normal_distribution<double> normal(0.0, 1.0);
        const std::size_t nx = c.nx;
        const std::size_t ny = c.ny;
        std::vector<double> values(nx * ny);
        for (auto& v : values) {
            v = normal(rng);
        }
        values[5] = kNaN;
        values[40] = kInf;
        std::vector<double> xs(nx + 1);
        std::vector<double> ys(ny + 1);
        for (std::size_t i = 0; i <= nx; ++i) {
            xs[i] = static_cast<double>(i);
        }
        for (std::size_t i = 0; i <= ny; ++i) {
            // Descending: value row 0 is the top row.
            ys[i] = c.descendingY ? -static_cast<double>(i) : static_cast<double>(i);
        }
        const std::vector<ColorStop> stops = {{-2.0, 0xFF000004u}, {0.0, 0xFFBC3754u}, {2.0, 0xFFFCFFA4u}};
        const HeatMapRaster raster = rasterizeHeatMap(values, xs, ys, ColorLookup(stops), EqualBins(50, -2.0, 2.0));
        ASSERT_EQ(raster.image.size(), QSize(static_cast<int>(nx), static_cast<int>(ny)));
        EXPECT_EQ(raster.rowsReversed, !c.descendingY);
        EXPECT_FALSE(raster.columnsReversed);
        for (std::size_t i = 0; i < ny; ++i) {
            const int line = static_cast<int>(c.descendingY ? i : ny - 1 - i);
            for (std::size_t j = 0; j < nx; ++j) {
                ASSERT_EQ(raster.image.pixel(static_cast<int>(j), line), data2color(stops, values[nx * i + j]));
            }
        }
        const auto expected = sondrix::arrays::histogramLinBin(makeArray(values), 50, -2.0, 2.0);
        EXPECT_EQ(raster.counts, expected.counts.asTypedList());
    }
}

TEST(RasterizeHeatMap, SizesThatDoNotFitFail)
{
    const ColorLookup colors({});
    const EqualBins bins(10, 0.0, 1.0);
    const std::vector<double> two = {0.0, 1.0};
    const std::vector<double> three = {0.0, 1.0, 2.0};
    const std::vector<double> one = {0.0};
    EXPECT_THROW(rasterizeHeatMap(std::vector<double>{1, 2, 3}, three, two, colors, bins), std::invalid_argument);
    EXPECT_THROW(rasterizeHeatMap(std::vector<double>{}, one, two, colors, bins), std::invalid_argument);
    EXPECT_NO_THROW(rasterizeHeatMap(std::vector<double>{1, 2}, three, two, colors, bins));
}

}  // namespace
