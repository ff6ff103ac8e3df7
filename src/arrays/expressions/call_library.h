// Calls of library functions that are looked up anew on every call.
#pragma once

#include <string>

#include "arrays/base/ndarray.h"
#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays::detail {

// Wraps a new handle, or raises ArrayError "<name> failed: <last error text>" for a null one.
inline NdArray wrapResult(VexaHandle result, const std::string& name)
{
    if (result == nullptr) {
        throw ArrayError(name + " failed: " + VexaBindings::instance().lastErrorMessage());
    }
    return NdArray::fromHandle(result);
}

template <typename Fn>
Fn lookup(const char* symbol)
{
    return reinterpret_cast<Fn>(VexaBindings::instance().resolve(symbol));
}

}  // namespace sondrix::arrays::detail
