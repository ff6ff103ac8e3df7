/*
 * Builds arrays and RawData records from plain vectors and reads arrays back as vectors, so that
 * tests can state input and expected output as number lists.
 */
#pragma once
// Arrays and records for the converter tests.
#include <vector>

#include "arrays/array_generators.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/converters/raw_data.h"

namespace sondrix::plotmodel::testing {

inline arrays::NdArray arr(const std::vector<double>& values)
{
    return makeArray(values);
}

inline arrays::NdArray arr2(std::int64_t rows, std::int64_t cols, const std::vector<double>& values)
{
    return makeArray(values, {rows, cols});
}

// Each element is computed from its index, not by repeated addition, so rounding errors do not
// build up. For example, ramp(3, 0.0, 0.5) gives 0, 0.5, 1.
inline std::vector<double> ramp(std::size_t n, double start = 0.0, double step = 1.0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = start + static_cast<double>(i) * step;
    }
    return v;
}

// y and yErr stay unset, which marks the record as line data without errors.
inline RawData line(const std::vector<double>& x, const std::vector<double>& values)
{
    RawData r;
    r.x = arr(x);
    r.values = arr(values);
    return r;
}

// The length of err is not compared with values, so a test can build an inconsistent record on
// purpose.
inline RawData line(const std::vector<double>& x, const std::vector<double>& values, const std::vector<double>& err)
{
    RawData r = line(x, values);
    r.yErr = arr(err);
    return r;
}

// values hold y.size() rows of x.size() columns.
inline RawData map(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& values)
{
    RawData r;
    r.x = arr(x);
    r.y = arr(y);
    r.values = arr2(static_cast<std::int64_t>(y.size()), static_cast<std::int64_t>(x.size()), values);
    return r;
}

inline std::vector<double> valuesOf(const arrays::NdArray& a)
{
    return a.asTypedList();
}

}  // namespace sondrix::plotmodel::testing
