// Discovery, plot generation and the metadata tree on files other programs wrote: the netCDF library (through
// ncgen) with dimensions that have no variable and integer coordinates, and the HDF5 C library with broken
// and cyclic links and a plugin filter.
#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/client/recommendation.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/ncgen.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

// "x" and "time" (unlimited, five records written through "series") have no variable; "lat" is an integer
// coordinate; "counts" holds integers over it; "crs" is a scalar.
const char* const kNetcdf = R"(netcdf sample {
dimensions:
  time = UNLIMITED ;
  x = 4 ;
  lat = 3 ;
variables:
  int lat(lat) ;
    lat:units = "m" ;
  float v(lat, x) ;
    v:long_name = "Value" ;
  double series(time) ;
  int counts(lat) ;
  int crs ;
data:
  lat = 10, 20, 30 ;
  v = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
  series = 1, 2, 3, 4, 5 ;
  counts = 3, 1, 2 ;
  crs = 1 ;
}
)";

// Discovers items and builds states for the files of these tests, which each test writes itself
// into the temporary home.
class RealFilesTest : public sondrix::testing::TempHomeTest {
protected:
    QString path(const char* name) const { return QDir(home.path()).filePath(QString::fromUtf8(name)); }

    // The file is closed again before the items are used, so later renders open it by its path.
    std::vector<PlotItem> discover(const QString& file)
    {
        auto f = hdf5::H5File::open(file);
        auto result = getPlotItemsFromH5(*f);
        f->close();
        return result;
    }
    // Returns a state around a copy of the item, so tests can replace its settings freely. An
    // unknown path records a failure and gives an empty state.
    PlotState stateOf(const std::vector<PlotItem>& items, const char* datasetPath)
    {
        for (const auto& item : items) {
            if (item.datasetPath == QString::fromUtf8(datasetPath)) {
                std::vector<PlotItem> one;
                one.push_back(item);
                return PlotState(std::move(one), PlotSettings{});
            }
        }
        ADD_FAILURE() << "no item " << datasetPath;
        return PlotState({}, PlotSettings{});
    }
    CacheManager cache;
};

// Counts up in steps of one: range(1, 5) is 1, 2, 3, 4, 5. With first 0 it gives the index values
// expected for a dimension that has no variable.
std::vector<double> range(double first, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + i);
    }
    return out;
}

TEST_F(RealFilesTest, DimensionsWithoutAVariableAreLabelledWithTheirOwnName)
{
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path("sample.nc"), QString::fromUtf8(kNetcdf)));
    const auto items = discover(path("sample.nc"));
    struct Dim {
        const char* name;
        const char* label;
        const char* unit;
    };
    struct Case {
        const char* variable;
        std::vector<Dim> dims;
    };
    const Case cases[] = {
        {"/v", {{"/lat", "lat", "m"}, {"/x", "x", ""}}},
        {"/series", {{"/time", "time", ""}}},
        {"/counts", {{"/lat", "lat", "m"}}},
    };
    // Five variables are declared, but only three become items: "lat" serves as a coordinate and
    // "crs" has no axis.
    ASSERT_EQ(items.size(), std::size(cases));  // no item for the dimensions or the scalar
    for (const Case& c : cases) {
        // Looked up by path, so the test does not depend on the order of discovery.
        const auto it = std::find_if(items.begin(), items.end(), [&](const PlotItem& item) {
            return item.datasetPath == QString::fromUtf8(c.variable);
        });
        ASSERT_NE(it, items.end()) << c.variable;
        // The dimension count has to match before the loop indexes both lists in parallel.
        ASSERT_EQ(it->dims.size(), c.dims.size()) << c.variable;
        for (std::size_t i = 0; i < c.dims.size(); ++i) {
            EXPECT_EQ(it->dims[i].name, QString::fromUtf8(c.dims[i].name)) << c.variable;
            EXPECT_EQ(it->dims[i].label, QString::fromUtf8(c.dims[i].label)) << c.variable;
            // A dimension without a variable has nowhere to carry units, so "/x" and "/time"
            // expect an empty one, while "lat" brings its "m".
            EXPECT_EQ(it->dims[i].unit, QString::fromUtf8(c.dims[i].unit)) << c.variable;
        }
    }
}

TEST_F(RealFilesTest, IndexAxesAndIntegerCoordinatesPlot)
{
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path("sample.nc"), QString::fromUtf8(kNetcdf)));
    const auto items = discover(path("sample.nc"));
    struct Case {
        const char* name;
        const char* variable;
        PlotSettings settings;
        PlotType type;
        std::vector<std::vector<double>> axes;  // the axis values, one list per dimension
        std::vector<double> x;                  // of the first line, empty: not checked
        std::vector<double> y;
    };
    // Three bins over the values 3, 1, 2 span 1 to 3 with a width of 2/3, so each bin receives
    // exactly one value. The maximum 3 has to count in the last bin.
    PlotSettings histogram;
    histogram.returnHistogram = true;
    histogram.histBins = 3;
    PlotSettings fft;
    fft.returnFFT = true;
    // The axis values are those of the dataset's dimensions, even when the plot shows something
    // else: the histogram and the transform of "/counts" still report 10, 20, 30. An empty x or y
    // list means that the values are not compared, as for the transform.
    const Case cases[] = {
        {"unlimited dimension without variable",
         "/series",
         {},
         PlotType::linePlot,
         {range(0, 5)},
         range(0, 5),
         range(1, 5)},
        {"integer coordinate and values", "/counts", {}, PlotType::linePlot, {{10, 20, 30}}, {10, 20, 30}, {3, 1, 2}},
        {"histogram of integers", "/counts", histogram, PlotType::histogram, {{10, 20, 30}}, {}, {1, 1, 1}},
        {"transform of integers", "/counts", fft, PlotType::linePlot, {{10, 20, 30}}, {}, {}},
        {"fixed dimension without variable and an integer one",
         "/v",
         {},
         PlotType::heatMap,
         {{10, 20, 30}, range(0, 4)},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = stateOf(items, c.variable);
        state.plotSettings = c.settings;
        const PlotData data = generatePlotData(1, state, cache);
        // The message is read only if the payload is an error, because a wrong type can also be
        // another kind of plot.
        ASSERT_EQ(data.plotType, c.type) << (data.payload<PlotError>()
                                                 ? data.payload<PlotError>()->message.toStdString()
                                                 : std::string());
        ASSERT_EQ(data.axisValues.size(), c.axes.size());
        for (std::size_t i = 0; i < c.axes.size(); ++i) {
            EXPECT_EQ(data.axisValues[i].values, c.axes[i]) << "axis " << i;
        }
        // The payload type decides which checks apply: asking for line data yields nothing for a
        // heat map, and the other way round.
        if (const auto line = data.payload<LinePlotData>()) {
            ASSERT_EQ(line->lines.size(), 1U);
            if (!c.x.empty()) {
                EXPECT_EQ(line->lines[0].x, c.x);
            }
            if (!c.y.empty()) {
                EXPECT_EQ(line->lines[0].y, c.y);
            }
        }
        if (const auto heat = data.payload<HeatMapDataRaw>()) {
            // 3 values of lat times 4 of x.
            EXPECT_EQ(heat->items.at(0).zValues.size(), 12U);
        }
    }
}

TEST_F(RealFilesTest, TheMetadataTreeKeepsTheNetcdfSentenceOut)
{
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path("sample.nc"), QString::fromUtf8(kNetcdf)));
    const HDF5MetaData meta = getHDF5MetaData(path("sample.nc"));
    const std::string dump = meta.h5Info.dump() + meta.attributes.dump();
    // The netCDF library stores a fixed sentence as the scale name of a dimension that has no
    // variable. It is bookkeeping and must not reach either tree.
    EXPECT_EQ(dump.find("netCDF dimension but not"), std::string::npos);
    // Key "1" is the second dimension of "v", the one without a variable, and it still resolves to
    // its name.
    EXPECT_EQ(meta.h5Info["v"]["HDF5 Dimension Scales"]["Dimension List"]["1"], MetaMap::array({"x"}));
    // The placeholder dataset of the unlimited dimension has length 0, although "series" holds
    // five records. Its own extent therefore cannot tell how many index values an axis needs.
    EXPECT_EQ(meta.h5Info["time"]["shape"], MetaMap::array({0}));
}

TEST_F(RealFilesTest, BrokenCyclicAndPluginCompressedObjectsLeaveTheRestReadable)
{
    // Registration has to come first: the packed dataset below uses the filter as mandatory, so
    // its chunks cannot be written without it.
    ASSERT_TRUE(h5writer::registerFilterPlugin("libh5lz4.so"))
        << "the HDF5 filter plugin libh5lz4.so is missing (scripts/setup installs hdf5-filter-plugin)";
    {
        testing::Writer w(path("links.h5"));
        const hid_t x = w.dataset<double>(w.file(), "x", {4}, {1.0, 2.0, 3.0, 4.0});
        H5DSset_scale(x, "x");
        const hid_t y = w.dataset<double>(w.file(), "y", {4}, {5.0, 6.0, 7.0, 8.0});
        H5DSattach_scale(y, x, 0);
        // HDF5 does not check the target when it creates a soft or external link, so both of these
        // succeed and fail only when followed.
        H5Lcreate_soft("/nowhere", w.file(), "dangling", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_external("absent.h5", "/x", w.file(), "external", H5P_DEFAULT, H5P_DEFAULT);
        const hid_t g = w.group(w.file(), "g");
        // Two ways back to a group already visited: "up" is a soft link to the root, and "self" is
        // a hard link from "g" to itself. A walk that kept following them would never end.
        H5Lcreate_soft("/", g, "up", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_hard(w.file(), "/g", g, "self", H5P_DEFAULT, H5P_DEFAULT);
        const hid_t z = w.dataset<double>(g, "z", {4}, {1.0, 1.0, 2.0, 2.0});
        H5DSattach_scale(z, x, 0);

        const hid_t dcpl = w.keep(H5Pcreate(H5P_DATASET_CREATE));
        // 16 values in chunks of 8 make two chunks. Filters work on chunks, so the chunk size has
        // to be set for the filter to be usable.
        const hsize_t chunk[] = {8};
        const hsize_t dims[] = {16};
        const unsigned blockSize[] = {0};
        H5Pset_chunk(dcpl, 1, chunk);
        ASSERT_GE(H5Pset_filter(dcpl, 32004, H5Z_FLAG_MANDATORY, 1, blockSize), 0);
        const hid_t space = w.keep(H5Screate_simple(1, dims, nullptr));
        const hid_t packed =
            w.keep(H5Dcreate2(w.file(), "packed", H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
        const std::vector<double> values(16, 3.0);
        H5Dwrite(packed, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    }

    // Discovery: the variables of the root and of g, each once, whatever links lead back.
    const auto items = discover(path("links.h5"));
    std::vector<QString> paths;
    for (const auto& item : items) {
        paths.push_back(item.datasetPath);
    }
    // "x" is a scale and "packed" has no scale attached, so neither is offered, and the two broken
    // links do not stop the search. The comparison also fixes the order, with the group's variable
    // first.
    EXPECT_EQ(paths, (std::vector<QString>{QStringLiteral("/g/z"), QStringLiteral("/y")}));

    const HDF5MetaData meta = getHDF5MetaData(path("links.h5"));
    ASSERT_FALSE(meta.h5Info.empty());
    // A broken link keeps an entry that says where it points, instead of vanishing or failing the
    // whole tree.
    EXPECT_EQ(meta.h5Info["dangling"], (MetaMap{{"name", "dangling"}, {"Broken link", "soft link to '/nowhere'"}}));
    EXPECT_EQ(meta.h5Info["external"]["Broken link"], "external link to '/x' in 'absent.h5'");
    const MetaMap& packed = meta.h5Info["packed"];
    EXPECT_EQ(packed["dataType"], "Float64");
    EXPECT_EQ(packed["layout"], "Chunked");
    EXPECT_EQ(packed["chunks"], MetaMap::array({8}));
    // The filter is reported by number and by the description its plugin registered, and the
    // dataset must be described without an error.
    EXPECT_EQ(packed["Filter id"], 32004);
    EXPECT_EQ(packed["Filter"], "HDF5 lz4 filter; see http://www.hdfgroup.org/services/contributions.html");
    EXPECT_FALSE(packed.contains("Error"));
    // The group is walked once: its attribute tree holds no copy of the root under "up" or "self".
    ASSERT_TRUE(meta.attributes.contains("/g/"));
    // "z" carries nothing but the attributes of its scale attachment, which are left out, so the
    // group's entry exists but is empty.
    EXPECT_EQ(meta.attributes["/g/"], MetaMap::object());
}

}  // namespace
}  // namespace sondrix::plotengine
