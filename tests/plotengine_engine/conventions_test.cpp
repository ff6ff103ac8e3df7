// What other programs put into real files and a plot must respect: fill values ("_FillValue",
// "missing_value", also a list), text marked ASCII that holds UTF-8, and unsigned 64-bit values above the
// signed range. Files written by the netCDF library (through ncgen) and by the HDF5 C library.
#include <cmath>
#include <limits>

#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/ncgen.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

// temp: a float map with a fill value (one cell written as "_", the fill); cube: averaged over t, with a
// list of missing values; counts: integers with a fill; big: unsigned 64-bit values above the signed range.
const char* const kConventions = R"(netcdf conventions {
dimensions:
  y = 2 ;
  x = 3 ;
  t = 4 ;
variables:
  double y(y) ;
  double x(x) ;
    x:units = "µm" ;
  double t(t) ;
  float temp(y, x) ;
    temp:_FillValue = -32767.f ;
    temp:long_name = "Höhe über NN" ;
    temp:units = "°C" ;
  double cube(y, x, t) ;
    cube:missing_value = -999., 1.e20 ;
  int counts(x) ;
    counts:_FillValue = -1 ;
  uint64 big(x) ;
    uint64 big:valid_max = 18446744073709551615 ;
data:
  y = 0, 1 ;
  x = 10, 20, 30 ;
  t = 0, 1, 2, 3 ;
  temp = 1.5, -32767, 1.8, 0.5, 1, _ ;
  cube = 272, 272, 272, -999, 1, 1, 1, 1, 2, 2, 2, 2,
         3, 3, 3, 3, 1.e20, 4, 4, 4, 5, 5, 5, 5 ;
  counts = 3, -1, 5 ;
  big = 5, 18446744073709551615, 9223372036854775808 ;
}
)";

class ConventionsTest : public sondrix::testing::TempHomeTest {
protected:
    QString path(const char* name) const { return QDir(home.path()).filePath(QString::fromUtf8(name)); }

    void SetUp() override
    {
        file = path("conventions.nc");
        ASSERT_TRUE(sondrix::testing::writeNetcdf4(file, QString::fromUtf8(kConventions)));
        auto f = hdf5::H5File::open(file);
        items = getPlotItemsFromH5(*f);
        f->close();
    }

    PlotData render(const char* variable)
    {
        return generatePlotData(1, testing::stateOfItem(items, QString::fromUtf8(variable)), cache);
    }
    static std::string errorOf(const PlotData& data)
    {
        const auto error = data.payload<PlotError>();
        return error ? error->message.toStdString() : std::string();
    }

    QString file;
    std::vector<PlotItem> items;
    CacheManager cache;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

// Element-wise, NaN matching NaN.
void expectValues(std::span<const double> actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "at " << i << ": " << actual[i];
        } else {
            EXPECT_FLOAT_EQ(actual[i], expected[i]) << "at " << i;
        }
    }
}

TEST_F(ConventionsTest, FillValuesAreNoDataInMapsAveragesAndLines)
{
    {
        const PlotData data = render("/temp");
        ASSERT_EQ(data.plotType, PlotType::heatMap) << errorOf(data);
        const auto& map = data.payload<HeatMapDataRaw>()->items.at(0);
        // The colour scale spans the data, not the fill.
        EXPECT_FLOAT_EQ(map.zAxis.minVal, 0.5);
        EXPECT_FLOAT_EQ(map.zAxis.maxVal, 1.8);
        expectValues(map.zValues.span(), {1.5, nan, 1.8, 0.5, 1.0, nan});
    }
    {
        // Averaged over t: each entry of the list of missing values is skipped.
        const PlotData data = render("/cube");
        ASSERT_EQ(data.plotType, PlotType::heatMap) << errorOf(data);
        expectValues(data.payload<HeatMapDataRaw>()->items.at(0).zValues.span(), {272, 1, 2, 3, 4, 5});
    }
    {
        // An integer variable becomes reals where it is masked.
        const PlotData data = render("/counts");
        ASSERT_EQ(data.plotType, PlotType::linePlot) << errorOf(data);
        expectValues(data.payload<LinePlotData>()->lines.at(0).y, {3, nan, 5});
    }
    // The metadata tree shows the attributes as they are.
    const HDF5MetaData meta = getHDF5MetaData(file);
    EXPECT_EQ(meta.h5Info["temp"]["NetCDF4 Attributes"]["_FillValue"], MetaMap::array({-32767.0}));
    EXPECT_EQ(meta.h5Info["cube"]["NetCDF4 Attributes"]["missing_value"], MetaMap::array({-999.0, 1e20}));
}

TEST_F(ConventionsTest, TextMarkedAsciiThatHoldsUtfEightReadsAsUtfEight)
{
    const PlotData data = render("/temp");
    ASSERT_EQ(data.plotType, PlotType::heatMap) << errorOf(data);
    const auto& map = data.payload<HeatMapDataRaw>()->items.at(0);
    EXPECT_EQ(map.zAxis.label, QString::fromUtf8("Höhe über NN"));
    EXPECT_EQ(map.zAxis.unit, QString::fromUtf8("°C"));
    // "µm" is a prefixed metre: the axis is in base units.
    EXPECT_EQ(map.xAxis.unit, QStringLiteral("m"));
    expectValues(data.axisValues.at(1).values.span(), {10e-6, 20e-6, 30e-6});

    const HDF5MetaData meta = getHDF5MetaData(file);
    EXPECT_EQ(meta.h5Info["temp"]["NetCDF4 Attributes"]["long_name"], "Höhe über NN");
    EXPECT_EQ(meta.h5Info["x"]["NetCDF4 Attributes"]["units"], "µm");
}

TEST_F(ConventionsTest, UnsignedValuesAboveTheSignedRangeKeepTheirMagnitude)
{
    const PlotData data = render("/big");
    ASSERT_EQ(data.plotType, PlotType::linePlot) << errorOf(data);
    EXPECT_EQ(data.payload<LinePlotData>()->lines.at(0).y, (std::vector<double>{5, 0x1p64, 0x1p63}));
    // Exact in the metadata tree.
    const HDF5MetaData meta = getHDF5MetaData(file);
    const MetaMap& max = meta.h5Info["big"]["NetCDF4 Attributes"]["valid_max"];
    ASSERT_TRUE(max.is_array());
    EXPECT_TRUE(max.at(0).is_number_unsigned());
    EXPECT_EQ(max.at(0).get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_NE(max.dump().find("18446744073709551615"), std::string::npos);
    EXPECT_EQ(meta.h5Info["big"]["dataType"], "Uint64");
}

TEST_F(ConventionsTest, FillAttributesOfTheCLibraryAreComparedInTheStoredType)
{
    const QString c = path("c.h5");
    {
        testing::Writer w(c);
        // A scalar fill of the variable's own type; 0.1f is no 0.1: only the stored float matches.
        const hid_t f = w.dataset<float>(w.file(), "f", {3}, {0.1f, 2.0f, 0.1f});
        w.attrScalar<float>(f, "_FillValue", 0.1f);
        const hid_t d = w.dataset<double>(w.file(), "d", {3}, {0.1, static_cast<double>(0.1f), 3.0});
        w.attrScalar<float>(d, "_FillValue", 0.1f);
        // Integers: a real missing value that is a whole number counts, one that is not matches nothing.
        const hid_t i = w.dataset<std::int64_t>(w.file(), "i", {4}, {-9, 7, -9, 8});
        w.attr<double>(i, "missing_value", {2}, {-9.0, 7.5});
        const hid_t n = w.dataset<std::int32_t>(w.file(), "n", {2}, {1, 2});
        w.attrScalar<std::int32_t>(n, "valid_max", 1);
        const hid_t u = w.dataset<std::uint64_t>(w.file(), "u", {2}, {18446744073709551615ULL, 3});
        w.attrScalar<std::uint64_t>(u, "_FillValue", 18446744073709551615ULL);
    }
    struct Case {
        const char* dataset;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"/f", {nan, 2.0, nan}},  {"/d", {0.1, nan, 3.0}},
        {"/i", {nan, 7, nan, 8}}, {"/n", {1, 2}},  // valid ranges are not applied
        {"/u", {nan, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dataset);
        const SharedArray& values = cache.getData(1, c, QString::fromUtf8(k.dataset));
        expectValues(values.reals().span(), k.values);
    }
}

}  // namespace
}  // namespace sondrix::plotengine
