// Dataspaces.
#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"

namespace sondrix::hdf5 {

using namespace detail;

namespace {
// Zero-filled C arrays of the library's extent type.
std::vector<hsize_t> toExtents(const std::vector<std::int64_t>& values)
{
    // Values have to be zero or more: hsize_t is unsigned, so -1 would turn into
    // 18446744073709551615.
    return {values.begin(), values.end()};
}
}  // namespace

void H5SBindings::close(hid id)
{
    if (H5Sclose(id) < 0) {
        fail(QStringLiteral("Failed to close dataspace"), QStringLiteral("Failed to close space"));
    }
}

int H5SBindings::getSimpleExtentNdims(hid id)
{
    const int rank = H5Sget_simple_extent_ndims(id);
    if (rank < 0) {
        fail(QStringLiteral("Failed to get rank of dataspace"));
    }
    return rank;
}

std::vector<std::int64_t> H5SBindings::getSimpleExtentDims(hid id, int rank)
{
    // A negative rank gives empty lists here instead of a huge allocation, and the check below
    // then refuses it.
    const auto n = static_cast<std::size_t>(rank < 0 ? 0 : rank);
    std::vector<hsize_t> dims(n, 0);
    std::vector<hsize_t> maxDims(n, 0);
    // The library writes as many extents as the dataspace has: refuse a space whose rank is not the one given.
    if (H5Sget_simple_extent_ndims(id) != rank || H5Sget_simple_extent_dims(id, dims.data(), maxDims.data()) < 0) {
        fail(QStringLiteral("Failed to get dataspace dimensions"));
    }
    // Only the current extents go back; the maximum ones are dropped, so a growable axis shows its
    // present length.
    return {dims.begin(), dims.end()};
}

hid H5SBindings::createSimple(const std::vector<std::int64_t>& dims)
{
    const std::vector<hsize_t> extents = toExtents(dims);
    // Without maximum extents the size is fixed at dims. An empty list makes a space of rank 0,
    // which holds one element.
    const hid result = H5Screate_simple(static_cast<int>(extents.size()), extents.data(), nullptr);
    if (result < 0) {
        fail(QStringLiteral("Failed to create dataspace"));
    }
    return result;
}

void H5SBindings::selectHyperslab(hid id, const std::vector<std::int64_t>& start,
                                  const std::vector<std::int64_t>& stride, const std::vector<std::int64_t>& count)
{
    // The library reads one value per axis of the dataspace from each list.
    const int rank = H5Sget_simple_extent_ndims(id);
    const auto n = static_cast<std::size_t>(rank);
    // rank is tested first because a failed query returns a negative value, which n turns into a
    // huge number.
    if (rank < 0 || start.size() != n || stride.size() != n || count.size() != n) {
        fail(QStringLiteral("Failed to select hyperslab"));
    }
    const std::vector<hsize_t> cStart = toExtents(start);
    const std::vector<hsize_t> cStride = toExtents(stride);
    const std::vector<hsize_t> cCount = toExtents(count);
    // H5S_SELECT_SET replaces an earlier selection, and the null block means blocks of one
    // element: start 2, stride 3, count 4 picks 2, 5, 8 and 11.
    if (H5Sselect_hyperslab(id, H5S_SELECT_SET, cStart.data(), cStride.data(), cCount.data(), nullptr) < 0) {
        fail(QStringLiteral("Failed to select hyperslab"));
    }
}

}  // namespace sondrix::hdf5
