// Reductions over one axis of arrays large enough to be split over threads: equal, element for element,
// to a plain loop over each output (NaN ignored, all-NaN outputs NaN, infinities kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vexa_c_libs.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

enum class Op { nanmax, nanmin, nanmean };

// The reference folds values in plain order. Maximum and minimum start from the infinity that any
// number replaces, so an input of infinities alone keeps its result. The count, and not the
// accumulator, tells whether there was anything besides NaN. A mean over both infinities becomes
// NaN through the addition itself.
double expected(Op op, const std::vector<double>& v)
{
    double acc = op == Op::nanmax ? -kInf : op == Op::nanmin ? kInf : 0.0;
    double count = 0;
    for (double x : v) {
        if (std::isnan(x)) {
            continue;
        }
        count += 1;
        acc = op == Op::nanmax ? std::max(acc, x) : op == Op::nanmin ? std::min(acc, x) : acc + x;
    }
    if (count == 0) {
        return kNaN;
    }
    return op == Op::nanmean ? acc / count : acc;
}

TEST(Reductions, OneAxisOfLargeArraysMatchesPlainLoop)
{
    // One nearly square shape and two with a very short side, so that either the number of outputs
    // or the length folded into each one is small. Most of the side lengths are odd and do not
    // split evenly.
    const struct {
        int64_t rows, cols;
    } shapes[] = {{1100, 1003}, {262147, 5}, {5, 262147}};
    for (const auto& shape : shapes) {
        const int64_t dims[2] = {shape.rows, shape.cols};
        void* a = nullptr;
        ASSERT_EQ(create_float64_array(2, dims, 0.0, &a), 0);
        double* data = nullptr;
        // The pointer leads into the array itself, so the values written below are the input of
        // the reductions.
        ASSERT_EQ(get_data_pointer_float64(a, &data), 0);
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> dist(-50, 50);
        for (int64_t i = 0; i < shape.rows * shape.cols; ++i) {
            const double u = dist(rng);
            // About 1% of the values become NaN and about 0.1% each become minus and plus
            // infinity.
            data[i] = u > 49.0 ? kNaN : u < -49.9 ? -kInf : u > 48.9 ? kInf : u;
        }
        // One all-NaN column and one all-NaN row, away from the edges of the parts.
        for (int64_t r = 0; r < shape.rows; ++r) {
            // With 1003 columns this is column 502, with 5 columns it is column 3. It makes sure
            // that some outputs along either axis have nothing to fold.
            data[r * shape.cols + shape.cols / 2 + 1] = kNaN;
        }
        for (int64_t c = 0; c < shape.cols; ++c) {
            data[(shape.rows / 2 + 1) * shape.cols + c] = kNaN;
        }
        for (int64_t axis : {0, 1}) {
            for (Op op : {Op::nanmax, Op::nanmin, Op::nanmean}) {
                SCOPED_TRACE(testing::Message()
                             << shape.rows << "x" << shape.cols << " axis " << axis << " op " << static_cast<int>(op));
                void* r = op == Op::nanmax   ? nanmax_variant_array(a, &axis, 1)
                          : op == Op::nanmin ? nanmin_variant_array(a, &axis, 1)
                                             : nanmean_variant_array(a, &axis, 1);
                ASSERT_NE(r, nullptr);
                double* out = nullptr;
                ASSERT_EQ(get_data_pointer_float64(r, &out), 0);
                const int64_t outputs = axis == 0 ? shape.cols : shape.rows;
                const int64_t folded = axis == 0 ? shape.rows : shape.cols;
                int mismatches = 0;
                for (int64_t o = 0; o < outputs && mismatches < 5; ++o) {
                    std::vector<double> v(static_cast<std::size_t>(folded));
                    for (int64_t k = 0; k < folded; ++k) {
                        // The data is stored row by row: folding axis 0 steps by a whole row,
                        // folding axis 1 reads neighbours. With 5 columns, row 2 and column 3 is
                        // element 13.
                        v[static_cast<std::size_t>(k)] =
                            axis == 0 ? data[k * shape.cols + o] : data[o * shape.cols + k];
                    }
                    const double want = expected(op, v);
                    // NaN never equals itself, so it is tested apart. Finite means get a tolerance
                    // because adding in parts rounds differently from adding in order. Infinite
                    // means are compared exactly, as the difference of two equal infinities is NaN
                    // and would fail any tolerance.
                    const bool same = std::isnan(want) ? std::isnan(out[o])
                                      : op == Op::nanmean && std::isfinite(want)
                                          ? std::abs(out[o] - want) <= 1e-9 * (1 + std::abs(want))
                                          : out[o] == want;
                    if (!same) {
                        ++mismatches;
                        ADD_FAILURE() << "output " << o << ": " << out[o] << " instead of " << want;
                    }
                }
                // Each reduction returns a new array that the test has to free; the input is kept
                // for all six reductions and freed after them.
                free_array(r);
            }
        }
        free_array(a);
    }
}

}  // namespace
