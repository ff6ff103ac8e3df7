#pragma once
// The one error of the HDF5 writer; kept apart so that callers can name it without the HDF5 headers.
#include <stdexcept>

namespace sondrix::h5writer {

// A failed HDF5 call; the text begins "Failed to".
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace sondrix::h5writer
