// Generators, element-wise functions, reductions, transforms, histograms and axis exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "array_test_util.h"
#include "arrays/bindings/vexa_bindings.h"
#include "support/dft.h"

using namespace sondrix::arrays;
using namespace sondrix::arrays::testing;

namespace {

// Checks the numeric functions against values worked out by hand, a directly summed Fourier
// transform and numpy's histogram counts. Inputs come from arrayOf or counting, pass through the
// function under test, and are read back in flat order by values or complexValues. The result type
// is checked beside the numbers in many cases, because the functions keep single precision but
// widen integers to float64. The tests share no arrays; the axis exchange test replaces the
// process-wide log sink and has to put it back.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// With the default tolerance of 0 the comparison is exact. A size mismatch ends this helper, not
// the calling test.
void expectValues(const NdArray& a, const std::vector<double>& expected, double tolerance = 0.0)
{
    const std::vector<double> got = values(a);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // NaN is unequal to itself, so it needs a test of its own before the comparisons.
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << "at " << i;
        } else if (tolerance == 0.0 || std::isinf(expected[i])) {
            // Infinities are compared exactly whatever the tolerance, since the difference of two
            // equal infinities is NaN and would fail a nearness check.
            EXPECT_EQ(got[i], expected[i]) << "at " << i;
        } else {
            EXPECT_NEAR(got[i], expected[i], tolerance) << "at " << i;
        }
    }
}

TEST(Generators, LinspaceArangeZeros)
{
    // Both ends are included, so five points over 0 to 1 are 1 / (5 - 1) = 0.25 apart. With one
    // point there is no interval to divide the range by: the result is NaN even when both ends are
    // equal, where numpy would give the start.
    expectValues(linspace(5, 0.0, 1.0), {0, 0.25, 0.5, 0.75, 1});
    expectValues(linspace(3, 2.0, -2.0), {2, 0, -2});
    expectValues(linspace(1, 2.0, 3.0), {kNaN});
    expectValues(linspace(1, 2.0, 2.0), {kNaN});
    expectError<ArrayError>([] { linspace(0, 0.0, 1.0); }, "All dimensions must be positive, got 0 at index 0");

    // The integer count still gives a float64 array. A count of 0 is refused as a bad dimension
    // instead of giving an empty array.
    NdArray r = arange(3);
    EXPECT_EQ(r.dtype(), DType::float64);
    expectValues(r, {0, 1, 2});
    expectError<ArrayError>([] { arange(0); }, "All dimensions must be positive, got 0 at index 0");

    NdArray z = zeros({2, 3});
    EXPECT_EQ(z.shape(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(z.dtype(), DType::float64);
    // empty is held to the same zeros as the zeros function, so its contents are defined.
    expectValues(empty({4}), {0, 0, 0, 0});
    expectError<ArrayError>([] { zeros({}); }, "Cannot create array with empty shape");
}

TEST(Generators, Asarray)
{
    // A scalar becomes a one-element array of shape {1}, and an integer becomes float64.
    NdArray five = asarray(int64_t{5});
    EXPECT_EQ(five.shape(), (std::vector<int64_t>{1}));
    EXPECT_EQ(five.dtype(), DType::float64);
    expectValues(five, {5});
    expectValues(asarray(2.5), {2.5});

    NdArray a = counting({2});
    // The handle is noted before the move. Finding it again afterwards shows that the array was
    // passed through and not copied.
    const VexaHandle h = a.handle();
    EXPECT_EQ(asarray(std::move(a)).handle(), h);
    expectError<ArrayError>([] { asarray(Scalar(Complex(1, 1))); }, "Invalid data type");
    expectValues(asarray(ArrayOrScalar(Scalar(3.0))), {3});
}

TEST(ElementWise, ResultTypesAndValues)
{
    // The inputs cover real, integer, single-precision and both complex types. The values include
    // a negative, a zero, a NaN and points on the axes of the complex plane, where angle and sign
    // mistakes show.
    const double pi = std::numbers::pi;
    NdArray reals = arrayOf({-2, 0, 4, kNaN}, {2, 2});
    NdArray ints = arrayOf({-2, 10}, {2}, DType::int32);
    NdArray f32 = arrayOf({-0.5, 2}, {2}, DType::float32);
    NdArray cpx = NdArray::fromShape({3}, DType::complex128);
    cpx.flat().set(0, Complex(3, 4));
    cpx.flat().set(1, Complex(-1, 0));
    cpx.flat().set(2, Complex(0, -2));
    NdArray cpx64 = NdArray::fromShape({1}, DType::complex64);
    cpx64.flat().set(0, Complex(0, 2));

    // complexRotate multiplies by e^(i*phase) and keeps the real part: (3+4i) turned by pi/2 is
    // -4+3i, so -4 is expected, and -2i becomes 2. For real input angle gives pi below zero, 0
    // otherwise and NaN for NaN. The float32 case expects pi rounded to float, because the double
    // value is about 1e-7 away, far beyond the tolerance.
    const struct {
        const char* name;
        NdArray result;
        DType dtype;
        std::vector<double> expected;
    } cases[] = {
        {"abs real", abs(reals), DType::float64, {2, 0, 4, kNaN}},
        {"abs int", abs(ints), DType::float64, {2, 10}},
        {"abs float32", abs(f32), DType::float32, {0.5, 2}},
        {"abs complex", abs(cpx), DType::float64, {5, 1, 2}},
        {"abs complex64", abs(cpx64), DType::float32, {2}},
        {"real complex", real(cpx), DType::float64, {3, -1, 0}},
        {"imag complex", imag(cpx), DType::float64, {4, 0, -2}},
        {"real int", real(ints), DType::float64, {-2, 10}},
        {"imag real", imag(reals), DType::float64, {0, 0, 0, 0}},
        {"angle complex", angle(cpx), DType::float64, {std::atan2(4.0, 3.0), pi, -pi / 2}},
        {"angle real", angle(reals), DType::float64, {pi, 0, 0, kNaN}},
        {"angle float32", angle(f32), DType::float32, {static_cast<float>(pi), 0}},
        {"log10 real", log10(arrayOf({100, 1, 0.001, 0, -1}, {5})), DType::float64, {2, 0, -3, -kInf, kNaN}},
        {"log10 int", log10(arrayOf({10, 1000}, {2}, DType::int64)), DType::float64, {1, 3}},
        {"rotate complex", complexRotate(cpx, pi / 2), DType::float64, {-4, 0, 2}},
        {"rotate real", complexRotate(arrayOf({2, -1}, {2}), pi), DType::float64, {-2, 1}},
        {"rotate complex64", complexRotate(cpx64, 0.0), DType::float32, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.dtype(), c.dtype);
        // The tolerance absorbs rounding such as the cosine of pi/2, which is about 6e-17 in
        // double and not 0.
        expectValues(c.result, c.expected, 1e-12);
    }
    EXPECT_EQ(abs(reals).shape(), (std::vector<int64_t>{2, 2}));

    // log10 keeps complex input complex: the real part is log10 of the magnitude and the imaginary
    // part is the angle divided by ln 10. For 3+4i that is about 0.699 and 0.403.
    NdArray lg = log10(cpx);
    EXPECT_EQ(lg.dtype(), DType::complex128);
    const auto v = complexValues(lg);
    EXPECT_NEAR(v[0].real(), std::log10(5.0), 1e-15);
    EXPECT_NEAR(v[0].imag(), std::atan2(4.0, 3.0) / std::log(10.0), 1e-15);
}

TEST(Reductions, NanMinMaxOfEveryType)
{
    // NaN elements are skipped, but infinities count as ordinary values: the minimum of {-inf,
    // NaN} is -inf. When nothing but NaN is left, the result is NaN and not an error.
    NdArray reals = arrayOf({3, kNaN, -1, 7}, {2, 2});
    EXPECT_EQ(std::get<double>(nanmin(reals)), -1.0);
    EXPECT_EQ(std::get<double>(nanmax(reals)), 7.0);
    EXPECT_EQ(std::get<double>(nanmax(arrayOf({0.5, kNaN}, {2}, DType::float32))), 0.5);
    EXPECT_EQ(std::get<double>(nanmax(arrayOf({-kInf, 1}, {2}))), 1.0);
    EXPECT_EQ(std::get<double>(nanmin(arrayOf({-kInf, kNaN}, {2}))), -kInf);
    EXPECT_EQ(std::get<double>(nanmax(arrayOf({kInf, kNaN}, {2}))), kInf);
    EXPECT_TRUE(std::isnan(std::get<double>(nanmax(arrayOf({kNaN, kNaN}, {2})))));

    // Integer arrays answer with the int64_t alternative of the scalar, even for int32 input.
    NdArray ints = arrayOf({3, -5, 2}, {3}, DType::int32);
    EXPECT_EQ(std::get<int64_t>(nanmin(ints)), -5);
    EXPECT_EQ(std::get<int64_t>(nanmax(ints)), 3);

    // Complex values order by real part, then imaginary part; NaN in either part is skipped.
    NdArray cpx = NdArray::fromShape({4}, DType::complex128);
    // Two elements share the largest real part 2, so the imaginary parts decide: -1 beats -3. The
    // last element would win on its imaginary 9, but its NaN real part removes it.
    cpx.flat().set(0, Complex(1, 5));
    cpx.flat().set(1, Complex(2, -1));
    cpx.flat().set(2, Complex(2, -3));
    cpx.flat().set(3, Complex(kNaN, 9));
    EXPECT_EQ(std::get<Complex>(nanmax(cpx)), Complex(2, -1));
    EXPECT_EQ(std::get<Complex>(nanmin(cpx)), Complex(1, 5));
}

TEST(Reductions, NanMeanOverAxes)
{
    // The rows are {1, NaN, 3} and {4, 5, NaN}, and each mean divides by the number of values that
    // are not NaN. Axis 0 gives (1+4)/2 = 2.5, 5/1 and 3/1; all four values give 13/4 = 3.25. The
    // literal repeat in {1, 1, 0} counts once. No axes argument reduces everything to a scalar,
    // while an empty list reduces nothing and keeps the NaNs.
    NdArray a = arrayOf({1, kNaN, 3, 4, 5, kNaN}, {2, 3});
    const struct {
        std::optional<std::vector<int64_t>> axes;
        std::vector<int64_t> shape;  // empty: a scalar
        std::vector<double> expected;
    } cases[] = {
        {std::vector<int64_t>{0}, {3}, {2.5, 5, 3}},
        {std::vector<int64_t>{1}, {2}, {2, 4.5}},
        {std::vector<int64_t>{-1}, {2}, {2, 4.5}},
        {std::vector<int64_t>{1, 1, 0}, {}, {3.25}},
        {std::nullopt, {}, {3.25}},
        {std::vector<int64_t>{}, {2, 3}, {1, kNaN, 3, 4, 5, kNaN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape.size());
        ArrayOrScalar r = nanmean(a, c.axes);
        if (c.shape.empty()) {
            ASSERT_TRUE(std::holds_alternative<Scalar>(r));
            EXPECT_EQ(std::get<double>(std::get<Scalar>(r)), c.expected[0]);
        } else {
            ASSERT_TRUE(std::holds_alternative<NdArray>(r));
            EXPECT_EQ(std::get<NdArray>(r).shape(), c.shape);
            expectValues(std::get<NdArray>(r), c.expected);
        }
    }

    // The elements run from 0 to 23, so the overall mean is 11.5.
    NdArray cube = counting({2, 3, 4});
    EXPECT_EQ(std::get<double>(std::get<Scalar>(nanmean(cube))), 11.5);
    // Non-adjacent axes: the mean over axes 0 and 2 of i*12 + j*4 + k.
    ArrayOrScalar outer = nanmean(cube, std::vector<int64_t>{0, 2});
    // For j = 0 the mean of i*12 is 6 and that of k is 1.5, which makes 7.5; each step in j adds
    // 4.
    expectValues(std::get<NdArray>(outer), {7.5, 11.5, 15.5});
    ArrayOrScalar middle = nanmean(cube, std::vector<int64_t>{1});
    EXPECT_EQ(std::get<NdArray>(middle).shape(), (std::vector<int64_t>{2, 4}));
    // The first element averages 0, 4 and 8.
    expectValues(std::get<NdArray>(middle), {4, 5, 6, 7, 16, 17, 18, 19});

    // Even with nothing to reduce, the integers are converted to float64, while shape and values
    // stay.
    ArrayOrScalar unreduced = nanmean(counting({4, 5}, DType::int32), std::vector<int64_t>{});
    const NdArray& u = std::get<NdArray>(unreduced);
    EXPECT_EQ(u.dtype(), DType::float64);
    EXPECT_EQ(u.shape(), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(values(u), values(counting({4, 5})));

    // Single precision is kept: the columns average (1+3)/2 = 2 and (2+5)/2 = 3.5.
    ArrayOrScalar f32 = nanmean(arrayOf({1, 2, 3, 5}, {2, 2}, DType::float32), std::vector<int64_t>{0});
    EXPECT_EQ(std::get<NdArray>(f32).dtype(), DType::float32);
    expectValues(std::get<NdArray>(f32), {2, 3.5});
}

TEST(Reductions, NanMeanOfComplexAndAllNan)
{
    // NaN in the imaginary part drops the whole third element, real part included, so the mean is
    // (4+0i)/2 = 2.
    NdArray cpx = NdArray::fromShape({3}, DType::complex128);
    cpx.flat().set(0, Complex(1, 1));
    cpx.flat().set(1, Complex(3, -1));
    cpx.flat().set(2, Complex(0, kNaN));
    EXPECT_EQ(std::get<Complex>(std::get<Scalar>(nanmean(cpx))), Complex(2, 0));

    // A column without a usable value gives NaN and does not affect its neighbour, where (1+3)/2 =
    // 2.
    ArrayOrScalar cols = nanmean(arrayOf({kNaN, 1, kNaN, 3}, {2, 2}), std::vector<int64_t>{0});
    expectValues(std::get<NdArray>(cols), {kNaN, 2});
}

TEST(Reductions, EmptyArrays)
{
    // A start beyond the stop gives an empty slice. The slice is kept in a variable because e
    // refers to the array inside it. The mean of nothing is NaN, whereas the minimum and maximum
    // have no value to give and raise an error.
    IndexValue none = counting({5})[Slice(4, 2)];
    const NdArray& e = arrayIn(none);
    ASSERT_EQ(e.size(), 0);
    EXPECT_TRUE(std::isnan(std::get<double>(std::get<Scalar>(nanmean(e)))));
    expectError<ArrayError>([&] { nanmax(e); },
                            "nanmax failed: zero-size array to reduction operation maximum which has no identity");
    expectError<ArrayError>([&] { min(e); },
                            "min failed: zero-size array to reduction operation minimum which has no identity");

    // Slicing the first axis leaves shape {0, 3}. Reducing axis 1 leaves no rows to report, so the
    // result is empty; reducing axis 0 leaves three columns, each a mean of nothing.
    IndexValue rows = counting({3, 3})[Slice(3, 1)];
    const NdArray& r = arrayIn(rows);
    ASSERT_EQ(r.shape(), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(std::get<NdArray>(nanmean(r, std::vector<int64_t>{1})).shape(), (std::vector<int64_t>{0}));
    expectValues(std::get<NdArray>(nanmean(r, std::vector<int64_t>{0})), {kNaN, kNaN, kNaN});
}

TEST(Reductions, AxisErrorsCarryTheLibraryText)
{
    // With two axes the valid numbers are 0 and 1, so 2 is the first one out of range.
    NdArray a = counting({2, 3});
    expectError<ArrayError>([&] { nanmean(a, std::vector<int64_t>{2}); },
                            "nanmean failed: axis 2 is out of bounds for an array of 2 axes");
    // -1 and 1 name the same axis: refused rather than reduced once and read as a scalar.
    expectError<ArrayError>(
        [&] {
            // The negative axis is resolved first, -1 + 2 = 1, which is why the message names 1.
            nanmean(a, std::vector<int64_t>{-1, 1});
        },
        "nanmean failed: duplicate value in axes: 1");
}

TEST(Reductions, PlainMinMaxPropagateNan)
{
    // Unlike nanmin and nanmax, these let one NaN decide the result. It sits in the middle, so the
    // comparisons with the values before and after it are both covered.
    EXPECT_TRUE(std::isnan(std::get<double>(min(arrayOf({3, kNaN, 1}, {3})))));
    EXPECT_TRUE(std::isnan(std::get<double>(max(arrayOf({3, kNaN, 1}, {3})))));
    EXPECT_EQ(std::get<double>(min(arrayOf({3, -kInf, 1}, {3}))), -kInf);
    EXPECT_EQ(std::get<double>(max(arrayOf({3, 8, 1}, {1, 3}))), 8.0);
    EXPECT_EQ(std::get<int64_t>(max(arrayOf({3, 8, 1}, {3}, DType::int64))), 8);
}

TEST(Reductions, NormalizeMapsOntoZeroToOne)
{
    // The values map by (x - min) / (max - min), with NaN left out of both limits: (4-2)/(6-2) =
    // 0.5. The NaN itself stays in place.
    NdArray n = normalize(arrayOf({2, 4, kNaN, 6}, {2, 2}));
    EXPECT_EQ(n.shape(), (std::vector<int64_t>{2, 2}));
    expectValues(n, {0, 0.5, kNaN, 1});
    // Equal elements make the range zero; the result is defined as 0 and not as the NaN of 0/0.
    expectValues(normalize(arrayOf({5, 5}, {2})), {0, 0});
    EXPECT_EQ(normalize(arrayOf({1, 3}, {2}, DType::int32)).dtype(), DType::float64);
    EXPECT_EQ(normalize(arrayOf({1, 3}, {2}, DType::float32)).dtype(), DType::float32);
    // Complex values are scaled by magnitude: 5 and 0 become 1 and 0. The second element is left
    // as fromShape made it, which this relies on being zero.
    NdArray cpx = NdArray::fromShape({2}, DType::complex128);
    cpx.flat().set(0, Complex(3, 4));
    NdArray m = normalize(cpx);
    EXPECT_EQ(m.dtype(), DType::float64);
    expectValues(m, {1, 0});
}

using sondrix::testing::directDft;

// The fixed seed gives the same samples in each run, so a failure can be repeated.
std::vector<double> randomSamples(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) {
        v = dist(gen);
    }
    return x;
}

TEST(Transforms, RfftMatchesDirectTransform)
{
    // The lengths mix powers of two, other composites and primes such as 97 and 1031, because fast
    // transforms usually treat these differently. Real input gives n/2 + 1 bins with integer
    // division: 3 for n = 5 and 5 for n = 8.
    for (std::size_t n : {1, 2, 3, 4, 5, 6, 8, 12, 17, 64, 97, 100, 128, 1000, 1024, 1031}) {
        SCOPED_TRACE(n);
        const std::vector<double> x = randomSamples(n, static_cast<unsigned>(n));
        NdArray a = arrayOf(x, {static_cast<int64_t>(n)});
        NdArray f = rfft(a);
        EXPECT_EQ(f.dtype(), DType::complex128);
        ASSERT_EQ(f.shape(), (std::vector<int64_t>{static_cast<int64_t>(n / 2 + 1)}));
        const auto reference = directDft(x);
        long double largest = 0, worst = 0;
        const auto got = complexValues(f);
        for (std::size_t k = 0; k < got.size(); ++k) {
            // The worst error is measured against the largest bin, not bin by bin. Rounding errors
            // follow the size of the whole transform, so a bin close to zero would fail a relative
            // test of its own.
            largest = std::max(largest, std::abs(reference[k]));
            worst = std::max(worst, std::abs(std::complex<long double>(got[k]) - reference[k]));
        }
        EXPECT_LE(worst, 1e-12L * largest);
    }
}

TEST(Transforms, RfftOfOtherTypesAndRows)
{
    // Bin 0 is the sum 10, bin 1 is 1 - 2i - 3 + 4i = -2+2i, and bin 2 is 1 - 2 + 3 - 4 = -2.
    NdArray ints = arrayOf({1, 2, 3, 4}, {4}, DType::int32);
    const auto fi = complexValues(rfft(ints));
    const std::vector<std::complex<double>> expected{{10, 0}, {-2, 2}, {-2, 0}};
    ASSERT_EQ(fi.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LT(std::abs(fi[k] - expected[k]), 1e-14);
    }
    // A single 1 at the start has a flat spectrum of ones, which needs no rounding and can be
    // compared exactly.
    NdArray f32 = arrayOf({1, 0, 0, 0}, {4}, DType::float32);
    EXPECT_EQ(complexValues(rfft(f32)), (std::vector<std::complex<double>>{{1, 0}, {1, 0}, {1, 0}}));

    // Each row of a two-dimensional array is transformed along the last axis.
    NdArray rows = arrayOf({1, 1, 1, 1, 0, 1, 0, -1}, {2, 4});
    // Each row of four gives three bins, so v[4] is bin 1 of the second row: for {0, 1, 0, -1}
    // that is -i - i = -2i.
    NdArray f = rfft(rows);
    EXPECT_EQ(f.shape(), (std::vector<int64_t>{2, 3}));
    const auto v = complexValues(f);
    EXPECT_EQ(v[0], std::complex<double>(4, 0));
    EXPECT_NEAR(v[4].imag(), -2.0, 1e-15);

    // A transform over no points is refused; it does not return an empty array.
    IndexValue none = counting({3})[Slice(2, 1)];
    expectError<ArrayError>([&] { rfft(arrayIn(none)); },
                            "rfft failed: invalid number of data points (0) for a transform");
}

TEST(Transforms, Rfft2MatchesDirectTransform)
{
    // The sizes pair even and odd lengths on both axes, and {1, 5} covers a single row.
    for (auto [rows, cols] : {std::pair<int64_t, int64_t>{4, 6}, {5, 7}, {3, 8}, {1, 5}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        const std::vector<double> x = randomSamples(static_cast<std::size_t>(rows * cols), 7);
        NdArray f = rfft2(arrayOf(x, {rows, cols}));
        ASSERT_EQ(f.shape(), (std::vector<int64_t>{rows, cols / 2 + 1}));
        const auto got = complexValues(f);
        for (int64_t k0 = 0; k0 < rows; ++k0) {
            for (int64_t k1 = 0; k1 <= cols / 2; ++k1) {
                // The reference is the plain double sum in long double, so its own rounding stays
                // far below the tolerance where that type is wider than double.
                std::complex<long double> sum = 0;
                for (int64_t j0 = 0; j0 < rows; ++j0) {
                    for (int64_t j1 = 0; j1 < cols; ++j1) {
                        const long double angle =
                            -2.0L * std::numbers::pi_v<long double> *
                            (static_cast<long double>(j0 * k0) / rows + static_cast<long double>(j1 * k1) / cols);
                        sum += static_cast<long double>(x[static_cast<std::size_t>(j0 * cols + j1)]) *
                               std::complex<long double>(std::cos(angle), std::sin(angle));
                    }
                }
                // The last axis alone is halved, so a row holds cols/2 + 1 bins: for 4 x 6 the
                // element (1, 2) is at 1*4 + 2 = 6.
                const auto g = got[static_cast<std::size_t>(k0 * (cols / 2 + 1) + k1)];
                EXPECT_NEAR(g.real(), static_cast<double>(sum.real()), 1e-12);
                EXPECT_NEAR(g.imag(), static_cast<double>(sum.imag()), 1e-12);
            }
        }
    }
    // One axis is too few for this transform.
    EXPECT_THROW(rfft2(counting({4})), ArrayError);
}

TEST(Transforms, FrequencyAxis)
{
    // The frequencies are k / (n * d) for k from 0 to n/2: with n = 8 and d = 0.1 the step is 1 /
    // 0.8 = 1.25. A single sample gives NaN here, although its one bin has frequency 0.
    expectValues(rFFTfreq(8, 0.1), {0, 1.25, 2.5, 3.75, 5}, 1e-12);
    expectValues(rFFTfreq(5, 1.0), {0, 0.2, 0.4}, 1e-15);
    expectValues(rFFTfreq(1, 1.0), {kNaN});
    expectValues(rFFTfreq(6, 2.0), {0, 1.0 / 12, 2.0 / 12, 3.0 / 12}, 1e-15);
}

TEST(Histograms, CountsMatchNumpyAtBinEdges)
{
    // Expected counts as numpy.histogram(values, bins, range) gives them.
    std::vector<double> tricky;
    // 0.1 * k does not always land on the edge it seems to name: 0.1 * 3 is slightly more than
    // 0.3. Such values show whether an element is placed by comparing it with the edges or by a
    // rounded division alone.
    for (int k = 0; k <= 10; ++k) {
        tricky.push_back(0.1 * k);
    }
    for (double v : {-0.1, 1.1, kNaN, kInf, -kInf, 0.3, 0.7, 0.6, 0.9999999999999999, 1e-300, 0.30000000000000004,
                     0.29999999999999993}) {
        tricky.push_back(v);
    }
    std::vector<double> ramp;
    for (int k = -20; k <= 40; ++k) {
        ramp.push_back(0.1 * k);
    }
    // A bin holds its lower edge but not its upper one, except the last, which holds both. The
    // first case has 23 values, of which five lie outside or are not finite, so the counts add up
    // to 18. With lo equal to hi the range is widened by 0.5 on each side, so 1..1 becomes
    // 0.5..1.5 and the value 2 drops out. In the last case 0.1 * 7 is just over 0.7, which leaves
    // six values.
    const struct {
        std::vector<double> data;
        DType dtype;
        int nbins;
        double lo, hi;
        std::vector<double> counts;
    } cases[] = {
        {tricky, DType::float64, 10, 0.0, 1.0, {2, 1, 3, 2, 1, 2, 2, 1, 1, 3}},
        {{0, 1, 2, 3, 4, 5}, DType::int32, 4, 0, 5, {2, 1, 1, 2}},
        {{1, 1, 2, 0.5, 1.5}, DType::float64, 2, 1, 1, {1, 3}},
        {ramp, DType::float64, 7, -1.3, 2.9, {6, 6, 6, 6, 6, 6, 6}},
        {ramp, DType::float64, 3, 0.1, 0.7, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nbins);
        Histogram h =
            histogramLinBin(arrayOf(c.data, {static_cast<int64_t>(c.data.size())}, c.dtype), c.nbins, c.lo, c.hi);
        EXPECT_EQ(h.counts.dtype(), DType::float64);
        EXPECT_EQ(values(h.counts), c.counts);
        // There is one edge more than there are bins.
        EXPECT_EQ(h.edges.size(), c.nbins + 1);
    }
}

TEST(Histograms, EdgesAndFailures)
{
    // The two-dimensional input is counted as one flat list, and 1.0, equal to the upper limit,
    // falls into the last bin.
    Histogram h = histogramLinBin(arrayOf({0.1, 0.2, 0.9, 1.0}, {2, 2}), 4, 0.0, 1.0);
    expectValues(h.edges, {0, 0.25, 0.5, 0.75, 1});
    expectValues(h.counts, {2, 0, 0, 2});

    // A reversed range is an error, although equal limits are accepted. Each message is the
    // library's own text behind the function name.
    NdArray a = counting({3});
    expectError<ArrayError>([&] { histogramLinBin(a, 0, 0, 1); },
                            "histogramLinBin failed: the number of bins must be positive, got 0");
    expectError<ArrayError>([&] { histogramLinBin(a, 2, 1, 0); },
                            "histogramLinBin failed: max must be larger than min in the histogram range");
    expectError<ArrayError>([&] { histogramLinBin(a, 2, 0, kInf); },
                            "histogramLinBin failed: the histogram range is not finite");
    // Complex values have no place on a real axis of bins; the error type alone is checked here.
    EXPECT_THROW(histogramLinBin(NdArray::fromShape({2}, DType::complex128), 2, 0, 1), ArrayError);
}

TEST(Rearrange, SwapAxes)
{
    // The value at (i, j, k) is i*12 + j*4 + k, so each element tells where it came from. After
    // the exchange it must be found at (k, j, i), and the source array keeps its shape.
    NdArray a = counting({2, 3, 4});
    NdArray s = swapaxes(a, 0, 2);
    EXPECT_EQ(s.shape(), (std::vector<int64_t>{4, 3, 2}));
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, 3, 4}));
    for (int64_t i = 0; i < 2; ++i) {
        for (int64_t j = 0; j < 3; ++j) {
            for (int64_t k = 0; k < 4; ++k) {
                EXPECT_EQ(asDouble(std::get<Scalar>(s[IndexList{k, j, i}])), static_cast<double>(i * 12 + j * 4 + k));
            }
        }
    }
    // -1 counts from the end and means axis 2, so {2, 3, 4} becomes {2, 4, 3}.
    EXPECT_EQ(swapaxes(a, -1, 1).shape(), (std::vector<int64_t>{2, 4, 3}));

    std::vector<std::string> log;
    // The sink writes into the local log by reference, so it has to be removed before this test
    // returns.
    devlog::setSinkForTesting(
        [&](const std::string& name, int, const std::string& message) { log.push_back(name + "|" + message); });
    try {
        // Three axes are numbered 0 to 2. The library answers axis 3 with a null result, which the
        // binding turns into code 999.
        swapaxes(a, 0, 3);
        ADD_FAILURE();
    } catch (const VexaException& e) {
        EXPECT_EQ(e.code(), 999);
        EXPECT_EQ(e.message(), "Operation swapAxes returned null pointer");
    }
    // Removed before the comparison, so the sink is gone however that turns out.
    devlog::setSinkForTesting({});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "vexa|Error during swapAxes: VexaException(999): Operation swapAxes returned null pointer"}));
}

TEST(Utility, IsClose)
{
    // The results fit a strict relative bound: the difference must be below a fraction of the
    // larger magnitude. Two zeros make that bound zero, and 0 < 0 is false, so they do not count
    // as close; -5 and -5 do. At 1e300 a difference of about 1e288 is still close. NaN compares
    // false.
    const struct {
        double a, b;
        bool expected;
    } cases[] = {
        {1.0, 1.0 + 1e-10, true}, {1.0, 1.001, false}, {0.0, 0.0, false},
        {0.0, 1e-300, false},     {-5.0, -5.0, true},  {1e300, 1e300 * (1 + 1e-12), true},
        {kNaN, 1.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isClose(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
}

}  // namespace
