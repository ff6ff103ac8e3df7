// Reductions over axes (NaN-ignoring minimum, maximum, mean), plain minimum and maximum, normalisation.
#include <algorithm>
#include <thread>
#include <vector>

#include "vexa_array.h"

using namespace vexa;

namespace {

constexpr std::size_t kLanes = 8;
// Below this many elements one core is faster than starting threads; above it a single core is held
// to its streaming limit, which a few cores together exceed.
constexpr std::size_t kParallelElements = std::size_t(1) << 20;
constexpr unsigned kMaxThreads = 8;

// The number of parts splitOverThreads makes of n items out of `total` elements.
std::size_t partsFor(std::size_t n, std::size_t total)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1,
                                 std::min<std::size_t>({kMaxThreads, cores, n / 8, total / (kParallelElements / 4)}));
}

// Runs fn(part, begin, end) for `parts` contiguous parts of [0, n), one per thread; the calling thread takes
// the first part (and any whose thread could not start). Parts never overlap, so policies writing only their
// own outputs need no locks. Boundaries lie on multiples of eight items, which keeps two threads off the
// same cache line of outputs.
template <typename Fn>
void splitOverThreads(std::size_t n, std::size_t parts, Fn fn)
{
    auto boundary = [&](std::size_t t) { return t == parts ? n : n * t / parts / 8 * 8; };
    if (parts <= 1) {
        fn(std::size_t(0), std::size_t(0), n);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    std::size_t started = parts;  // parts from here on run on the calling thread if a thread cannot start
    for (std::size_t t = 1; t < parts; ++t) {
        try {
            workers.emplace_back(fn, t, boundary(t), boundary(t + 1));
        } catch (const std::system_error&) {
            started = t;
            break;
        }
    }
    fn(std::size_t(0), std::size_t(0), boundary(1));
    for (std::size_t t = started; t < parts; ++t) {
        fn(t, boundary(t), boundary(t + 1));
    }
    for (std::thread& w : workers) {
        w.join();
    }
}

template <typename Policy>
concept SplittablePolicy = Policy::kSplittable;
// A policy whose partial results over consecutive runs of rows merge into the result of one pass.
template <typename Policy>
concept MergeablePolicy = SplittablePolicy<Policy> && requires(Policy& p, const Policy& q)
{
    p.merge(q);
};

template <typename T>
bool isNan(const T& v)
{
    if constexpr (isComplexV<T>) {
        return std::isnan(v.real()) || std::isnan(v.imag());
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::isnan(v);
    } else {
        return false;
    }
}

// Lexicographic order of complex values (real part first), the plain order otherwise.
template <typename T>
bool greater(const T& a, const T& b)
{
    if constexpr (isComplexV<T>) {
        return a.real() > b.real() || (a.real() == b.real() && a.imag() > b.imag());
    } else {
        return a > b;
    }
}

template <typename T>
T nanValue()
{
    if constexpr (isComplexV<T>) {
        using R = typename T::value_type;
        return T(std::numeric_limits<R>::quiet_NaN(), std::numeric_limits<R>::quiet_NaN());
    } else {
        return std::numeric_limits<T>::quiet_NaN();
    }
}

// Walks a row-major array whose axes are marked kept or reduced. Adjacent axes of the same kind are
// merged; the innermost run is handed over whole: policy.row(o, x, n) folds x[0..n) into output o,
// policy.vec(o, x, n) folds x[j] into output o + j.
template <typename T, typename Policy>
void walk(const T* data, const Shape& shape, const std::vector<bool>& reduced, Policy& policy)
{
    std::vector<std::size_t> ext;
    std::vector<bool> red;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (!ext.empty() && red.back() == reduced[i]) {
            ext.back() *= shape[i];
        } else {
            ext.push_back(shape[i]);
            red.push_back(reduced[i]);
        }
    }
    std::size_t total = 1;
    for (auto e : ext) {
        total *= e;
    }
    if (total == 0) {
        return;
    }
    const std::size_t m = ext.size();
    std::vector<std::size_t> ostride(m, 0);
    for (std::size_t i = m, s = 1; i-- > 0;) {
        if (!red[i]) {
            ostride[i] = s;
            s *= ext[i];
        }
    }
    const std::size_t last = ext[m - 1];
    const std::size_t outer = total / last;
    if constexpr (SplittablePolicy<Policy>) {
        // The two shapes that large 2-D reductions take, split so that the result equals that of one thread:
        // for a reduced last axis its rows, each thread owning its outputs; for a reduced first axis runs of
        // rows folded into partial outputs merged in row order (extremes), or the columns (means, whose
        // sums keep the order of one pass that way).
        if (m == 2 && total >= kParallelElements) {
            if (red[1] && !red[0]) {
                splitOverThreads(ext[0], partsFor(ext[0], total), [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k) {
                        policy.row(k, data + k * last, last);
                    }
                });
                return;
            }
            if (red[0] && !red[1]) {
                if constexpr (MergeablePolicy<Policy>) {
                    // Rows in parts, each folded into outputs of its own (read as one stream), merged in row order.
                    const std::size_t parts = partsFor(ext[0], total);
                    if (parts > 1) {
                        std::vector<Policy> partial(parts, Policy(last));
                        splitOverThreads(ext[0], parts, [&](std::size_t t, std::size_t begin, std::size_t end) {
                            partial[t].vecRows(0, data + begin * last, last, end - begin, last);
                        });
                        for (const Policy& p : partial) {
                            policy.merge(p);
                        }
                        return;
                    }
                }
                splitOverThreads(last, partsFor(last, total), [&](std::size_t, std::size_t begin, std::size_t end) {
                    policy.vecRows(begin, data + begin, end - begin, ext[0], last);
                });
                return;
            }
        }
    }
    std::vector<std::size_t> counter(m, 0);
    std::size_t o = 0;
    // Advances the output offset to the next run, counting over the axes below `below`.
    auto advance = [&](std::size_t below) {
        for (std::size_t ax = below; ax-- > 0;) {
            if (++counter[ax] < ext[ax]) {
                o += ostride[ax];
                return;
            }
            o -= (ext[ax] - 1) * ostride[ax];
            counter[ax] = 0;
        }
    };
    if (m >= 2 && !red[m - 1] && red[m - 2]) {
        // Consecutive rows fold into the same outputs: hand them over together.
        const std::size_t rows = ext[m - 2];
        for (std::size_t g = 0; g < outer / rows; ++g) {
            policy.vecRows(o, data + g * rows * last, last, rows, last);
            advance(m - 2);
        }
        return;
    }
    for (std::size_t k = 0; k < outer; ++k) {
        const T* x = data + k * last;
        if (red[m - 1]) {
            policy.row(o, x, last);
        } else {
            policy.vec(o, x, last);
        }
        advance(m - 1);
    }
}

// rows rows of n elements, stride elements apart, each folded by vec into outputs o..o+n.
template <typename Policy, typename T>
void vecRowsOneByOne(Policy& policy, std::size_t o, const T* x, std::size_t n, std::size_t rows, std::size_t stride)
{
    for (std::size_t r = 0; r < rows; ++r) {
        policy.vec(o, x + r * stride, n);
    }
}

// Sum and count of the non-NaN elements of real input, in double.
template <typename T>
struct MeanReal {
    static constexpr bool kSplittable = true;
    std::vector<double> sum, count;
    explicit MeanReal(std::size_t n) : sum(n, 0.0), count(n, 0.0) {}

    void row(std::size_t o, const T* x, std::size_t n)
    {
        double s[kLanes] = {}, c[kLanes] = {};
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                const double v = static_cast<double>(x[j + k]);
                const bool ok = v == v;
                s[k] += ok ? v : 0.0;
                c[k] += ok ? 1.0 : 0.0;
            }
        }
        for (; j < n; ++j) {
            const double v = static_cast<double>(x[j]);
            if (v == v) {
                s[0] += v;
                c[0] += 1.0;
            }
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            sum[o] += s[k];
            count[o] += c[k];
        }
    }
    void vec(std::size_t o, const T* x, std::size_t n)
    {
        double* __restrict s = sum.data() + o;
        double* __restrict c = count.data() + o;
        for (std::size_t j = 0; j < n; ++j) {
            const double v = static_cast<double>(x[j]);
            const bool ok = v == v;
            s[j] += ok ? v : 0.0;
            c[j] += ok ? 1.0 : 0.0;
        }
    }
    void vecRows(std::size_t o, const T* x, std::size_t n, std::size_t rows, std::size_t stride)
    {
        std::size_t r = 0;
        double* __restrict s = sum.data() + o;
        double* __restrict c = count.data() + o;
        for (; r + 4 <= rows; r += 4) {
            const T* x0 = x + r * stride;
            const T* x1 = x0 + stride;
            const T* x2 = x1 + stride;
            const T* x3 = x2 + stride;
            for (std::size_t j = 0; j < n; ++j) {
                const double v0 = x0[j], v1 = x1[j], v2 = x2[j], v3 = x3[j];
                s[j] +=
                    ((v0 == v0 ? v0 : 0.0) + (v1 == v1 ? v1 : 0.0)) + ((v2 == v2 ? v2 : 0.0) + (v3 == v3 ? v3 : 0.0));
                c[j] += ((v0 == v0 ? 1.0 : 0.0) + (v1 == v1 ? 1.0 : 0.0)) +
                        ((v2 == v2 ? 1.0 : 0.0) + (v3 == v3 ? 1.0 : 0.0));
            }
        }
        vecRowsOneByOne(*this, o, x + r * stride, n, rows - r, stride);
    }
};

template <typename T>
struct MeanComplex {
    std::vector<double> re, im, count;
    explicit MeanComplex(std::size_t n) : re(n, 0.0), im(n, 0.0), count(n, 0.0) {}
    void row(std::size_t o, const T* x, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j) {
            add(o, x[j]);
        }
    }
    void vec(std::size_t o, const T* x, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j) {
            add(o + j, x[j]);
        }
    }
    void vecRows(std::size_t o, const T* x, std::size_t n, std::size_t rows, std::size_t stride)
    {
        vecRowsOneByOne(*this, o, x, n, rows, stride);
    }
    void add(std::size_t o, const T& v)
    {
        if (!isNan(v)) {
            re[o] += v.real();
            im[o] += v.imag();
            count[o] += 1.0;
        }
    }
};

// Extremum of real or integer input, branch-free so that it vectorizes. The accumulator starts at the
// far end; with ignoreNan a NaN element never wins (an all-NaN run is found afterwards, see
// markAllNan), without it a NaN element wins for good.
template <typename T, bool isMax, bool ignoreNan>
struct ExtremumReal {
    static constexpr bool kSplittable = true;
    std::vector<T> acc;
    static T start()
    {
        if constexpr (std::is_floating_point_v<T>) {
            return isMax ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        } else {
            return isMax ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
        }
    }
    explicit ExtremumReal(std::size_t n) : acc(n, start()) {}

    static T pick(T v, T a)
    {
        const bool better = isMax ? v > a : v < a;
        if constexpr (!std::is_floating_point_v<T> || ignoreNan) {
            return better ? v : a;
        } else {
            return (better || v != v) ? v : a;
        }
    }
    void row(std::size_t o, const T* x, std::size_t n)
    {
        T a[kLanes];
        std::fill(a, a + kLanes, start());
        std::size_t j = 0;
        for (; j + kLanes <= n; j += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                a[k] = pick(x[j + k], a[k]);
            }
        }
        for (; j < n; ++j) {
            a[0] = pick(x[j], a[0]);
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            acc[o] = pick(a[k], acc[o]);
        }
    }
    void vec(std::size_t o, const T* x, std::size_t n)
    {
        T* __restrict a = acc.data() + o;
        for (std::size_t j = 0; j < n; ++j) {
            a[j] = pick(x[j], a[j]);
        }
    }
    // Outputs folded over later rows: the accumulator stays on the right of every pick, so ties keep the
    // earlier element and the result is that of one pass over all rows in order.
    void merge(const ExtremumReal& later)
    {
        for (std::size_t j = 0; j < acc.size(); ++j) {
            acc[j] = pick(later.acc[j], acc[j]);
        }
    }
    // Four rows per pass over the outputs; the accumulator stays on the right of every pick, so the
    // NaN rules hold as for one row at a time.
    void vecRows(std::size_t o, const T* x, std::size_t n, std::size_t rows, std::size_t stride)
    {
        std::size_t r = 0;
        T* __restrict a = acc.data() + o;
        for (; r + 4 <= rows; r += 4) {
            const T* x0 = x + r * stride;
            const T* x1 = x0 + stride;
            const T* x2 = x1 + stride;
            const T* x3 = x2 + stride;
            for (std::size_t j = 0; j < n; ++j) {
                a[j] = pick(x3[j], pick(x2[j], pick(x1[j], pick(x0[j], a[j]))));
            }
        }
        vecRowsOneByOne(*this, o, x + r * stride, n, rows - r, stride);
    }
};

template <typename T, bool isMax>
struct ExtremumComplex {
    std::vector<T> acc;
    std::vector<double> count;
    explicit ExtremumComplex(std::size_t n) : acc(n, nanValue<T>()), count(n, 0.0) {}
    void row(std::size_t o, const T* x, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j) {
            add(o, x[j]);
        }
    }
    void vec(std::size_t o, const T* x, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j) {
            add(o + j, x[j]);
        }
    }
    void vecRows(std::size_t o, const T* x, std::size_t n, std::size_t rows, std::size_t stride)
    {
        vecRowsOneByOne(*this, o, x, n, rows, stride);
    }
    void add(std::size_t o, const T& v)
    {
        if (isNan(v)) {
            return;
        }
        if (count[o] == 0.0 || (isMax ? greater(v, acc[o]) : greater(acc[o], v))) {
            acc[o] = v;
        }
        count[o] += 1.0;
    }
};

struct AxesPlan {
    std::vector<bool> reduced;
    Shape outShape;
    std::size_t outSize = 1;
    std::size_t reducedCount = 1;  // elements folded into each output
};

AxesPlan planAxes(const Shape& shape, const int64_t* axes, int n, bool allAxes)
{
    const auto nd = static_cast<int64_t>(shape.size());
    AxesPlan plan;
    plan.reduced.assign(shape.size(), allAxes);
    if (!allAxes) {
        if (n < 0 || (n > 0 && axes == nullptr)) {
            throw Failure(VEXA_ERR_INVALID_ARG, "invalid axis list");
        }
        for (int i = 0; i < n; ++i) {
            const int64_t axis = axes[i] < 0 ? axes[i] + nd : axes[i];
            if (axis < 0 || axis >= nd) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "axis " + std::to_string(axes[i]) +
                                                          " is out of bounds for an array of " + std::to_string(nd) +
                                                          " axes");
            }
            if (plan.reduced[static_cast<std::size_t>(axis)]) {
                throw Failure(VEXA_ERR_INVALID_ARG, "duplicate value in axes: " + std::to_string(axes[i]));
            }
            plan.reduced[static_cast<std::size_t>(axis)] = true;
        }
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (plan.reduced[i]) {
            plan.reducedCount *= shape[i];
        } else {
            plan.outShape.push_back(shape[i]);
            plan.outSize *= shape[i];
        }
    }
    if (plan.outShape.empty()) {
        plan.outShape.push_back(1);
    }
    return plan;
}

enum class Kind { nanmin, nanmax, nanmean, min, max };

const char* operationName(Kind kind)
{
    return kind == Kind::nanmin || kind == Kind::min ? "minimum" : "maximum";
}

// An output still at its starting infinity either saw that infinity or nothing but NaN; counting the
// non-NaN elements (only then) tells which, and the all-NaN outputs become NaN.
template <typename T>
void markAllNan(const Arr<T>& x, const Shape& shape, const AxesPlan& plan, T start, T* out)
{
    if (std::find(out, out + plan.outSize, start) == out + plan.outSize) {
        return;
    }
    MeanReal<T> counts(plan.outSize);
    walk(x.data(), shape, plan.reduced, counts);
    for (std::size_t i = 0; i < plan.outSize; ++i) {
        if (counts.count[i] == 0) {
            out[i] = nanValue<T>();
        }
    }
}

template <typename T>
void* reduceTyped(const Arr<T>& x, const AxesPlan& plan, Kind kind)
{
    const Shape shape(x.shape().begin(), x.shape().end());
    if (kind == Kind::nanmean) {
        using Out = std::conditional_t<std::is_integral_v<T>, double, T>;
        auto out = makeStorage<Out>(plan.outShape);
        if constexpr (isComplexV<T>) {
            MeanComplex<T> p(plan.outSize);
            walk(x.data(), shape, plan.reduced, p);
            for (std::size_t i = 0; i < plan.outSize; ++i) {
                out.data()[i] = p.count[i] > 0 ? Out(p.re[i] / p.count[i], p.im[i] / p.count[i]) : nanValue<Out>();
            }
        } else {
            MeanReal<T> p(plan.outSize);
            walk(x.data(), shape, plan.reduced, p);
            for (std::size_t i = 0; i < plan.outSize; ++i) {
                out.data()[i] = p.count[i] > 0 ? static_cast<Out>(p.sum[i] / p.count[i]) : nanValue<Out>();
            }
        }
        return newHandle(std::move(out));
    }
    if (plan.reducedCount == 0 && plan.outSize > 0) {
        throw Failure(VEXA_ERR_INVALID_ARG, std::string("zero-size array to reduction operation ") +
                                                operationName(kind) + " which has no identity");
    }
    auto out = makeStorage<T>(plan.outShape);
    auto run = [&](auto policy) {
        walk(x.data(), shape, plan.reduced, policy);
        std::copy(policy.acc.begin(), policy.acc.end(), out.data());
        if constexpr (std::is_floating_point_v<T>) {
            if (kind == Kind::nanmax || kind == Kind::nanmin) {
                markAllNan(x, shape, plan, policy.start(), out.data());
            }
        }
    };
    if constexpr (isComplexV<T>) {
        auto runComplex = [&](auto policy, bool ignoreNan) {
            walk(x.data(), shape, plan.reduced, policy);
            for (std::size_t i = 0; i < plan.outSize; ++i) {
                const bool allSeen = policy.count[i] == static_cast<double>(plan.reducedCount);
                const bool anySeen = policy.count[i] > 0;
                out.data()[i] = (ignoreNan ? anySeen : allSeen) ? policy.acc[i] : nanValue<T>();
            }
        };
        switch (kind) {
            case Kind::nanmax:
                runComplex(ExtremumComplex<T, true>(plan.outSize), true);
                break;
            case Kind::nanmin:
                runComplex(ExtremumComplex<T, false>(plan.outSize), true);
                break;
            case Kind::max:
                runComplex(ExtremumComplex<T, true>(plan.outSize), false);
                break;
            default:
                runComplex(ExtremumComplex<T, false>(plan.outSize), false);
                break;
        }
    } else {
        switch (kind) {
            case Kind::nanmax:
                run(ExtremumReal<T, true, true>(plan.outSize));
                break;
            case Kind::nanmin:
                run(ExtremumReal<T, false, true>(plan.outSize));
                break;
            case Kind::max:
                run(ExtremumReal<T, true, false>(plan.outSize));
                break;
            default:
                run(ExtremumReal<T, false, false>(plan.outSize));
                break;
        }
    }
    return newHandle(std::move(out));
}

void* reduce(void* a, const int64_t* axes, int n, bool allAxes, Kind kind)
{
    return guardedHandle([&]() -> void* {
        Array& x = arrayOf(a);
        const AxesPlan plan = planAxes(shapeOf(x), axes, n, allAxes);
        return visitArray(x, [&](auto& values) { return reduceTyped(values, plan, kind); });
    });
}

template <typename T>
void* normalizeTyped(const Arr<T>& x)
{
    using R = std::conditional_t<std::is_integral_v<T>, double, typename RealOf<T>::type>;
    auto out = makeStorage<R>(Shape(x.shape().begin(), x.shape().end()));
    const std::size_t n = x.size();
    R* o = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (isComplexV<T>) {
            o[i] = std::abs(x.data()[i]);
        } else {
            o[i] = static_cast<R>(x.data()[i]);
        }
    }
    ExtremumReal<R, false, true> lo(1);
    ExtremumReal<R, true, true> hi(1);
    lo.row(0, o, n);
    hi.row(0, o, n);
    if (lo.acc[0] > hi.acc[0]) {
        return newHandle(std::move(out));  // empty or all NaN: nothing to scale
    }
    const R low = lo.acc[0];
    const R range = hi.acc[0] - low;
    for (std::size_t i = 0; i < n; ++i) {
        // A constant array maps to 0; NaN elements stay NaN.
        o[i] = range > 0 ? (o[i] - low) / range : (o[i] == o[i] ? R(0) : o[i]);
    }
    return newHandle(std::move(out));
}

}  // namespace

extern "C" {

VEXA_API void* nanmin_variant_array(void* a, const int64_t* axes, int n)
{
    return reduce(a, axes, n, false, Kind::nanmin);
}

VEXA_API void* nanmax_variant_array(void* a, const int64_t* axes, int n)
{
    return reduce(a, axes, n, false, Kind::nanmax);
}

VEXA_API void* nanmean_variant_array(void* a, const int64_t* axes, int n)
{
    return reduce(a, axes, n, false, Kind::nanmean);
}

VEXA_API void* min_variant_array(void* a)
{
    return reduce(a, nullptr, 0, true, Kind::min);
}

VEXA_API void* max_variant_array(void* a)
{
    return reduce(a, nullptr, 0, true, Kind::max);
}

VEXA_API void* normalize_variant_array(void* a)
{
    return guardedHandle(
        [&]() -> void* { return visitArray(arrayOf(a), [](auto& values) { return normalizeTyped(values); }); });
}

}  // extern "C"
