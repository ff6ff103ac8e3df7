#pragma once
// The direct discrete Fourier transform in long double: an independent reference for the fast transforms.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace sondrix::testing {

// X[k] = sum_j x[j] e^(-2 pi i j k / n); `T` is a real or complex sample type.
template <typename T>
std::vector<std::complex<long double>> directDft(const std::vector<T>& x)
{
    const std::size_t n = x.size();
    // e^(-2 pi i m / n) for every m, so each term is one table look-up.
    std::vector<std::complex<long double>> w(n);
    for (std::size_t m = 0; m < n; ++m) {
        const long double angle =
            -2.0L * std::numbers::pi_v<long double> * static_cast<long double>(m) / static_cast<long double>(n);
        w[m] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<std::complex<long double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            sum += std::complex<long double>(x[j]) * w[(j * k) % n];
        }
        out[k] = sum;
    }
    return out;
}

}  // namespace sondrix::testing
