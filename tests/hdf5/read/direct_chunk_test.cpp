// Whole reads of compressed chunked datasets through the raw chunks: byte for byte what the library's own
// read gives, edge chunks included, and the library's path wherever a chunk could not be decoded exactly.
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include <hdf5.h>

#include "../hdf5_test_support.h"
#include "hdf5/h5_file.h"
#include "hdf5/read/direct_chunk_read.h"
#include "hdf5/read/read_data.h"

namespace sondrix::hdf5 {

using arrays::Index;
using arrays::IndexList;
using arrays::NdArray;
using testing::errorText;

namespace {

// Filled by position, so a case that sets `direct` must also give `unlimited`. The name serves as
// the dataset name too and must not contain a slash, which HDF5 would take for a group.
struct Spec {
    const char* name;
    hid_t fileType;
    // Sizes every buffer of the test. It can differ from the file type, and then the library
    // converts.
    hid_t memType;
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;
    std::function<void(hid_t dcpl)> filters;  // on the creation property list
    bool unlimited = false;
    bool direct = true;  // whether the raw chunks can serve the read
    // Writes the values itself (chunk by chunk, a part only, ...); else they are written whole.
    std::function<void(hid_t dataset, const std::vector<unsigned char>& bytes)> write;
};

std::size_t elements(const std::vector<hsize_t>& dims)
{
    // Starting at 1 makes an empty list of axes count as one element, as for a scalar.
    std::size_t n = 1;
    for (const hsize_t d : dims) {
        n *= d;
    }
    return n;
}

// Noisy values (random bytes in the low half of each element), so that the chunks do not inflate trivially.
std::vector<unsigned char> noisyBytes(std::size_t count, std::size_t size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::vector<unsigned char> bytes(count * size);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t b = 0; b < size; ++b) {
            // For an 8-byte element, bytes 0 to 3 are random and bytes 4 to 7 all hold i % 7, for
            // example 2 for element 9. The repeated half still leaves deflate something to
            // compress.
            bytes[i * size + b] = b < size / 2 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(i % 7);
        }
    }
    return bytes;
}

void deflate(hid_t dcpl)
{
    H5Pset_deflate(dcpl, 4);
}

class DirectChunkTest : public testing::Hdf5Test {
protected:
    void make(const Spec& s)
    {
        // A file per dataset: the previous one stays open until its H5File goes.
        const QString name = path("direct") + QString::number(++files_) + QStringLiteral(".h5");
        const hid_t file = H5Fcreate(name.toUtf8().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        std::vector<hsize_t> maxDims = s.dims;
        if (s.unlimited) {
            // Only the first axis can grow; the others keep their size as their maximum.
            maxDims[0] = H5S_UNLIMITED;
        }
        const hid_t space = H5Screate_simple(static_cast<int>(s.dims.size()), s.dims.data(), maxDims.data());
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(dcpl, static_cast<int>(s.chunk.size()), s.chunk.data());
        if (s.filters) {
            s.filters(dcpl);
        }
        const hid_t dataset = H5Dcreate2(file, s.name, s.fileType, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        // An assertion that fails here leaves only make(), not the test that called it.
        ASSERT_GE(dataset, 0);
        const std::vector<unsigned char> bytes = noisyBytes(elements(s.dims), H5Tget_size(s.memType));
        if (s.write) {
            s.write(dataset, bytes);
        } else {
            ASSERT_GE(H5Dwrite(dataset, s.memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()), 0);
        }
        // All ids of the C library are released before the file is opened again, so the read
        // starts from what was stored.
        H5Dclose(dataset);
        H5Pclose(dcpl);
        H5Sclose(space);
        H5Fclose(file);
        f = H5File::open(name);
    }

    // The library's own whole read of the dataset, in `memType`.
    std::vector<unsigned char> libraryRead(const Spec& s)
    {
        std::vector<unsigned char> out(elements(s.dims) * H5Tget_size(s.memType));
        const auto d = f->openDataset(QString::fromUtf8(s.name));
        EXPECT_GE(H5Dread(d->datasetId(), s.memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()), 0);
        return out;
    }

    std::shared_ptr<H5File> f;
    int files_ = 0;
};

std::vector<unsigned char> bytesOf(const NdArray& a)
{
    // The pointer comes as a variant over element types; the visit finds the element size, which
    // turns the element count into a byte count.
    return std::visit(
        [&](auto* q) {
            const auto* b = reinterpret_cast<const unsigned char*>(q);
            return std::vector<unsigned char>(b, b + a.size() * static_cast<std::int64_t>(sizeof(*q)));
        },
        a.getDataPointer());
}

}  // namespace

TEST_F(DirectChunkTest, RawChunksGiveTheLibrarysResultOrLeaveTheReadToIt)
{
    const hid_t f64 = H5T_NATIVE_DOUBLE;
    // The two flags in an entry are `unlimited` and `direct`, in that order. In the first case 37
    // x 53 in chunks of 8 x 16 gives 5 x 4 chunks, and the corner chunk holds only 5 x 5 values in
    // use. The "threads" case gives 12 x 15 = 180 chunks, the last with 92 rows and 50 columns.
    const Spec specs[] = {
        {"edges on both axes", f64, f64, {37, 53}, {8, 16}, deflate},
        {"int32 in three axes", H5T_NATIVE_INT, H5T_NATIVE_INT, {5, 7, 9}, {2, 3, 4}, deflate},
        {"float32, one axis", H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT, {100}, {64}, deflate},
        // Large enough for several inflating threads, with partial chunks at the far edges.
        {"threads", f64, f64, {1500, 1450}, {128, 100}, deflate},
        {"big-endian in the file: the library converts",
         H5T_IEEE_F64BE,
         f64,
         {40, 30},
         {16, 16},
         deflate,
         false,
         false},
        {"shuffle before deflate",
         f64,
         f64,
         {40, 30},
         {16, 16},
         [](hid_t dcpl) {
             // Filters run in the order they are set. Inflating alone would leave the bytes still
             // shuffled, so the library has to do this read.
             H5Pset_shuffle(dcpl);
             H5Pset_deflate(dcpl, 4);
         },
         false,
         false},
        {"Fletcher32 after deflate",
         f64,
         f64,
         {40, 30},
         {16, 16},
         [](hid_t dcpl) {
             // The checksum is added to the deflated bytes, so the stored chunk is more than a
             // deflate stream.
             H5Pset_deflate(dcpl, 4);
             H5Pset_fletcher32(dcpl);
         },
         false,
         false},
        {"no filter at all", f64, f64, {40, 30}, {16, 16}, nullptr, false, false},
        {"an extent that can grow", f64, f64, {40, 30}, {16, 16}, deflate, true, false},
        {"chunks never written hold fill values",
         f64,
         f64,
         {40, 30},
         {16, 16},
         deflate,
         false,
         false,
         [](hid_t dataset, const std::vector<unsigned char>& bytes) {
             const hid_t file = H5Dget_space(dataset);
             const hsize_t start[2] = {0, 0};
             // The first 16 of 40 rows fill two chunks side by side; the four chunks below are
             // never stored, and their values exist only as the fill value.
             const hsize_t count[2] = {16, 30};
             H5Sselect_hyperslab(file, H5S_SELECT_SET, start, nullptr, count, nullptr);
             const hid_t memory = H5Screate_simple(2, count, nullptr);
             H5Dwrite(dataset, H5T_NATIVE_DOUBLE, memory, file, H5P_DEFAULT, bytes.data());
             H5Sclose(memory);
             H5Sclose(file);
         }},
        {"a chunk stored with its filter skipped",
         f64,
         f64,
         {20, 10},
         {10, 10},
         deflate,
         false,
         true,
         [](hid_t dataset, const std::vector<unsigned char>& bytes) {
             H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
             // The offset counts elements and names the first one of the chunk. A chunk is 10 x 10
             // x 8 = 800 bytes and spans the full width, so the second one is the run of bytes
             // from 800 on.
             const hsize_t second[2] = {10, 0};
             // Bit 0 of the mask, the 1, says that the first filter was skipped for this chunk.
             // Its bytes are the plain values and must be copied, not inflated.
             H5Dwrite_chunk(dataset, H5P_DEFAULT, 1, second, 800, bytes.data() + 800);
         }},
    };
    for (const Spec& s : specs) {
        SCOPED_TRACE(s.name);
        make(s);
        const std::vector<unsigned char> expected = libraryRead(s);
        const auto dataset = f->openDataset(QString::fromUtf8(s.name));
        // The filler makes a byte that the read never reached stand out in the comparison.
        std::vector<unsigned char> direct(expected.size(), 0xAB);
        std::vector<std::int64_t> dims(s.dims.begin(), s.dims.end());
        // False means that the read is left to the library; the buffer is then not compared, as it
        // may hold anything.
        EXPECT_EQ(readWholeByDirectChunks(dataset->datasetId(), s.memType, dims, direct.data()), s.direct);
        if (s.direct) {
            EXPECT_TRUE(direct == expected);
        }
        // The read the engine makes: the same bytes on whichever path.
        EXPECT_TRUE(bytesOf(dataset->getSlices(Index(IndexList{}))) == expected);
        // From here the dataset counts as changing; the values read must still be the same.
        dataset->markBeingWritten();
        EXPECT_TRUE(bytesOf(dataset->getSlices(Index(IndexList{}))) == expected);
    }
}

TEST_F(DirectChunkTest, AChunkThatDoesNotInflateFailsTheReadAsTheLibraryDoes)
{
    const Spec s{"broken",
                 H5T_NATIVE_DOUBLE,
                 H5T_NATIVE_DOUBLE,
                 {20, 10},
                 {10, 10},
                 deflate,
                 false,
                 false,
                 [](hid_t dataset, const std::vector<unsigned char>& bytes) {
                     // A valid write comes first, so that only the second chunk is broken.
                     H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
                     const hsize_t second[2] = {10, 0};
                     const unsigned char garbage[64] = {1, 2, 3};
                     // Mask 0 claims that deflate was applied, so a reader has to try to inflate.
                     // The bytes 1, 2, 3 and then zeros do not begin with a zlib header, so this
                     // cannot succeed.
                     H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, second, sizeof garbage, garbage);
                 }};
    make(s);
    const auto dataset = f->openDataset(QStringLiteral("broken"));
    std::vector<unsigned char> out(200 * 8);
    // The direct read reports the bad chunk by returning false and does not throw, which leaves
    // the final word to the library.
    EXPECT_FALSE(readWholeByDirectChunks(dataset->datasetId(), H5T_NATIVE_DOUBLE, {20, 10}, out.data()));
    // The library's read then fails on the same chunk and raises the error. Only the common start
    // of the messages is checked, not which step failed.
    EXPECT_TRUE(errorText([&] { dataset->getSlices(Index(IndexList{})); }).contains(QStringLiteral("Failed to")));
}

}  // namespace sondrix::hdf5
