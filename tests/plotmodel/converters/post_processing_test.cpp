/*
 * Checks the steps that rework raw records before they become plot payloads: complex mapping,
 * Fourier transform, correlation, histogram and logarithmic scaling. Most steps change the record
 * in place, while generateCorrelation consumes its two records and returns a new one. A record's
 * fields change meaning on the way: values may turn into coordinates and x into bin edges or bin
 * centres. The last tests feed such reworked records to the payload converters, with the matching
 * setting on the state, since that setting decides the axis labels.
 */
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../plot_fixtures.h"
#include "converter_fixtures.h"
#include "plotmodel/converters/post_processing.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using namespace sondrix::plotmodel::testing;
using T = AxisSelectionType;
namespace arrays = sondrix::arrays;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The array is created with its shape and type first and then filled through the flat view, where
// i is the plain element index.
arrays::NdArray complexArray(const std::vector<std::complex<double>>& values)
{
    arrays::NdArray a =
        arrays::NdArray::fromShape({static_cast<std::int64_t>(values.size())}, arrays::DType::complex128);
    for (std::size_t i = 0; i < values.size(); ++i) {
        a.flat().set(static_cast<std::int64_t>(i), arrays::Complex(values[i].real(), values[i].imag()));
    }
    return a;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-9)
{
    // ASSERT_EQ leaves this helper but not the calling test. It keeps the loop from reading past
    // the end of a shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
    }
}

// Returns an empty text when f does not throw, so a comparison with a non-empty message fails in
// that case too.
template <typename F>
std::string errorText(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The mapping replaces the complex values with real ones in the same record, so hasComplexData
// turns from true to false.
TEST(TransformComplexData, EachModeGivesRealValues)
{
    const std::vector<std::complex<double>> input = {{6, 8}, {1, 0}, {0, 1}};
    struct Case {
        ComplexMappingMode mode;
        double angle;
        std::vector<double> expected;
    };
    // For 6 + 8i the magnitude is 10 and the level 20 · log10(10) = 20. The angle 0.5 is in units
    // of π, a quarter turn: (6 + 8i) · i = -8 + 6i, whose real part is -8. In the same way i
    // becomes -1.
    const Case cases[] = {
        {ComplexMappingMode::real, 0, {6, 1, 0}},
        {ComplexMappingMode::imaginary, 0, {8, 0, 1}},
        {ComplexMappingMode::magnitude, 0, {10, 1, 1}},
        {ComplexMappingMode::magnitudeDB, 0, {20, 0, 0}},
        {ComplexMappingMode::phase, 0, {std::atan2(8.0, 6.0), 0, std::numbers::pi / 2}},
        {ComplexMappingMode::customAngle, 0.5, {-8, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        RawData record;
        record.x = arr({0, 1, 2});
        record.values = complexArray(input);
        ASSERT_TRUE(record.hasComplexData());
        transformComplexData(record, {c.mode, c.angle});
        EXPECT_FALSE(record.hasComplexData());
        expectNear(valuesOf(*record.values), c.expected);
    }
    // Real values pass through untouched: -1 stays -1 even though the mode is magnitude.
    RawData real = line({0, 1}, {-1, 2});
    transformComplexData(real, {ComplexMappingMode::magnitude, 0});
    EXPECT_EQ(valuesOf(*real.values), (std::vector<double>{-1, 2}));
}

TEST(PerformFFT, FrequencyAxesOfLineData)
{
    {
        // Eight points with step 0.5 give a frequency step of 1 / (8 · 0.5) = 0.25. Of the
        // spectrum, the 8 / 2 + 1 = 5 non-negative frequencies remain.
        RawData record = line(ramp(8, 0.0, 0.5), std::vector<double>(8, 1.0), std::vector<double>(8, 0.1));
        performFFT(record);
        expectNear(valuesOf(*record.x), {0, 0.25, 0.5, 0.75, 1.0});
        // The result is not normalised: a constant 1 sums to 8 at frequency 0. Errors of single
        // points have no meaning in the spectrum and are dropped.
        expectNear(valuesOf(*record.values), {8, 0, 0, 0, 0});
        EXPECT_FALSE(record.yErr.has_value());
    }
    {
        // An odd count has no frequency at exactly half the sampling rate, so seven points give
        // four frequencies, up to 3/7.
        RawData record = line(ramp(7), ramp(7));
        performFFT(record);
        expectNear(valuesOf(*record.x), {0, 1.0 / 7, 2.0 / 7, 3.0 / 7});
        EXPECT_EQ(record.values->size(), 4);
    }
    {
        // A single point has no step to derive a frequency axis from. The exception type is left
        // open here.
        RawData single = line({1}, {2});
        EXPECT_ANY_THROW(performFFT(single));
        // Equal x values give a step of 0, by which the frequencies cannot be divided.
        RawData zero = line({1, 1, 1}, {2, 3, 4});
        EXPECT_THROW(performFFT(zero), std::invalid_argument);
    }
}

// Both axes are halved: 8 columns become 5 and 6 rows become 4. The values shrink along with them,
// or they would no longer match x and y.
TEST(PerformFFT, MapsKeepOnlyTheNonNegativeFrequencyRows)
{
    RawData record = map(ramp(8, 0.0, 0.5), ramp(6, 0.0, 2.0), std::vector<double>(48, 1.0));
    performFFT(record);
    EXPECT_EQ(record.x->size(), 5);
    EXPECT_EQ(record.y->size(), 4);
    EXPECT_EQ(record.values->shape(), (std::vector<std::int64_t>{4, 5}));
    // The first element belongs to frequency 0 in both directions and holds the sum of the 48
    // ones.
    EXPECT_NEAR(valuesOf(*record.values)[0], 48.0, 1e-9);
}

TEST(GenerateCorrelation, PointCloudsAndErrors)
{
    {
        std::vector<RawData> records;
        // The common x merely pairs the points; the result drops it and plots the values of the
        // first record against those of the second.
        records.push_back(line(ramp(100), ramp(100, 0, 2)));
        records.push_back(line(ramp(100), ramp(100, 5, -1)));
        const std::vector<RawData> result = generateCorrelation(std::move(records));
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(valuesOf(*result[0].x), ramp(100, 0, 2));
        EXPECT_EQ(valuesOf(*result[0].values), ramp(100, 5, -1));
        EXPECT_FALSE(result[0].y.has_value());
    }
    {
        // Rows are the included elements (x), columns the shown dimension (y).
        std::vector<RawData> records;
        RawData a;
        a.x = arr({0, 1, 2});
        a.y = arr({10, 20});
        a.values = arr2(3, 2, {1, 2, 3, 4, 5, 6});
        RawData b;
        b.x = arr({0, 1, 2});
        b.y = arr({10, 20});
        b.values = arr2(3, 2, {6, 5, 4, 3, 2, 1});
        records.push_back(std::move(a));
        records.push_back(std::move(b));
        const std::vector<RawData> result = generateCorrelation(std::move(records));
        EXPECT_EQ(valuesOf(*result[0].x), (std::vector<double>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(valuesOf(*result[0].y), (std::vector<double>{6, 5, 4, 3, 2, 1}));
        // The shown coordinates are repeated for each of the three rows, so that each point of the
        // flattened values keeps its own y.
        EXPECT_EQ(valuesOf(*result[0].values), (std::vector<double>{10, 20, 10, 20, 10, 20}));
        // The 3 x 2 maps become flat lists of six points.
        EXPECT_EQ(result[0].x->ndim(), 1);
    }
    struct Case {
        const char* name;
        // Functions build the records when a case runs, because generateCorrelation takes them
        // over.
        std::vector<std::function<RawData()>> makers;
        const char* message;
    };
    // Each row passes the checks of the rows before it. The mixed pair has two values on both
    // sides and differs just in dimensionality; the differing shapes, 1 x 2 and 2 x 1, also hold
    // two values each. The last pair agrees in everything but has neither x nor y.
    const Case cases[] = {
        {"one record",
         {[] {
             return line({0, 1}, {1, 2});
         }},
         "Correlation can only be calculated for two variables!"},
        {"mixed dimensionality",
         {[] {
              return line({0, 1}, {1, 2});
          },
          [] {
              return map({0, 1}, {0}, {1, 2});
          }},
         "Correlation can only be calculated for two variables of the same dimensionality!"},
        {"different sizes",
         {[] {
              return line({0, 1}, {1, 2});
          },
          [] {
              return line({0, 1, 2}, {1, 2, 3});
          }},
         "A correlation plot can only be generated if two variables have the same size!"},
        {"different shapes",
         {[] {
              return map({0, 1}, {0}, {1, 2});
          },
          [] {
              return map({0}, {0, 1}, {1, 2});
          }},
         "A correlation plot can only be generated if two variables have the same shape!"},
        {"values only",
         {[] {
              RawData r;
              r.values = arr({1});
              return r;
          },
          [] {
              RawData r;
              r.values = arr({1});
              return r;
          }},
         "UnimplementedError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RawData> records;
        for (const auto& make : c.makers) {
            records.push_back(make());
        }
        // The call takes its argument by move, so records must not be used afterwards.
        EXPECT_EQ(errorText([&] { generateCorrelation(std::move(records)); }), c.message);
    }
}

// Histograms of several lines are comparable only with the same bins, so the range runs over all
// records: 0 from the first to 5 from the second.
TEST(GenerateHistogram, LineDataSharesOneRange)
{
    std::vector<RawData> records;
    records.push_back(line({0, 1, 2}, {0, 0.5, 1}, {1, 1, 1}));
    records.push_back(line({0, 1, 2, 3}, {2, 3, 5, kNaN}));
    // A bin count of 0 leaves the choice to the function, which gives 50 bins here.
    generateHistogram(records, 0);
    for (const auto& r : records) {
        EXPECT_EQ(r.values->size(), 50);
        // For lines x holds the bin edges, one more than there are counts. The errors belonged to
        // the old values and are removed.
        EXPECT_EQ(r.x->size(), 51);
        EXPECT_FALSE(r.yErr.has_value());
        const auto edges = valuesOf(*r.x);
        EXPECT_DOUBLE_EQ(edges.front(), 0.0);
        EXPECT_DOUBLE_EQ(edges.back(), 5.0);
    }
    const auto counts = valuesOf(*records[1].values);
    // NaN is not counted: three of the four values remain.
    EXPECT_DOUBLE_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), 3.0);

    std::vector<RawData> equal;
    equal.push_back(line({0, 1}, {3, 3}));
    generateHistogram(equal, 4);
    // Equal values are widened from 3 to the range 2 to 4, and four bins of width 0.5 have five
    // edges.
    EXPECT_EQ(valuesOf(*equal[0].x), (std::vector<double>{2, 2.5, 3, 3.5, 4}));
}

// Rows are the pooled elements and columns the shown coordinate, so a histogram is made for each
// column.
TEST(GenerateHistogram, MapsCountEachShownCoordinate)
{
    std::vector<RawData> records;
    RawData r;
    r.x = arr({0, 1, 2, 3});
    r.y = arr({10, 20});
    // Column 0 (y = 10): 0, 0, 0, 4; column 1 (y = 20): 4, 4, 4, 4.
    r.values = arr2(4, 2, {0, 4, 0, 4, 0, 4, 4, 4});
    records.push_back(std::move(r));
    generateHistogram(records, 4);
    const RawData& h = records[0];
    // The shape turns around: the shown coordinates become the rows and the bins the columns.
    EXPECT_EQ(h.values->shape(), (std::vector<std::int64_t>{2, 4}));
    // Bins have width 1. The maximum, 4, belongs to the last bin, so the first column gives 3, 0,
    // 0, 1 and the second 0, 0, 0, 4.
    EXPECT_EQ(valuesOf(*h.values), (std::vector<double>{3, 0, 0, 1, 0, 0, 0, 4}));
    // Bin centres of [0, 4] in four bins.
    EXPECT_EQ(valuesOf(*h.x), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
    EXPECT_EQ(valuesOf(*h.y), (std::vector<double>{10, 20}));

    std::vector<RawData> flat(1);
    // Neither x nor y is set, so the record counts as neither a line nor a map.
    flat[0].values = arr({1, 2});
    EXPECT_EQ(errorText([&] { generateHistogram(flat, 4); }), "Histogram can only be calculated for 1D and 2D data!");
}

// The check and the transform are separate steps, so that flags can be combined over several
// records before one of them is changed.
TEST(LogScales, AppliedOnlyWhereEveryValueIsPositive)
{
    {
        RawData record = line({0, 1, 2}, {1, 2, 3});
        // x contains 0 and loses its flag. In line data the y flag refers to the values, and the z
        // flag is passed on as requested.
        EXPECT_EQ(checkLogApplicability(record, {true, true, true}), (LogFlags{false, true, true}));
    }
    {
        // NaN does not stand in the way of a logarithmic scale; it is skipped when the values are
        // checked.
        RawData record = line({1, 10, 100}, {10, 100, kNaN}, {5, 50, 1});
        const LogFlags flags = checkLogApplicability(record, {true, true, false});
        EXPECT_EQ(flags, (LogFlags{true, true, false}));
        applyLogTransform(record, flags);
        expectNear(valuesOf(*record.x), {0, 1, 2});
        const auto values = valuesOf(*record.values);
        EXPECT_DOUBLE_EQ(values[0], 1);
        EXPECT_DOUBLE_EQ(values[1], 2);
        const auto errors = valuesOf(*record.yErr);
        // The error becomes half the distance between the transformed bounds. For 10 ± 5 this is
        // (log10(15) - log10(5)) / 2, about 0.2386.
        EXPECT_NEAR(errors[0], 0.5 * (std::log10(15.0) - std::log10(5.0)), 1e-12);
        // 100 ± 50 has the same ratio of bounds, and so the same error.
        EXPECT_NEAR(errors[1], 0.2386, 1e-4);
    }
    {
        RawData negative = line({1, 2}, {-1, 2});
        RawData positive = line({1, 2}, {1, 2});
        // A single negative record rules out the scale for itself, while the other one would allow
        // it. Records sharing an axis therefore need a combined flag.
        EXPECT_FALSE(checkLogApplicability(negative, {false, true, false}).y);
        EXPECT_TRUE(checkLogApplicability(positive, {false, true, false}).y);
        // The combined flag is off, so nothing changes.
        applyLogTransform(positive, {false, false, false});
        EXPECT_EQ(valuesOf(*positive.values), (std::vector<double>{1, 2}));
    }
    {
        RawData record = map({1, 10}, {100, 1000}, {1, 10, 100, 0});
        // In a map the y flag refers to the y coordinates and the z flag to the values, where the
        // 0 rules it out.
        EXPECT_EQ(checkLogApplicability(record, {true, true, true}), (LogFlags{true, true, false}));
        applyLogTransform(record, {true, true, true});
        expectNear(valuesOf(*record.y), {2, 3});
        // The values stay as they are even with the z flag on; only the coordinates are
        // transformed.
        EXPECT_EQ(valuesOf(*record.values), (std::vector<double>{1, 10, 100, 0}));
    }
    // Skipping NaN leaves no value to justify the scale, so the answer is false and not vacuously
    // true.
    EXPECT_FALSE(canLog(arr({kNaN, kNaN})));
}

// The bars have to start at zero to be comparable, whatever the smallest count is.
TEST(HistogramPayload, CountAxisStartsAtZero)
{
    PlotState state = stateOf(makeItem("v", "V", {{"n", "#", T::include}}));
    state.plotSettings.returnHistogram = true;
    std::vector<RawData> records;
    records.push_back(line(ramp(10), std::vector<double>(10, 1.0)));
    generateHistogram(records, 5);
    const LinePlotData data = convertRawData2histogram(records, state);
    EXPECT_DOUBLE_EQ(data.yAxis.minVal, 0.0);
    // x keeps the six edges of the five bins, so x and y of a histogram line differ in length.
    EXPECT_EQ(data.lines[0].x.size(), 6u);
    EXPECT_EQ(data.lines[0].y.size(), 5u);
    EXPECT_EQ(data.xAxis.label, QStringLiteral("v"));
    EXPECT_EQ(data.yAxis.label, QStringLiteral("Frequency"));
    EXPECT_EQ(data.yAxis.unit, QStringLiteral("#"));
}

TEST(Scatter3DPayload, AxesOfTheThreeVariables)
{
    PlotState state = stateOf(makeItem("a", "V", {{"n", "#", T::include}, {"f", "Hz", T::show}}),
                              makeItem("b", "A", {{"n", "#", T::include}, {"f", "Hz", T::show}}));
    state.plotSettings.returnCorrelation = true;
    std::vector<RawData> records;
    RawData r;
    // Filled by hand in the layout generateCorrelation produces for maps: the first variable in x,
    // the second in y, the shown coordinate in values.
    r.x = arr({1, 2});
    r.y = arr({5, 5});
    r.values = arr({0, 10});
    records.push_back(std::move(r));
    const Scatter3D scatter = convertRawData2scatter3D(records, state);
    EXPECT_EQ(scatter.xAxis.label, QStringLiteral("a"));
    EXPECT_EQ(scatter.yAxis.label, QStringLiteral("b"));
    EXPECT_EQ(scatter.zAxis.label, QStringLiteral("f"));
    // The equal values 5, 5 are widened to 4 to 6, as in the other plots.
    EXPECT_DOUBLE_EQ(scatter.yAxis.minVal, 4);
    EXPECT_DOUBLE_EQ(scatter.zAxis.maxVal, 10);
}

}  // namespace
