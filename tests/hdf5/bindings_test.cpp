/*
 * Exercises the lowest HDF5 layer without opening a file: text decoding, the mapping of library
 * numbers to enums, the errors of failed calls and the naming of native types. Library calls go
 * through the shared HDF5Bindings::instance(), and failures are provoked with the id -1, so no
 * data on disk is needed. Each such failure is observed twice: errorText returns the text of the
 * exception, and a LogCapture, which has to exist before the call, holds the severe record. The
 * other tests compare plain values and exact strings, so a changed wording counts as a failure.
 */
#include <functional>

#include <gtest/gtest.h>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"
#include "hdf5_test_support.h"

using namespace sondrix::hdf5;
using sondrix::core::LogLevel;
using sondrix::hdf5::testing::errorText;
using sondrix::hdf5::testing::LogCapture;

TEST(TextConversions, AsciiStopsAtZeroOrAtMaxLenAndMapsEveryByteToOneCharacter)
{
    // The limit comes before any zero here: five of the seven letters are read.
    EXPECT_EQ(charToStringASCII("abcdefg", 5), QStringLiteral("abcde"));
    // With -1 there is no length limit and the zero alone ends the text.
    EXPECT_EQ(charToStringASCII("abc\0def", -1), QStringLiteral("abc"));
    // The limit of 7 would reach past the zero to "def", so this shows that the zero wins when it
    // comes first.
    EXPECT_EQ(charToStringASCII("abc\0def", 7), QStringLiteral("abc"));
    // Only maxLen bytes are looked at: the buffer has no terminating zero.
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(charToStringASCII(unterminated, 4), QStringLiteral("wxyz"));
    // C2 B5 is one micro sign in UTF-8, but here each byte becomes the character of the same
    // number, U+00C2 and then U+00B5. Three bytes therefore give three characters.
    EXPECT_EQ(charToStringASCII("\xC2\xB5s"), QString::fromUtf8("\xC3\x82\xC2\xB5s"));  // "Âµs"
}

TEST(TextConversions, Utf8IsStrict)
{
    EXPECT_EQ(charToStringUTF8("\xC2\xB5s"), QString::fromUtf8("\xC2\xB5s"));
    // Three ways to be malformed: a lead byte with nothing after it, a byte that UTF-8 never uses,
    // and a three-byte sequence cut after two. Each has to raise an error instead of yielding
    // replacement characters.
    for (const char* bad : {"\xC2", "a\xFF", "\xE2\x82"}) {
        EXPECT_EQ(errorText([&] { charToStringUTF8(bad); }), QStringLiteral("Exception: Malformed UTF-8 text")) << bad;
    }
    // The text "x" is valid in ASCII and in UTF-8, so only the character set can cause this error.
    EXPECT_EQ(errorText([] { charToString("x", H5T_cset_t::RESERVED_2); }),
              QStringLiteral("Exception: Unsupported character set"));
}

TEST(TextConversions, NamesKeepTheirBytesThroughTheRoundTrip)
{
    // Valid UTF-8 (two letters of two bytes each) is followed by B5 and FF, which are not valid. A
    // name must go back to the library byte for byte or the object could not be found again, so
    // names can be neither refused nor repaired as strict text is.
    const char bytes[] = "gr\xC3\xBC\xC3\x9F/\xB5\xFF";
    const QByteArray back = strToChar(nameToString(bytes));
    EXPECT_EQ(back, QByteArray(bytes));
    // size() leaves out the terminating zero, so this index is one past the last name byte. The C
    // library reads a name up to that zero.
    EXPECT_EQ(back.constData()[back.size()], '\0');
}

TEST(IndexEnums, FromIdxToStringAndDisplayName)
{
    EXPECT_EQ(IndexEnum<H5D_layout_t>::fromIdx(2), H5D_layout_t::CHUNKED);
    EXPECT_EQ(toString(H5D_layout_t::CHUNKED), QStringLiteral("H5D_layout_t.CHUNKED"));
    // The layouts end well below 7; a number without an enumerator raises an error and is not cast
    // blindly.
    EXPECT_EQ(errorText([] { IndexEnum<H5D_layout_t>::fromIdx(7); }),
              QStringLiteral("Exception: Invalid index for enum conversion"));
    // For datatype classes -1 is a value of its own, so a negative number cannot be refused for
    // every enum alike.
    EXPECT_EQ(IndexEnum<H5T_class_t>::fromIdx(-1), H5T_class_t::NO_CLASS);
    EXPECT_EQ(displayName(H5T_class_t::COMPOUND), QStringLiteral("Compound"));
    EXPECT_EQ(displayName(H5Z_filter_t::SCALEOFFSET), QStringLiteral("ScaleOffset"));
    EXPECT_EQ(IndexEnum<H5Z_filter_t>::fromIdx(1), H5Z_filter_t::DEFLATE);
    // The linked library has no map objects and counts three object types.
    EXPECT_EQ(IndexEnum<H5O_type_t>::fromIdx(2), H5O_type_t::NAMED_DATATYPE);
    // The value 3 is the count itself here. With a library that knows map objects, 3 would be the
    // map type and this expectation would have to change.
    EXPECT_EQ(IndexEnum<H5O_type_t>::fromIdx(3), H5O_type_t::NTYPES);
    EXPECT_EQ(IndexEnum<H5T_cset_t>::fromIdx(15), H5T_cset_t::RESERVED_15);
    EXPECT_EQ(displayName(H5T_cset_t::RESERVED_15), QStringLiteral("Reserved 15"));
}

TEST(Bindings, AClosedIdFailsInTheLibraryWithTheOperationsError)
{
    auto& b = HDF5Bindings::instance();
    // `error` is the exception text without its "Exception: " prefix; `severe` is the whole log
    // message, which often adds the name, index or id that the exception leaves out.
    struct Case {
        const char* error;
        const char* severe;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"Failed to open attribute", "Failed to open attribute with name units at the id -1",
         [&] { b.H5A.open(-1, QStringLiteral("units")); }},
        {"Failed to get number of attributes", "Failed to get number of attributes", [&] { b.H5A.getNumAttrs(-1); }},
        {"Failed to get attribute name by index", "Failed to get attribute name size by index for index 0 of -1",
         [&] { b.H5A.getNameByIdx(-1, 0); }},
        {"Failed to get attribute type", "Failed to get attribute type for attribute with id -1",
         [&] { b.H5A.getType(-1); }},
        {"Failed to open dataset", "Failed to open dataset with name /x at the id -1",
         [&] { b.H5D.open(-1, QStringLiteral("/x")); }},
        {"Failed to close dataset", "Failed to close dataset with status -1 and id -1", [&] { b.H5D.close(-1); }},
        {"Failed to get dataspace", "Failed to get dataspace for dataset with id -1", [&] { b.H5D.getSpace(-1); }},
        {"Failed to get storage size", "Failed to get storage size for dataset with id -1",
         [&] { b.H5D.getStorageSize(-1); }},
        {"Failed to refresh dataset", "Failed to refresh dataset with id -1", [&] { b.H5D.refresh(-1); }},
        {"Failed to close file", "Failed to close file with id -1", [&] { b.H5F.close(-1); }},
        {"Failed to open group", "Failed to open group with id -1", [&] { b.H5G.open(-1, QStringLiteral("/")); }},
        {"Failed to get number of objects in group", "Failed to get number of objects in group with id -1",
         [&] { b.H5G.getNumObjs(-1); }},
        {"Failed to get link name by index", "Failed to get link name by index for location -1",
         [&] { b.H5L.getNameByIdx(-1, 0); }},
        {"Failed to get link info by index", "Failed to get link info by index for location -1",
         [&] { b.H5O.getInfoByIdx(-1, 0); }},
        {"Failed to get layout", "Failed to get layout", [&] { b.H5P.getLayout(-1); }},
        {"Failed to get chunk", "Failed to get chunk dimension", [&] { b.H5P.getChunkSize(-1); }},
        {"Failed to get filter", "Failed to get filter for plist with id -1 for 0 (empty cd_values)",
         [&] { b.H5P.getFilter(-1, 0.0); }},
        {"Failed to get rank of dataspace", "Failed to get rank of dataspace", [&] { b.H5S.getSimpleExtentNdims(-1); }},
        {"Failed to close space", "Failed to close dataspace", [&] { b.H5S.close(-1); }},
        {"Failed to select hyperslab", "Failed to select hyperslab", [&] { b.H5S.selectHyperslab(-1, {0}, {1}, {1}); }},
        {"Failed to get datatype class", "Failed to get datatype class", [&] { b.H5T.getClass(-1); }},
        {"Failed to get datatype size", "Failed to get datatype size", [&] { b.H5T.getSize(-1); }},
        {"Failed to get native datatype", "Failed to get native datatype", [&] { b.H5T.getNativeType(-1); }},
        {"Failed to check if datatypes are equal", "Failed to check if datatypes are equal",
         [&] { b.H5T.equalType(-1, -1); }},
        {"Failed to get member name", "Failed to get member name", [&] { b.H5T.getMemberName(-1, 0); }},
        {"Failed to dereference", "Failed to dereference reference",
         [&] {
             // The reference is passed by address, so it lives in a local that lasts for the whole
             // call.
             const std::uint64_t ref = 0;
             b.H5R.deReference(-1, &ref);
         }},
    };
    for (const Case& c : cases) {
        // A new capture for each case starts empty, so the count below belongs to this call alone.
        LogCapture logs;
        EXPECT_EQ(errorText(c.call), QStringLiteral("Exception: ") + QString::fromUtf8(c.error)) << c.error;
        const auto severe = logs.messages(LogLevel::Severe);
        // One failure gives exactly one severe record. The assertion also guards the access to
        // severe[0], and it ends the test at the first case that breaks the rule.
        ASSERT_EQ(severe.size(), 1u) << c.error;
        EXPECT_EQ(severe[0], QString::fromUtf8(c.severe));
    }
}

TEST(Bindings, EqualTypeAndBaseTypeNames)
{
    auto& t = HDF5Bindings::instance().H5T;
    EXPECT_TRUE(t.equalType(t.nativeTypeId(NativeType::INT), t.nativeTypeId(NativeType::INT)));
    // INT and UINT have the same size and differ only in sign, so equality cannot rest on size.
    EXPECT_FALSE(t.equalType(t.nativeTypeId(NativeType::INT), t.nativeTypeId(NativeType::UINT)));

    // The size is handed over separately from the type id, which lets the checks below pair a type
    // with a size that does not fit it.
    struct Case {
        NativeType type;
        long long size;
        const char* name;
    };
    // Kind and size together choose the name: SHORT with 2 gives Int16, LLONG with 8 gives Int64.
    // LDOUBLE with 16 is also reported as Float64; the 16 is given here, not measured, so it does
    // not depend on the platform.
    for (const Case& c :
         {Case{NativeType::SCHAR, 1, "Char"}, Case{NativeType::UCHAR, 1, "UChar"}, Case{NativeType::SHORT, 2, "Int16"},
          Case{NativeType::INT, 4, "Int32"}, Case{NativeType::LLONG, 8, "Int64"}, Case{NativeType::UINT, 4, "Uint32"},
          Case{NativeType::ULLONG, 8, "Uint64"}, Case{NativeType::FLOAT, 4, "Float32"},
          Case{NativeType::DOUBLE, 8, "Float64"}, Case{NativeType::LDOUBLE, 16, "Float64"},
          Case{NativeType::B8, 1, "Binary8"}, Case{NativeType::B64, 8, "Binary64"}}) {
        EXPECT_EQ(baseTypeName(t.getBaseTypeFromNativeType(t.nativeTypeId(c.type), c.size)), QString::fromUtf8(c.name))
            << c.name;
    }
    EXPECT_EQ(errorText([&] { t.getBaseTypeFromNativeType(t.nativeTypeId(NativeType::INT), 3); }),
              QStringLiteral("Exception: Unknown size for integer type"));
    // DOUBLE with 8 is accepted above but FLOAT with 8 is not, so the size is checked against the
    // particular type and not just against floating types in general.
    EXPECT_EQ(errorText([&] { t.getBaseTypeFromNativeType(t.nativeTypeId(NativeType::FLOAT), 8); }),
              QStringLiteral("Exception: Unknown size for float type"));
    EXPECT_EQ(toString(BaseType::Uint16), QStringLiteral("BaseType.Uint16"));
}

TEST(FilterSettingsText, CompressionInfoAndRatioText)
{
    // The text has the fewest digits that read back as the same double, and a whole number keeps
    // its ".0". The sum 0.1 + 0.2 is not the double nearest to 0.3, so it needs all 17 digits.
    EXPECT_EQ(shortestDoubleText(0.25), QStringLiteral("0.25"));
    EXPECT_EQ(shortestDoubleText(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(shortestDoubleText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));

    // Without a filter there is no level to show, but the ratio line stays, as 0.0.
    const FilterSettings none{H5Z_filter_t::NONE, {}, 0.0, 0, {}};
    const QList<std::pair<QString, QString>> noneInfo{{QStringLiteral("Compression ratio"), QStringLiteral("0.0")}};
    EXPECT_EQ(none.compressionInfo(), noneInfo);

    // The single deflate value, 4, is shown as the level. The lists are compared as a whole, so
    // the level has to come before the ratio.
    const FilterSettings deflate{H5Z_filter_t::DEFLATE, {4}, 0.5, 1, QStringLiteral("deflate")};
    const QList<std::pair<QString, QString>> deflateInfo{{QStringLiteral("Compression level"), QStringLiteral("4")},
                                                         {QStringLiteral("Compression ratio"), QStringLiteral("0.5")}};
    EXPECT_EQ(deflate.compressionInfo(), deflateInfo);
}
