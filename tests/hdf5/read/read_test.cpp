/*
 * Checks what reading a dataset yields: the shape, element type and values for a given index, and
 * the error text when a selection or a stored type is refused. Before each test the fixture writes
 * a fresh file with the HDF5 writer, closes it and reopens it through H5File, the class under
 * test. The tests read by dataset name and compare elements after conversion to double. The last
 * test instead reads a file that a writer thread is still extending, where the dataset must be
 * refreshed before new rows show.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "../hdf5_test_support.h"
#include "arrays/base/ndarray.h"
#include "h5writer/writer.h"
#include "hdf5/h5_file.h"

namespace sondrix::hdf5 {

using arrays::DType;
using arrays::Index;
using arrays::IndexList;
using arrays::NdArray;
using arrays::Slice;
using h5writer::Writer;
using testing::errorText;

namespace {

// The elements as the library wrote them into the array's buffer (real parts of complex elements).
std::vector<double> values(const NdArray& a)
{
    const std::int64_t n = a.size();
    std::vector<double> out;
    std::visit(
        [&](auto* p) {
            for (std::int64_t i = 0; i < n; ++i) {
                // Decided at compile time for each pointer type the array can hold: only complex
                // elements have real(), so plain numbers take the other branch and imaginary parts
                // are dropped.
                if constexpr (requires { p[i].real(); }) {
                    out.push_back(static_cast<double>(p[i].real()));
                } else {
                    out.push_back(static_cast<double>(p[i]));
                }
            }
        },
        a.getDataPointer());
    return out;
}

// GoogleTest builds a new fixture and runs SetUp for each test, so no test sees datasets or open
// ids left by another.
class ReadTest : public testing::Hdf5Test {
protected:
    void SetUp() override
    {
        file = path("values.h5");
        Writer w(file);
        std::vector<double> m(200);
        // Each element equals its flat position, so in the 10 by 20 dataset the value at row r,
        // column c is 20 * r + c; row 9, column 19 holds 199.
        for (std::size_t i = 0; i < m.size(); ++i) {
            m[i] = static_cast<double>(i);
        }
        w.dataset<double>(w.file(), "m", {10, 20}, m);
        w.dataset<std::int32_t>(w.file(), "v", {10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        w.dataset<std::int64_t>(w.file(), "i64", {2}, {-5, 1LL << 40});
        w.dataset<float>(w.file(), "f32", {2}, {0.5f, -1.25f});
        // The last two values exceed the signed 32-bit maximum of 2147483647 and would turn
        // negative if read as int32.
        w.dataset<std::uint32_t>(w.file(), "u32", {3}, {0u, 3000000000u, 4294967295u});
        w.dataset<std::uint64_t>(w.file(), "u64", {3}, {7u, 1ULL << 63, 18446744073709551615ULL});
        w.dataset<std::int16_t>(w.file(), "i16", {2}, {1, 2});
        w.dataset<std::uint8_t>(w.file(), "u8", {2}, {1, 2});
        w.dataset<double>(w.file(), "packed", {200}, m.size() ? std::vector<double>(m.begin(), m.end()) : m,
                          {{32}, 6, {}});

        const hid_t c128 = H5Tcreate(H5T_COMPOUND, 16);
        H5Tinsert(c128, "r", 0, H5T_NATIVE_DOUBLE);
        H5Tinsert(c128, "i", 8, H5T_NATIVE_DOUBLE);
        // Two complex numbers laid out as real, imaginary pairs: 1.5 - 2i and 0 + 3i.
        const double zs[4] = {1.5, -2.0, 0.0, 3.0};
        w.dataset(w.file(), "z", c128, c128, {2}, zs, {});
        // Stored big-endian and in the other member order: the library converts by member name.
        const hid_t swapped = H5Tcreate(H5T_COMPOUND, 16);
        // The members keep the names and offsets of c128 and differ in byte order, so bytes read
        // without conversion would give wrong numbers.
        H5Tinsert(swapped, "r", 0, H5T_IEEE_F64BE);
        H5Tinsert(swapped, "i", 8, H5T_IEEE_F64BE);
        w.dataset(w.file(), "zbe", swapped, c128, {2}, zs, {});
        const hid_t c64 = H5Tcreate(H5T_COMPOUND, 8);
        // The names differ from the "r" and "i" used above, so the read must accept more than one
        // naming of the two parts.
        H5Tinsert(c64, "re", 0, H5T_NATIVE_FLOAT);
        H5Tinsert(c64, "im", 4, H5T_NATIVE_FLOAT);
        const float zf[2] = {0.5f, 0.25f};
        w.dataset(w.file(), "z64", c64, c64, {1}, zf, {});
        // Two float members of unequal width, 4 + 8 = 12 bytes. The refusal test needs only the
        // type, so no values are passed.
        const hid_t mixed = H5Tcreate(H5T_COMPOUND, 12);
        H5Tinsert(mixed, "a", 0, H5T_NATIVE_FLOAT);
        H5Tinsert(mixed, "b", 4, H5T_NATIVE_DOUBLE);
        w.dataset(w.file(), "mixed", mixed, mixed, {1}, nullptr, {});
        const hid_t three = H5Tcreate(H5T_COMPOUND, 24);
        H5Tinsert(three, "a", 0, H5T_NATIVE_DOUBLE);
        H5Tinsert(three, "b", 8, H5T_NATIVE_DOUBLE);
        H5Tinsert(three, "c", 16, H5T_NATIVE_DOUBLE);
        w.dataset(w.file(), "three", three, three, {1}, nullptr, {});
        // Matches c128 in size and member count; only the class of the first member tells the two
        // apart.
        const hid_t intFloat = H5Tcreate(H5T_COMPOUND, 16);
        H5Tinsert(intFloat, "a", 0, H5T_NATIVE_LLONG);
        H5Tinsert(intFloat, "b", 8, H5T_NATIVE_DOUBLE);
        w.dataset(w.file(), "intfloat", intFloat, intFloat, {1}, nullptr, {});
        const hid_t text = H5Tcopy(H5T_C_S1);
        // Four bytes hold "abcd" exactly, with no room for a terminator.
        H5Tset_size(text, 4);
        w.dataset(w.file(), "text", text, text, {1}, "abcd", {});
        // Type ids made by H5Tcreate and H5Tcopy belong to the caller. They can go once the
        // datasets exist, because the library keeps the type with each dataset.
        for (const hid_t t : {c128, swapped, c64, mixed, three, intFloat, text}) {
            H5Tclose(t);
        }
        // The writer must finish with the file before it is opened for reading on the next line.
        w.close();
        f = H5File::open(file);
    }

    NdArray read(const char* name, const Index& index)
    {
        return f->openDataset(QString::fromUtf8(name))->getSlices(index);
    }

    QString file;
    std::shared_ptr<H5File> f;
};

}  // namespace

TEST_F(ReadTest, IndexesSelectHyperslabs)
{
    struct Case {
        const char* label;
        const char* dataset;
        Index index;
        std::vector<std::int64_t> shape;
        std::vector<double> first;  // leading values in row-major order
    };
    // With m[r][c] = 20 * r + c, rows 1, 5, 9 and columns 0, 10 give 20, 30, 100, 110, 180, 190.
    // An integer drops its axis, yet a selection of integers alone still has shape {1}. Axes
    // without an index are taken whole, and index entries past the rank are ignored.
    const Case cases[] = {
        {"row 3", "m", Index(std::int64_t{3}), {20}, {60, 61, 62}},
        {"rows 2..4", "m", Index(IndexList{Slice(2, 5, 1)}), {3, 20}, {40, 41}},
        {"column 7", "m", Index(IndexList{Slice(0, std::nullopt, 1), std::int64_t{7}}), {10}, {7, 27, 47}},
        {"one element", "m", Index(IndexList{std::int64_t{9}, std::int64_t{19}}), {1}, {199}},
        {"whole", "m", Index(IndexList{}), {10, 20}, {0, 1, 2}},
        {"integer on 1-D", "v", Index(std::int64_t{4}), {1}, {4}},
        {"last three", "v", Index(Slice(-3)), {3}, {7, 8, 9}},
        {"every third", "v", Index(IndexList{Slice(0, 10, 3)}), {4}, {0, 3, 6, 9}},
        {"strided rows and columns",
         "m",
         Index(IndexList{Slice(1, 10, 4), Slice(0, 20, 10)}),
         {3, 2},
         {20, 30, 100, 110, 180, 190}},
        {"longer than the rank", "v", Index(IndexList{Slice(1, 3, 1), std::int64_t{5}, std::int64_t{5}}), {2}, {1, 2}},
        {"chunked and deflated", "packed", Index(Slice(100, 200, 50)), {2}, {100, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const NdArray a = read(c.dataset, c.index);
        EXPECT_EQ(a.shape(), c.shape) << c.label;
        const std::vector<double> got = values(a);
        // Must stop the test on failure, since the comparison below builds a range of first.size()
        // elements from got and would run past its end.
        ASSERT_GE(got.size(), c.first.size()) << c.label;
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.first.size())), c.first)
            << c.label;
    }
}

TEST_F(ReadTest, InvalidSelectionsFail)
{
    const QString invalid = QStringLiteral(
        "Exception: The provided slice is invalid. Please ensure that the slice parameters are within the valid "
        "range.");
    // The dataset has 10 elements, so a stop of 11 is out of range. The next three cases have a
    // start after the stop, a zero step and a negative step; each must give the same message.
    EXPECT_EQ(errorText([&] { read("v", Slice(5, 11, 1)); }), invalid);
    EXPECT_EQ(errorText([&] { read("v", Slice(6, 4, 1)); }), invalid);
    EXPECT_EQ(errorText([&] { read("v", Slice(0, 10, 0)); }), invalid);
    EXPECT_EQ(errorText([&] { read("v", Slice(0, 10, -1)); }), invalid);
    // An empty selection is refused (by the library or by the array), never read.
    EXPECT_ANY_THROW(read("v", Slice(3, 3, 1)));
    // An integer index beyond the extent gets a different message from a bad slice. Failure is
    // accepted at either stage, selecting or reading.
    const QString outside = errorText([&] { read("v", std::int64_t{12}); });
    EXPECT_TRUE(outside == QStringLiteral("Exception: Failed to read dataset") ||
                outside == QStringLiteral("Exception: Failed to select hyperslab"))
        << outside.toStdString();
    // The first 20 characters are exactly "Exception: Failed to", so the test leaves open which
    // step reports the negative index.
    EXPECT_EQ(errorText([&] { read("v", std::int64_t{-1}); }).left(20), QStringLiteral("Exception: Failed to"));
}

TEST_F(ReadTest, ElementTypesFollowTheDatasetType)
{
    EXPECT_EQ(read("m", Index(IndexList{})).dtype(), DType::float64);
    EXPECT_EQ(read("v", Index(IndexList{})).dtype(), DType::int32);
    const NdArray i64 = read("i64", Index(IndexList{}));
    EXPECT_EQ(i64.dtype(), DType::int64);
    // Comparing as double loses nothing here: 2^40 is far below 2^53, up to which doubles hold
    // every integer.
    EXPECT_EQ(values(i64), (std::vector<double>{-5, static_cast<double>(1LL << 40)}));
    const NdArray f32 = read("f32", Index(IndexList{}));
    EXPECT_EQ(f32.dtype(), DType::float32);
    EXPECT_EQ(values(f32), (std::vector<double>{0.5, -1.25}));

    // Unsigned 32-bit values keep their value.
    const NdArray u32 = read("u32", Index(IndexList{}));
    // The read widens to int64, where 4294967295 fits; as int32 the same bits would mean -1.
    EXPECT_EQ(u32.dtype(), DType::int64);
    EXPECT_EQ(values(u32), (std::vector<double>{0, 3000000000.0, 4294967295.0}));
    // Above the signed range: reals of the same magnitude, never clamped to 2^63 - 1.
    const NdArray u64 = read("u64", Index(IndexList{}));
    EXPECT_EQ(u64.dtype(), DType::float64);
    // 2^63 is exact as a double, while 2^64 - 1 has no exact double and rounds up to 2^64, hence
    // the last expected value.
    EXPECT_EQ(values(u64), (std::vector<double>{7, 0x1p63, 0x1p64}));

    // Both datasets were written from the same numbers, so the stored byte order must not show in
    // the result.
    for (const char* name : {"z", "zbe"}) {
        const NdArray z = read(name, Index(IndexList{}));
        EXPECT_EQ(z.dtype(), DType::complex128) << name;
        EXPECT_EQ(std::get<arrays::Complex>(z.flat()[0]), arrays::Complex(1.5, -2.0)) << name;
        EXPECT_EQ(std::get<arrays::Complex>(z.flat()[1]), arrays::Complex(0.0, 3.0)) << name;
    }
    const NdArray z64 = read("z64", std::int64_t{0});
    EXPECT_EQ(z64.dtype(), DType::complex64);
    EXPECT_EQ(std::get<arrays::Complex>(z64.flat()[0]), arrays::Complex(0.5, 0.25));
}

// Expects the exact message for each refused type, then checks that the failed reads released the
// HDF5 ids they had opened.
TEST_F(ReadTest, UnsupportedTypesFailWithoutLeavingIdsOpen)
{
    struct Case {
        const char* dataset;
        const char* error;
    };
    for (const Case& c :
         {Case{"i16", "Only 32 and 64 bit integer types are supported."},
          Case{"u8", "Only 32 and 64 bit integer types are supported."},
          Case{"three", "Only complex numbers (2-member compounds) are supported. Found 3 members."},
          Case{"intfloat", "Complex type members must be floats."},
          Case{"mixed", "Only float32 (complex64) and float64 (complex128) complex types are supported."},
          Case{"text", "Only integer, float, and complex types are supported."}}) {
        EXPECT_EQ(errorText([&] { read(c.dataset, Index(IndexList{})); }),
                  QStringLiteral("Exception: ") + QString::fromUtf8(c.error))
            << c.dataset;
    }
    // Only the file and the datasets opened above are still open.
    EXPECT_EQ(H5Fget_obj_count(f->fileId(), H5F_OBJ_ALL), static_cast<ssize_t>(f->children().size()) + 1);
    // A successful read must keep the same balance. The expected number is taken from children()
    // again, so it follows a dataset newly opened by this read.
    read("m", std::int64_t{1});
    EXPECT_EQ(H5Fget_obj_count(f->fileId(), H5F_OBJ_ALL), static_cast<ssize_t>(f->children().size()) + 1);
}

// Lets the writer add one batch of 5 rows at a time, and after each refresh reads the newest row
// to show that data, not just the extent, has arrived.
TEST_F(ReadTest, ALiveDatasetReadsAsFarAsItIsRefreshed)
{
    h5writer::SwmrWriter writer(path("live.h5"), 3);
    auto live = H5File::open(path("live.h5"));
    auto data = live->openDataset(QStringLiteral("/data"));
    writer.startThread(2, 5);
    for (int b = 0; b < 2; ++b) {
        writer.allowNextBatch();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The batch count passes b once batch b is written. The deadline ends the wait if the
        // writer stalls, and the assertion after the loop then reports it.
        while (writer.batchesWritten() <= b && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GT(writer.batchesWritten(), b);
        data->refresh();
        const std::int64_t rows = data->shape()[0];
        ASSERT_EQ(rows, 5 * (b + 1));
        const NdArray last = data->getSlices(rows - 1);
        // Values count on across rows of 3 columns. After the second batch there are 10 rows, so
        // row 9 holds 27, 28, 29.
        EXPECT_EQ(values(last),
                  (std::vector<double>{static_cast<double>((rows - 1) * 3), static_cast<double>((rows - 1) * 3 + 1),
                                       static_cast<double>((rows - 1) * 3 + 2)}));
    }
    // The thread must have ended before the test leaves, as it works on the writer object that
    // lives in this scope.
    writer.join();
    live->close();
}

}  // namespace sondrix::hdf5
