/*
 * Passes both axis numbers unchanged to the bindings and wraps the handle that comes back.
 */
#include "arrays/expressions/rearrange.h"

#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays {

NdArray swapaxes(const NdArray& a, int32_t axis1, int32_t axis2)
{
    return NdArray::fromHandle(VexaBindings::instance().math().swapAxes(a.handle(), axis1, axis2));
}

}  // namespace sondrix::arrays
