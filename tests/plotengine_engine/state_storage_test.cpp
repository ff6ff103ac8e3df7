/*
 * Checks that plot states survive being written to the box store and read by a later run. States
 * go in through PlotStateStorageManager, or straight through BoxWriter where single bytes matter,
 * and the fixture closes and reopens the store to stand for a restart. The data box holds one
 * state under each key of file, collection and plot number, while the overview box lists the plots
 * saved for a file. The byte, digest and hash checks pin the stored format, so a failure there
 * means that files already on disk would be read differently.
 */
#include <cmath>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "plotengine/state_storage/plot_state_adapters.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

using core::BoxRecord;
using core::BoxValue;

// Fills the state with values that differ from the defaults, so that a field lost in storage shows
// up. It also carries the awkward cases: an absent range stop, a NaN limit, a negative state code,
// and a join and element type that are not stored.
PlotState sampleState()
{
    std::vector<DimInfo> dims{DimInfo(QStringLiteral("/time"), QStringLiteral("time"), QStringLiteral("ms"),
                                      AxisSelection(AxisSelectionType::yAxis)),
                              DimInfo(QStringLiteral("/x"), QStringLiteral("x"), QStringLiteral("m"),
                                      AxisSelection(AxisSelectionType::slice, 2, AverageRange{1, std::nullopt}))};
    std::vector<PlotItem> items;
    // The last argument locks dimension 1, which leaves position 0 as the only active one after
    // reading back.
    items.emplace_back(
        QStringLiteral("/data/f.h5"), QStringLiteral("/v"),
        DimInfo(QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("mV"),
                AxisSelection(AxisSelectionType::notApplicable), DataType::complex, QStringLiteral("v_std")),
        std::move(dims), QStringLiteral("/other"), std::vector<std::int64_t>{1});
    PlotSettings settings;
    settings.returnFFT = true;
    settings.histBins = 7;
    settings.complexMapping = ComplexMapping{ComplexMappingMode::customAngle, 0.25};
    PlotState state(std::move(items), settings);
    AxisLimitSelection first;
    first.xLimits.min = 1.5;  // max stays NaN
    first.colorLimits.heatmapColors = {ColorStop{0.0, 0xFF000000U}, ColorStop{1.0, 0xFFFFFFFFU}};
    state.axisLimitsByStateCode.emplace_back(11, first);
    state.axisLimitsByStateCode.emplace_back(-3, AxisLimitSelection{});
    return state;
}

class StateStorageTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override { reopen(); }
    // Drops the open store before opening the same folder again, so that later reads come from the
    // files and not from what the previous store held in memory.
    void reopen()
    {
        store.reset();
        PlotStateStore::open(folder(), store);
    }
    // The apostrophe and the trailing slash are deliberate parts of the path, so every test here
    // also runs with them.
    QString folder() const { return QDir(home.path()).filePath(QStringLiteral("user_data'store/")); }
    qint64 boxFileSize(const QString& box) const
    {
        return QFileInfo(core::BoxStore::boxFilePath(folder(), box)).size();
    }
    // Turns the overview entry of a file into plain pairs: after saves under ("a", 2, 7) and ("a",
    // 2, 8) it gives {2, {7, 8}}. The file must already have an entry, since the default for a
    // missing one is an empty value and not a map.
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> overviewOf(const QString& fileId)
    {
        std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> out;
        const auto value = store.box(kPlotStatesOverviewBox)->get(fileId, BoxValue());
        for (const auto& [k, v] : value.get<core::BoxMap>()) {
            out.emplace_back(k.toInt(), v.get<BoxRecord>().as<std::vector<std::int64_t>>());
        }
        return out;
    }
    // Belongs to the derived fixture, so it is destroyed before the members of the base class.
    core::BoxStore store;
};

TEST_F(StateStorageTest, OverviewIsWrittenForNewPlotsOnlyAndHoldsThisRun)
{
    using Overview = std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>;
    const PlotState state = sampleState();
    {
        PlotStateStorageManager storage(store);
        storage.savePlotState(QStringLiteral("a"), 2, 7, state);
        EXPECT_EQ(overviewOf(QStringLiteral("a")), (Overview{{2, {7}}}));
        EXPECT_TRUE(store.box(kPlotStatesDataBox)->contains(QStringLiteral("a-2-7")));
        // The file size serves as the sign of a write: saving plot 7 again must leave it
        // unchanged, while the new plot 8 must reach the list.
        const auto overviewBytes = boxFileSize(kPlotStatesOverviewBox);
        storage.savePlotState(QStringLiteral("a"), 2, 7, state);
        EXPECT_EQ(boxFileSize(kPlotStatesOverviewBox), overviewBytes);
        storage.savePlotState(QStringLiteral("a"), 2, 8, state);
        EXPECT_EQ(overviewOf(QStringLiteral("a")), (Overview{{2, {7, 8}}}));
    }
    reopen();
    EXPECT_EQ(overviewOf(QStringLiteral("a")), (Overview{{2, {7, 8}}}));
    // A new manager starts a new run, so its first save for "a" replaces the listed {2, {7, 8}}
    // with {5, {1}}. The states of the earlier run stay in the data box, as the last check shows.
    PlotStateStorageManager nextRun(store);
    nextRun.savePlotState(QStringLiteral("a"), 5, 1, state);
    EXPECT_EQ(overviewOf(QStringLiteral("a")), (Overview{{5, {1}}}));
    EXPECT_TRUE(store.box(kPlotStatesDataBox)->contains(QStringLiteral("a-2-8")));
}

TEST_F(StateStorageTest, StateReadsBackAsSaved)
{
    const PlotState saved = sampleState();
    PlotStateStorageManager(store).savePlotState(QStringLiteral("f"), 0, 1, saved);
    reopen();
    const BoxValue value = store.box(kPlotStatesDataBox)->get(QStringLiteral("f-0-1"), BoxValue());
    const auto& back = value.get<BoxRecord>().as<PlotState>();
    // The texts agree even though the join and the element type are lost, so this check alone is
    // not enough and the fields are compared one by one below.
    EXPECT_EQ(back.toString(), saved.toString());
    ASSERT_EQ(back.plotItems.size(), 1U);
    const auto& item = back.plotItems[0];
    // Derived again from dims and the locked positions; the join and element type are not kept.
    EXPECT_EQ(item.activeDimPositions(), std::vector<std::size_t>{0});
    EXPECT_FALSE(item.joinPlotDatasetName.has_value());
    EXPECT_EQ(item.mainVariable.dType, DataType::double_);
    EXPECT_EQ(item.mainVariable.datasetNameOfYErrVar, QStringLiteral("v_std"));
    EXPECT_EQ(item.mainVariable.unit, saved.plotItems[0].mainVariable.unit);
    EXPECT_DOUBLE_EQ(item.mainVariable.scale, saved.plotItems[0].mainVariable.scale);
    EXPECT_EQ(item.dims[1].axisSelection, saved.plotItems[0].dims[1].axisSelection);
    EXPECT_EQ(back.plotSettings.complexMapping.mode, ComplexMappingMode::customAngle);
    EXPECT_EQ(back.plotSettings.histBins, 7);
    ASSERT_EQ(back.axisLimitsByStateCode.size(), 2U);
    EXPECT_EQ(back.axisLimitsByStateCode[1].first, -3);
    const auto& limits = back.axisLimitsByStateCode[0].second;
    EXPECT_EQ(limits.xLimits.min, 1.5);
    // NaN is unequal to itself, so an equality check would fail even on a correct read.
    EXPECT_TRUE(std::isnan(limits.xLimits.max));
    EXPECT_EQ(limits.colorLimits.heatmapColors, saved.axisLimitsByStateCode[0].second.colorLimits.heatmapColors);
}

// Pins the two body layouts. The axis selection has a field count, and each field has its number
// and a type byte; integers are stored as 8-byte little-endian doubles, so 2 ends in 00 40. The
// color stop has neither count nor field numbers, just its tag, a double and four color bytes.
TEST_F(StateStorageTest, RecordBodiesByteForByte)
{
    core::BoxWriter writer(store);
    const AxisSelection selection(AxisSelectionType::slice, 2, AverageRange{1, std::nullopt});
    writer.writeValue(BoxRecord::borrow(record_type::axisSelection, selection));
    writer.writeValue(BoxRecord::borrow(record_type::colorStop, ColorStop{0.5, 0x80FF0000U}));
    // The length, 44 bytes, is passed explicitly because the data contain zero bytes, at which a
    // plain C string would end.
    const QByteArray expected = QByteArray(
        "\x21\x03"                                  // tag 33, three fields
        "\x00\x20\x03"                              // 0: tag 32, slice
        "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x40"  // 1: integer 2
        "\x02\x0a\x02\x00\x00\x00"                  // 2: list of two
        "\x01\x00\x00\x00\x00\x00\x00\xf0\x3f"      //    integer 1
        "\x00"                                      //    null
        "\xe7"                                      // tag 231
        "\x00\x00\x00\x00\x00\x00\xe0\x3f"          // 0.5
        "\x00\x00\xff\x80",                         // ARGB
        2 + 3 + 10 + 6 + 9 + 1 + 1 + 8 + 4);
    EXPECT_EQ(writer.bytes().toHex(' '), expected.toHex(' '));
}

// The whole record of a state and its codes, as stored files hold them: a change in the layout, in the order
// of the active dimensions or in the hash would strand the states and limits saved by earlier runs.
TEST_F(StateStorageTest, StoredStateAndItsCodesAreFixed)
{
    PlotState state = sampleState();
    core::BoxWriter writer(store);
    writer.writeValue(BoxRecord::borrow(record_type::plotState, state));
    // The size is checked before the digest: a different size points to a changed layout, an equal
    // size with another digest to changed values or order.
    EXPECT_EQ(writer.bytes().size(), 687);
    EXPECT_EQ(QCryptographicHash::hash(writer.bytes(), QCryptographicHash::Md5).toHex(),
              QByteArray("05f8eb3dbdcd2db82ae69387e947d0e3"));
    EXPECT_EQ(state.plotItems[0].hash(), 5072917479885844903ULL);
    EXPECT_EQ(state.stateCode(), -3249538106673401419LL);
    // Turning the histogram on must give another code, so the state code has to take this setting
    // into account.
    state.setReturnHistogram(true);
    EXPECT_EQ(state.stateCode(), -3207643718067739956LL);

    // Read back and written again: the same bytes.
    core::BoxReader reader(store, writer.bytes());
    const BoxValue back = reader.readValue();
    core::BoxWriter again(store);
    again.writeValue(back);
    EXPECT_EQ(again.bytes().toHex(), writer.bytes().toHex());
}

TEST_F(StateStorageTest, OldOrOddBodiesReadWithDefaults)
{
    {
        SCOPED_TRACE("axis selection type out of range");
        // Tag 32 is the axis selection type; 9 is no known value and must fall back to xAxis
        // instead of failing.
        const QByteArray bytes("\x20\x09", 2);
        core::BoxReader reader(store, bytes);
        EXPECT_EQ(reader.readValue().get<BoxRecord>().as<AxisSelectionType>(), AxisSelectionType::xAxis);
    }
    {
        SCOPED_TRACE("plot settings without complex mapping");
        // Tag 42 with seven fields: the loop writes fields 0 to 5, each as type byte 3 and value
        // 1, which reads as true, and histBins follows as field 6. No field holds a complex
        // mapping, so it must come out as magnitude with angle 0.
        QByteArray bytes("\x2a\x07", 2);
        for (int i = 0; i < 6; ++i) {
            bytes.append(static_cast<char>(i)).append("\x03\x01", 2);
        }
        bytes.append("\x06\x01\x00\x00\x00\x00\x00\x00\x24\x40", 10);  // histBins 10
        core::BoxReader reader(store, bytes);
        const auto value = reader.readValue();
        const auto& settings = value.get<BoxRecord>().as<PlotSettings>();
        EXPECT_TRUE(settings.zLog);
        EXPECT_EQ(settings.histBins, 10);
        EXPECT_EQ(settings.complexMapping.mode, ComplexMappingMode::magnitude);
        EXPECT_EQ(settings.complexMapping.rotationAngle, 0.0);
    }
}

// Ids start at 0, and the count lives in the store: after a reopen the next id is 2, not 0 again.
TEST_F(StateStorageTest, CollectionIdsCountAcrossRuns)
{
    EXPECT_EQ(plotCollIdGenerator(store), 0);
    EXPECT_EQ(plotCollIdGenerator(store), 1);
    reopen();
    EXPECT_EQ(plotCollIdGenerator(store), 2);
}

TEST_F(StateStorageTest, StoreThatCannotOpenFails)
{
    // Closes the store that SetUp opened, so the failure below concerns the blocked path alone.
    store.reset();
    // A plain file in the place of a parent folder makes it impossible to create "inside" beneath
    // it, whatever rights the test runs with.
    QFile blocker(QDir(home.path()).filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(PlotStateStore::open(blocker.fileName() + QStringLiteral("/inside"), store), std::exception);
}

}  // namespace
}  // namespace sondrix::plotengine
