// The FFT kernel on its own: every length path (powers of two with radix-4 and radix-2 passes,
// Bluestein for the rest, the half-length real transform) against independent references.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "fft.h"
#include "support/dft.h"

namespace {

using cd = std::complex<double>;

// A fixed seed gives the same input on each run, so a failure can be repeated. The braces below
// guarantee that the real part is drawn before the imaginary one.
std::vector<cd> randomComplex(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<cd> x(n);
    for (auto& v : x) {
        v = {dist(gen), dist(gen)};
    }
    return x;
}

using sondrix::testing::directDft;

// Largest error relative to the largest magnitude of the reference.
long double relativeError(const std::vector<cd>& got, const std::vector<std::complex<long double>>& ref)
{
    long double largest = 0, worst = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) {
        largest = std::max(largest, std::abs(ref[k]));
        worst = std::max(worst, std::abs(std::complex<long double>(got[k]) - ref[k]));
    }
    // An all-zero reference has no magnitude to divide by, so the absolute error is returned.
    return largest > 0 ? worst / largest : worst;
}

TEST(FftKernel, ComplexForwardMatchesDirectTransform)
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 40; ++n) {
        lengths.push_back(n);
    }
    // The lengths beyond 40 mix powers of two with others such as 1021 (a prime), 1536 (3 * 512)
    // and 2187 (3^7), so both main paths also run at larger sizes.
    for (std::size_t n : {64, 128, 256, 512, 1000, 1021, 1024, 2048, 1536, 2187}) {
        lengths.push_back(n);
    }
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const auto x = randomComplex(n, static_cast<unsigned>(n));
        // forward() works in place, so the input is copied first and stays available for the
        // reference.
        auto y = x;
        vexa::fft::forward(y.data(), n);
        EXPECT_LE(relativeError(y, directDft(x)), 1e-13L);
    }
}

TEST(FftKernel, LargeLengthsShiftedImpulse)
{
    // An impulse at position p transforms to e^(-2 pi i p k / n): exact values at every k.
    for (std::size_t n : {std::size_t{1} << 18, std::size_t{100003}, std::size_t{262147}}) {
        SCOPED_TRACE(n);
        // The position has to be below the smallest length tested.
        const std::size_t p = 12345;
        std::vector<cd> x(n, cd(0, 0));
        x[p] = 1.0;
        vexa::fft::forward(x.data(), n);
        double worst = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // The product is reduced modulo n in integers, which is exact and keeps the angle
            // within one turn; for n = 100003 and k = 9, 111105 becomes 11102. It can pass 3 *
            // 10^9, hence the 64-bit type.
            const auto pk = static_cast<long double>((static_cast<unsigned long long>(p) * k) % n);
            const long double angle = -2.0L * std::numbers::pi_v<long double> * pk / static_cast<long double>(n);
            worst = std::max(
                worst, std::abs(x[k] - cd(static_cast<double>(std::cos(angle)), static_cast<double>(std::sin(angle)))));
        }
        EXPECT_LE(worst, 1e-12);
    }
}

TEST(FftKernel, LargeLengthsKeepEnergy)
{
    // A direct transform would take n * n steps here, so a known property is checked: without
    // scaling, the output energy is n times the input energy. The sums use long double so that
    // their own rounding stays well below the tolerance.
    for (std::size_t n : {std::size_t{1} << 17, std::size_t{131071}}) {
        SCOPED_TRACE(n);
        auto x = randomComplex(n, 5);
        long double before = 0, after = 0;
        for (const auto& v : x) {
            before += std::norm(std::complex<long double>(v));
        }
        vexa::fft::forward(x.data(), n);
        for (const auto& v : x) {
            after += std::norm(std::complex<long double>(v));
        }
        EXPECT_NEAR(static_cast<double>(after / (before * n)), 1.0, 1e-12);
    }
}

TEST(FftKernel, RealForwardMatchesComplexTransform)
{
    for (std::size_t n : {1, 2, 3, 4, 6, 7, 10, 16, 30, 31, 64, 250, 1024, 4096, 65536}) {
        SCOPED_TRACE(n);
        std::mt19937 gen(static_cast<unsigned>(n));
        std::normal_distribution<double> dist;
        std::vector<double> x(n);
        std::vector<cd> z(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = dist(gen);
            z[i] = x[i];
        }
        vexa::fft::forward(z.data(), n);
        // A real input has a mirrored spectrum, so n / 2 + 1 values describe it: 4 of them for n =
        // 6 and also for n = 7. These are compared with the same positions of the complex
        // transform.
        std::vector<cd> out(n / 2 + 1);
        vexa::fft::realForward(x.data(), n, out.data());
        double largest = 0, worst = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            largest = std::max(largest, std::abs(z[k]));
            worst = std::max(worst, std::abs(out[k] - z[k]));
        }
        // The bound scales with the largest value, since single outputs may be close to zero.
        EXPECT_LE(worst, 1e-13 * largest);
    }
}

}  // namespace
