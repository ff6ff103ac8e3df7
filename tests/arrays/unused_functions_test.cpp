// The library functions that the binding resolves but never calls, reached through the loaded library
// so that they stay correct for any later caller.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "array_test_util.h"
#include "arrays/bindings/vexa_bindings.h"

using namespace sondrix::arrays;
using namespace sondrix::arrays::testing;

namespace {

using Binary = int (*)(void*, void*, void**);
using Unary = int (*)(void*, void**);

// Fn has to match the exported C signature exactly. The cast is unchecked, so a wrong type still
// compiles and the call is then undefined behaviour.
template <typename Fn>
Fn symbol(const char* name)
{
    return reinterpret_cast<Fn>(VexaBindings::instance().resolve(name));
}

NdArray callBinary(const char* name, const NdArray& a, const NdArray& b)
{
    void* out = nullptr;
    const int status = symbol<Binary>(name)(a.handle(), b.handle(), &out);
    // Throwing lets the tests match the library's own message with expectError. The message is
    // fetched before another library function is called, and out is used only after success.
    if (status != VEXA_OK) {
        throw VexaException(status, VexaBindings::instance().lastErrorMessage());
    }
    return NdArray::fromHandle(out);
}

NdArray callUnary(const char* name, const NdArray& a)
{
    void* out = nullptr;
    const int status = symbol<Unary>(name)(a.handle(), &out);
    // Unlike callBinary, a bad status is recorded as a test failure that names the function, and
    // no exception is thrown for it.
    EXPECT_EQ(status, VEXA_OK) << name;
    return NdArray::fromHandle(out);
}

TEST(UnusedLibraryFunctions, ElementWiseFunctions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The inputs cover the edges: -1 lies outside the domain of sqrt and log, 0 is the pole of
    // log, and 1 and 4 are ordinary values. Two rows of two show that the shape is kept.
    NdArray x = arrayOf({-1, 0, 1, 4}, {2, 2});
    const struct {
        const char* name;
        std::vector<double> expected;
    } cases[] = {
        {"sqrt_array", {nan, 0, 1, 2}},
        {"log_array", {nan, -std::numeric_limits<double>::infinity(), 0, std::log(4.0)}},
        {"exp_array", {std::exp(-1.0), 1, std::exp(1.0), std::exp(4.0)}},
        {"sin_array", {std::sin(-1.0), 0, std::sin(1.0), std::sin(4.0)}},
        {"cos_array", {std::cos(-1.0), 1, std::cos(1.0), std::cos(4.0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NdArray r = callUnary(c.name, x);
        EXPECT_EQ(r.shape(), (std::vector<int64_t>{2, 2}));
        const auto got = values(r);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // NaN is unequal to itself, so an expected NaN needs its own check. The other values,
            // negative infinity included, go through the comparison that allows a few units in the
            // last place.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(got[i]));
            } else {
                EXPECT_DOUBLE_EQ(got[i], c.expected[i]);
            }
        }
    }
    // Integer input is promoted: the roots of int32 values come back as float64.
    EXPECT_EQ(callUnary("sqrt_array", arrayOf({4, 9}, {2}, DType::int32)).dtype(), DType::float64);
}

TEST(UnusedLibraryFunctions, DivideAtan2AndPower)
{
    NdArray ints = arrayOf({7, -8, 9}, {3}, DType::int64);
    NdArray twos = arrayOf({2, 2, 2}, {3}, DType::int64);
    NdArray q = callBinary("divide_arrays", ints, twos);
    EXPECT_EQ(q.dtype(), DType::float64);  // true division, as in numpy
    EXPECT_EQ(values(q), (std::vector<double>{3.5, -4, 4.5}));

    // Integer powers stay int64, unlike the division above: 7, -8 and 9 squared give 49, 64 and
    // 81.
    NdArray p = callBinary("pow_arrays", ints, twos);
    EXPECT_EQ(p.dtype(), DType::int64);
    EXPECT_EQ(values(p), (std::vector<double>{49, 64, 81}));
    // The single exponent is broadcast over the three bases. 2 to the power -1 is 0.5, which int64
    // cannot hold, so the library refuses instead of rounding.
    expectError<VexaException>([&] { callBinary("pow_arrays", twos, arrayOf({-1}, {1}, DType::int64)); },
                               "integers to negative integer powers are not allowed");
    // With float64 input a fractional exponent is allowed, again broadcast from one element: 9 to
    // the power 0.5 is 3.
    EXPECT_EQ(values(callBinary("pow_arrays", arrayOf({2, 9}, {2}), arrayOf({0.5}, {1}))),
              (std::vector<double>{std::sqrt(2.0), 3}));

    // The first array holds y and the second x, so (1, 0) points straight up and gives pi / 2.
    // Swapped arguments would give 0 for the first pair.
    NdArray angle = callBinary("atan2_arrays", arrayOf({1, -1}, {2}), arrayOf({0, 0}, {2}));
    EXPECT_EQ(values(angle), (std::vector<double>{std::numbers::pi / 2, -std::numbers::pi / 2}));
    expectError<VexaException>(
        [&] { callBinary("atan2_arrays", NdArray::fromShape({1}, DType::complex128), arrayOf({1}, {1})); },
        "atan2 is not defined for complex values");
}

TEST(UnusedLibraryFunctions, SetElementByIndexTuple)
{
    auto set = symbol<int (*)(void*, int, const int64_t*, double)>("set_element_multidim");
    NdArray a = NdArray::fromShape({2, 3}, DType::int32);
    const int64_t index[] = {1, 2};
    // Index (1, 2) in a 2 by 3 array is row-major offset 1 × 3 + 2 = 5, the last element. 5.9 is
    // truncated to 5 on its way into int32, not rounded to 6.
    EXPECT_EQ(set(a.handle(), 2, index, 5.9), VEXA_OK);
    EXPECT_EQ(values(a), (std::vector<double>{0, 0, 0, 0, 0, 5}));
    const int64_t outside[] = {2, 0};
    // Row 2 is one past the last valid row. The next call passes one index for a two-dimensional
    // array, which is a different error from an index out of range.
    EXPECT_EQ(set(a.handle(), 2, outside, 1.0), VEXA_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(set(a.handle(), 1, index, 1.0), VEXA_ERR_DIMENSION_MISMATCH);
    EXPECT_EQ(set(nullptr, 2, index, 1.0), VEXA_ERR_NULL_POINTER);
}

}  // namespace
