// Real-input Fourier transforms and equal-bin histograms.
#include <vector>

#include "fft.h"
#include "vexa_array.h"

using namespace vexa;

namespace {

// The elements as reals (complex input keeps its real part, as numpy's real transforms do).
std::vector<double> realElements(Array& a)
{
    // The same generic lambda runs for whichever element type is stored, and returns one type for
    // all of them, as std::visit requires.
    return visitArray(a, [](auto& x) {
        std::vector<double> out(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            out[i] = convertValue<double>(x.data()[i]);
        }
        return out;
    });
}

// Runs before the handle is looked at, so a wrong option is reported even when the handle is null.
void checkOption(int32_t option)
{
    if (option != 1) {
        throw Failure(VEXA_ERR_INVALID_ARG, "unsupported transform option " + std::to_string(option));
    }
}

// The real transform of every row along the last axis: shape [..., n] gives [..., n / 2 + 1].
Arr<c128> rfftLastAxis(Array& a)
{
    const Shape shape = shapeOf(a);
    const std::size_t n = shape.back();
    // Also protects the division by n below. An empty leading axis is accepted: total and the row
    // count are then 0 and nothing is transformed.
    if (n == 0) {
        throw Failure(VEXA_ERR_INVALID_ARG, "invalid number of data points (0) for a transform");
    }
    // float64 input is read in place; other types are converted once.
    std::vector<double> converted;
    // May point into converted, so that vector has to stay in scope until the last row is
    // transformed.
    const double* in = nullptr;
    if (auto* values = std::get_if<Arr<double>>(&a.data)) {
        in = values->data();
    } else {
        converted = realElements(a);
        in = converted.data();
    }
    const std::size_t total = sizeOf(a);
    Shape outShape = shape;
    // The spectrum of real input is conjugate symmetric, so the upper half is left out: n = 8
    // gives 5 values and n = 7 gives 4.
    outShape.back() = n / 2 + 1;
    auto out = makeStorage<c128>(outShape);
    const std::size_t rows = total / n;
    for (std::size_t r = 0; r < rows; ++r) {
        // Input rows lie n apart and output rows n / 2 + 1 apart, so the two offsets advance at
        // different rates.
        fft::realForward(in + r * n, n, out.data() + r * (n / 2 + 1));
    }
    return out;
}

// Bin index of numpy's equal-bin histogram, including its corrections at the edges; C is the
// element type the comparisons run in.
template <typename C>
struct Binner {
    C first, last;
    C norm;
    int nbins;
    std::vector<C> edges;

    Binner(double lo, double hi, int bins) : nbins(bins), edges(static_cast<std::size_t>(bins) + 1)
    {
        first = static_cast<C>(lo);
        last = static_cast<C>(hi);
        // Bins per unit of value, computed in double and narrowed once: 4 bins over 0 to 2 give 2.
        norm = static_cast<C>(bins / (hi - lo));
        // numpy's linspace: i * step + start, the last edge exactly stop.
        const double step = (hi - lo) / bins;
        for (int i = 0; i <= bins; ++i) {
            // Narrowed to C so that index() compares values and edges at the same precision.
            edges[static_cast<std::size_t>(i)] = static_cast<C>(i * step + lo);
        }
        edges.back() = static_cast<C>(hi);
    }

    // -1 when the value is not counted.
    int index(C v) const
    {
        // Written as a negated test so that NaN, which fails both comparisons, is left out as
        // well.
        if (!(v >= first && v <= last)) {
            return -1;
        }
        // A first guess by truncation. With 4 bins over 0 to 2, 1.3 gives 2.6 and so bin 2, while
        // 2.0 gives 4, which the next test moves into bin 3.
        int i = static_cast<int>(static_cast<C>(v - first) * norm);
        if (i >= nbins) {
            i = nbins - 1;
        }
        // Rounding in the product can land one bin off, so the stored edges decide. Bin 0 cannot
        // drop to -1, because edges[0] equals first and v is at least first.
        if (v < edges[static_cast<std::size_t>(i)]) {
            --i;
        }
        // Bins are half-open except the last, which also holds its upper edge and therefore has no
        // next bin to move to.
        if (i != nbins - 1 && v >= edges[static_cast<std::size_t>(i) + 1]) {
            ++i;
        }
        return i;
    }
};

template <typename T, typename C>
void countInto(const T* data, std::size_t n, const Binner<C>& binner, std::vector<int64_t>& counts)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int k = binner.index(static_cast<C>(data[i]));
        if (k >= 0) {
            ++counts[static_cast<std::size_t>(k)];
        }
    }
}

}  // namespace

extern "C" {

// Returns a new handle the caller owns, or null with the error text set on failure.
VEXA_API void* rfft_variant_array(void* a, int32_t option)
{
    return guardedHandle([&]() -> void* {
        checkOption(option);
        return newHandle(rfftLastAxis(arrayOf(a)));
    });
}

VEXA_API void* rfft2_variant_array(void* a, int32_t option)
{
    return guardedHandle([&]() -> void* {
        checkOption(option);
        Array& x = arrayOf(a);
        const Shape shape = shapeOf(x);
        if (shape.size() < 2) {
            throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "a two-dimensional transform needs at least two axes");
        }
        // rfftLastAxis rejects only an empty last axis. An empty row axis has to be stopped here,
        // since rows * cols is a divisor below.
        if (shape[shape.size() - 2] == 0) {
            throw Failure(VEXA_ERR_INVALID_ARG, "invalid number of data points (0) for a transform");
        }
        // The real pass goes first, so the complex pass has just n / 2 + 1 columns to process.
        auto out = rfftLastAxis(x);
        // Then the full transform along the axis before the last, column by column.
        const std::size_t rows = shape[shape.size() - 2];
        const std::size_t cols = out.shape().back();
        // Leading axes are treated as a stack of planes: [5, 4, 6] becomes [5, 4, 4] after the row
        // pass, and 80 / 16 gives 5 planes.
        const std::size_t planes = out.size() / (rows * cols);
        std::vector<c128> column(rows);
        for (std::size_t p = 0; p < planes; ++p) {
            c128* plane = out.data() + p * rows * cols;
            for (std::size_t c = 0; c < cols; ++c) {
                for (std::size_t r = 0; r < rows; ++r) {
                    // Column elements lie cols apart in memory, so they are gathered into a
                    // contiguous buffer, transformed in place and scattered back.
                    column[r] = plane[r * cols + c];
                }
                fft::forward(column.data(), rows);
                for (std::size_t r = 0; r < rows; ++r) {
                    plane[r * cols + c] = column[r];
                }
            }
        }
        return newHandle(std::move(out));
    });
}

VEXA_API void* histogram_count_lin_bins(void* a, double min, double max, int nbins)
{
    return guardedHandle([&]() -> void* {
        Array& x = arrayOf(a);
        if (nbins < 1) {
            throw Failure(VEXA_ERR_INVALID_ARG, "the number of bins must be positive, got " + std::to_string(nbins));
        }
        // Must come before the order test, because a NaN bound would make min > max false and slip
        // through.
        if (!std::isfinite(min) || !std::isfinite(max)) {
            throw Failure(VEXA_ERR_INVALID_ARG, "the histogram range is not finite");
        }
        if (min > max) {
            throw Failure(VEXA_ERR_INVALID_ARG, "max must be larger than min in the histogram range");
        }
        // A zero-width range would divide by zero in Binner, so it is widened to one unit: 3 to 3
        // becomes 2.5 to 3.5.
        if (min == max) {
            min -= 0.5;
            max += 0.5;
        }
        std::vector<int64_t> counts(static_cast<std::size_t>(nbins), 0);
        visitArray(x, [&](auto& values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            // Decided at compile time, because the cast in countInto would not compile for complex
            // elements.
            if constexpr (isComplexV<T>) {
                throw Failure(VEXA_ERR_TYPE_MISMATCH, "a histogram needs real elements");
            } else if constexpr (std::is_same_v<T, float>) {
                countInto(values.data(), values.size(), Binner<float>(min, max, nbins), counts);
            } else {
                // Integer elements are compared as double too, so int64 values beyond 2^53 may be
                // rounded before binning.
                countInto(values.data(), values.size(), Binner<double>(min, max, nbins), counts);
            }
        });
        auto out = makeStorage<double>({static_cast<std::size_t>(nbins)});
        for (std::size_t i = 0; i < counts.size(); ++i) {
            out.data()[i] = static_cast<double>(counts[i]);
        }
        return newHandle(std::move(out));
    });
}

}  // extern "C"
