/*
 * Drives a PlotModel through its setters and checks three things together: the state it holds, the
 * PlotChange it signals and the PlotState it hands to its request callback. Harness records the
 * last two in vectors, and its refuse switch makes the callback throw. Two tables, one of accepted
 * and one of refused values, build a fresh Harness per row, so no row sees the edits of another.
 * The remaining tests cover a throwing callback, dimension lengths taken from plot data, and
 * limits kept per state code.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "plotengine/client/plot_model.h"
#include "plotmodel/plot_fixtures.h"
#include "support/qt_print.h"

namespace sondrix::plotengine {
namespace {

using plotmodel::testing::makeItem;
using plotmodel::testing::stateOf;
using T = AxisSelectionType;
using F = PlotChangeFlag;

// As a limit, NaN means automatic. It compares unequal even to itself, so the tests look for it
// with std::isnan and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two items over the same three dimensions: time on x, a sliced gate and an averaged channel.
PlotState sampleState()
{
    // Both items list their dimensions in the same order, so index 0, 1 or 2 means the same
    // dimension in either one. The cases rely on this when one setter call must reach both items.
    return stateOf(makeItem("a", "V", {{"t", "s", T::xAxis}, {"g", "V", T::slice}, {"c", "#", T::average}}),
                   makeItem("b", "V", {{"t", "s", T::xAxis}, {"g", "V", T::slice}, {"c", "#", T::average}}));
}

// Both lambdas capture this, so a Harness has to stay at the address where it was built.
struct Harness {
    Harness()
        : model(sampleState(), [this](const PlotState& state) {
              // Throws before the push_back, so a refused state leaves no entry in requests.
              if (refuse) {
                  throw std::runtime_error("store failed");
              }
              requests.push_back(state);
          })
    {
        // These lengths decide the clamping below: a slice of g runs from 0 to 3, an average over
        // c from 0 to 3. They are set before the connection is made, so changes holds only what a
        // test does itself.
        model.setDimensionLengths({10, 4, 3});
        QObject::connect(&model, &PlotModel::changed, [this](PlotChange change) { changes.push_back(change); });
    }
    // Constructed before the members below it, so the request callback must not run until the
    // constructor body is reached.
    PlotModel model;
    std::vector<PlotState> requests;
    std::vector<PlotChange> changes;
    bool refuse = false;
};

// Returns an empty string when nothing is thrown, so comparing with a non-empty text also fails if
// the call was accepted.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Each row makes one setter call on a new model. A row with an empty expected value must leave no
// trace at all; any other row must give exactly one signal and one request.
TEST(PlotModel, EachChangeSignalsOnceAndRequestsOnceUnchangedValuesDoNothing)
{
    struct Case {
        const char* name;
        std::function<void(PlotModel&)> set;
        PlotChange expected;  // empty: nothing changes
        // May be empty only where expected is empty too: the loop leaves such rows before the
        // call, and calling an empty std::function throws.
        std::function<void(const PlotState&)> check;
    };
    // Returns a reference into the given state, and the rows capture this lambda by reference, so
    // it has to be declared before the table and outlive it.
    const auto dim = [](const PlotState& s, std::size_t item, std::size_t d) -> const AxisSelection& {
        return s.plotItems[item].activeDim(d).axisSelection;
    };
    const std::vector<Case> cases = {
        {"role", [](PlotModel& m) { m.setAxisSelectionType(1, T::yAxis); }, F::selection,
         [&](const PlotState& s) {
             EXPECT_EQ(dim(s, 0, 1).type, T::yAxis);
             EXPECT_EQ(dim(s, 1, 1).type, T::yAxis);
         }},
        {"same role", [](PlotModel& m) { m.setAxisSelectionType(0, T::xAxis); }, {}, {}},
        {"whole selection",
         [](PlotModel& m) {
             // One selection per dimension, in dimension order. The check looks at the last
             // dimension of the second item, which shows that the whole list reached both items.
             m.setAxisSelections({AxisSelection(T::average), AxisSelection(T::xAxis), AxisSelection(T::yAxis)});
         },
         F::selection, [&](const PlotState& s) { EXPECT_EQ(dim(s, 1, 2).type, T::yAxis); }},
        {"slice index", [](PlotModel& m) { m.setSliceIndex(1, 2); }, F::selection,
         [&](const PlotState& s) { EXPECT_EQ(dim(s, 1, 1).slice().start(), 2); }},
        {"slice past the dimension is clamped", [](PlotModel& m) { m.setSliceIndex(1, 99); }, F::selection,
         [&](const PlotState& s) { EXPECT_EQ(dim(s, 0, 1).sliceIndex, 3); }},
        {"negative slice clamps to the one held", [](PlotModel& m) { m.setSliceIndex(1, -2); }, {}, {}},
        {"average range", [](PlotModel& m) { m.setAverageRange(2, 1, 2); }, F::selection,
         [&](const PlotState& s) {
             EXPECT_EQ(dim(s, 0, 2).range, (AverageRange{1, 2}));
         }},
        {"average range is clamped", [](PlotModel& m) { m.setAverageRange(2, -4, 50); }, F::selection,
         [&](const PlotState& s) {
             // The dimension has length 3, so -4 becomes 0 and 50 becomes 3. The end of a range
             // may equal the length, while a slice index stops one below it: 99 became 3 for
             // length 4.
             EXPECT_EQ(dim(s, 0, 2).range, (AverageRange{0, 3}));
         }},
        {"same average range", [](PlotModel& m) { m.setAverageRange(2, 0, std::nullopt); }, {}, {}},
        {"x limits",
         [](PlotModel& m) {
             // One end may be fixed while the other stays automatic.
             m.setXLimits({1.0, kNaN});
         },
         F::limits,
         [](const PlotState& s) {
             EXPECT_EQ(s.currentAxisLimits().xLimits.min, 1.0);
             // Setting x alone must leave y automatic.
             EXPECT_TRUE(std::isnan(s.currentAxisLimits().yLimits.min));
         }},
        {"automatic limits stay automatic",
         [](PlotModel& m) {
             // The old and new values are both NaN, so a plain comparison would see a change here;
             // the row demands that none is reported.
             m.setAxisLimits({kNaN, kNaN}, {kNaN, kNaN});
         },
         {},
         {}},
        {"both axes at once",
         [](PlotModel& m) {
             m.setAxisLimits({0.0, 1.0}, {2.0, 3.0});
         },
         F::limits, [](const PlotState& s) { EXPECT_EQ(s.currentAxisLimits().yLimits.max, 3.0); }},
        {"colour limits", [](PlotModel& m) { m.setColorLimits(0.0, 10.0); }, F::colors,
         [](const PlotState& s) { EXPECT_EQ(s.currentAxisLimits().colorLimits.max, 10.0); }},
        {"colour stops are clamped",
         [](PlotModel& m) {
             // Positions are clamped to 0..1, so -0.5 becomes 0.0 and 1.5 becomes 1.0, while the
             // colours stay as given.
             m.setColorStops({{-0.5, 0xFF000000u}, {1.5, 0xFFFFFFFFu}});
         },
         F::colors,
         [](const PlotState& s) {
             EXPECT_EQ(s.currentAxisLimits().colorLimits.heatmapColors,
                       (std::vector<ColorStop>{{0.0, 0xFF000000u}, {1.0, 0xFFFFFFFFu}}));
         }},
        {"default stops",
         [](PlotModel& m) { m.setColorStops(LimitSelectionWithColorInfo::withInitialValues().heatmapColors); },
         {},
         {}},
        {"fft", [](PlotModel& m) { m.setReturnFFT(true); }, F::settings,
         [](const PlotState& s) { EXPECT_TRUE(s.plotSettings.returnFFT); }},
        {"histogram turns the axes into included ones", [](PlotModel& m) { m.setReturnHistogram(true); },
         F::settings | F::selection, [&](const PlotState& s) { EXPECT_EQ(dim(s, 1, 0).type, T::include); }},
        {"same histogram switch", [](PlotModel& m) { m.setReturnHistogram(false); }, {}, {}},
        {"bins", [](PlotModel& m) { m.setHistBins(20); }, F::settings,
         [](const PlotState& s) { EXPECT_EQ(s.plotSettings.histBins, 20); }},
        {"negative bins clamp to the ones held", [](PlotModel& m) { m.setHistBins(-5); }, {}, {}},
        {"x log", [](PlotModel& m) { m.setXLog(true); }, F::settings,
         [](const PlotState& s) { EXPECT_TRUE(s.plotSettings.xLog); }},
        {"y log", [](PlotModel& m) { m.setYLog(true); }, F::settings,
         [](const PlotState& s) { EXPECT_TRUE(s.plotSettings.yLog); }},
        {"z log off again", [](PlotModel& m) { m.setZLog(false); }, {}, {}},
        {"complex mapping",
         [](PlotModel& m) {
             m.setComplexMapping({ComplexMappingMode::customAngle, 0.5});
         },
         F::settings, [](const PlotState& s) { EXPECT_EQ(s.plotSettings.complexMapping.rotationAngle, 0.5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // A copy of the state and its text are both kept, so that a later comparison can tell
        // whether the setter wrote through into the copy.
        const PlotState before = h.model.state();
        const QString beforeText = before.toString();
        c.set(h.model);
        if (!c.expected) {
            EXPECT_TRUE(h.changes.empty());
            EXPECT_TRUE(h.requests.empty());
            EXPECT_EQ(h.model.state().toString(), beforeText);
            // Looking up limits can store an entry, so a setter that changes nothing must not
            // leave one behind either.
            EXPECT_TRUE(h.model.state().axisLimitsByStateCode.empty());
            continue;
        }
        // Fatal checks, because the lines below index the first element of both vectors.
        ASSERT_EQ(h.changes.size(), 1u);
        ASSERT_EQ(h.requests.size(), 1u);
        // Compares the whole flag set, so an extra flag fails as well as a missing one. The
        // histogram row needs settings and selection within a single signal.
        EXPECT_EQ(h.changes[0].toInt(), c.expected.toInt());
        c.check(h.model.state());
        // The engine got the new state, as a copy: changing it changes neither the model nor the old copy.
        PlotState& sent = h.requests[0];
        EXPECT_EQ(sent.toString(), h.model.state().toString());
        EXPECT_EQ(sent.stateCode(), h.model.state().stateCode());
        EXPECT_EQ(before.toString(), beforeText);
        const QString modelText = h.model.state().toString();
        // Edits one selection and one limit of the sent state, since these sit in different
        // containers and either could be shared.
        sent.plotItems[0].activeDim(0).axisSelection.type = T::notApplicable;
        sent.axisLimits().xLimits.min = 42.0;
        EXPECT_EQ(h.model.state().toString(), modelText);
        // No case sets 42, so finding it in the model would mean shared storage. An automatic NaN
        // passes too, as it is unequal to 42.
        EXPECT_NE(h.model.state().currentAxisLimits().xLimits.min, 42.0);
    }
}

// Each row must throw with the exact text and leave signals, requests and state untouched, so a
// value has to be checked before anything is changed or sent.
TEST(PlotModel, RefusedValuesNeverReachTheEngine)
{
    struct Case {
        const char* name;
        std::function<void(PlotModel&)> set;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"second x axis", [](PlotModel& m) { m.setAxisSelectionType(1, T::xAxis); },
         "Cannot set more than one x axis selection in normal mode"},
        {"show in normal mode", [](PlotModel& m) { m.setAxisSelectionType(2, T::show); },
         "Cannot set a show or include axis selection in normal mode"},
        {"selection of the wrong length", [](PlotModel& m) { m.setAxisSelections({AxisSelection(T::xAxis)}); },
         "Number of dimensions in the plotItems does not match the number of axisSelectionTypes"},
        {"dimension past the plot's", [](PlotModel& m) { m.setSliceIndex(3, 0); },
         "Dimension 3 is outside the 3 dimensions of the plot"},
        {"infinite limit",
         [](PlotModel& m) {
             // Only NaN means automatic; an infinity is refused, so a test for finite values alone
             // would not tell the two apart.
             m.setXLimits({0.0, std::numeric_limits<double>::infinity()});
         },
         "A limit must be a number or automatic (NaN)"},
        {"infinite colour limit", [](PlotModel& m) { m.setColorLimits(-std::numeric_limits<double>::infinity(), 1); },
         "A limit must be a number or automatic (NaN)"},
        {"stop without a position",
         [](PlotModel& m) {
             // A position has no automatic form, and unlike -0.5 a NaN cannot be clamped into
             // 0..1.
             m.setColorStops({{kNaN, 0xFF000000u}});
         },
         "A colour stop needs a position"},
        {"angle that is no number",
         [](PlotModel& m) {
             m.setComplexMapping({ComplexMappingMode::customAngle, kNaN});
         },
         "The rotation angle must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const QString before = h.model.state().toString();
        EXPECT_EQ(errorOf([&] { c.set(h.model); }), c.error);
        EXPECT_TRUE(h.changes.empty());
        EXPECT_TRUE(h.requests.empty());
        EXPECT_EQ(h.model.state().toString(), before);
    }
}

// The callback throws from inside the setter. The error must reach the caller while the model
// keeps its old slice and stays silent, so nothing may be signalled before the request has
// succeeded.
TEST(PlotModel, StateTheEngineRefusesIsNotTaken)
{
    Harness h;
    h.refuse = true;
    // Index 1 is within the length of 4, so only the callback can stop this change.
    EXPECT_EQ(errorOf([&] { h.model.setSliceIndex(1, 1); }), "store failed");
    EXPECT_TRUE(h.changes.empty());
    EXPECT_EQ(h.model.state().plotItems[0].activeDim(1).axisSelection.sliceIndex, 0);
}

TEST(PlotModel, DimensionLengthsComeFromMatchingPlotData)
{
    // Built without Harness, so this model starts with no dimension lengths.
    PlotModel model(sampleState(), [](const PlotState&) {});
    PlotData data = PlotData::placeholder();
    data.axisValues = {AxisValues{{1, 2}}, AxisValues{{1, 2, 3}}};  // not one per dimension: ignored
    model.takeDimensionLengths(data);
    model.setSliceIndex(1, 7);
    // No lengths are known yet, so 7 is kept as given.
    EXPECT_EQ(model.state().plotItems[0].activeDim(1).axisSelection.sliceIndex, 7);
    // With a third entry the count matches the three dimensions. The gate now has 3 values, so the
    // same request for 7 ends at index 2.
    data.axisValues.push_back(AxisValues{{1}});
    model.takeDimensionLengths(data);
    model.setSliceIndex(1, 7);
    EXPECT_EQ(model.state().plotItems[0].activeDim(1).axisSelection.sliceIndex, 2);
}

// The first lookup of a configuration stores its default limits, as before the model; nothing is signalled.
TEST(PlotModel, LimitLookupStoresTheConfigurationsEntry)
{
    Harness h;
    EXPECT_TRUE(std::isnan(h.model.axisLimits().xLimits.min));
    ASSERT_EQ(h.model.state().axisLimitsByStateCode.size(), 1u);
    EXPECT_EQ(h.model.state().axisLimitsByStateCode[0].first, h.model.state().stateCode());
    EXPECT_TRUE(h.changes.empty());
    h.model.setXLimits({1.0, 2.0});
    // Another slice index gives another state code, so the next lookup finds no limits of its own
    // and stores automatic ones.
    h.model.setSliceIndex(1, 1);
    EXPECT_TRUE(std::isnan(h.model.axisLimits().xLimits.min));
    // Going back restores the first state code and with it the limits set before.
    h.model.setSliceIndex(1, 0);
    EXPECT_EQ(h.model.axisLimits().xLimits.min, 1.0);
    // One entry for each of the two slice indexes visited; returning to the first added none.
    EXPECT_EQ(h.model.state().axisLimitsByStateCode.size(), 2u);
}

}  // namespace
}  // namespace sondrix::plotengine
