#include "hdf5/read/read_data.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/hdf5_errors.h"
#include "hdf5/read/direct_chunk_read.h"

namespace sondrix::hdf5 {

using arrays::DType;
using detail::log;

namespace {

const QString invalidSlice = QStringLiteral(
    "The provided slice is invalid. Please ensure that the slice parameters are within the valid range.");

struct ElementType {
    DType dtype;
    hid memoryType;
};

ElementType complexType(const TypeInfo& type)
{
    auto& t = bindings().H5T;
    const int members = t.getNMembers(type.nativeType());
    if (members != 2) {
        throw Hdf5Exception(
            QStringLiteral("Only complex numbers (2-member compounds) are supported. Found %1 members.").arg(members));
    }
    long long sizes[2] = {};
    long long offsets[2] = {};
    bool allFloat = true;
    for (int i = 0; i < 2; ++i) {
        (void)t.getMemberName(type.nativeType(), i);
        TypeInfo member = getTypeInfo(t.getMemberType(type.nativeType(), i));
        allFloat = allFloat && member.typeClass() == H5T_class_t::FLOAT;
        sizes[i] = member.nativeSize();
        offsets[i] = t.getMemberOffset(type.nativeType(), i);
        member.dispose();
    }
    if (!allFloat) {
        throw Hdf5Exception(QStringLiteral("Complex type members must be floats."));
    }
    // The library writes whole native elements into the array: they must have the complex layout.
    const bool complexLayout =
        sizes[0] == sizes[1] && offsets[0] == 0 && offsets[1] == sizes[0] && type.nativeSize() == 2 * sizes[0];
    if (complexLayout && sizes[0] == 4) {
        return {DType::complex64, type.nativeType()};
    }
    if (complexLayout && sizes[0] == 8) {
        return {DType::complex128, type.nativeType()};
    }
    throw Hdf5Exception(
        QStringLiteral("Only float32 (complex64) and float64 (complex128) complex types are supported."));
}

ElementType elementType(const TypeInfo& type)
{
    const auto& t = bindings().H5T;
    switch (type.typeClass()) {
        case H5T_class_t::INTEGER:
            if (type.nativeSize() == 4) {
                // Unsigned 32-bit values above 2^31 - 1 do not fit a 32-bit signed element.
                if (H5Tget_sign(type.nativeType()) == H5T_SGN_NONE) {
                    return {DType::int64, t.nativeTypeId(NativeType::LLONG)};
                }
                return {DType::int32, t.nativeTypeId(NativeType::INT)};
            }
            if (type.nativeSize() == 8) {
                // Unsigned 64-bit values above 2^63 - 1 would be clamped into a signed element: they become
                // 64-bit reals instead, which keep every value to a real's precision.
                if (H5Tget_sign(type.nativeType()) == H5T_SGN_NONE) {
                    return {DType::float64, t.nativeTypeId(NativeType::DOUBLE)};
                }
                return {DType::int64, t.nativeTypeId(NativeType::LLONG)};
            }
            throw Hdf5Exception(QStringLiteral("Only 32 and 64 bit integer types are supported."));
        case H5T_class_t::FLOAT:
            if (type.nativeSize() == 4) {
                return {DType::float32, t.nativeTypeId(NativeType::FLOAT)};
            }
            if (type.nativeSize() == 8) {
                return {DType::float64, t.nativeTypeId(NativeType::DOUBLE)};
            }
            throw Hdf5Exception(QStringLiteral("Only 32 and 64 bit float types are supported."));
        case H5T_class_t::COMPOUND:
            return complexType(type);
        default:
            throw Hdf5Exception(QStringLiteral("Only integer, float, and complex types are supported."));
    }
}

arrays::IndexList indexItems(const arrays::Index& index)
{
    if (const auto* list = std::get_if<arrays::IndexList>(&index)) {
        return *list;
    }
    arrays::IndexList items;
    if (const auto* i = std::get_if<std::int64_t>(&index)) {
        items.emplace_back(*i);
    } else {
        items.emplace_back(std::get<arrays::Slice>(index));
    }
    return items;
}

// What one index item selects on an axis of `dim` elements.
struct AxisPick {
    std::int64_t start = 0;
    std::int64_t stride = 1;
    std::int64_t count = 0;
    bool keepsAxis = true;  // false for a position: the axis is dropped from the shape
    bool whole = true;
};

AxisPick pickOnAxis(const arrays::IndexList::value_type& item, std::int64_t dim)
{
    if (const auto* position = std::get_if<std::int64_t>(&item)) {
        // Not compared with the extent: the library refuses a position outside it.
        return {*position, 1, 1, false, false};
    }
    const arrays::Slice slice = std::get<arrays::Slice>(item).getFormattedSlice(dim);
    const std::int64_t s = slice.start();
    const std::int64_t e = slice.stop().value_or(dim);
    const std::int64_t step = slice.step();
    // A step of 0 or below would give no count at all (a division by zero or a negative extent).
    if (e < s || e > dim || step <= 0) {
        throw Hdf5Exception(invalidSlice);
    }
    const auto n = static_cast<std::int64_t>(std::ceil(static_cast<double>(e - s) / static_cast<double>(step)));
    return {s, step, n, true, s == 0 && e == dim && step == 1};
}

}  // namespace

HyperslabSelection hypersliceData(const SpaceInfo& space, const arrays::Index& index)
{
    const arrays::IndexList items = indexItems(index);
    const std::vector<std::int64_t>& dims = space.dims();
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> strides;
    std::vector<std::int64_t> counts;
    HyperslabSelection selection;
    selection.whole = true;
    for (std::size_t a = 0; a < dims.size(); ++a) {
        // Axes past the index are taken whole.
        const AxisPick pick = a < items.size() ? pickOnAxis(items[a], dims[a]) : AxisPick{0, 1, dims[a], true, true};
        selection.whole = selection.whole && pick.whole;
        starts.push_back(pick.start);
        strides.push_back(pick.stride);
        counts.push_back(pick.count);
        if (pick.keepsAxis) {
            selection.shape.push_back(pick.count);
        }
    }
    auto& h5s = bindings().H5S;
    // Every position given as an integer: one element, read into a one-element space.
    selection.memSpaceId =
        OwnedId::dataspace(h5s.createSimple(selection.shape.empty() ? std::vector<std::int64_t>{1} : selection.shape));
    selection.fileSpaceId = OwnedId::dataspace(h5s.createSimple(dims));
    // A scalar dataset (rank 0) has no axis to select on: its one value is read whole.
    if (!dims.empty()) {
        h5s.selectHyperslab(selection.fileSpaceId.get(), starts, strides, counts);
    }
    return selection;
}

namespace {

// About this many bytes per run handed to a values sink: well inside the processor's second-level cache.
constexpr std::int64_t kSinkRunBytes = 256 * 1024;

// A whole read of a dataset without chunks, in runs of rows along the first axis, each run handed to the sink
// as soon as it is read. False (nothing read that counts) where the dataset is chunked: its chunks decide the
// order of the library's work, and reading them row run by row run would inflate each one many times.
bool readWholeInRuns(hid datasetId, hid memoryType, const std::vector<std::int64_t>& dims, double* target,
                     const ValuesSink& onValues)
{
    if (dims.empty() || H5Tget_size(memoryType) != sizeof(double)) {
        return false;
    }
    const hid_t plist = H5Dget_create_plist(datasetId);
    const bool contiguous = plist >= 0 && H5Pget_layout(plist) == H5D_CONTIGUOUS;
    if (plist >= 0) {
        H5Pclose(plist);
    }
    if (!contiguous) {
        return false;
    }
    std::int64_t rowElements = 1;
    for (std::size_t a = 1; a < dims.size(); ++a) {
        rowElements *= dims[a];
    }
    const std::int64_t rowsPerRun =
        std::max<std::int64_t>(1, kSinkRunBytes / 8 / std::max<std::int64_t>(1, rowElements));
    auto& h5s = bindings().H5S;
    OwnedId fileSpace = OwnedId::dataspace(h5s.createSimple(dims));
    for (std::int64_t row = 0; row < dims[0]; row += rowsPerRun) {
        std::vector<std::int64_t> starts(dims.size(), 0);
        std::vector<std::int64_t> strides(dims.size(), 1);
        std::vector<std::int64_t> counts = dims;
        starts[0] = row;
        counts[0] = std::min(rowsPerRun, dims[0] - row);
        h5s.selectHyperslab(fileSpace.get(), starts, strides, counts);
        OwnedId memSpace = OwnedId::dataspace(h5s.createSimple(counts));
        double* run = target + row * rowElements;
        bindings().H5D.read(datasetId, memoryType, memSpace.get(), fileSpace.get(), run);
        memSpace.close();
        onValues(std::span<const double>(run, static_cast<std::size_t>(counts[0] * rowElements)));
    }
    fileSpace.close();
    return true;
}

}  // namespace

arrays::NdArray readData(hid datasetId, const arrays::Index& index, bool beingWritten, const ValuesSink& onValues)
{
    detail::logAt(core::LogLevel::Info,
                  [&] { return QStringLiteral("Reading data from dataset ") + detail::num(datasetId); });
    TypeInfo type = getTypeInfo(bindings().H5D.getType(datasetId));
    SpaceInfo space = getSpaceInfo(bindings().H5D.getSpace(datasetId));
    HyperslabSelection selection = hypersliceData(space, index);
    const ElementType element = elementType(type);

    std::vector<std::int64_t> shape = selection.shape;
    if (shape.empty()) {
        shape = {1};
    }
    // The read overwrites every element: no pass to clear the target first.
    arrays::NdArray array = arrays::NdArray::forOverwrite(shape, element.dtype);
    void* buffer = std::visit([](auto* p) { return static_cast<void*>(p); }, array.getDataPointer());
    // A selection of every element is handed over as such: the library then skips intersecting each chunk with
    // a hyperslab, which costs a good part of a chunked read.
    const bool everything = selection.whole;
    // Compressed chunks inflate on several threads where that gives the library's result exactly; a file being
    // written changes its chunk index under a reader, so it keeps the library's own path.
    const bool direct =
        everything && !beingWritten && readWholeByDirectChunks(datasetId, element.memoryType, space.dims(), buffer);
    const bool sink = onValues && element.dtype == DType::float64;
    const bool inRuns =
        !direct && sink && everything &&
        readWholeInRuns(datasetId, element.memoryType, space.dims(), static_cast<double*>(buffer), onValues);
    if (!direct && !inRuns) {
        bindings().H5D.read(datasetId, element.memoryType, everything ? H5S_ALL : selection.memSpaceId.get(),
                            everything ? H5S_ALL : selection.fileSpaceId.get(), buffer);
    }
    if (sink && !inRuns) {
        onValues(std::span<const double>(static_cast<const double*>(buffer), static_cast<std::size_t>(array.size())));
    }
    detail::logAt(core::LogLevel::Info, [&] {
        return QStringLiteral("Data read from dataset %1 successfully (zero-copy, dtype: %2)")
            .arg(detail::num(datasetId), QString::fromStdString(arrays::toString(element.dtype)));
    });
    selection.release();
    space.dispose();
    type.dispose();
    return array;
}

}  // namespace sondrix::hdf5
