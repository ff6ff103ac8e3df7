// Helpers for the array tests: error texts and element lists.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "arrays/arrays.h"

namespace sondrix::arrays::testing {

// Runs fn, expecting an exception of type E whose what() equals text.
template <typename E, typename Fn>
void expectError(Fn&& fn, const std::string& text)
{
    // The handler for E comes first, so a type derived from E also passes when its text matches;
    // another std::exception is reported with its own text.
    try {
        fn();
        ADD_FAILURE() << "expected an error: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other error type, text: " << e.what();
    }
}

// Integers are widened, which is exact up to 2^53. A complex scalar fails the test but still
// returns 0.0, so the caller goes on.
inline double asDouble(const Scalar& s)
{
    if (const auto* d = std::get_if<double>(&s)) {
        return *d;
    }
    if (const auto* i = std::get_if<int64_t>(&s)) {
        return static_cast<double>(*i);
    }
    ADD_FAILURE() << "complex scalar where a real was expected";
    return 0.0;
}

// Reads in flat order; an empty array gives an empty vector.
inline std::vector<double> values(const NdArray& a)
{
    std::vector<double> out;
    const NdArrayFlat flat = a.flat();
    for (int64_t i = 0; i < flat.size(); ++i) {
        out.push_back(asDouble(flat[i]));
    }
    return out;
}

// A real element makes std::get throw std::bad_variant_access, so the array must be complex.
inline std::vector<std::complex<double>> complexValues(const NdArray& a)
{
    std::vector<std::complex<double>> out;
    const NdArrayFlat flat = a.flat();
    for (int64_t i = 0; i < flat.size(); ++i) {
        const Complex c = std::get<Complex>(flat[i]);
        out.emplace_back(c.real(), c.imag());
    }
    return out;
}

// Fills by flat index and does not compare data.size() with the shape; callers keep the two equal.
inline NdArray arrayOf(const std::vector<double>& data, const std::vector<int64_t>& shape, DType dtype = DType::float64)
{
    NdArray a = NdArray::fromShape(shape, dtype);
    for (std::size_t i = 0; i < data.size(); ++i) {
        a.flat().set(static_cast<int64_t>(i), data[i]);
    }
    return a;
}

// 0, 1, 2, ... in the given shape.
inline NdArray counting(const std::vector<int64_t>& shape, DType dtype = DType::float64)
{
    // The product of the extents: {2, 3} gives 6 elements, 0 to 5.
    int64_t n = 1;
    for (auto e : shape) {
        n *= e;
    }
    std::vector<double> data(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<double>(i);
    }
    return arrayOf(data, shape, dtype);
}

// The reference points into v, so v must outlive it.
inline NdArray& arrayIn(IndexValue& v)
{
    return std::get<NdArray>(v);
}

}  // namespace sondrix::arrays::testing
