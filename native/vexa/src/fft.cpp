#include "fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace vexa::fft {

namespace {

using cd = std::complex<double>;

// Plain complex product: no NaN/infinity recovery, which the transform does not need.
inline cd mul(cd a, cd b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// j * z
inline cd timesJ(cd z)
{
    return {-z.imag(), z.real()};
}

bool isPowerOfTwo(std::size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

struct Pow2Plan {
    std::size_t n;
    std::vector<cd> w;  // e^(-2 pi i p / n) for p < n / 4 (stage k uses every 4^k-th entry)

    explicit Pow2Plan(std::size_t size) : n(size), w(std::max<std::size_t>(size / 4, 1))
    {
        for (std::size_t p = 0; p < w.size(); ++p) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(p) / static_cast<double>(n);
            w[p] = {std::cos(angle), std::sin(angle)};
        }
    }

    // One radix-4 pass of a sub-transform of length len with stride s; twiddles every tstep-th entry.
    static void radix4(std::size_t len, std::size_t s, const cd* __restrict x, cd* __restrict y, const cd* w,
                       std::size_t tstep)
    {
        const std::size_t n1 = len / 4;
        if (s == 1) {
            for (std::size_t p = 0; p < n1; ++p) {
                const cd w1 = w[p * tstep];
                const cd w2 = mul(w1, w1);
                const cd w3 = mul(w1, w2);
                const cd a = x[p], b = x[p + n1], c = x[p + 2 * n1], d = x[p + 3 * n1];
                const cd apc = a + c, amc = a - c, bpd = b + d, jbmd = timesJ(b - d);
                y[4 * p] = apc + bpd;
                y[4 * p + 1] = mul(w1, amc - jbmd);
                y[4 * p + 2] = mul(w2, apc - bpd);
                y[4 * p + 3] = mul(w3, amc + jbmd);
            }
            return;
        }
        for (std::size_t p = 0; p < n1; ++p) {
            const cd w1 = w[p * tstep];
            const cd w2 = mul(w1, w1);
            const cd w3 = mul(w1, w2);
            const cd* xa = x + s * p;
            const cd* xb = x + s * (p + n1);
            const cd* xc = x + s * (p + 2 * n1);
            const cd* xd = x + s * (p + 3 * n1);
            cd* y0 = y + s * (4 * p);
            cd* y1 = y0 + s;
            cd* y2 = y1 + s;
            cd* y3 = y2 + s;
            for (std::size_t q = 0; q < s; ++q) {
                const cd a = xa[q], b = xb[q], c = xc[q], d = xd[q];
                const cd apc = a + c, amc = a - c, bpd = b + d, jbmd = timesJ(b - d);
                y0[q] = apc + bpd;
                y1[q] = mul(w1, amc - jbmd);
                y2[q] = mul(w2, apc - bpd);
                y3[q] = mul(w3, amc + jbmd);
            }
        }
    }

    void run(cd* data, cd* work) const
    {
        cd* src = data;
        cd* dst = work;
        std::size_t len = n, s = 1, tstep = 1;
        while (len >= 4) {
            radix4(len, s, src, dst, w.data(), tstep);
            std::swap(src, dst);
            len /= 4;
            s *= 4;
            tstep *= 4;
        }
        if (len == 2) {
            for (std::size_t q = 0; q < s; ++q) {
                const cd a = src[q], b = src[q + s];
                dst[q] = a + b;
                dst[q + s] = a - b;
            }
            std::swap(src, dst);
        }
        if (src != data) {
            std::copy(src, src + n, data);
        }
    }
};

std::vector<cd>& workBuffer(int which, std::size_t n)
{
    thread_local std::vector<cd> buffers[3];
    auto& b = buffers[which];
    if (b.size() < n) {
        b.resize(n);
    }
    return b;
}

template <typename Plan>
std::shared_ptr<const Plan> planFor(std::size_t n)
{
    static std::mutex mutex;
    static std::map<std::size_t, std::shared_ptr<const Plan>> plans;
    std::lock_guard lock(mutex);
    auto it = plans.find(n);
    if (it != plans.end()) {
        return it->second;
    }
    if (plans.size() >= 16) {
        plans.clear();
    }
    auto plan = std::make_shared<const Plan>(n);
    plans.emplace(n, plan);
    return plan;
}

void runPow2(cd* data, std::size_t n)
{
    if (n == 1) {
        return;
    }
    auto plan = planFor<Pow2Plan>(n);
    plan->run(data, workBuffer(0, n).data());
}

struct BluesteinPlan {
    std::size_t n;
    std::size_t m;
    std::vector<cd> chirp;   // e^(-i pi k^2 / n)
    std::vector<cd> kernel;  // transform of the conjugate chirp, divided by m

    explicit BluesteinPlan(std::size_t size) : n(size), m(1), chirp(size)
    {
        while (m < 2 * n - 1) {
            m *= 2;
        }
        for (std::size_t k = 0; k < n; ++k) {
            // k^2 mod 2n keeps the angle exact for large k.
            const auto k2 = static_cast<unsigned long long>(k) * k % (2ULL * n);
            const double angle = -std::numbers::pi * static_cast<double>(k2) / static_cast<double>(n);
            chirp[k] = {std::cos(angle), std::sin(angle)};
        }
        kernel.assign(m, cd(0, 0));
        kernel[0] = std::conj(chirp[0]);
        for (std::size_t k = 1; k < n; ++k) {
            kernel[k] = kernel[m - k] = std::conj(chirp[k]);
        }
        std::vector<cd> work(m);
        Pow2Plan(m).run(kernel.data(), work.data());
        const double scale = 1.0 / static_cast<double>(m);
        for (auto& v : kernel) {
            v *= scale;
        }
    }

    void run(cd* data) const
    {
        auto& a = workBuffer(1, m);
        for (std::size_t k = 0; k < n; ++k) {
            a[k] = mul(data[k], chirp[k]);
        }
        std::fill(a.begin() + static_cast<std::ptrdiff_t>(n), a.begin() + static_cast<std::ptrdiff_t>(m), cd(0, 0));
        runPow2(a.data(), m);
        // Inverse transform of the product through the forward one: conj(F(conj(z))).
        for (std::size_t k = 0; k < m; ++k) {
            a[k] = std::conj(mul(a[k], kernel[k]));
        }
        runPow2(a.data(), m);
        for (std::size_t k = 0; k < n; ++k) {
            data[k] = mul(std::conj(a[k]), chirp[k]);
        }
    }
};

// Twiddles of the split step that turns a half-length complex transform into a real one.
struct RealPlan {
    std::size_t n;
    std::vector<cd> w;  // e^(-2 pi i k / n), k <= n / 2

    explicit RealPlan(std::size_t size) : n(size), w(size / 2 + 1)
    {
        for (std::size_t k = 0; k < w.size(); ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
            w[k] = {std::cos(angle), std::sin(angle)};
        }
    }
};

}  // namespace

void forward(std::complex<double>* data, std::size_t n)
{
    if (n <= 1) {
        return;
    }
    if (isPowerOfTwo(n)) {
        runPow2(data, n);
    } else {
        planFor<BluesteinPlan>(n)->run(data);
    }
}

void realForward(const double* in, std::size_t n, std::complex<double>* out)
{
    if (n % 2 != 0 || n < 2) {
        auto& z = workBuffer(2, n);
        for (std::size_t k = 0; k < n; ++k) {
            z[k] = {in[k], 0.0};
        }
        forward(z.data(), n);
        std::copy(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1), out);
        return;
    }
    // Even n: the samples pair up as one complex sequence of half the length.
    const std::size_t h = n / 2;
    auto& z = workBuffer(2, h);
    for (std::size_t k = 0; k < h; ++k) {
        z[k] = {in[2 * k], in[2 * k + 1]};
    }
    forward(z.data(), h);
    auto plan = planFor<RealPlan>(n);
    for (std::size_t k = 0; k <= h; ++k) {
        const cd zk = z[k % h];
        const cd znk = std::conj(z[(h - k) % h]);
        const cd even = 0.5 * (zk + znk);
        const cd odd = mul(cd(0.0, -0.5), zk - znk);
        out[k] = even + mul(plan->w[k], odd);
    }
}

}  // namespace vexa::fft
