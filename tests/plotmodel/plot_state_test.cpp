/*
 * Checks the value model behind a plot: a PlotState holds items, an item holds dimensions, and a
 * dimension carries the axis selection that says how it is read. Selections pass from the state
 * into the active dimensions of its items, and the state derives a code from its items, their
 * selections and some of its settings. Axis limits are stored under that code, so a configuration
 * that comes back finds its old limits again. The tests build small states, change them through
 * methods or by writing fields directly, and then compare codes, limits, selections, messages and
 * printed text.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "plot_fixtures.h"
#include "plotmodel/plot_state.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using namespace sondrix::plotmodel::testing;
using T = AxisSelectionType;

namespace {

// The order of the two dimensions matters to the callers: they reach the slice through
// selections[1] or activeDim(1), and its slice index starts at 0.
PlotState twoDimState()
{
    return stateOf(makeItem("signal", "V", {{"time", "ms", T::xAxis}, {"gate", "mV", T::slice}}));
}

// Returns the message of a std::invalid_argument, or an empty string when nothing is thrown, so
// one comparison covers both outcomes. An exception of another type is not caught here and fails
// the calling test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::invalid_argument& e) {
        // The return type is std::string, so the text is copied before the exception object that
        // owns it goes away.
        return e.what();
    }
    return {};
}

TEST(DimInfo, StoresTheBaseUnitAndItsFactor)
{
    // The unit passed in is not kept: "ms" is split into the base unit "s" and the factor 0.001,
    // so a value in the given unit times scale is a value in the base unit.
    const DimInfo dim(QStringLiteral("/t"), QStringLiteral("time"), QStringLiteral("ms"), AxisSelection(T::xAxis));
    EXPECT_EQ(dim.unit, QStringLiteral("s"));
    EXPECT_DOUBLE_EQ(dim.scale, 0.001);
    EXPECT_FALSE(dim.extraName.has_value());
}

TEST(DimInfo, EqualityIgnoresTypeAndErrorVariableButNotScale)
{
    // The two dimensions differ only in data type and in the name of the error variable, the two
    // properties that equality and hash leave out.
    const AxisSelection x(T::xAxis);
    const DimInfo a(QStringLiteral("n"), QStringLiteral("l"), QStringLiteral("V"), x, DataType::double_);
    const DimInfo b(QStringLiteral("n"), QStringLiteral("l"), QStringLiteral("V"), x, DataType::complex,
                    QStringLiteral("/n_std"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());

    DimInfo c = a;
    // The selection does count: moving the slice index from 0 to 3 is enough to make the dimension
    // a different one.
    c.axisSelection.sliceIndex = 3;
    EXPECT_NE(a, c);
    EXPECT_NE(a.hash(), c.hash());

    DimInfo nanA = a;
    nanA.scale = std::nan("");
    // A plain copy, so scale is the only field that can break the equality. It is compared as a
    // floating-point number, and NaN is not equal to itself.
    const DimInfo nanB = nanA;
    EXPECT_FALSE(nanA == nanB);
}

TEST(AxisSelection, SliceCoversTheReadRange)
{
    struct Case {
        AxisSelection selection;
        sondrix::arrays::Slice expected;
    };
    using sondrix::arrays::Slice;
    // A slice index reads a half-open range of one element, so index 4 gives 4 to 5. An average
    // uses its own range, where a missing end means up to the last element. The other selections
    // tested read the whole dimension, and the index 9 given to the x axis has no effect.
    const Case cases[] = {
        {AxisSelection(T::slice, 4), Slice(4, 5, 1)},
        {AxisSelection(T::average, 0, {2, std::nullopt}), Slice(2, std::nullopt, 1)},
        {AxisSelection(T::average, 0, {1, 7}), Slice(1, 7, 1)},
        {AxisSelection(T::xAxis, 9), Slice(0, std::nullopt, 1)},
        {AxisSelection(T::include), Slice(0, std::nullopt, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.toString().toStdString());
        EXPECT_TRUE(c.selection.slice() == c.expected);
    }
}

TEST(AxisSelection, TextForms)
{
    // Only a slice prints its index and only an average prints its range; the x axis form stops
    // after the type.
    EXPECT_EQ(AxisSelection(T::xAxis).toString(), QStringLiteral("AxisSelection with type: AxisSelectionType.xAxis"));
    EXPECT_EQ(AxisSelection(T::slice, 4).toString(),
              QStringLiteral("AxisSelection with type: AxisSelectionType.slice with slice: 4"));
    // An average without a given range starts at 0 and has no end, which is printed as null.
    EXPECT_EQ(AxisSelection(T::average).toString(),
              QStringLiteral("AxisSelection with type: AxisSelectionType.average with range: 0 to null"));
    AxisSelection a(T::average);
    a.setRange(2, 5);
    EXPECT_EQ(a.toString(), QStringLiteral("AxisSelection with type: AxisSelectionType.average with range: 2 to 5"));
}

// The active dimensions are positions in dims: an edit through either is the same edit, and a copy (of an
// item or of a whole state) is a value of its own.
TEST(PlotItem, ActiveDimensionsAreDimsAndCopiesShareNothing)
{
    struct Case {
        const char* name;
        // Positions to remove, applied in the given order, each to the list the previous removal
        // left. For {1, 0} the list 0, 1, 2 becomes 0, 2 and then 2.
        std::vector<std::int64_t> locked;
        std::vector<std::size_t> positions;
    };
    const std::vector<Case> cases = {
        {"no locks", {}, {0, 1, 2}},
        {"first locked", {0}, {1, 2}},
        {"middle locked", {1}, {0, 2}},
        {"two locked", {1, 0}, {2}},
    };
    const DimInfo main(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"), AxisSelection(T::notApplicable));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DimInfo> dims = {makeDim("a", "s", T::xAxis), makeDim("b", "s", T::slice),
                                           makeDim("c", "s", T::slice)};
        PlotItem source(QStringLiteral("f"), QStringLiteral("/v"), main, dims, std::nullopt, c.locked);
        EXPECT_EQ(source.activeDimPositions(), c.positions);
        // Every case leaves at least one active dimension, so the unsigned subtraction cannot
        // wrap. The last active one is position 2 in all four cases, which is a slice, so its
        // index shows up as the start of slice().
        const std::size_t last = source.activeDimCount() - 1;
        // Written through the active view and read back through dims, to show that both reach the
        // same object.
        source.activeDim(last).axisSelection.sliceIndex = 2;
        EXPECT_EQ(source.dims[c.positions[last]].axisSelection.slice().start(), 2);

        PlotItem itemCopy = source;
        PlotState state = stateOf(source);
        PlotState stateCopy = state;
        // Copies start out equal in hash and code, so the difference found at the end of the loop
        // comes from the edits alone.
        EXPECT_EQ(itemCopy.hash(), source.hash());
        EXPECT_EQ(stateCopy.stateCode(), state.stateCode());

        // Source, item copy and state copy end up with 2, 4 and 5. With three different numbers,
        // an object shared between any of them would show as a wrong value.
        itemCopy.activeDim(last).axisSelection.sliceIndex = 4;
        stateCopy.plotItems[0].activeDim(last).axisSelection.sliceIndex = 5;
        EXPECT_EQ(itemCopy.dims[c.positions[last]].axisSelection.slice().start(), 4);
        EXPECT_EQ(stateCopy.plotItems[0].dims[c.positions[last]].axisSelection.sliceIndex, 5);
        EXPECT_EQ(source.activeDim(last).axisSelection.sliceIndex, 2);
        EXPECT_EQ(state.plotItems[0].activeDim(last).axisSelection.sliceIndex, 2);
        EXPECT_NE(stateCopy.stateCode(), state.stateCode());
    }
}

TEST(PlotItem, LockedPositionsAreRemovedOneAfterAnother)
{
    const std::vector<DimInfo> dims = {makeDim("a", "s", T::xAxis), makeDim("b", "s", T::slice),
                                       makeDim("c", "s", T::slice)};
    const DimInfo main(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"), AxisSelection(T::notApplicable));
    // The second 0 refers to the list that the first removal left: 0, 1, 2 becomes 1, 2 and then
    // 2, so only "c" stays active. Read as original positions, the pair would have removed "a"
    // alone.
    PlotItem item(QStringLiteral("f"), QStringLiteral("/v"), main, dims, std::nullopt, {0, 0});
    ASSERT_EQ(item.activeDimCount(), 1u);
    EXPECT_EQ(item.activeDim(0).label, QStringLiteral("c"));
    // nDim counts the active dimensions, while dims keeps the locked ones too.
    EXPECT_EQ(item.nDim, 1);
    EXPECT_EQ(item.dims.size(), 3u);

    // With three dimensions the valid positions are 0 to 2. Values just beyond either end are
    // refused by the constructor, so no item with such a lock comes into being.
    EXPECT_THROW(PlotItem(QStringLiteral("f"), QStringLiteral("/v"), main, dims, std::nullopt, {3}), std::out_of_range);
    EXPECT_THROW(PlotItem(QStringLiteral("f"), QStringLiteral("/v"), main, dims, std::nullopt, {-1}),
                 std::out_of_range);
}

// Limits are created on demand: a new state has no entry, and the first axisLimits() call adds one
// under the current state code.
TEST(PlotState, FreshStateStoresOneDefaultLimitEntry)
{
    PlotState state = twoDimState();
    EXPECT_TRUE(state.axisLimitsByStateCode.empty());
    // Taken as a copy, so the later comparison is made against the first answer and not against
    // the stored entry itself.
    const AxisLimitSelection limits = state.axisLimits();
    ASSERT_EQ(state.axisLimitsByStateCode.size(), 1u);
    EXPECT_EQ(state.axisLimitsByStateCode[0].first, state.stateCode());
    EXPECT_TRUE(std::isnan(limits.xLimits.min) && std::isnan(limits.xLimits.max));
    EXPECT_TRUE(std::isnan(limits.yLimits.min) && std::isnan(limits.colorLimits.max));
    // The default colour map has five stops at even steps of 0.25 from 0 to 1.
    const std::vector<ColorStop> stops = {
        {0.0, 0xFF000004u}, {0.25, 0xFF57106Eu}, {0.5, 0xFFBC3754u}, {0.75, 0xFFF98E09u}, {1.0, 0xFFFCFFA4u}};
    EXPECT_EQ(limits.colorLimits.heatmapColors, stops);
    // Both sides hold NaN limits and still have to compare equal, so this comparison treats NaN as
    // matching NaN, unlike the one of DimInfo.
    EXPECT_EQ(state.axisLimits(), limits);
    // The same address means that the call returns the stored entry by reference. Writing through
    // the result, as the following tests do, relies on this.
    EXPECT_EQ(&state.axisLimits(), &state.axisLimitsByStateCode[0].second);
    EXPECT_EQ(state.axisLimitsByStateCode.size(), 1u);
}

TEST(PlotState, CopyHasTheSameCodeAndFindsTheSourceLimits)
{
    PlotState state = twoDimState();
    state.axisLimits().xLimits.min = 2.0;
    state.axisLimits().colorLimits.max = 9.0;

    // The map of limits is copied along with the items. As the code depends on values, the copy
    // looks up the same key and finds the entry; the size of 1 below shows that no second one was
    // added.
    PlotState copy = state;
    EXPECT_EQ(copy.stateCode(), state.stateCode());
    EXPECT_EQ(copy.axisLimits().xLimits.min, 2.0);
    EXPECT_EQ(copy.axisLimits().colorLimits.max, 9.0);
    EXPECT_EQ(copy.axisLimitsByStateCode.size(), 1u);

    // Nothing of the copy is shared with the live state.
    copy.axisLimits().xLimits.min = 5.0;
    // Position 1 is the slice of the fixture. The edit gives the copy another code, but the live
    // state must keep its index 0.
    copy.plotItems[0].activeDim(1).axisSelection.sliceIndex = 3;
    EXPECT_EQ(state.axisLimits().xLimits.min, 2.0);
    EXPECT_EQ(state.plotItems[0].activeDim(1).axisSelection.sliceIndex, 0);
}

TEST(PlotState, EachConfigurationKeepsItsOwnLimits)
{
    PlotState state = twoDimState();
    const auto code0 = state.stateCode();
    // Stored under the code of slice index 0; the steps below leave that configuration and come
    // back to it.
    state.axisLimits().xLimits.min = 1.0;

    // Writing back what was read is no change, so neither the code nor the limits move.
    state.updateAxisSelection(state.axisSelection());
    EXPECT_EQ(state.stateCode(), code0);
    EXPECT_EQ(state.axisLimits().xLimits.min, 1.0);

    auto selections = state.axisSelection();
    // Another slice index gives another code, so the next axisLimits() call starts a new entry
    // with NaN limits. The entry for index 0 stays in the map.
    selections[1].sliceIndex = 5;
    state.updateAxisSelection(selections);
    EXPECT_NE(state.stateCode(), code0);
    EXPECT_TRUE(std::isnan(state.axisLimits().xLimits.min));

    // Returning to index 0 restores the first code, and with it the minimum of 1.0 set before.
    selections[1].sliceIndex = 0;
    state.updateAxisSelection(selections);
    EXPECT_EQ(state.stateCode(), code0);
    EXPECT_EQ(state.axisLimits().xLimits.min, 1.0);

    // The FFT switch is part of the code as well, so turning it on and off again leads back to the
    // same limits.
    state.setReturnFFT(true);
    EXPECT_NE(state.stateCode(), code0);
    state.setReturnFFT(false);
    EXPECT_EQ(state.stateCode(), code0);
    EXPECT_EQ(state.axisLimits().xLimits.min, 1.0);
}

TEST(PlotState, CodeIgnoresLogSwitchesBinsAndMapping)
{
    PlotState state = twoDimState();
    const auto code = state.stateCode();
    // These settings do not enter the code, so changing them keeps the current axis limits. The
    // same goes for the data type of the main variable, in line with DimInfo equality, which skips
    // it too.
    state.plotSettings.xLog = true;
    state.plotSettings.histBins = 20;
    state.plotSettings.complexMapping.mode = ComplexMappingMode::phase;
    state.plotItems[0].mainVariable.dType = DataType::complex;
    EXPECT_EQ(state.stateCode(), code);
    // Correlation does enter the code, as FFT does in the test above.
    state.plotSettings.returnCorrelation = true;
    EXPECT_NE(state.stateCode(), code);
}

TEST(PlotState, CodeFollowsTheOrderOfTheItems)
{
    const PlotState ab =
        stateOf(makeItem("a", "V", {{"t", "s", T::xAxis}}), makeItem("b", "V", {{"t", "s", T::xAxis}}));
    const PlotState ba =
        stateOf(makeItem("b", "V", {{"t", "s", T::xAxis}}), makeItem("a", "V", {{"t", "s", T::xAxis}}));
    // Built separately from the same values: the code has to depend on content and order, not on
    // which objects were created.
    const PlotState again =
        stateOf(makeItem("a", "V", {{"t", "s", T::xAxis}}), makeItem("b", "V", {{"t", "s", T::xAxis}}));
    EXPECT_NE(ab.stateCode(), ba.stateCode());
    EXPECT_EQ(ab.stateCode(), again.stateCode());
}

TEST(PlotState, UpdateAxisSelectionChecksTheCountAndCopiesPerItem)
{
    // Both items have two active dimensions, so the list must hold two selections. It is applied
    // to each item in turn, so four, one per dimension of the whole state, is not what the method
    // takes.
    PlotState state = stateOf(makeItem("a", "V", {{"t", "s", T::xAxis}, {"g", "V", T::slice}}),
                              makeItem("b", "V", {{"t", "s", T::xAxis}, {"g", "V", T::slice}}));
    const auto code = state.stateCode();
    const std::string message = "Number of dimensions in the plotItems does not match the number of axisSelectionTypes";
    EXPECT_EQ(errorOf([&] { state.updateAxisSelection({AxisSelection(T::xAxis)}); }), message);
    EXPECT_EQ(
        errorOf([&] {
            state.updateAxisSelection({AxisSelection(T::xAxis), AxisSelection(T::slice), AxisSelection(T::slice)});
        }),
        message);
    // The count is checked before anything is written, so a refused call leaves the state as it
    // was.
    EXPECT_EQ(state.stateCode(), code);

    std::vector<AxisSelection> given = {AxisSelection(T::yAxis), AxisSelection(T::xAxis)};
    state.updateAxisSelection(given);
    // Changed after the call to show that the items hold copies and not references into the
    // caller's list.
    given[0].type = T::average;
    for (const auto& item : state.plotItems) {
        EXPECT_EQ(item.activeDim(0).axisSelection.type, T::yAxis);
        EXPECT_EQ(item.activeDim(1).axisSelection.type, T::xAxis);
    }
    // The items do not share the selections with each other either: an index set in the first one
    // must not appear in the second.
    state.plotItems[0].activeDim(0).axisSelection.sliceIndex = 8;
    EXPECT_EQ(state.plotItems[1].activeDim(0).axisSelection.sliceIndex, 0);
}

TEST(PlotState, HistogramSwitchConvertsTheSelections)
{
    struct Case {
        const char* name;
        std::vector<T> before;
        std::vector<T> afterOn;
        std::vector<T> afterOff;
    };
    // Switching on turns x and y into include and leaves slice and average alone. Switching off
    // looks only at the includes: the last one becomes y, the one before it x, and earlier ones
    // average, so three includes give average, x, y. The original order is not remembered: y, x
    // comes back as x, y.
    const Case cases[] = {
        {"x and y", {T::yAxis, T::xAxis}, {T::include, T::include}, {T::xAxis, T::yAxis}},
        {"slice and average stay",
         {T::xAxis, T::slice, T::average},
         {T::include, T::slice, T::average},
         {T::xAxis, T::slice, T::average}},
        {"three pooled",
         {T::xAxis, T::yAxis, T::xAxis},
         {T::include, T::include, T::include},
         {T::average, T::xAxis, T::yAxis}},
        {"none pooled", {T::slice, T::average}, {T::slice, T::average}, {T::slice, T::average}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DimInfo> dims;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            dims.push_back(makeDim("d", "s", c.before[i]));
        }
        const DimInfo main(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"),
                           AxisSelection(T::notApplicable));
        std::vector<PlotItem> items;
        items.emplace_back(QStringLiteral("f"), QStringLiteral("/v"), main, dims);
        // Built with default settings, so the switch below is a real change from off to on and
        // runs the conversion.
        PlotState state(std::move(items), {});
        state.setReturnHistogram(true);
        EXPECT_EQ(state.selectionMode(), SelectionMode::isMode);
        EXPECT_EQ(typesOf(state), c.afterOn);
        state.setReturnHistogram(false);
        EXPECT_EQ(typesOf(state), c.afterOff);
    }
}

TEST(PlotState, HistogramSwitchWithOneIncludeAndUnderCorrelation)
{
    PlotState state = stateOf(makeItem("v", "V", {{"n", "#", T::include}, {"g", "V", T::slice}}));
    state.plotSettings.returnHistogram = true;  // written directly: converts nothing
    EXPECT_EQ(typesOf(state), (std::vector<T>{T::include, T::slice}));
    // The include present is converted even though it was set up by hand. A single one becomes the
    // x axis, not y.
    state.setReturnHistogram(false);
    EXPECT_EQ(typesOf(state), (std::vector<T>{T::xAxis, T::slice}));

    PlotState correlated = stateOf(makeItem("v", "V", {{"n", "#", T::include}}));
    // With correlation on, leaving the histogram does not lead back to normal mode, so the include
    // stays valid and must not be turned into an axis.
    correlated.plotSettings.returnCorrelation = true;
    correlated.setReturnHistogram(true);
    correlated.setReturnHistogram(false);
    EXPECT_EQ(typesOf(correlated), std::vector<T>{T::include});
}

TEST(PlotState, ValidationRulesOfBothModes)
{
    struct Case {
        const char* name;
        bool histogram;
        std::vector<T> types;
        std::string error;
    };
    // The row with two x axes and a show pins the order of the checks: the show is reported, not
    // the second x axis. A state without any x axis is valid. In histogram mode show is limited to
    // one, while include may be repeated.
    const Case cases[] = {
        {"normal ok", false, {T::xAxis, T::yAxis, T::slice, T::average}, ""},
        {"normal no x axis", false, {T::slice, T::average}, ""},
        {"two x", false, {T::xAxis, T::xAxis}, "Cannot set more than one x axis selection in normal mode"},
        {"two y", false, {T::yAxis, T::xAxis, T::yAxis}, "Cannot set more than one y axis selection in normal mode"},
        {"show before counting",
         false,
         {T::xAxis, T::xAxis, T::show},
         "Cannot set a show or include axis selection in normal mode"},
        {"include", false, {T::include}, "Cannot set a show or include axis selection in normal mode"},
        {"histogram y",
         true,
         {T::include, T::yAxis},
         "Cannot set a x or y axis selection in correlation or histogram mode"},
        {"two show",
         true,
         {T::show, T::show},
         "Cannot set more than one show axis selection in correlation or histogram mode"},
        {"three include", true, {T::include, T::include, T::include}, ""},
        {"include, show, slice", true, {T::include, T::show, T::slice, T::average}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DimInfo> dims;
        for (const T t : c.types) {
            dims.push_back(makeDim("d", "s", t));
        }
        const DimInfo main(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"),
                           AxisSelection(T::notApplicable));
        std::vector<PlotItem> items;
        items.emplace_back(QStringLiteral("f"), QStringLiteral("/v"), main, dims);
        PlotSettings settings;
        // The flag is set before the state exists, so no conversion runs and the selections reach
        // the validation exactly as the table lists them.
        settings.returnHistogram = c.histogram;
        const PlotState state(std::move(items), settings);
        const auto before = state.stateCode();
        EXPECT_EQ(errorOf([&] { state.validateState(); }), c.error);
        // Validation only reports; it must not repair the selections or change the code.
        EXPECT_EQ(state.stateCode(), before);
    }
}

TEST(PlotState, StateWithoutItems)
{
    // Without items there is no first item to read the selections or the dimension count from, so
    // each of these calls has to cope with an empty list. The mode then follows from the settings
    // alone.
    PlotState state({}, {});
    EXPECT_TRUE(state.axisSelection().empty());
    EXPECT_NO_THROW(state.updateAxisSelection({}));
    EXPECT_NO_THROW(state.validateState());
    EXPECT_EQ(state.selectionMode(), SelectionMode::xyMode);
}

TEST(PlotState, TextForms)
{
    PlotSettings settings;
    // The whole text is compared, including tabs, line breaks and the "0.0" of an angle without a
    // fraction.
    EXPECT_EQ(settings.toString(),
              QStringLiteral("PlotSettings\n\treturnFFT: false, returnHistogram: false (histBins: 0), "
                             "returnCorrelation: false\n\txLog: false, yLog: false, zLog: false\n\tcomplexMapping: "
                             "ComplexMapping(mode: ComplexMappingMode.magnitude, rotationAngle: 0.0)"));
    const PlotState state = stateOf(makeItem("signal", "V", {{"time", "s", T::xAxis}}));
    EXPECT_EQ(state.toString(),
              QStringLiteral("PlotState with the following plotItems:\n- PlotItem with main variable: "
                             "signal. The dependent variables are:\n\ttime with axis selection: "
                             "AxisSelectionType.xAxis\n\nPlotSettings: ") +
                  settings.toString() + QLatin1Char('\n'));
    // A default object of this type has no colours; the five stops of a fresh state are filled in
    // when the state creates its limit entry.
    EXPECT_EQ(LimitSelectionWithColorInfo{}.toString(),
              QStringLiteral("LimitSelectionWithColorInfo\n\tmin: NaN, max: NaN\n\theatmapColors: []"));
}

}  // namespace
