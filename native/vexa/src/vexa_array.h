// The array behind a vexa handle, and the helpers every part of the C interface shares.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <xtensor/xarray.hpp>

#include "vexa_c_libs.h"

namespace vexa {

// Large buffers: a few recently released ones are kept for reuse (a new result of a similar size then
// needs neither page faults nor zeroing), others are fresh 2 MiB-aligned anonymous mappings offered
// transparent huge pages. With `zeroed` the buffer comes back all zero bytes: a fresh mapping already is
// (its pages are cleared by the kernel when first touched, so no separate pass runs), a reused one is cleared.
// THREADING: thread-safe.
void* allocateLarge(std::size_t bytes, bool zeroed = false);
void freeLarge(void* p, std::size_t bytes) noexcept;

// While one is alive on a thread, every buffer LargePageAllocator hands out there is all zero bytes.
// THREADING: per thread.
class ZeroedAllocationScope {
public:
    ZeroedAllocationScope() noexcept : previous_(active_) { active_ = true; }
    ~ZeroedAllocationScope() { active_ = previous_; }
    ZeroedAllocationScope(const ZeroedAllocationScope&) = delete;
    ZeroedAllocationScope& operator=(const ZeroedAllocationScope&) = delete;
    static bool active() noexcept { return active_; }

private:
    static inline thread_local bool active_ = false;
    bool previous_;
};

template <typename T>
struct LargePageAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t{4} << 20;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        const bool zeroed = ZeroedAllocationScope::active();
        if (bytes >= kLarge) {
            return static_cast<T*>(allocateLarge(bytes, zeroed));
        }
        void* p = ::operator new(bytes);
        if (zeroed) {
            std::memset(p, 0, bytes);
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kLarge) {
            ::operator delete(p);
        } else {
            freeLarge(p, n * sizeof(T));
        }
    }
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

using c64 = std::complex<float>;
using c128 = std::complex<double>;

template <typename T>
using Arr = xt::xarray<T, xt::layout_type::row_major, LargePageAllocator<T>>;

// Alternatives in element-type code order: 0 float32, 1 float64, 2 complex64, 3 complex128, 4 int32, 5 int64.
using Storage = std::variant<Arr<float>, Arr<double>, Arr<c64>, Arr<c128>, Arr<int32_t>, Arr<int64_t>>;

enum Code : int { F32 = 0, F64 = 1, C64 = 2, C128 = 3, I32 = 4, I64 = 5 };

using Shape = std::vector<std::size_t>;

struct Array {
    Storage data;
    std::string text;  // the last text form handed out by array_to_string
};

template <typename T>
struct CodeOf;
template <>
struct CodeOf<float> {
    static constexpr Code value = F32;
};
template <>
struct CodeOf<double> {
    static constexpr Code value = F64;
};
template <>
struct CodeOf<c64> {
    static constexpr Code value = C64;
};
template <>
struct CodeOf<c128> {
    static constexpr Code value = C128;
};
template <>
struct CodeOf<int32_t> {
    static constexpr Code value = I32;
};
template <>
struct CodeOf<int64_t> {
    static constexpr Code value = I64;
};

template <typename T>
inline constexpr bool isComplexV = std::is_same_v<T, c64> || std::is_same_v<T, c128>;

template <typename T>
struct RealOf {
    using type = T;
};
template <typename T>
struct RealOf<std::complex<T>> {
    using type = T;
};

// A failure inside the library: becomes the status and the last error text.
struct Failure : std::runtime_error {
    Failure(vexa_status_t s, const std::string& text) : std::runtime_error(text), status(s) {}
    vexa_status_t status;
};

void setLastError(const std::string& text);

// Runs body, turning every exception into a status and the last error text.
template <typename Body>
int guarded(Body&& body) noexcept
{
    try {
        body();
        return VEXA_OK;
    } catch (const Failure& f) {
        setLastError(f.what());
        return f.status;
    } catch (const std::bad_alloc&) {
        setLastError("memory allocation failed");
        return VEXA_ERR_MEMORY_ALLOCATION;
    } catch (const std::exception& e) {
        setLastError(e.what());
        return VEXA_ERR_RUNTIME;
    } catch (...) {
        setLastError("unknown failure");
        return VEXA_ERR_RUNTIME;
    }
}

// Runs body returning a new Array*, or null with the last error text on any failure.
template <typename Body>
void* guardedHandle(Body&& body) noexcept
{
    void* result = nullptr;
    int status = guarded([&] { result = body(); });
    return status == VEXA_OK ? result : nullptr;
}

Array& arrayOf(void* handle);
inline Code codeOf(const Array& a)
{
    return static_cast<Code>(a.data.index());
}
Shape shapeOf(const Array& a);
std::size_t sizeOf(const Array& a);
Shape shapeFromC(int ndim, const int64_t* shape);

template <typename T>
Arr<T> makeStorage(const Shape& shape)
{
    return Arr<T>::from_shape(shape);
}

// A storage whose elements are all zero (every element type's zero is all zero bytes).
template <typename T>
Arr<T> makeZeroedStorage(const Shape& shape)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const ZeroedAllocationScope zeroed;
    return Arr<T>::from_shape(shape);
}

// Allocates a new Array holding the given storage (ownership goes to the caller's handle).
template <typename T>
void* newHandle(Arr<T>&& values)
{
    return new Array{Storage(std::move(values)), {}};
}

// Numeric conversion as the library defines it: complex to real keeps the real part; real to integer
// truncates toward zero and refuses NaN, infinities and values out of range.
template <typename To, typename From>
To convertValue(From v)
{
    if constexpr (isComplexV<To>) {
        if constexpr (isComplexV<From>) {
            return To(static_cast<typename To::value_type>(v.real()), static_cast<typename To::value_type>(v.imag()));
        } else {
            return To(static_cast<typename To::value_type>(v), 0);
        }
    } else if constexpr (isComplexV<From>) {
        return convertValue<To>(v.real());
    } else if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>) {
        const double d = static_cast<double>(v);
        // 2^63 and 2^31 are exact in double; the range is half-open above.
        const double hi = std::ldexp(1.0, std::numeric_limits<To>::digits);
        if (!(std::trunc(d) >= -hi && std::trunc(d) < hi)) {
            throw Failure(VEXA_ERR_INVALID_ARG, "cannot convert " + std::to_string(d) + " to an integer element");
        }
        return static_cast<To>(std::trunc(d));
    } else if constexpr (std::is_integral_v<To> && std::is_integral_v<From>) {
        if (!std::in_range<To>(v)) {
            throw Failure(VEXA_ERR_INVALID_ARG, "integer " + std::to_string(v) + " out of the element range");
        }
        return static_cast<To>(v);
    } else {
        return static_cast<To>(v);
    }
}

// A new storage of element type To holding the elements of `in` converted.
template <typename To, typename From>
Arr<To> convertStorage(const Arr<From>& in)
{
    if constexpr (std::is_same_v<To, From>) {
        return in;
    } else {
        auto out = makeStorage<To>(Shape(in.shape().begin(), in.shape().end()));
        const From* src = in.data();
        To* dst = out.data();
        const std::size_t n = in.size();
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = convertValue<To>(src[i]);
        }
        return out;
    }
}

// Calls fn(Arr<T>&) with the array's storage.
template <typename Fn>
decltype(auto) visitArray(Array& a, Fn&& fn)
{
    return std::visit(std::forward<Fn>(fn), a.data);
}

// The selected positions of one axis: start, step and count.
struct AxisSelection {
    std::size_t start;
    std::size_t step;
    std::size_t count;
};

// Checks a selection by starts, stops and steps against a shape (start == stop selects start alone).
std::vector<AxisSelection> selectionOf(const Shape& shape, const int64_t* starts, const int64_t* stops,
                                       const int64_t* steps, int n);

}  // namespace vexa
