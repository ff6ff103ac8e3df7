/*
 * Checks how a file's attributes and structure are sorted into the metadata trees, and how byte
 * counts are turned into text. Each file test writes its file in an inner scope, so that the
 * writer is gone before getHDF5MetaData opens the path. The result has three parts: the snapshot,
 * the user's attributes, and the technical information about datasets and reserved attributes.
 * Several checks assert absence, since an entry must not turn up in the wrong part.
 */
#include <cmath>

#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "plotengine/engine/metadata.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

class MetadataTest : public sondrix::testing::TempHomeTest {
protected:
    QString path(const char* name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }
};

TEST(HumanReadableSize, UnitsAndTwoDecimals)
{
    // The unit is chosen from the exact byte count, before rounding. 1048575 is still below 1024 *
    // 1024, so it stays in KB, although 1023.999 rounds to "1024.00". Plain bytes have no
    // decimals.
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.00 KB"},
                 {1536, "1.50 KB"},
                 {1048575, "1024.00 KB"},
                 {1048576, "1.00 MB"},
                 {1073741823, "1024.00 MB"},
                 {1073741824, "1.00 GB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(convertToHumanReadableSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
}

TEST_F(MetadataTest, AttributesAreSortedAndTheSnapshotTakenOut)
{
    const QString file = path("meta.h5");
    {
        testing::Writer w(file);
        testing::textAttr(w, w.file(), "snapshot", R"({"a": 1})");
        testing::textAttr(w, w.file(), "units", "V");
        testing::textAttr(w, w.file(), "_private", "p");
        w.attrScalar<std::int64_t>(w.file(), "__cursor", 3);
        testing::textAttr(w, w.file(), "numbers", R"({"x": NaN, "y": Infinity})");
        testing::textAttr(w, w.file(), "list", "[1, NaN]");
        testing::textAttr(w, w.file(), "plain", "hello");
        const hid_t g = w.group(w.file(), "g");
        const hid_t inner = w.dataset<double>(g, "d", {2}, {1, 2});
        testing::textAttr(w, inner, "note", "inside");
        testing::Writer::Layout chunked{{2}, -1, {}};
        const hid_t scale = w.dataset<double>(w.file(), "x", {4}, {1, 2, 3, 4}, chunked);
        H5DSset_scale(scale, "x");
        const hid_t v = w.dataset<double>(w.file(), "v", {4}, {1, 2, 3, 4});
        H5DSattach_scale(v, scale, 0);
    }
    const HDF5MetaData meta = getHDF5MetaData(file);
    EXPECT_EQ(meta.snapshot, MetaMap::parse(R"({"a": 1})"));
    EXPECT_FALSE(meta.attributes.contains("snapshot"));
    EXPECT_EQ(meta.attributes["plain"], "hello");
    // This text stays a string, whereas the object in "numbers" is parsed into a tree.
    EXPECT_EQ(meta.attributes["list"], "[1, NaN]");
    // NaN becomes the string "NULL", while Infinity stays a floating-point number.
    EXPECT_EQ(meta.attributes["numbers"]["x"], "NULL");
    EXPECT_TRUE(std::isinf(meta.attributes["numbers"]["y"].get<double>()));
    // A group appears under its path with slashes at both ends, a dataset under its bare name.
    EXPECT_EQ(meta.attributes["/g/"]["d"]["note"], "inside");
    // "d" lies inside "g", so it has no entry at the top level of the technical tree.
    EXPECT_FALSE(meta.h5Info.contains("d"));

    const auto& netcdf = meta.h5Info["NetCDF4 Attributes"];
    // "units" and names with one leading underscore go here; a double underscore, as in
    // "__cursor", leads to the internal attributes.
    EXPECT_TRUE(netcdf.contains("units"));
    EXPECT_TRUE(netcdf.contains("_private"));
    EXPECT_EQ(meta.h5Info["Internal Attributes"]["__cursor"], 3);

    const auto& x = meta.h5Info["x"];
    EXPECT_EQ(x["chunks"], std::vector<std::int64_t>{2});
    EXPECT_EQ(x["Compression"], "No Compression");
    // The two sides of the attachment mirror each other: the scale lists the datasets that use it,
    // and the dataset lists the scales of each of its dimensions. The keys are strings, not
    // numbers.
    EXPECT_EQ(x["HDF5 Dimension Scales"]["Reference List"]["0"], std::vector<std::string>{"v"});
    const auto& v = meta.h5Info["v"];
    // "v" was written without a chunked layout, so the key is left out rather than stored empty.
    EXPECT_FALSE(v.contains("chunks"));
    EXPECT_EQ(v["HDF5 Dimension Scales"]["Dimension List"]["0"], std::vector<std::string>{"x"});
    // Four doubles of 8 bytes each.
    EXPECT_EQ(v["storageSize"], "32 B");
    // The dimension-scale machinery's own attributes appear nowhere.
    EXPECT_EQ(meta.attributes.dump().find("CLASS"), std::string::npos);
    EXPECT_EQ(meta.h5Info.dump().find("CLASS"), std::string::npos);
}

TEST_F(MetadataTest, SnapshotFallsBackToTheCapitalisedNameAndNeedsJson)
{
    const QString file = path("snap.h5");
    {
        testing::Writer w(file);
        testing::textAttr(w, w.file(), "snapshot", "not json");
        testing::textAttr(w, w.file(), "Snapshot", R"({"b": 2})");
    }
    const HDF5MetaData meta = getHDF5MetaData(file);
    // "snapshot" is tried but is not JSON, so "Snapshot" supplies the value. The rejected text
    // stays an ordinary attribute, and just the one that was used is taken out.
    EXPECT_EQ(meta.snapshot["b"], 2);
    EXPECT_EQ(meta.attributes["snapshot"], "not json");
    EXPECT_FALSE(meta.attributes.contains("Snapshot"));
}

TEST_F(MetadataTest, MissingFileFails)
{
    // Unlike plot generation, which wraps a missing file in error data, this call throws to its
    // caller.
    EXPECT_ANY_THROW(getHDF5MetaData(path("none.h5")));
}

}  // namespace
}  // namespace sondrix::plotengine
