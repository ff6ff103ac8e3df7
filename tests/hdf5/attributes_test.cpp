/*
 * Writes small HDF5 files with h5writer::Writer and the plain HDF5 library, reads them back
 * through H5File and AttributeMgr, and checks the decoded values, the refusals and the ids left
 * open. The fixture writes one file with many kinds of attribute before each test, and openD()
 * opens it for reading. Indexing an attribute manager by name reads and decodes the value at once,
 * so refusals surface there; get<T>() then converts the decoded value. Tests that need another
 * layout write a file of their own and must close its writer before opening it for reading.
 */
#include <gtest/gtest.h>

#include <hdf5_hl.h>

#include "h5writer/writer.h"
#include "hdf5/h5_file.h"
#include "hdf5_test_support.h"

namespace sondrix::hdf5 {

using h5writer::Writer;
using testing::errorText;

namespace {

struct RefListEntry {
    hobj_ref_t dataset;
    std::int32_t dimension;
};

// The file is written anew for each test, so a test may change it, as the one that adds an
// attribute late does. The raw HDF5 calls in the set-up are not checked; a failure there shows
// only when a test reads the value.
class AttributesTest : public testing::Hdf5Test {
protected:
    void SetUp() override
    {
        file = path("attrs.h5");
        // A local object, so the writer is gone by the end of SetUp and the tests open a finished
        // file.
        Writer w(file);
        const hid_t d = w.dataset<double>(w.file(), "d", {2, 3}, {0, 1, 2, 3, 4, 5});
        // Three fixed-length cases: four characters padded to eight bytes, eight characters
        // filling eight bytes with no room for a terminator, and trailing spaces that belong to
        // the text and must survive.
        w.attrFixedString(d, "padded", "TRUE", 8);
        w.attrFixedString(d, "full", "ABCDEFGH", 8);
        w.attrFixedString(d, "spaces", "ab  ", 4);
        // Marked as ASCII, but the bytes C2 B5 form one valid UTF-8 character. In the next two
        // attributes E9 and B5 stand alone, which is not valid UTF-8, so they take the
        // one-byte-per-character path.
        w.attrFixedString(d, "asciiMarked", "\xC2\xB5s", 3, ::H5T_CSET_ASCII);
        w.attrFixedString(d, "latin", "caf\xE9", 4, ::H5T_CSET_ASCII);
        w.attrVarString(d, "latinVar", "\xB5m", ::H5T_CSET_ASCII);
        w.attrVarString(d, "micro", "\xC2\xB5s", ::H5T_CSET_UTF8);
        // The null pointer in the middle checks that a missing string keeps its place in the list
        // instead of shortening it.
        w.attrVarStrings(d, "names", {"x", nullptr, "zz"});
        w.attr<std::int64_t>(d, "ints", {3}, {1, -2, 3});
        w.attr<float>(d, "grid", {2, 3}, {0.5f, 1, 2, 3, 4, 5});
        w.attrScalar<std::int32_t>(d, "scalar", -7);
        w.attrScalar<double>(d, "real", 2.5);
        w.attrScalar<float>(d, "single", 0.25f);
        w.attr<std::uint8_t>(d, "bytes", {2}, {200, 1});
        w.attr<std::int16_t>(d, "shorts", {2}, {-3, 4});
        // 0x8001 has its top bit set: read as a signed 16-bit number it would come out as -32767.
        const std::uint16_t bits[2] = {0x8001, 0x00F0};
        w.attr(d, "bits", H5T_STD_B16LE, H5T_NATIVE_B16, {2}, bits);

        // An enumeration over signed char with two named values. The empty dimension list in the
        // calls below makes the attribute a scalar.
        const hid_t boolean = H5Tenum_create(H5T_NATIVE_SCHAR);
        const signed char no = 0;
        const signed char yes = 1;
        H5Tenum_insert(boolean, "FALSE", &no);
        H5Tenum_insert(boolean, "TRUE", &yes);
        w.attr(d, "flag", boolean, boolean, {}, &yes);
        // 5 matches neither member, so the enumeration has no name to give for it.
        const signed char other = 5;
        w.attr(d, "unnamed", boolean, boolean, {}, &other);
        // The library stores its own copy of the type with the attribute, so the id can be closed
        // as soon as the attribute is written. The same holds for the other types closed here.
        H5Tclose(boolean);

        // Size and offsets must match the Pair struct below: n takes bytes 0 to 7 and v bytes 8 to
        // 15. The library copies raw bytes by these offsets, so a mismatch would write wrong
        // values without an error.
        const hid_t pair = H5Tcreate(H5T_COMPOUND, 16);
        H5Tinsert(pair, "n", 0, H5T_NATIVE_LLONG);
        H5Tinsert(pair, "v", 8, H5T_NATIVE_DOUBLE);
        struct Pair {
            std::int64_t n;
            double v;
        } pairs[2] = {{1, 0.5}, {2, 1.5}};
        w.attr(d, "pairs", pair, pair, {2}, pairs);
        H5Tclose(pair);

        // The array and the opaque value are here to be refused by the reader; their contents are
        // not checked.
        const std::int32_t arrayValue[2] = {1, 2};
        const hsize_t arrayDims[1] = {2};
        const hid_t arrayType = H5Tarray_create2(H5T_NATIVE_INT, 1, arrayDims);
        w.attr(d, "array", arrayType, arrayType, {}, arrayValue);
        H5Tclose(arrayType);
        const hid_t opaque = H5Tcreate(H5T_OPAQUE, 4);
        const std::int32_t opaqueValue = 9;
        w.attr(d, "opaque", opaque, opaque, {}, &opaqueValue);
        H5Tclose(opaque);
        // Six bytes read as two strings of three, "abc" and "def", with no terminator between
        // them.
        const std::string rows = "abcdef";
        const hid_t fixed3 = H5Tcopy(H5T_C_S1);
        H5Tset_size(fixed3, 3);
        w.attr(d, "rows", fixed3, fixed3, {2}, rows.data());
        H5Tclose(fixed3);

        // Dimension scales: x (3) and y (2) attached to d; the library writes DIMENSION_LIST on d and
        // REFERENCE_LIST on each scale.
        const hid_t y = w.dataset<double>(w.file(), "y", {2}, {10, 20});
        const hid_t x = w.dataset<double>(w.file(), "x", {3}, {1, 2, 3});
        H5DSset_scale(y, "y");
        H5DSset_scale(x, "x");
        // y has the length of axis 0 and x that of axis 1. The checks on DIMENSION_LIST and
        // REFERENCE_LIST rest on this assignment.
        H5DSattach_scale(d, y, 0);
        H5DSattach_scale(d, x, 1);

        // Variable-length lists of variable-length strings and of integers.
        const hid_t vstr = H5Tcopy(H5T_C_S1);
        H5Tset_size(vstr, H5T_VARIABLE);
        const hid_t listOfStrings = H5Tvlen_create(vstr);
        const char* words[3] = {"one", "two", "three"};
        // Each hvl_t is a length and a pointer: the first element takes words 0 and 1, the second
        // only word 2. The data stays owned by this function and has to live until the attribute
        // is written.
        const hvl_t stringLists[2] = {{2, words}, {1, words + 2}};
        w.attr(d, "wordlists", listOfStrings, listOfStrings, {2}, stringLists);
        const hid_t listOfInts = H5Tvlen_create(H5T_NATIVE_INT);
        std::int32_t numbers[3] = {4, 5, 6};
        // The first list has length 0 and a null pointer, the case where a reader must not follow
        // the pointer.
        const hvl_t intLists[2] = {{0, nullptr}, {3, numbers}};
        w.attr(d, "intlists", listOfInts, listOfInts, {2}, intLists);
        for (const hid_t type : {listOfInts, listOfStrings, vstr}) {
            H5Tclose(type);
        }

        const hid_t g = w.group(w.file(), "g");
        // References are made from paths, so /g and /x must exist by now. The first one points
        // back at the group that carries it, and "self" stores that same reference as a scalar.
        hobj_ref_t refs[2];
        H5Rcreate(&refs[0], w.file(), "/g", H5R_OBJECT, -1);
        H5Rcreate(&refs[1], w.file(), "/x", H5R_OBJECT, -1);
        w.attr(g, "targets", H5T_STD_REF_OBJ, H5T_STD_REF_OBJ, {2}, refs);
        w.attr(g, "self", H5T_STD_REF_OBJ, H5T_STD_REF_OBJ, {}, &refs[0]);
    }

    // Keeps the file in f as well as returning the dataset, so the file stays open for the test
    // and can be queried or closed there. Calling it again replaces f.
    std::shared_ptr<H5Dataset> openD() { return (f = H5File::open(file))->openDataset(QStringLiteral("/d")); }

    QString file;
    std::shared_ptr<H5File> f;
};

}  // namespace

TEST_F(AttributesTest, StringsFixedAndVariable)
{
    auto d = openD();
    // A reference into the dataset object, so d has to stay alive as long as a is used.
    const AttributeMgr& a = d->attr();
    EXPECT_EQ(a[QStringLiteral("padded")].get<QString>(), QStringLiteral("TRUE"));
    EXPECT_EQ(a[QStringLiteral("full")].get<QString>(), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(a[QStringLiteral("spaces")].get<QString>(), QStringLiteral("ab  "));
    // ASCII-marked text holding valid UTF-8 is UTF-8; other bytes stay one character each.
    EXPECT_EQ(a[QStringLiteral("asciiMarked")].get<QString>(), QString::fromUtf8("\xC2\xB5s"));
    EXPECT_EQ(a[QStringLiteral("latin")].get<QString>(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(a[QStringLiteral("latinVar")].get<QString>(), QString::fromUtf8("\xC2\xB5m"));
    EXPECT_EQ(a[QStringLiteral("micro")].get<QString>(), QString::fromUtf8("\xC2\xB5s"));
    EXPECT_EQ(a[QStringLiteral("names")].get<QStringList>(),
              (QStringList{QStringLiteral("x"), QString(), QStringLiteral("zz")}));
    // A list of fixed-length strings is refused, although a scalar of that kind and a list of
    // variable-length strings are both read.
    EXPECT_EQ(errorText([&] { a[QStringLiteral("rows")]; }),
              QStringLiteral("Rank 1 Non-variable strings are currently not supported"));
}

TEST_F(AttributesTest, NumbersKeepTheirWidthInNestedLists)
{
    auto d = openD();
    const AttributeMgr& a = d->attr();
    EXPECT_EQ(a[QStringLiteral("ints")].get<std::vector<std::int64_t>>(), (std::vector<std::int64_t>{1, -2, 3}));
    // Two dimensions become a list of rows, with the last axis innermost: the six values split
    // into {0.5, 1, 2} and {3, 4, 5}.
    const AttrList grid = a[QStringLiteral("grid")].get<AttrList>();
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[0].get<std::vector<float>>(), (std::vector<float>{0.5f, 1, 2}));
    EXPECT_EQ(grid[1].get<std::vector<float>>(), (std::vector<float>{3, 4, 5}));
    // Scalars can be asked for in a wider type than the stored one: a 32-bit integer as 64-bit
    // here, and a float as double below. 0.25 is exact in both, so plain equality holds.
    EXPECT_EQ(a[QStringLiteral("scalar")].get<std::int64_t>(), -7);
    EXPECT_EQ(a[QStringLiteral("real")].get<double>(), 2.5);
    EXPECT_EQ(a[QStringLiteral("single")].get<double>(), 0.25);
    // Unsigned values keep their values and their width; bitfields carry no sign.
    EXPECT_EQ(a[QStringLiteral("bytes")].get<std::vector<std::uint8_t>>(), (std::vector<std::uint8_t>{200, 1}));
    EXPECT_EQ(a[QStringLiteral("shorts")].get<std::vector<std::int16_t>>(), (std::vector<std::int16_t>{-3, 4}));
    EXPECT_EQ(a[QStringLiteral("bits")].get<std::vector<std::uint16_t>>(),
              (std::vector<std::uint16_t>{0x8001, 0x00F0}));
}

TEST_F(AttributesTest, EnumsCompoundsAndUnsupportedClasses)
{
    auto d = openD();
    const AttributeMgr& a = d->attr();
    EXPECT_EQ(a[QStringLiteral("flag")].get<QString>(), QStringLiteral("TRUE"));
    // A number without a member name gives an empty value, not an error and not the bare number.
    EXPECT_TRUE(a[QStringLiteral("unnamed")].isNone());
    const AttrList pairs = a[QStringLiteral("pairs")].get<AttrList>();
    ASSERT_EQ(pairs.size(), 2u);
    // A compound becomes a list of name and value pairs in member order, so it can be read by
    // position as here or by name through find().
    EXPECT_EQ(pairs[1].get<AttrMap>()[0].first, QStringLiteral("n"));
    EXPECT_EQ(pairs[1].find(QStringLiteral("n"))->get<std::int64_t>(), 2);
    EXPECT_EQ(pairs[1].find(QStringLiteral("v"))->get<double>(), 1.5);
    EXPECT_EQ(errorText([&] { a[QStringLiteral("array")]; }),
              QStringLiteral("Array attributes currently not supported."));
    EXPECT_THROW(a[QStringLiteral("opaque")], H5TTypeException);
    EXPECT_EQ(errorText([&] { a[QStringLiteral("nope")]; }), QStringLiteral("AttributeError : nope does not exist."));
}

TEST_F(AttributesTest, DimensionScalesAndReferencesOpenTheirTargets)
{
    auto d = openD();
    // The outer list has one entry per axis of d, and each entry is a list of its own because an
    // axis can have several scales. References arrive as opened datasets, not as raw addresses.
    const AttrList dims = d->attr()[QStringLiteral("DIMENSION_LIST")].get<AttrList>();
    ASSERT_EQ(dims.size(), 2u);
    const AttrList first = dims[0].get<AttrList>();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].get<std::shared_ptr<H5Dataset>>()->path(), QStringLiteral("/y"));
    EXPECT_EQ(dims[1].get<AttrList>()[0].get<std::shared_ptr<H5Dataset>>()->name(), QStringLiteral("x"));

    auto x = f->openDataset(QStringLiteral("/x"));
    const AttrList refList = x->attr()[QStringLiteral("REFERENCE_LIST")].get<AttrList>();
    ASSERT_EQ(refList.size(), 1u);
    EXPECT_EQ(refList[0].find(QStringLiteral("dataset"))->get<std::shared_ptr<H5Dataset>>()->path(),
              QStringLiteral("/d"));
    // The reverse direction: x records which dataset uses it and on which axis, here axis 1.
    EXPECT_EQ(refList[0].find(QStringLiteral("dimension"))->get<std::int64_t>(), 1);

    auto g = f->openGroup(QStringLiteral("/g"));
    const AttrList targets = g->attr()[QStringLiteral("targets")].get<AttrList>();
    ASSERT_EQ(targets.size(), 2u);
    // The target decides the type: a reference to a group yields an H5Group and one to a dataset
    // an H5Dataset, even within one list.
    EXPECT_EQ(targets[0].get<std::shared_ptr<H5Group>>()->path(), QStringLiteral("/g"));
    EXPECT_EQ(targets[1].get<std::shared_ptr<H5Dataset>>()->path(), QStringLiteral("/x"));
    EXPECT_EQ(g->attr()[QStringLiteral("self")].get<std::shared_ptr<H5Group>>()->path(), QStringLiteral("/g"));

    // Referenced objects belong to the file, which closes them; reading left no other id open.
    const std::size_t opened = f->children().size();
    // The library's count includes the file's own id, hence the 1 on top of the opened children. A
    // type, space or attribute id left open by a read would raise the count and fail here.
    EXPECT_EQ(H5Fget_obj_count(f->fileId(), H5F_OBJ_ALL), static_cast<ssize_t>(opened) + 1);
    f->close();
    // The list still holds its pointer, so the object exists after the file is closed, but it must
    // report itself closed and not keep a stale id in use.
    EXPECT_TRUE(first[0].get<std::shared_ptr<H5Dataset>>()->closed());
}

TEST_F(AttributesTest, VariableLengthListsDecodeOneListPerElement)
{
    auto d = openD();
    for (int round = 0; round < 2; ++round) {  // the library's allocations are released exactly once
        const AttrList words = d->attr()[QStringLiteral("wordlists")].get<AttrList>();
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0].get<QStringList>(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        EXPECT_EQ(words[1].get<QStringList>(), QStringList{QStringLiteral("three")});
        const AttrList ints = d->attr()[QStringLiteral("intlists")].get<AttrList>();
        ASSERT_EQ(ints.size(), 2u);
        // A length of 0 gives an empty list that still converts to a vector, and it keeps its
        // place before the second list.
        EXPECT_TRUE(ints[0].get<std::vector<std::int32_t>>().empty());
        EXPECT_EQ(ints[1].get<std::vector<std::int32_t>>(), (std::vector<std::int32_t>{4, 5, 6}));
    }
}

// Variable-length parts nested in other types, decoded or refused: each is handed back once (the
// sanitizer lane reports a leak or a double release).
TEST_F(AttributesTest, NestedVariableLengthPartsAreReleasedWhetherDecodedOrRefused)
{
    {
        // The writer lives in this inner block so that the file is complete before the reader
        // opens it below.
        Writer w(path("nested.h5"));
        const hid_t text = H5Tcopy(H5T_C_S1);
        H5Tset_size(text, H5T_VARIABLE);
        H5Tset_cset(text, H5T_CSET_UTF8);

        struct Labelled {
            const char* label;
            std::int32_t n;
        } labelled[2] = {{"first", 1}, {"second", 2}};
        // sizeof and HOFFSET take the layout from the compiler, padding included. Fixed numbers
        // would break where pointers have another size.
        const hid_t labelledType = H5Tcreate(H5T_COMPOUND, sizeof(Labelled));
        H5Tinsert(labelledType, "label", HOFFSET(Labelled, label), text);
        H5Tinsert(labelledType, "n", HOFFSET(Labelled, n), H5T_NATIVE_INT32);
        w.attr(w.file(), "labelled", labelledType, labelledType, {2}, labelled);

        // A string member decoded before the member that is refused.
        const hsize_t three = 3;
        const hid_t triple = H5Tarray_create2(H5T_NATIVE_INT32, 1, &three);
        struct WithArray {
            const char* label;
            std::int32_t values[3];
        } withArray = {"kept", {1, 2, 3}};
        // The label comes first on purpose: the reader already holds a decoded string when it
        // meets the array, and must give that memory back on the way out.
        const hid_t withArrayType = H5Tcreate(H5T_COMPOUND, sizeof(WithArray));
        H5Tinsert(withArrayType, "label", HOFFSET(WithArray, label), text);
        H5Tinsert(withArrayType, "values", HOFFSET(WithArray, values), triple);
        w.attr(w.file(), "witharray", withArrayType, withArrayType, {}, &withArray);

        // Lists of strings over two axes: refused before any string is read.
        const hid_t stringList = H5Tvlen_create(text);
        const char* words[] = {"a", "b", "c"};
        // Four lists on a 2 by 2 grid: {a, b}, {c}, an empty one with a null pointer, and {a, b,
        // c}.
        const hvl_t lists[2][2] = {{{2, words}, {1, words + 2}}, {{0, nullptr}, {3, words}}};
        w.attr(w.file(), "gridoflists", stringList, stringList, {2, 2}, lists);

        // Lists of lists of strings.
        const hid_t listOfLists = H5Tvlen_create(stringList);
        // Two levels of lists: the single outer element holds {a, b} and {c}. Releasing only the
        // outer level would lose the inner lists and their strings.
        hvl_t inner[2] = {{2, words}, {1, words + 2}};
        const hvl_t outer[1] = {{2, inner}};
        w.attr(w.file(), "listsoflists", listOfLists, listOfLists, {1}, outer);

        for (const hid_t type : {listOfLists, stringList, withArrayType, triple, labelledType, text}) {
            H5Tclose(type);
        }
    }
    auto nested = H5File::open(path("nested.h5"));
    auto root = nested->openGroup(QStringLiteral("/"));
    // The second round reads the same attributes after refusals have happened, so damage done by
    // an earlier release or error path gets a chance to show.
    for (int round = 0; round < 2; ++round) {
        const AttrList labelled = root->attr()[QStringLiteral("labelled")].get<AttrList>();
        ASSERT_EQ(labelled.size(), 2u);
        EXPECT_EQ(labelled[1].find(QStringLiteral("label"))->get<QString>(), QStringLiteral("second"));
        EXPECT_EQ(labelled[1].find(QStringLiteral("n"))->get<std::int64_t>(), 2);

        EXPECT_EQ(errorText([&] { root->attr()[QStringLiteral("witharray")]; }),
                  QStringLiteral("Array attributes currently not supported."));
        // Only the fact of a refusal is checked for these two, not its wording.
        EXPECT_FALSE(errorText([&] { root->attr()[QStringLiteral("gridoflists")]; }).isEmpty());
        EXPECT_FALSE(errorText([&] { root->attr()[QStringLiteral("listsoflists")]; }).isEmpty());
    }
}

TEST_F(AttributesTest, IterationReadsEveryEntryInNameOrder)
{
    {
        Writer w(path("few.h5"));
        const hid_t g = w.group(w.file(), "g");
        // Written b before a, so that name order and creation order differ and the expected result
        // can come only from sorting by name.
        w.attrScalar<std::int32_t>(g, "b", 2);
        w.attrScalar<std::int32_t>(g, "a", 1);
    }
    auto few = H5File::open(path("few.h5"));
    auto g = few->openGroup(QStringLiteral("/g"));
    QStringList names;
    std::vector<std::int64_t> values;
    for (const auto& [name, value] : g->attr()) {
        names.append(name);
        values.push_back(value.get<std::int64_t>());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(values, (std::vector<std::int64_t>{1, 2}));
    // Reading at the end position must raise an error instead of touching memory beyond the
    // entries.
    EXPECT_EQ(errorText([&] { *g->attr().end(); }), QStringLiteral("IndexError : Index out of range."));
}

TEST_F(AttributesTest, TypeTextsOfDatasets)
{
    Writer w(path("types.h5"));
    struct Case {
        const char* name;
        hid_t type;
        const char* text;
    };
    const hid_t pair = H5Tcreate(H5T_COMPOUND, 16);
    H5Tinsert(pair, "r", 0, H5T_NATIVE_DOUBLE);
    H5Tinsert(pair, "i", 8, H5T_NATIVE_DOUBLE);
    const hid_t vstr = H5Tcopy(H5T_C_S1);
    H5Tset_size(vstr, H5T_VARIABLE);
    // Big-endian and little-endian types are mixed because the text gives only the kind and the
    // width: a big-endian 32-bit float is still "Float32". The table holds type ids, which the
    // file's datasets are created from.
    const Case cases[] = {{"i32", H5T_STD_I32LE, "Int32"},
                          {"u64", H5T_STD_U64LE, "Uint64"},
                          {"f64", H5T_IEEE_F64LE, "Float64"},
                          {"f32", H5T_IEEE_F32BE, "Float32"},
                          {"i16", H5T_STD_I16BE, "Int16"},
                          {"c", pair, "Compound"},
                          {"s", vstr, "String"},
                          {"b8", H5T_NATIVE_B8, "Binary8"}};
    for (const Case& c : cases) {
        // No values are passed, since only the stored type is of interest.
        w.dataset(w.file(), c.name, c.type, c.type, {1}, nullptr, {});
    }
    // After this the ids of pair and vstr in the table are no longer valid; the loop below uses
    // only names and texts.
    H5Tclose(pair);
    H5Tclose(vstr);
    // Closed by hand because the writer shares its scope with the reader that follows.
    w.close();
    auto types = H5File::open(path("types.h5"));
    for (const Case& c : cases) {
        EXPECT_EQ(types->openDataset(QString::fromUtf8(c.name))->dataType(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST_F(AttributesTest, AnAttributeAddedAfterOpeningIsNotFoundUntilReopened)
{
    // A writer holds the file open; the reader opens it beside the writer.
    const hid_t fid = H5Fopen(file.toUtf8().constData(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(fid, 0);
    // The dataset must be opened before the attribute is created, otherwise there would be nothing
    // stale to observe.
    auto d = openD();
    const hid_t dd = H5Dopen2(fid, "/d", H5P_DEFAULT);
    const std::int32_t v = 3;
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t a = H5Acreate2(dd, "late", H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT, &v);
    H5Aclose(a);
    H5Sclose(space);
    H5Dclose(dd);
    // Pushes the new attribute out of the library's buffers while the writing handle stays open.
    H5Fflush(fid, H5F_SCOPE_GLOBAL);
    EXPECT_EQ(errorText([&] { d->attr()[QStringLiteral("late")]; }),
              QStringLiteral("AttributeError : late does not exist."));
    // The same H5File finds the attribute through a newly opened dataset, so what stays as it was
    // belongs to the dataset object and not to the file.
    EXPECT_EQ(f->openDataset(QStringLiteral("/d"))->attr()[QStringLiteral("late")].get<std::int64_t>(), 3);
    f->close();
    H5Fclose(fid);
}

}  // namespace sondrix::hdf5
