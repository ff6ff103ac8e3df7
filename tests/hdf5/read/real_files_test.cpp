// Files written by other programs: the netCDF library (through ncgen) and the HDF5 C library directly,
// with the links, character sets, unsigned types and plugin filters that real files carry.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <hdf5.h>

#include "../hdf5_test_support.h"
#include "arrays/base/ndarray.h"
#include "h5writer/writer.h"
#include "hdf5/h5_file.h"
#include "hdf5/text_conversions.h"
#include "support/ncgen.h"

namespace sondrix::hdf5 {

using h5writer::Writer;
using testing::errorText;

namespace {

// Adds a shorthand for opening a dataset by path to the shared HDF5 fixture.
class RealFilesTest : public testing::Hdf5Test {
protected:
    std::shared_ptr<H5Dataset> dataset(H5File& f, const char* path) { return f.openDataset(QString::fromUtf8(path)); }
};

// Source text for ncgen. Many values sit where a wrong width or sign would show: 200 as a signed
// byte is -56, 65535 as a signed short is -1, and -70000 does not fit 16 bits. The small unsigned
// 64-bit value is there to compare with the one at the top of the range.
const char* const kEveryIntegerWidth = R"(netcdf widths {
variables:
  int v ;
    byte v:i8 = -5b ;
    ubyte v:u8 = 200ub, 1ub ;
    short v:i16 = -300s ;
    ushort v:u16 = 65535us ;
    int v:i32 = -70000 ;
    uint v:u32 = 4294967295u ;
    int64 v:i64 = -9223372036854775807ll ;
    uint64 v:u64 = 18446744073709551615 ;
    uint64 v:u64small = 5 ;
data:
  v = 7 ;
}
)";

// Reads each attribute back with the exact element type it was stored in, then reads some again
// through integers(), which converts to signed 64-bit.
TEST_F(RealFilesTest, IntegerAttributesOfEveryWidthKeepTheirValues)
{
    // Without the generated file nothing below can run, so a failure here ends the test.
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path("widths.nc"), QString::fromUtf8(kEveryIntegerWidth)));
    auto f = H5File::open(path("widths.nc"));
    auto v = dataset(*f, "/v");
    const AttributeMgr& a = v->attr();
    // netCDF attributes are one-dimensional: each reads as a list of its own width and sign.
    EXPECT_EQ(a[QStringLiteral("i8")].get<std::vector<std::int8_t>>(), std::vector<std::int8_t>{-5});
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(a[QStringLiteral("u8")].get<std::vector<std::uint8_t>>(), (std::vector<std::uint8_t>{200, 1}));
    EXPECT_EQ(a[QStringLiteral("i16")].get<std::vector<std::int16_t>>(), std::vector<std::int16_t>{-300});
    EXPECT_EQ(a[QStringLiteral("u16")].get<std::vector<std::uint16_t>>(), std::vector<std::uint16_t>{65535});
    EXPECT_EQ(a[QStringLiteral("i32")].get<std::vector<std::int32_t>>(), std::vector<std::int32_t>{-70000});
    EXPECT_EQ(a[QStringLiteral("u32")].get<std::vector<std::uint32_t>>(), std::vector<std::uint32_t>{4294967295u});
    EXPECT_EQ(a[QStringLiteral("i64")].get<std::vector<std::int64_t>>(),
              std::vector<std::int64_t>{-9223372036854775807LL});
    EXPECT_EQ(a[QStringLiteral("u64")].get<std::vector<std::uint64_t>>(),
              std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()});
    // As signed 64-bit values: a value above the signed range is refused, never wrapped.
    EXPECT_EQ(a[QStringLiteral("u64")].integers(), std::nullopt);
    // Stored in the same unsigned 64-bit type as the refused attribute, so the refusal depends on
    // the value and not on the type.
    EXPECT_EQ(a[QStringLiteral("u64small")].integers(), std::vector<std::int64_t>{5});
    EXPECT_EQ(a[QStringLiteral("u8")].integers(), (std::vector<std::int64_t>{200, 1}));
}

// Covers scalar attributes, which read as a single number, where the netCDF ones above read as
// lists. The inner scope ends the writer before the file is opened for reading.
TEST_F(RealFilesTest, UnsignedScalarAttributesOfTheCLibrary)
{
    {
        Writer w(path("unsigned.h5"));
        const hid_t d = w.dataset<double>(w.file(), "d", {1}, {0.0});
        w.attrScalar<std::uint8_t>(d, "u8", 200);
        w.attrScalar<std::uint16_t>(d, "u16", 65535);
        w.attrScalar<std::uint32_t>(d, "u32", 4294967295u);
        w.attrScalar<std::uint64_t>(d, "u64", std::numeric_limits<std::uint64_t>::max());
        w.attrScalar<std::uint64_t>(d, "u64small", 42);
        // Shape {2, 1}: two rows of one element, which must not collapse into a flat list of two.
        w.attr<std::uint32_t>(d, "u32list", {2, 1}, {4000000000u, 1});
    }
    auto f = H5File::open(path("unsigned.h5"));
    const AttributeMgr& a = dataset(*f, "/d")->attr();
    struct Case {
        const char* name;
        std::int64_t value;
    };
    // Each of these values fits a signed 64-bit integer, so that one type serves for all the
    // stored widths.
    for (const Case& c : {Case{"u8", 200}, Case{"u16", 65535}, Case{"u32", 4294967295LL}, Case{"u64small", 42}}) {
        EXPECT_EQ(a[QString::fromUtf8(c.name)].get<std::int64_t>(), c.value) << c.name;
    }
    // The maximum lies above the signed range and is therefore asked for as unsigned.
    EXPECT_EQ(a[QStringLiteral("u64")].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // A two-dimensional numeric attribute reads as an outer list with one typed vector per row;
    // the first row is {4000000000}, still unsigned 32-bit.
    const AttrList rows = a[QStringLiteral("u32list")].get<AttrList>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].get<std::vector<std::uint32_t>>(), std::vector<std::uint32_t>{4000000000u});
}

// Writes names and texts under different declared character sets, then expects the listed names to
// decode as UTF-8 and each group to open again by the name it was listed under.
TEST_F(RealFilesTest, UtfEightNamesAndTextsDecodeAsUtfEight)
{
    const std::string micro = "\xC2\xB5s";          // µs
    const std::string name = "temp\xC3\xA9rature";  // température
    {
        Writer w(path("utf8.h5"));
        // The character set of a link name is a property of the link, so it is set on a link
        // creation list and not on the dataset.
        const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
        H5Pset_char_encoding(lcpl, H5T_CSET_UTF8);
        const hid_t space = H5Screate(H5S_SCALAR);
        const hid_t d =
            w.keep(H5Dcreate2(w.file(), name.c_str(), H5T_NATIVE_DOUBLE, space, lcpl, H5P_DEFAULT, H5P_DEFAULT));
        // The C library's default link character set is ASCII; the bytes are UTF-8 all the same.
        w.keep(H5Gcreate2(w.file(), "gr\xC3\xBC\xC3\x9F", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        // A Latin-1 name is no UTF-8 and must still open.
        w.keep(H5Gcreate2(w.file(), "caf\xE9", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        H5Sclose(space);
        H5Pclose(lcpl);
        w.attrVarString(d, "units", micro, H5T_CSET_UTF8);
        // The size counts bytes: the micro sign takes two and the s one, so the 3 leaves no room
        // for a terminator.
        w.attrFixedString(d, "fixed", micro, 3, H5T_CSET_UTF8);
        w.attrVarStrings(d, "list", {micro.c_str(), "m"}, H5T_CSET_UTF8);
        // The name is joined from two pieces because a hex escape takes in all hex digits that
        // follow it, and the c of "chelle" is one.
        w.attrScalar<double>(d, ("\xC3\xA9" + std::string("chelle")).c_str(), 2.0);
    }
    auto f = H5File::open(path("utf8.h5"));
    auto root = f->group();
    const QString expectedName = QString::fromUtf8(name.c_str());
    EXPECT_EQ(root->datasets(), QStringList{expectedName});
    EXPECT_TRUE(root->groups().contains(QString::fromUtf8("gr\xC3\xBC\xC3\x9F")));
    // Opens each group by its listed name. That works for the Latin-1 name only if its odd byte
    // survives the way to text and back.
    for (const QString& group : root->groups()) {
        EXPECT_NO_THROW((*root)[group]) << group.toStdString();
    }
    // Indexing a group gives a variant of object kinds; std::get throws, and so fails the test, if
    // the name leads to something other than a dataset.
    auto d = std::get<std::shared_ptr<H5Dataset>>((*root)[expectedName]);
    EXPECT_EQ(d->name(), expectedName);
    const AttributeMgr& a = d->attr();
    EXPECT_EQ(a[QStringLiteral("units")].get<QString>(), QString::fromUtf8(micro.c_str()));
    EXPECT_EQ(a[QStringLiteral("fixed")].get<QString>(), QString::fromUtf8(micro.c_str()));
    EXPECT_EQ(a[QStringLiteral("list")].get<QStringList>(),
              (QStringList{QString::fromUtf8(micro.c_str()), QStringLiteral("m")}));
    EXPECT_EQ(a[QString::fromUtf8("\xC3\xA9"
                                  "chelle")]
                  .get<double>(),
              2.0);
}

// Checks the two name conversions against each other: bytes to text, and the text back to the same
// bytes, for valid and invalid UTF-8 alike.
TEST_F(RealFilesTest, NamesKeepEveryByteThroughTheRoundTrip)
{
    struct Case {
        const char* bytes;
        QString text;
    };
    // A byte that cannot be decoded becomes the character 0xDC00 plus the byte, so 0xE9 turns into
    // 0xDCE9. Such a lone low surrogate never results from valid UTF-8, which keeps the way back
    // unambiguous. The bytes ED A0 80 would spell a surrogate, which UTF-8 forbids, so they too
    // are kept one by one.
    const Case cases[] = {
        {"plain", QStringLiteral("plain")},
        {"\xC2\xB5s", QString::fromUtf8("\xC2\xB5s")},
        {"caf\xE9", QStringLiteral("caf") + QChar(0xDCE9)},                        // Latin-1 byte kept as a stand-in
        {"\xE2\x82", QString(QChar(0xDCE2)) + QChar(0xDC82)},                      // cut-off sequence
        {"\xED\xA0\x80", QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)},  // encoded surrogate
        {"\xF0\x9F\x98\x80!", QString::fromUtf8("\xF0\x9F\x98\x80!")},             // beyond the basic plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameToString(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(strToChar(c.text), QByteArray(c.bytes)) << c.bytes;
    }
}

// A scalar dataset has rank 0 but still reads as an array of shape {1}, so callers get an element
// to look at.
TEST_F(RealFilesTest, ScalarDatasetsReadAsTheirOneValue)
{
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path("scalar.nc"), QStringLiteral(R"(netcdf scalar {
variables:
  int crs ;
    crs:grid_mapping_name = "latitude_longitude" ;
  double height ;
data:
  crs = -7 ;
  height = 2.5 ;
}
)")));
    auto f = H5File::open(path("scalar.nc"));
    struct Case {
        const char* path;
        arrays::Index index;
        double value;
    };
    const Case cases[] = {
        {"/crs", arrays::IndexList{}, -7.0},
        {"/height", arrays::IndexList{}, 2.5},
        // Index elements beyond the rank are ignored, as for any dataset.
        {"/height", arrays::IndexList{std::int64_t{0}}, 2.5},
    };
    for (const Case& c : cases) {
        auto d = dataset(*f, c.path);
        EXPECT_EQ(d->ndim(), 0);
        const arrays::NdArray a = (*d)[c.index];
        // Guards the access to flat[0] below as well as checking the shape.
        ASSERT_EQ(a.shape(), std::vector<std::int64_t>{1}) << c.path;
        const auto flat = a.flat();
        const double value = std::visit(
            [](auto v) -> double {
                // Elements come as a variant of number types. A complex one has no conversion to
                // double, so it needs a branch of its own for the visitor to compile.
                if constexpr (std::is_same_v<decltype(v), arrays::Complex>) {
                    return v.real();
                } else {
                    return static_cast<double>(v);
                }
            },
            flat[0]);
        EXPECT_EQ(value, c.value) << c.path;
    }
}

// Text attributes of rank 2 are refused, unlike the rank 2 numbers read above. Both the exception
// type and its message are checked, so the user learns which attribute it was.
TEST_F(RealFilesTest, AnAttributeOfARefusedRankNamesItselfAndItsRank)
{
    {
        Writer w(path("rank.h5"));
        const hid_t d = w.dataset<double>(w.file(), "d", {1}, {0.0});
        const hid_t type = H5Tcopy(H5T_C_S1);
        // With a variable-length type each element is a pointer to its text, which is why an array
        // of four char pointers can be passed for the 2 by 2 shape.
        H5Tset_size(type, H5T_VARIABLE);
        const char* texts[] = {"a", "b", "c", "d"};
        w.attr(d, "grid", type, type, {2, 2}, texts);
        H5Tclose(type);
    }
    auto f = H5File::open(path("rank.h5"));
    auto d = dataset(*f, "/d");
    EXPECT_THROW(d->attr()[QStringLiteral("grid")], H5RankException);
    EXPECT_EQ(errorText([&] { d->attr()[QStringLiteral("grid")]; }),
              QStringLiteral("Attribute 'grid' of rank 2 is not supported"));
}

// Mixes good, broken and circular links in one group. The broken ones must be reported apart, with
// their targets, while the others stay listed and usable.
TEST_F(RealFilesTest, BrokenLinksAreLeftOutAndTheRestOfTheGroupStays)
{
    {
        // Written next to links.h5, because a relative file name in an external link is also
        // looked up in the directory of the file that holds the link.
        Writer other(path("other.h5"));
        other.dataset<double>(other.file(), "there", {2}, {1.0, 2.0});
    }
    {
        Writer w(path("links.h5"));
        w.dataset<double>(w.file(), "good", {2}, {1.0, 2.0});
        const hid_t g = w.group(w.file(), "g");
        w.dataset<double>(g, "inner", {1}, {3.0});
        // HDF5 does not check the target when a soft or external link is made, so these calls
        // succeed and the break shows only when the link is followed.
        H5Lcreate_soft("/nowhere", w.file(), "dangling", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_external("absent.h5", "/x", w.file(), "external_missing", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_external("other.h5", "/nothing", w.file(), "external_no_object", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_external("other.h5", "/there", w.file(), "external_ok", H5P_DEFAULT, H5P_DEFAULT);
        // Makes a cycle: /g/loop leads back to /g, so a walk that follows links without comparing
        // identities would never end.
        H5Lcreate_soft("/g", g, "loop", H5P_DEFAULT, H5P_DEFAULT);
        H5Lcreate_soft("/good", w.file(), "alias", H5P_DEFAULT, H5P_DEFAULT);
    }
    auto f = H5File::open(path("links.h5"));
    auto root = f->group();
    EXPECT_EQ(root->groups(), QStringList{QStringLiteral("g")});
    // Links that resolve are listed by the kind of object they reach, under the name of the link
    // and in name order; "alias" and "external_ok" thus count as datasets.
    EXPECT_EQ(root->datasets(),
              (QStringList{QStringLiteral("alias"), QStringLiteral("external_ok"), QStringLiteral("good")}));
    struct Expected {
        const char* name;
        const char* target;
    };
    const Expected broken[] = {
        {"dangling", "soft link to '/nowhere'"},
        {"external_missing", "external link to '/x' in 'absent.h5'"},
        {"external_no_object", "external link to '/nothing' in 'other.h5'"},
    };
    // Equal sizes are required before the loop indexes both lists side by side.
    ASSERT_EQ(root->brokenLinks().size(), std::size(broken));
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        EXPECT_EQ(root->brokenLinks()[i].name, QString::fromUtf8(broken[i].name));
        EXPECT_EQ(root->brokenLinks()[i].target, QString::fromUtf8(broken[i].target));
    }
    // Listing groups, datasets and broken links several times must still leave exactly one warning
    // for the dangling link.
    const auto warnings = logs.messages(core::LogLevel::Warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const QString& m) { return m.startsWith(QStringLiteral("Left out /dangling")); }),
              1);
    // The external object is read from the other file.
    auto external = std::get<std::shared_ptr<H5Dataset>>((*root)[QStringLiteral("external_ok")]);
    EXPECT_EQ(external->shape(), std::vector<std::int64_t>{2});

    // A link back up the tree is a group with the identity of the one it points to.
    auto g = std::get<std::shared_ptr<H5Group>>((*root)[QStringLiteral("g")]);
    EXPECT_EQ(g->groups(), QStringList{QStringLiteral("loop")});
    auto loop = std::get<std::shared_ptr<H5Group>>((*g)[QStringLiteral("loop")]);
    // Equal keys let a caller recognise a group it has already reached by another path, while the
    // root, a different group, must have a different key.
    EXPECT_EQ(loop->key(), g->key());
    EXPECT_NE(g->key(), root->key());
}

// Writes one dataset per plugin filter, then checks that the file's own record of the filter is
// reported and that the data still decompresses.
TEST_F(RealFilesTest, PluginFiltersAreNamedByTheirIdAndStoredName)
{
    // Debian's plugins (hdf5-filter-plugin: LZ4 and BZip2).
    struct Case {
        const char* dataset;
        const char* library;
        ::H5Z_filter_t id;
        std::vector<unsigned> values;
        const char* storedName;
    };
    const Case cases[] = {
        {"lz4", "libh5lz4.so", 32004, {0}, "HDF5 lz4 filter; see http://www.hdfgroup.org/services/contributions.html"},
        {"bzip2",
         "libh5bz2.so",
         307,
         {9},
         "HDF5 bzip2 filter; see http://www.hdfgroup.org/services/contributions.html"},
    };
    std::vector<double> data(64);
    // Repeats 0 to 4, giving the filters something to compress.
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<double>(i % 5);
    }
    {
        Writer w(path("plugins.h5"));
        const hsize_t dims[] = {64};
        // 64 elements in chunks of 16 make four chunks; filters work on chunks, so a chunked
        // layout is required.
        const hsize_t chunk[] = {16};
        for (const Case& c : cases) {
            // Has to come before H5Pset_filter and the write, which need the filter to be
            // available in the library.
            ASSERT_TRUE(h5writer::registerFilterPlugin(c.library))
                << "the HDF5 filter plugin " << c.library << " is missing (scripts/setup installs Debian's plugins)";
            const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_chunk(dcpl, 1, chunk);
            // With the mandatory flag a filter that fails makes the write fail; an optional one
            // would be skipped and the chunk stored uncompressed.
            ASSERT_GE(H5Pset_filter(dcpl, c.id, H5Z_FLAG_MANDATORY, c.values.size(), c.values.data()), 0);
            const hid_t space = H5Screate_simple(1, dims, nullptr);
            const hid_t d =
                w.keep(H5Dcreate2(w.file(), c.dataset, H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
            ASSERT_GE(d, 0) << c.dataset;
            ASSERT_GE(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data()), 0) << c.dataset;
            H5Sclose(space);
            H5Pclose(dcpl);
        }
    }
    auto f = H5File::open(path("plugins.h5"));
    for (const Case& c : cases) {
        auto d = dataset(*f, c.dataset);
        const FilterSettings filter = d->getFilter();
        // Here H5Z_filter_t is the enum of this namespace. The library's integer type of the same
        // name needs the leading :: used in Case, and its raw number is carried in filterId.
        EXPECT_EQ(filter.filter, H5Z_filter_t::OTHER) << c.dataset;
        EXPECT_EQ(filter.filterId, c.id) << c.dataset;
        EXPECT_EQ(filter.filterName, QString::fromUtf8(c.storedName)) << c.dataset;
        EXPECT_GT(filter.compressionRatio, 0.0) << c.dataset;
        EXPECT_EQ(d->layout(), H5D_layout_t::CHUNKED);
        EXPECT_EQ(d->getChunkSize(), std::vector<std::int64_t>{16});
        // The values decompress through the plugin.
        const arrays::NdArray values = (*d)[arrays::IndexList{}];
        EXPECT_EQ(values.asTypedList(), data) << c.dataset;
    }
}

}  // namespace
}  // namespace sondrix::hdf5
