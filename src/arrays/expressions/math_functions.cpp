/*
 * Each array function passes the handle of its argument to the matching entry of the bindings'
 * math table and wraps the returned handle in a new NdArray; isClose is plain arithmetic and does
 * not touch the library.
 */
#include "arrays/expressions/math_functions.h"

#include <cmath>

#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays {

NdArray log10(const NdArray& a)
{
    return NdArray::fromHandle(VexaBindings::instance().math().log10Array(a.handle()));
}

NdArray abs(const NdArray& a)
{
    return NdArray::fromHandle(VexaBindings::instance().math().absArray(a.handle()));
}

NdArray angle(const NdArray& a)
{
    return NdArray::fromHandle(VexaBindings::instance().math().angleArray(a.handle()));
}

NdArray real(const NdArray& a)
{
    return NdArray::fromHandle(VexaBindings::instance().math().realArray(a.handle()));
}

NdArray imag(const NdArray& a)
{
    return NdArray::fromHandle(VexaBindings::instance().math().imagArray(a.handle()));
}

NdArray complexRotate(const NdArray& a, double angle)
{
    return NdArray::fromHandle(VexaBindings::instance().math().complexRotateArray(a.handle(), angle));
}

bool isClose(double a, double b)
{
    constexpr double relativeTolerance = 1e-9;
    constexpr double absoluteTolerance = 0.0;
    const double diff = a - b;
    // The difference is scaled by a alone: 1000 against 1000.0000005 gives 5e-10 and passes, 1000
    // against 1000.000002 gives 2e-9 and fails.
    return std::abs(diff / a) < relativeTolerance || std::abs(diff) < absoluteTolerance;
}

}  // namespace sondrix::arrays
