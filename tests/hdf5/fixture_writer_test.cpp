// The shared writer's live-file steps, checked with the C library directly: rows appended along the first
// axis of 1-D and 2-D datasets and text markers rewritten in place.
#include <cstdint>
#include <string>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "h5writer/writer.h"
#include "hdf5_test_support.h"

namespace sondrix::hdf5 {

namespace {

class FixtureWriterTest : public testing::Hdf5Test {};

std::vector<hsize_t> extentOf(hid_t set)
{
    // The dataspace is fetched anew on each call: one obtained earlier would keep the old extent
    // after an append.
    const hid_t space = H5Dget_space(set);
    std::vector<hsize_t> dims(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)));
    H5Sget_simple_extent_dims(space, dims.data(), nullptr);
    H5Sclose(space);
    return dims;
}

std::string textOf(hid_t object, const char* name)
{
    const hid_t a = H5Aopen(object, name, H5P_DEFAULT);
    const hid_t type = H5Aget_type(a);
    // The type size counts the whole stored field, so padding zeros are returned too and can be
    // compared.
    std::string text(H5Tget_size(type), '\0');
    H5Aread(a, type, text.data());
    H5Tclose(type);
    H5Aclose(a);
    return text;
}

}  // namespace

TEST_F(FixtureWriterTest, AppendsRowsAndRewritesMarkersInSingleWriterMode)
{
    h5writer::Writer file(path("live.h5"), true);
    h5writer::Writer::Layout line;
    line.chunk = {8};
    // An unlimited first axis is what allows appending, and HDF5 accepts it only with a chunked
    // layout.
    line.maxDims = {H5S_UNLIMITED};
    h5writer::Writer::Layout rows;
    rows.chunk = {8, 3};
    rows.maxDims = {H5S_UNLIMITED, 3};
    const hid_t trace = file.dataset(file.file(), "trace", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0}, nullptr, line);
    const hid_t table = file.dataset(file.file(), "table", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0, 3}, nullptr, rows);
    // Five letters and a terminating zero fix the attribute at 6 bytes, which later bounds what
    // can be rewritten in place.
    file.attrText(trace, "completed", "FALSE");
    // Datasets and attributes have to exist by now: HDF5 does not allow new ones in single-writer
    // mode, only more data and rewritten values.
    file.startSwmr();

    struct Step {
        hsize_t rows;
        hsize_t traceLength;
    };
    hsize_t written = 0;
    // The lengths go 2, 7, 8. Later appends start inside a chunk, and the last one fills the chunk
    // of 8 rows exactly.
    for (const Step step : {Step{2, 2}, Step{5, 7}, Step{1, 8}}) {
        std::vector<double> values(step.rows * 3);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Numbering goes on from the rows already there: with 2 rows written, the next step
            // starts at 6.
            values[i] = static_cast<double>(written * 3 + i);
        }
        h5writer::appendRows(trace, step.rows, values.data());  // the first `rows` values
        h5writer::appendRows(table, step.rows, values.data());
        written += step.rows;
        EXPECT_EQ(extentOf(trace), std::vector<hsize_t>{step.traceLength});
        EXPECT_EQ(extentOf(table), (std::vector<hsize_t>{written, 3}));
    }
    std::vector<double> all(written * 3);
    ASSERT_GE(H5Dread(table, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()), 0);
    // The 8 rows hold 0 to 23 in order, so an append that overwrote or misplaced a row would show
    // here.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], static_cast<double>(i)) << i;
    }

    h5writer::rewriteFixedString(trace, "completed", "TRUE");
    h5writer::flush(trace);
    // The explicit length 6 keeps the two zeros, which have replaced the "E" and the old
    // terminator.
    EXPECT_EQ(textOf(trace, "completed"), std::string("TRUE\0\0", 6));
    // A text longer than the attribute is refused, and the attribute keeps its value.
    EXPECT_THROW(h5writer::rewriteFixedString(trace, "completed", "NOT YET"), h5writer::WriteError);
    EXPECT_EQ(textOf(trace, "completed"), std::string("TRUE\0\0", 6));
}

TEST_F(FixtureWriterTest, AFileThatCannotBeMadeSaysSo)
{
    try {
        h5writer::Writer file(path("missing-folder/x.h5"));
        // Without this line a constructor that did not throw would let the test pass.
        FAIL() << "made a file in a missing folder";
    } catch (const h5writer::WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to create the file");
    }
    EXPECT_FALSE(QFile::exists(path("missing-folder/x.h5")));
}

}  // namespace sondrix::hdf5
