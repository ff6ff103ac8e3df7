// Discrete Fourier transforms in double precision: a radix-4/radix-2 Stockham FFT for powers of two
// and Bluestein's chirp transform for every other length. Plans are cached per length.
// THREADING: thread-safe (the plan cache is locked; work buffers are per thread).
#pragma once

#include <complex>
#include <cstddef>

namespace vexa::fft {

// X[k] = sum_j x[j] e^(-2 pi i j k / n), unscaled, in place; n >= 1.
void forward(std::complex<double>* data, std::size_t n);

// The n / 2 + 1 values of the forward transform of n real samples; n >= 1.
void realForward(const double* in, std::size_t n, std::complex<double>* out);

}  // namespace vexa::fft
