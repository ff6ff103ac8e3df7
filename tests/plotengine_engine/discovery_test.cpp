/*
 * Checks how plottable variables are found in HDF5 files and how they are grouped into recommended
 * plots. The discovery tests write a small file, list it and compare paths, dimensions, default
 * axes and units, covering netCDF dimension scales, xarray coordinates and files that mix or break
 * these layouts. The recommendation tests need no file: they build items by hand and check which
 * of them end up in one plot.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/client/recommendation.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

using sondrix::testing::TempHomeTest;

// The items stay usable after the file is closed; the tests inspect them only then.
std::vector<PlotItem> listFile(const QString& path)
{
    auto file = hdf5::H5File::open(path);
    auto items = getPlotItemsFromH5(*file);
    file->close();
    return items;
}

class DiscoveryTest : public TempHomeTest {
protected:
    QString file(const char* name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }
};

TEST_F(DiscoveryTest, NetcdfVariablesWithTheirDimensionsAndDefaultAxes)
{
    const QString path = file("nc.h5");
    testing::writeNetcdfFile(path);
    const auto items = listFile(path);
    // Subgroup items first; the one-axis standard-deviation dataset is not offered.
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].datasetPath, QStringLiteral("/sub/v"));
    EXPECT_EQ(items[1].datasetPath, QStringLiteral("/line"));
    EXPECT_EQ(items[2].datasetPath, QStringLiteral("/temp"));

    const auto& line = items[1];
    EXPECT_EQ(line.filePath, path);
    ASSERT_EQ(line.dims.size(), 1U);
    EXPECT_EQ(line.dims[0].name, QStringLiteral("/x"));
    EXPECT_EQ(line.dims[0].axisSelection.type, AxisSelectionType::xAxis);
    // The link to the error dataset is why "line_std" is missing from the list: it is drawn as the
    // error of "/line". The name is stored without the leading slash that dataset paths and
    // dimension names have.
    EXPECT_EQ(line.mainVariable.datasetNameOfYErrVar, QStringLiteral("line_std"));
    EXPECT_EQ(line.mainVariable.label, QStringLiteral("line"));

    const auto& temp = items[2];
    EXPECT_EQ(temp.mainVariable.label, QStringLiteral("Temperature"));
    EXPECT_EQ(temp.mainVariable.unit, QStringLiteral("V"));
    // The unit is reported in its base form and the prefix moves into the scale: a stored 5 stands
    // for 5 * 1e-3 = 0.005 V.
    EXPECT_DOUBLE_EQ(temp.mainVariable.scale, 1e-3);
    ASSERT_EQ(temp.dims.size(), 2U);
    // Default axes for two dimensions: the first becomes y and the last x. A single dimension, as
    // in "/line", becomes x.
    EXPECT_EQ(temp.dims[0].axisSelection.type, AxisSelectionType::yAxis);
    EXPECT_EQ(temp.dims[1].axisSelection.type, AxisSelectionType::xAxis);
    EXPECT_EQ(temp.dims[1].unit, QStringLiteral("m"));
}

TEST_F(DiscoveryTest, XarrayCoordinatesAreLookedUpInTheGroup)
{
    const QString path = file("xa.h5");
    testing::writeXarrayFile(path);
    const auto items = listFile(path);
    ASSERT_EQ(items.size(), 1U);
    ASSERT_EQ(items[0].dims.size(), 2U);
    // The dimensions come back as absolute paths, in the order of the variable's axes.
    EXPECT_EQ(items[0].dims[0].name, QStringLiteral("/dim_0"));
    EXPECT_EQ(items[0].dims[1].name, QStringLiteral("/dim_1"));
}

TEST_F(DiscoveryTest, DimNamedDatasetsWithoutCoordinatesFallBackToNetcdfLayout)
{
    const QString path = file("mixed.h5");
    {
        // The inner block ends the writer's life before the file is opened again for listing.
        testing::Writer w(path);
        const hid_t x = w.dataset<double>(w.file(), "x", {2}, {0.0, 1.0});
        // The name looks like an xarray coordinate, but no variable here has a "coordinates"
        // attribute. Going by the name alone would miss that "v" gets its axis from the attached
        // scale "x".
        w.dataset<double>(w.file(), "dim_0", {2}, {0.0, 1.0});
        H5DSset_scale(x, "x");
        const hid_t v = w.dataset<double>(w.file(), "v", {2}, {1.0, 2.0});
        H5DSattach_scale(v, x, 0);
        // A two-axis standard-deviation dataset is offered as a plot of its own.
        const hid_t y = w.dataset<double>(w.file(), "y", {3}, {0.0, 1.0, 2.0});
        H5DSset_scale(y, "y");
        // The shape {3, 2} has to fit the scales attached below: axis 0 takes "y" with 3 values
        // and axis 1 takes "x" with 2.
        const hid_t s = w.dataset<double>(w.file(), "s", {3, 2}, {1, 2, 3, 4, 5, 6});
        w.attrScalar<std::int64_t>(s, "__is_std", 1);
        H5DSattach_scale(s, y, 0);
        H5DSattach_scale(s, x, 1);
    }
    const auto items = listFile(path);
    // Only "/s" and "/v" are offered; the scales "x" and "y" and the unused "dim_0" are not plots
    // of their own.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].datasetPath, QStringLiteral("/s"));
    EXPECT_EQ(items[1].datasetPath, QStringLiteral("/v"));
    EXPECT_EQ(items[1].dims[0].name, QStringLiteral("/x"));
}

TEST_F(DiscoveryTest, OneBrokenVariableLeavesTheOthersListed)
{
    const QString path = file("broken.h5");
    {
        testing::Writer w(path);
        w.dataset<double>(w.file(), "dim_0", {2}, {0.0, 1.0});
        const hid_t good = w.dataset<double>(w.file(), "a", {2}, {1.0, 2.0});
        testing::textAttr(w, good, "coordinates", "dim_0");
        // Differs from "a" only in naming a coordinate that does not exist. The failure must stay
        // with this variable: the listing neither throws nor loses "/a".
        const hid_t bad = w.dataset<double>(w.file(), "b", {2}, {1.0, 2.0});
        testing::textAttr(w, bad, "coordinates", "missing_dim");
    }
    const auto items = listFile(path);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].datasetPath, QStringLiteral("/a"));
}

// Items for recommendation without a file: one-axis items over a dimension of the given unit.
PlotItem item1d(const QString& path, const QString& unit, std::optional<QString> join = std::nullopt)
{
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/x"), QStringLiteral("x"), unit, AxisSelection(AxisSelectionType::xAxis))};
    // Name and label are the last part of the path, so "/a" gets the label "a". The case that
    // joins by label relies on this.
    DimInfo main(path.section(QLatin1Char('/'), -1), path.section(QLatin1Char('/'), -1), QString(),
                 AxisSelection(AxisSelectionType::notApplicable));
    return PlotItem(QStringLiteral("f.h5"), path, std::move(main), std::move(dims), std::move(join));
}

PlotItem item2d(const QString& path, std::optional<QString> join)
{
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/y"), QStringLiteral("y"), QString(), AxisSelection(AxisSelectionType::yAxis)),
        DimInfo(QStringLiteral("/x"), QStringLiteral("x"), QString(), AxisSelection(AxisSelectionType::xAxis))};
    // Here the label is the full path, so these items can be joined by path only.
    DimInfo main(path, path, QString(), AxisSelection(AxisSelectionType::notApplicable));
    return PlotItem(QStringLiteral("f.h5"), path, std::move(main), std::move(dims), std::move(join));
}

TEST(Recommendation, JoinedOneAxisItemsShareAPlot)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each case builds
        // its items when it is run.
        std::vector<PlotItem> (*make)();
        // One entry per expected plot: {2} is a single plot with both items, {1, 1} is two plots
        // with one each.
        std::vector<std::size_t> itemsPerState;
    };
    const Case cases[] = {
        {"joined by path, units sharing a base unit",
         [] {
             std::vector<PlotItem> v;
             // Only this item names a partner; a join given on one side is enough. The axis units
             // mm and km differ but share the metre, so they can be drawn together.
             v.push_back(item1d(QStringLiteral("/a"), QStringLiteral("mm"), QStringLiteral("/b")));
             v.push_back(item1d(QStringLiteral("/b"), QStringLiteral("km")));
             return v;
         },
         {2}},
        {"joined by label from the other side",
         [] {
             std::vector<PlotItem> v;
             v.push_back(item1d(QStringLiteral("/a"), QStringLiteral("s")));
             // The join is on the second item and gives the first one's label "a", not its path
             // "/a".
             v.push_back(item1d(QStringLiteral("/b"), QStringLiteral("s"), QStringLiteral("a")));
             return v;
         },
         {2}},
        {"not joined",
         [] {
             std::vector<PlotItem> v;
             // Equal units alone do not bring items together; without a join they stay apart.
             v.push_back(item1d(QStringLiteral("/a"), QStringLiteral("s")));
             v.push_back(item1d(QStringLiteral("/b"), QStringLiteral("s")));
             return v;
         },
         {1, 1}},
        {"two-axis items are never merged",
         [] {
             std::vector<PlotItem> v;
             // Both items name each other, the strongest case for a merge, and still each keeps
             // its own plot.
             v.push_back(item2d(QStringLiteral("/a"), QStringLiteral("/b")));
             v.push_back(item2d(QStringLiteral("/b"), QStringLiteral("/a")));
             return v;
         },
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto states = loadRecommendedPlotStates(c.make());
        ASSERT_EQ(states.size(), c.itemsPerState.size());
        for (std::size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(states[i].plotItems.size(), c.itemsPerState[i]);
            EXPECT_EQ(states[i].plotSettings.complexMapping.mode, ComplexMappingMode::magnitude);
        }
    }
}

TEST(Recommendation, JoinedItemsOfDifferentBaseUnitsFail)
{
    std::vector<PlotItem> items;
    // The join asks for a shared plot, but seconds and metres have no common base unit. This is
    // reported as an error instead of falling back to two separate plots.
    items.push_back(item1d(QStringLiteral("/a"), QStringLiteral("s"), QStringLiteral("/b")));
    items.push_back(item1d(QStringLiteral("/b"), QStringLiteral("m")));
    // Written as try and catch because the message is checked too. FAIL returns from the test
    // without throwing, so the handler below cannot swallow it.
    try {
        loadRecommendedPlotStates(items);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid merge of PlotStateItem instances");
    }
}

}  // namespace
}  // namespace sondrix::plotengine
