#include "hdf5/owned_id.h"

#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

void OwnedId::reset() noexcept
{
    try {
        close();
    } catch (const Hdf5Error&) {
        // Already written to the "hdf5" logger by the close operation.
    }
}

OwnedId OwnedId::dataspace(hid id)
{
    return {id, [](hid i) { bindings().H5S.close(i); }};
}

OwnedId OwnedId::datatype(hid id)
{
    return {id, [](hid i) { bindings().H5T.close(i); }};
}

OwnedId OwnedId::attribute(hid id)
{
    return {id, [](hid i) { bindings().H5A.close(i); }};
}

OwnedId OwnedId::propertyList(hid id)
{
    return {id, [](hid i) { bindings().H5P.close(i); }};
}

}  // namespace sondrix::hdf5
