#pragma once
// Reading dataset values: an index (integers and Slices, one per leading axis) becomes a hyperslab of
// the dataset's current extent, and the library converts the selected elements straight into the buffer
// of a new array (no copy in between).
// THREADING: on the thread that owns the dataset's file (the plot engine's worker).
#include <cstdint>
#include <vector>

#include "arrays/base/ndarray.h"
#include "hdf5/owned_id.h"
#include "hdf5/type_info.h"

namespace sondrix::hdf5 {

struct HyperslabSelection {
    OwnedId memSpaceId;   // a simple dataspace of the result shape
    OwnedId fileSpaceId;  // a dataspace of the dataset's dims carrying the selection
    // One extent per axis not given as an integer.
    std::vector<std::int64_t> shape;
    // Whether the selection holds every element of the dataset.
    bool whole = false;

    // Closes the memory space, then the file space.
    void release()
    {
        memSpaceId.close();
        fileSpaceId.close();
    }
};

HyperslabSelection hypersliceData(const SpaceInfo& space, const arrays::Index& index);

// Integer data of 32 and 64 bits reads as int32/int64 (unsigned 32-bit as int64, keeping its value; unsigned
// 64-bit as float64, never clamped), floats
// of 32 and 64 bits as float32/float64, and compounds of two floats of equal size as complex64/complex128
// (the first member is the real part). Every id opened here is released before the result or error leaves.
arrays::NdArray readData(hid datasetId, const arrays::Index& index);

}  // namespace sondrix::hdf5
