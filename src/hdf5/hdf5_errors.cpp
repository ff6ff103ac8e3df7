/*
 * Builds the shared base of the HDF5 errors: text plus stack.
 */
#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

Hdf5Error::Hdf5Error(const QString& text)
    : std::runtime_error(text.toStdString()), text_(text), stackTrace_(core::StackTrace::capture(1))
{
}

}  // namespace sondrix::hdf5
