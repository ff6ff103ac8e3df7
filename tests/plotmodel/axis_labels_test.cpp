/*
 * Pins down the text a plot shows on its axes: how labels and units of several items merge, how
 * dimensions and values spread over x, y and z, and how Fourier transforms, complex mappings,
 * histograms and correlations rewrite the result. Table-driven tests name the failing row through
 * SCOPED_TRACE. The basic rules are tested on the label types directly, while mappings and
 * transforms go through a PlotState whose settings are changed before it is asked for labels. The
 * last tests cover the axis widget rows, the factory results of PlotData and the text forms.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "plot_fixtures.h"
#include "plotmodel/axis_labels.h"
#include "plotmodel/plot_data.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using namespace sondrix::plotmodel::testing;
using T = AxisSelectionType;

namespace {

// Takes UTF-16 literals so that symbols such as ℱ, φ and ∠ reach the QString unchanged. No length
// is passed, so the text has to end in a null character.
QString u(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// Label and unit are converted independently of each other: "delay" in s has no matching label
// rule and is wrapped in ℱ(...), yet its unit still becomes Hz.
TEST(FftOfAxisLabelSingle, FollowsTheRulesInOrder)
{
    struct Case {
        const char16_t* label;
        const char16_t* unit;
        const char16_t* newLabel;
        const char16_t* newUnit;
    };
    // The word is replaced at the start of the label, so "time of Time" keeps its second Time.
    // Capitalisation carries over for "time" and "Time", but "TIME" matches neither and is
    // wrapped. "frequency" has to be tried before "freq", or it would end up as "timeuency". Units
    // swap between s and Hz, and V turns into its reciprocal 1/V.
    const Case cases[] = {
        {u"time", u"s", u"frequency", u"Hz"},     {u"time of Time", u"s", u"frequency of Time", u"Hz"},
        {u"Time", u"s", u"Frequency", u"Hz"},     {u"delay", u"s", u"ℱ(delay)", u"Hz"},
        {u"frequency", u"Hz", u"time", u"s"},     {u"Frequency", u"Hz", u"Time", u"s"},
        {u"freq", u"Hz", u"time", u"s"},          {u"Freq axis", u"Hz", u"Time axis", u"s"},
        {u"f_probe", u"Hz", u"ℱ(f_probe)", u"s"}, {u"gate", u"V", u"ℱ(gate)", u"1/V"},
        {u"TIME", u"s", u"ℱ(TIME)", u"Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u(c.label).toStdString());
        const LabelEntry result = fftOfAxisLabelSingle(u(c.label), u(c.unit));
        EXPECT_EQ(result.label, u(c.newLabel));
        EXPECT_EQ(result.unit, u(c.newUnit));
    }
}

// Entries are merged one by one. Labels or units that disagree fall back to a neutral text,
// separately for each, so one can be kept while the other is replaced.
TEST(WidgetLabel, CombinesEntriesOfSeveralItems)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        const char16_t* label;
        const char16_t* unit;
    };
    // Units are compared after reduction to the base unit: "ms" and "s" agree on "s" and do not
    // count as different. An empty unit gives "a.u.", just as no entries at all or a clash of V
    // and A do.
    const Case cases[] = {
        {"empty", {}, u"", u"a.u."},
        {"same base unit", {{"time", "ms"}, {"time", "s"}}, u"time", u"s"},
        {"different labels", {{"a", "V"}, {"b", "V"}}, u"Multiple items", u"V"},
        {"different units", {{"a", "V"}, {"a", "A"}}, u"a", u"a.u."},
        {"empty unit", {{"a", ""}}, u"a", u"a.u."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetLabel label;
        for (const auto& [l, un] : c.entries) {
            label.addLabelAndUnit(QString::fromUtf8(l), QString::fromUtf8(un));
        }
        EXPECT_EQ(label.label(), u(c.label));
        EXPECT_EQ(label.unit(), u(c.unit));
    }
    AxisLabel axis;
    axis.addLabelAndUnit(QStringLiteral("time"), QStringLiteral("ms"));
    EXPECT_EQ(axis.toString(), QStringLiteral("AxisLabel: time (s)"));
    // The prefix is already gone in the stored unit, not just in the displayed text.
    EXPECT_EQ(axis.rawUnits(), QStringList{QStringLiteral("s")});
}

// The selection type of a dimension decides where it goes, and the item's own name takes the next
// axis after the dimensions.
TEST(AxisLabels, AddPutsDimensionsAndValuesOnTheirAxes)
{
    struct Case {
        const char* name;
        PlotItem item;
        std::int64_t nDim;
        const char16_t* x;
        const char16_t* y;
        const char16_t* z;
    };
    // A slice or averaged dimension adds nothing to nDim and gets no axis: "line" counts 1, and
    // "no axis" counts 0 with the value on x. In "map" the y dimension is listed first, which
    // shows that list order does not matter. A pooled dimension appears as "Item" on x, so
    // together with the shown "f" it makes two dimensions and pushes the value to z.
    Case cases[] = {
        {"line", makeItem("v", "V", {{"time", "s", T::xAxis}, {"g", "V", T::slice}}), 1, u"time", u"v", u""},
        {"map", makeItem("v", "V", {{"row", "m", T::yAxis}, {"col", "s", T::xAxis}}), 2, u"col", u"row", u"v"},
        {"no axis", makeItem("v", "V", {{"g", "V", T::average}}), 0, u"v", u"", u""},
        {"histogram pooled", makeItem("v", "V", {{"n", "s", T::include}, {"f", "Hz", T::show}}), 2, u"Item", u"f",
         u"v"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxisLabels labels;
        labels.add(c.item);
        EXPECT_EQ(labels.nDim, c.nDim);
        EXPECT_EQ(labels.x.label(), u(c.x));
        EXPECT_EQ(labels.y.label(), u(c.y));
        EXPECT_EQ(labels.z.label(), u(c.z));
    }
}

// Mapping a complex value to a real one changes what the value axis means, so its label is
// wrapped; the x axis keeps its label.
TEST(AxisLabels, ComplexMappingRewritesTheValueAxis)
{
    struct Case {
        ComplexMappingMode mode;
        double angle;
        const char16_t* label;
        const char16_t* unit;
    };
    // The custom angle is given in units of π: 0.25 is shown as 45° and -1 as -180°. The item's mV
    // reduces to V, which survives in the modes that keep the quantity, while decibels and phase
    // bring their own units dB and rad.
    const Case cases[] = {
        {ComplexMappingMode::real, 0, u"Re(S21)", u"V"},
        {ComplexMappingMode::imaginary, 0, u"Im(S21)", u"V"},
        {ComplexMappingMode::magnitude, 0, u"|S21|", u"V"},
        {ComplexMappingMode::magnitudeDB, 0, u"|S21|", u"dB"},
        {ComplexMappingMode::phase, 0, u"φ(S21)", u"rad"},
        {ComplexMappingMode::customAngle, 0.25, u"∠45°(S21)", u"V"},
        {ComplexMappingMode::customAngle, -1, u"∠-180°(S21)", u"V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PlotSettings settings;
        settings.complexMapping = {c.mode, c.angle};
        std::vector<PlotItem> items;
        // The item is declared complex, since the mapping concerns complex values.
        items.push_back(makeItem("S21", "mV", {{"freq", "GHz", T::xAxis}}, DataType::complex));
        const PlotState state(std::move(items), settings);
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.y.label(), u(c.label));
        EXPECT_EQ(labels.y.unit(), u(c.unit));
        EXPECT_EQ(labels.x.label(), QStringLiteral("freq"));
    }
}

// Each block sets one transform on a fresh state, so no setting leaks into the next.
TEST(AxisLabels, TransformsOfAState)
{
    {
        // Two steps lead to the x unit: ms is reduced to s, and the transform then turns s into
        // Hz. The value axis stays "signal", whereas the graph label carries the ℱ.
        PlotState state = stateOf(makeItem("signal", "V", {{"time", "ms", T::xAxis}}));
        state.setReturnFFT(true);
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.x.label(), QStringLiteral("frequency"));
        EXPECT_EQ(labels.x.unit(), QStringLiteral("Hz"));
        EXPECT_EQ(labels.y.label(), QStringLiteral("signal"));
        EXPECT_EQ(state.returnGraphLabels(), std::vector<QString>{QStringLiteral("ℱ(signal)")});
    }
    {
        // A histogram moves the value from the last axis to x and puts the count behind it. The
        // pooled dimension disappears as an axis, and the result reports two dimensions.
        PlotState state = stateOf(makeItem("signal", "V", {{"n", "#", T::include}}));
        state.plotSettings.returnHistogram = true;
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.nDim, 2);
        EXPECT_EQ(labels.x.label(), QStringLiteral("signal"));
        EXPECT_EQ(labels.x.unit(), QStringLiteral("V"));
        EXPECT_EQ(labels.y.label(), QStringLiteral("Frequency"));
        EXPECT_EQ(labels.y.unit(), QStringLiteral("#"));
    }
    {
        // With a shown dimension as well, that one takes y and the count moves on to z, giving
        // three dimensions.
        PlotState state = stateOf(makeItem("v", "V", {{"n", "#", T::include}, {"f", "Hz", T::show}}));
        state.plotSettings.returnHistogram = true;
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.nDim, 3);
        EXPECT_EQ(labels.x.label(), QStringLiteral("v"));
        EXPECT_EQ(labels.y.label(), QStringLiteral("f"));
        EXPECT_EQ(labels.z.label(), QStringLiteral("Frequency"));
    }
    {
        // The two items become the axes in the order in which the state holds them: the first on
        // x, the second on y. The shared pooled dimension gets no axis, and nDim stays 1.
        PlotState state =
            stateOf(makeItem("a", "V", {{"n", "#", T::include}}), makeItem("b", "A", {{"n", "#", T::include}}));
        state.plotSettings.returnCorrelation = true;
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.nDim, 1);
        EXPECT_EQ(labels.x.label(), QStringLiteral("a"));
        EXPECT_EQ(labels.x.unit(), QStringLiteral("V"));
        EXPECT_EQ(labels.y.label(), QStringLiteral("b"));
        EXPECT_EQ(labels.y.unit(), QStringLiteral("A"));
        EXPECT_EQ(state.returnGraphName(), QStringLiteral("a, b"));
    }
    {
        // The dimension shown by both items has no place on x or y here, as these belong to the
        // two values, so it goes to z.
        PlotState state = stateOf(makeItem("a", "V", {{"n", "#", T::include}, {"f", "Hz", T::show}}),
                                  makeItem("b", "A", {{"n", "#", T::include}, {"f", "Hz", T::show}}));
        state.plotSettings.returnCorrelation = true;
        const AxisLabels labels = state.returnAxisLabels();
        EXPECT_EQ(labels.nDim, 2);
        EXPECT_EQ(labels.z.label(), QStringLiteral("f"));
        EXPECT_EQ(labels.z.unit(), QStringLiteral("Hz"));
    }
}

// nDim is set by hand and no entries are added, so each failure comes from the dimension count or
// from the lack of variables.
TEST(AxisLabels, ImpossibleTransformsFail)
{
    struct Case {
        const char* name;
        std::int64_t nDim;
        bool histogram;
        const char* message;
    };
    // The correlation rows fix the order of the checks. Both have no variables, but with 3
    // dimensions the dimension message comes first, and with 0 dimensions the check for two
    // variables is reached.
    const Case cases[] = {
        {"histogram 0D", 0, true, "Histogram plot not implemented for 0D data"},
        {"histogram 3D", 3, true, "Histogram plot not implemented for 3D data"},
        {"correlation 3D", 3, false, "Correlation plot not implemented for 3D data"},
        {"correlation 0D", 0, false, "Correlation plots cannot be made with less than 2 variables"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxisLabels labels;
        labels.nDim = c.nDim;
        // Caught by hand to compare the message. A call that returns normally runs into
        // ADD_FAILURE, and an exception not derived from std::runtime_error escapes and fails the
        // test.
        try {
            if (c.histogram) {
                labels.toHistogram();
            } else {
                (void)labels.toCorrelationPlot();
            }
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Rows are combined by position: dimension 0 of both items forms the first row, dimension 1 the
// second.
TEST(AxisWidgetData, RowsPerDimensionOfTheFirstItem)
{
    PlotState state = stateOf(makeItem("a", "V", {{"time", "ms", T::xAxis}, {"gate", "V", T::slice}}),
                              makeItem("b", "V", {{"time", "s", T::xAxis}, {"bias", "A", T::slice}}));
    // One list per dimension, in the order of the rows; the lengths differ so that a mix-up would
    // show.
    const std::vector<AxisValues> values = {{{0.0, 0.001}}, {{1.0, 2.0, 3.0}}};
    const AxisWidgetData data = state.returnAxisWidgetData(values);
    EXPECT_EQ(data.graphName, QStringLiteral("a, b"));
    EXPECT_EQ(data.selectionMode, SelectionMode::xyMode);
    // Stops here on a wrong count, before the rows are indexed.
    ASSERT_EQ(data.items.size(), 2u);
    EXPECT_EQ(data.items[0].label, QStringLiteral("time"));
    EXPECT_EQ(data.items[0].unit, QStringLiteral("s"));
    EXPECT_EQ(data.items[0].values, values[0].values);
    // "gate" in V and "bias" in A share the second row, so label and unit both fall back to the
    // neutral texts. The slice selection and the index remain.
    EXPECT_EQ(data.items[1].label, QStringLiteral("Multiple items"));
    EXPECT_EQ(data.items[1].unit, QStringLiteral("a.u."));
    EXPECT_EQ(data.items[1].axisSelection.type, T::slice);
    EXPECT_EQ(data.items[1].index, 1);

    // Axis values that do not match the dimensions are not shown.
    const AxisWidgetData mismatched = state.returnAxisWidgetData({{{1.0}}});
    EXPECT_TRUE(mismatched.items[0].values.empty());

    // Without items there is no first item to take rows from, so the given values produce none.
    const PlotState empty({}, {});
    EXPECT_TRUE(empty.returnAxisWidgetData(values).items.empty());
}

// Both factories carry their text in a PlotError payload and differ in plotType: empty while
// waiting, error after a failure. Neither belongs to a state, which the code -1 expresses.
TEST(PlotData, PlaceholderAndFailure)
{
    const PlotData placeholder = PlotData::placeholder();
    EXPECT_EQ(placeholder.plotType, PlotType::empty);
    // payload returns null when the data holds another type, so the pointer is checked before it
    // is used.
    ASSERT_NE(placeholder.payload<PlotError>(), nullptr);
    EXPECT_EQ(placeholder.payload<PlotError>()->message, QStringLiteral("Rendering data"));
    EXPECT_TRUE(placeholder.axisValues.empty());
    EXPECT_EQ(placeholder.stateCode, -1);
    EXPECT_FALSE(placeholder.isComplex);
    EXPECT_EQ(placeholder.payload<LinePlotData>(), nullptr);

    const PlotData failed = PlotData::failure(QStringLiteral("Exception: boom"), {{{1.0}}});
    EXPECT_EQ(failed.plotType, PlotType::error);
    EXPECT_EQ(failed.payload<PlotError>()->message, QStringLiteral("Exception: boom"));
    // A failure keeps the axis values it was given, unlike the waiting state, which has none.
    EXPECT_EQ(failed.axisValues.size(), 1u);
    EXPECT_EQ(failed.stateCode, -1);
    EXPECT_FALSE(failed.isComplex);
}

TEST(PlotData, TextForms)
{
    AxisInfo axis{-0.5, 2.5, 3, QStringLiteral("x"), QStringLiteral("s"), AxisScaleMode::log10};
    EXPECT_EQ(axis.toString(), QStringLiteral("AxisInfo :: minVal: -0.5, maxVal: 2.5, nValues: 3, label: x, "
                                              "unit: s, scaleMode: AxisScaleMode.log10"));
    // Whole numbers keep a decimal place in floating-point fields, so 1 is printed as 1.0, while
    // the integer nValues is printed without one.
    axis.minVal = 0.1;
    axis.maxVal = 1;
    EXPECT_TRUE(axis.toString().startsWith(QStringLiteral("AxisInfo :: minVal: 0.1, maxVal: 1.0,")));
    EXPECT_EQ(toString(PlotType::scatter3D), QStringLiteral("PlotType.scatter3D"));
}

}  // namespace
