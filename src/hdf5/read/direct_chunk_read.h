#pragma once
// Whole reads of deflate-compressed chunked datasets with the chunks inflated on several threads: the raw
// chunks come out of the file through the library's direct chunk read (on the calling thread, the only one
// that calls the library) and worker threads inflate them with zlib and place each one's elements, edge
// chunks cut to the dataset's extent. The result equals the library's own read byte for byte.
// Taken only where that holds without conversion: one deflate filter and nothing else in the pipeline, an
// element type stored exactly as in memory (no byte-order, size or class conversion, no variable length),
// every chunk allocated, and a dataset that cannot change while it is read (fixed extent, not being
// written). Otherwise, and on any failure, the caller reads through the library.
// THREADING: called on the thread that owns the dataset's file; the workers it starts touch no HDF5 state.
#include <cstdint>
#include <vector>

#include "hdf5/bindings/hdf5_bindings.h"

namespace sondrix::hdf5 {

// Reads every element of the dataset into `buffer` (the dataset's extent `dims` of `memoryType`, row-major)
// and returns true, or returns false having read nothing that counts (the buffer may hold a partial result
// then, which the library's read overwrites).
bool readWholeByDirectChunks(hid datasetId, hid memoryType, const std::vector<std::int64_t>& dims, void* buffer);

}  // namespace sondrix::hdf5
