// The stand-in server's NetCDF4 sample with a dimension that has no variable plots over an index axis.
#include <cmath>

#include <QDir>

#include <gtest/gtest.h>

#include "devserver/sample_files.h"
#include "hdf5/h5_file.h"
#include "plotengine/client/recommendation.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

class DevserverSampleTest : public sondrix::testing::TempHomeTest {};

TEST_F(DevserverSampleTest, ChannelsPlotOverAnIndexAxis)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("channels.nc"));
    devserver::writeChannelsFile(path);
    auto file = hdf5::H5File::open(path);
    // The items are plain values that carry the file's path, so the file can be closed before
    // anything is rendered; rendering reaches the data again through the cache.
    const std::vector<PlotItem> items = getPlotItemsFromH5(*file);
    file->close();
    ASSERT_EQ(items.size(), 2U);

    // The expected index axis for 16 channels: 0, 1, 2 up to 15.
    std::vector<double> index;
    for (int i = 0; i < 16; ++i) {
        index.push_back(i);
    }
    CacheManager cache;
    struct Case {
        const char* variable;
        PlotType type;
        // Position of the channel dimension: second in the two-axis "/counts", where it becomes x,
        // and the only one in "/offset".
        std::size_t channelAxis;
    };
    for (const Case& c : {Case{"/counts", PlotType::heatMap, 1}, Case{"/offset", PlotType::linePlot, 0}}) {
        SCOPED_TRACE(c.variable);
        // Looked up by path, so the test does not depend on the order of the listing.
        const auto it = std::find_if(items.begin(), items.end(), [&](const PlotItem& item) {
            return item.datasetPath == QString::fromUtf8(c.variable);
        });
        ASSERT_NE(it, items.end());
        EXPECT_EQ(it->dims.at(c.channelAxis).label, QStringLiteral("channel"));
        std::vector<PlotItem> one;
        // Copied, since the list is searched again for the next case.
        one.push_back(*it);
        PlotState state(std::move(one), PlotSettings{});
        const PlotData data = generatePlotData(1, state, cache);
        ASSERT_EQ(data.plotType, c.type) << (data.payload<PlotError>()
                                                 ? data.payload<PlotError>()->message.toStdString()
                                                 : std::string());
        EXPECT_EQ(data.axisValues.at(c.channelAxis).values, index);
        // Only "/offset" gives a line; its points must carry the same index as the axis. For the
        // heat map the payload is null and this is skipped.
        if (const auto line = data.payload<LinePlotData>()) {
            EXPECT_EQ(line->lines.at(0).x, index);
        }
    }
}

TEST_F(DevserverSampleTest, TheCoatingMapLeavesItsFillOutAndReadsItsUnit)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("coating.nc"));
    devserver::writeCoatingFile(path);
    auto file = hdf5::H5File::open(path);
    std::vector<PlotItem> items = getPlotItemsFromH5(*file);
    file->close();
    ASSERT_EQ(items.size(), 1U);
    PlotState state(std::move(items), PlotSettings{});
    CacheManager cache;
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::heatMap);
    const auto& map = data.payload<HeatMapDataRaw>()->items.at(0);
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows:
    // the "b" and "e" of "ber" would become part of it. After \xA4 no split is needed, as "g" is
    // no hex digit.
    EXPECT_EQ(map.zAxis.label, QString::fromUtf8("Schichtdicke \xC3\xBC"
                                                 "ber dem Tr\xC3\xA4ger"));
    // "µm" in base units: the values are scaled into metres, and the fill is no value.
    EXPECT_EQ(map.zAxis.unit, QStringLiteral("m"));
    // The limits are 5 and 13 µm written in metres. Values left in micrometres would be far above
    // the upper one, and a fill counted as data would distort the range.
    EXPECT_GT(map.zAxis.minVal, 5e-6);
    EXPECT_LT(map.zAxis.maxVal, 13e-6);
    // The first cell of the sample holds the fill, which reaches the map as NaN.
    EXPECT_TRUE(std::isnan(map.zValues[0]));
}

}  // namespace
}  // namespace sondrix::plotengine
