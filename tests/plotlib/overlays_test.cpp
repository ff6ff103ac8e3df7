/*
 * Checks the texts and lookups shown on top of a plot: the heat map cell under the pointer, the
 * cursor lines, the warning for axes that could not be drawn logarithmically, and the labels of
 * complex mappings. The cursor lines build on the cell lookup, which in turn needs a bin on both
 * axes. An absent result is nullopt or an empty string, and a NaN coordinate means that the
 * pointer is not over that axis.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/generic/cursor_tracker.h"
#include "plotlib/plots/generic/log_scale_warning.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;
using plotmodel::AxisInfo;
using plotmodel::AxisScaleMode;
using plotmodel::ComplexMapping;
using plotmodel::ComplexMappingMode;
using plotmodel::LimitSelection;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FindBin, AscendingDescendingAndOutside)
{
    struct Case {
        std::vector<double> edges;
        double v;
        std::optional<std::size_t> bin;
    };
    // A bin owns its first edge but not its last: 0 lies in bin 0, while 3 lies outside 0..3.
    // Descending edges count from the front too, so 2.5 in 3, 2, 1, 0 is in bin 0. A single edge
    // bounds no bin.
    const Case cases[] = {
        {{0, 1, 2, 3}, 2.5, 2},
        {{0, 1, 2, 3}, 0, 0},
        {{0, 1, 2, 3}, 3, std::nullopt},
        {{3, 2, 1, 0}, 2.5, 0},
        {{0, 1, 2, 3}, kNaN, std::nullopt},
        {{1}, 1, std::nullopt},
        {{0, 1}, -0.1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findBin(c.edges, c.v), c.bin) << c.v;
    }
}

TEST(ZValueAtCursor, CellUnderThePointer)
{
    // The cells hold z values, then x edges, then y edges. The point (2.5, 15) falls in column 2
    // of the only row, so z is element 2, which is 7.
    HeatMapCells cells{{5, 6, 7}, {0, 1, 2, 3}, {10, 20}};
    EXPECT_EQ(zValueAtCursor(cells, 2.5, 15, false, false), 7.0);
    EXPECT_EQ(zValueAtCursor(cells, 3, 15, false, false), std::nullopt);
    // Log axes: the edges are exponents.
    HeatMapCells logCells{{5, 6, 7}, {0, 1, 2, 3}, {1, 2}};
    // The pointer values are linear and the edges are not: log10 150 is about 2.18, column 2, and
    // log10 50 is about 1.70, between the edges 1 and 2.
    EXPECT_EQ(zValueAtCursor(logCells, 150, 50, true, true), 7.0);
    // Fewer z values than cells: nothing rather than a read past the end.
    HeatMapCells shortCells{{5}, {0, 1, 2, 3}, {10, 20}};
    EXPECT_EQ(zValueAtCursor(shortCells, 2.5, 15, false, false), std::nullopt);
}

AxisData axisOf(double lo, double hi, const char* unit, bool horizontal)
{
    AxisInfo i;
    i.minVal = lo;
    i.maxVal = hi;
    i.unit = QString::fromUtf8(unit);
    return AxisData(LimitSelection{}, i, horizontal, 0);
}

TEST(CursorLines, LinesForWhatIsHovered)
{
    const AxisData x = axisOf(0, 3, "s", true);
    const AxisData y = axisOf(10, 20, "V", false);
    const AxisData z = axisOf(0, 10, "A", false);
    const HeatMapCells cells{{5, 6, 7}, {0, 1, 2, 3}, {10, 20}};

    // With a z axis given, the z line says n/a until both coordinates hit a cell. Without one, as
    // in the last case below, it stays empty.
    const CursorLines none = cursorLines({kNaN, kNaN}, x, y, &z, &cells);
    EXPECT_TRUE(none.x.isEmpty());
    EXPECT_TRUE(none.y.isEmpty());
    EXPECT_EQ(none.z, u" z : n/a"_s);

    const CursorLines strip = cursorLines({2.5, kNaN}, x, y, &z, &cells);
    EXPECT_EQ(strip.x, u" x : 2.5 s"_s);
    EXPECT_TRUE(strip.y.isEmpty());
    EXPECT_EQ(strip.z, u" z : n/a"_s);

    const CursorLines cell = cursorLines({2.5, 15}, x, y, &z, &cells);
    EXPECT_EQ(cell.y, u" y : 15 V"_s);
    EXPECT_EQ(cell.z, u" z : 7 A"_s);

    const CursorLines line = cursorLines({2.5, 15}, x, y);
    EXPECT_TRUE(line.z.isEmpty());
}

TEST(LogScaleWarning, NamesTheAxesDeliveredLinear)
{
    plotmodel::PlotSettings settings;
    settings.yLog = true;
    EXPECT_EQ(logScaleWarningText(settings, AxisScaleMode::linear, AxisScaleMode::linear, AxisScaleMode::linear),
              u"log(y): error (non-positive data)"_s);
    // yLog is still set from the first check, so all three axes are now named.
    settings.xLog = settings.zLog = true;
    EXPECT_EQ(logScaleWarningText(settings, AxisScaleMode::linear, AxisScaleMode::linear, AxisScaleMode::linear),
              u"log(x, y, z): error (non-positive data)"_s);
    EXPECT_EQ(logScaleWarningText(settings, AxisScaleMode::log10, AxisScaleMode::log10, AxisScaleMode::log10),
              std::nullopt);
}

TEST(ComplexMapping, ModeButtonsAndAngle)
{
    // The angle survives only in customAngle mode; real resets it to 0.
    EXPECT_EQ(mappingForMode(ComplexMappingMode::real, 0.5), (ComplexMapping{ComplexMappingMode::real, 0.0}));
    EXPECT_EQ(mappingForMode(ComplexMappingMode::customAngle, 0.5),
              (ComplexMapping{ComplexMappingMode::customAngle, 0.5}));
    // Angles are in units of half a turn: 0.5 × 180 is 90°. -0.001 gives -0.18°, which must round
    // to 0° without a minus sign.
    EXPECT_EQ(angleDegreesText(0.5), u"90°"_s);
    EXPECT_EQ(angleDegreesText(-0.25), u"-45°"_s);
    EXPECT_EQ(angleDegreesText(-0.001), u"0°"_s);
    EXPECT_EQ(complexModeLabel(ComplexMappingMode::magnitude), u"|z|"_s);
}

}  // namespace
}  // namespace sondrix::plotlib
