// Element-wise arithmetic, rearrangement and element-wise functions.
#include <xtensor/xcomplex.hpp>
#include <xtensor/xmanipulation.hpp>
#include <xtensor/xmath.hpp>

#include "vexa_array.h"

using namespace vexa;

namespace {

bool isComplexCode(Code c)
{
    return c == C64 || c == C128;
}
bool isIntegerCode(Code c)
{
    return c == I32 || c == I64;
}

// numpy's promotion of two array element types.
Code promote(Code a, Code b)
{
    if (a == b) {
        return a;
    }
    const bool anyComplex = isComplexCode(a) || isComplexCode(b);
    const bool anyInt = isIntegerCode(a) || isIntegerCode(b);
    if (isIntegerCode(a) && isIntegerCode(b)) {
        return I64;
    }
    if (anyComplex) {
        // complex64 survives only next to float32 (or itself).
        const bool onlySingle = (a == C64 || a == F32) && (b == C64 || b == F32);
        return onlySingle ? C64 : C128;
    }
    if (anyInt) {
        return F64;  // any integer with any real
    }
    return F64;  // float32 with float64
}

template <typename Fn>
decltype(auto) withType(Code c, Fn&& fn)
{
    switch (c) {
        case F32:
            return fn(float{});
        case F64:
            return fn(double{});
        case C64:
            return fn(c64{});
        case C128:
            return fn(c128{});
        case I32:
            return fn(int32_t{});
        default:
            return fn(int64_t{});
    }
}

template <typename T>
Arr<T> storageAs(Array& a)
{
    return visitArray(a, [](auto& x) -> Arr<T> { return convertStorage<T>(x); });
}

enum class Op { add, subtract, multiply, divide, atan2, pow };

template <typename T>
T wrapInt(T a, T b, Op op)
{
    using U = std::make_unsigned_t<T>;
    switch (op) {
        case Op::add:
            return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
        case Op::subtract:
            return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
        default:
            return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    }
}

template <typename T>
T intPow(T base, T exponent)
{
    if (exponent < 0) {
        throw Failure(VEXA_ERR_INVALID_ARG, "integers to negative integer powers are not allowed");
    }
    using U = std::make_unsigned_t<T>;
    U result = 1, b = static_cast<U>(base);
    for (auto e = static_cast<U>(exponent); e != 0; e >>= 1) {
        if (e & 1) {
            result *= b;
        }
        b *= b;
    }
    return static_cast<T>(result);
}

template <typename T>
T apply(T a, T b, Op op)
{
    if constexpr (std::is_integral_v<T>) {
        if (op == Op::pow) {
            return intPow(a, b);
        }
        return wrapInt(a, b, op);
    } else {
        switch (op) {
            case Op::add:
                return a + b;
            case Op::subtract:
                return a - b;
            case Op::multiply:
                return a * b;
            case Op::divide:
                return a / b;
            case Op::pow:
                return std::pow(a, b);
            default:
                if constexpr (isComplexV<T>) {
                    throw Failure(VEXA_ERR_TYPE_MISMATCH, "atan2 is not defined for complex values");
                } else {
                    return std::atan2(a, b);
                }
        }
    }
}

template <typename T>
void* binaryTyped(Array& a, Array& b, Op op)
{
    const Arr<T> x = storageAs<T>(a);
    const Arr<T> y = storageAs<T>(b);
    const bool sameShape = Shape(x.shape().begin(), x.shape().end()) == Shape(y.shape().begin(), y.shape().end());
    if (!sameShape && y.size() != 1 && x.size() != 1) {
        throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "operands need the same shape or one element");
    }
    const bool scalarRight = !sameShape && y.size() == 1;
    auto out = makeStorage<T>(scalarRight || sameShape ? Shape(x.shape().begin(), x.shape().end())
                                                       : Shape(y.shape().begin(), y.shape().end()));
    const std::size_t n = out.size();
    T* o = out.data();
    const T* px = x.data();
    const T* py = y.data();
    if (sameShape) {
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = apply(px[i], py[i], op);
        }
    } else if (scalarRight) {
        const T s = py[0];
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = apply(px[i], s, op);
        }
    } else {
        const T s = px[0];
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = apply(s, py[i], op);
        }
    }
    return newHandle(std::move(out));
}

int binary(void* a, void* b, void** out, Op op)
{
    return guarded([&] {
        if (out == nullptr) {
            throw Failure(VEXA_ERR_NULL_POINTER, "null out-parameter");
        }
        Array& x = arrayOf(a);
        Array& y = arrayOf(b);
        Code c = promote(codeOf(x), codeOf(y));
        // True division and atan2 of integers give reals, as in numpy.
        if ((op == Op::divide || op == Op::atan2) && isIntegerCode(c)) {
            c = F64;
        }
        *out = withType(c, [&](auto tag) { return binaryTyped<decltype(tag)>(x, y, op); });
    });
}

// Real- or complex-valued functions: integers are computed as float64.
Code floatCode(Code c)
{
    return isIntegerCode(c) ? F64 : c;
}

// Same: the result has the (floating) input type; Real: the real type of that precision.
enum class Result { same, real };

template <Result kind, typename Fn>
int unary(void* a, void** out, Fn&& fn)
{
    return guarded([&] {
        if (out == nullptr) {
            throw Failure(VEXA_ERR_NULL_POINTER, "null out-parameter");
        }
        Array& x = arrayOf(a);
        *out = withType(floatCode(codeOf(x)), [&](auto inTag) -> void* {
            using In = decltype(inTag);
            if constexpr (std::is_integral_v<In>) {
                throw Failure(VEXA_ERR_RUNTIME, "integer input reached a floating function");
            } else {
                using Out = std::conditional_t<kind == Result::same, In, typename RealOf<In>::type>;
                const Arr<In> in = storageAs<In>(x);
                Arr<Out> result = fn(in, Out{});
                return newHandle(std::move(result));
            }
        });
    });
}

template <typename Out, typename In, typename Fn>
Arr<Out> mapElements(const Arr<In>& x, Fn&& fn)
{
    auto result = makeStorage<Out>(Shape(x.shape().begin(), x.shape().end()));
    const In* src = x.data();
    Out* dst = result.data();
    for (std::size_t i = 0, n = x.size(); i < n; ++i) {
        dst[i] = static_cast<Out>(fn(src[i]));
    }
    return result;
}

template <typename Out, typename E>
Arr<Out> evalAs(E&& expression)
{
    return xt::cast<Out>(std::forward<E>(expression));
}

}  // namespace

extern "C" {

VEXA_API int add_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::add);
}
VEXA_API int subtract_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::subtract);
}
VEXA_API int multiply_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::multiply);
}
VEXA_API int divide_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::divide);
}
VEXA_API int atan2_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::atan2);
}
VEXA_API int pow_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out, Op::pow);
}

VEXA_API void* transpose_variant_array(void* a)
{
    return guardedHandle([&]() -> void* {
        return visitArray(arrayOf(a), [](auto& x) -> void* {
            using T = typename std::decay_t<decltype(x)>::value_type;
            Arr<T> result = xt::transpose(x);
            return newHandle(std::move(result));
        });
    });
}

VEXA_API void* swapaxes_variant_array(void* a, int32_t axis1, int32_t axis2)
{
    return guardedHandle([&]() -> void* {
        Array& x = arrayOf(a);
        const auto nd = static_cast<int32_t>(shapeOf(x).size());
        auto normal = [nd](int32_t axis) {
            const int32_t r = axis < 0 ? axis + nd : axis;
            if (r < 0 || r >= nd) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "axis " + std::to_string(axis) +
                                                          " is out of bounds for an array of " + std::to_string(nd) +
                                                          " axes");
            }
            return static_cast<std::size_t>(r);
        };
        const std::size_t i = normal(axis1), j = normal(axis2);
        std::vector<std::size_t> perm(static_cast<std::size_t>(nd));
        for (std::size_t k = 0; k < perm.size(); ++k) {
            perm[k] = k;
        }
        std::swap(perm[i], perm[j]);
        return visitArray(x, [&](auto& values) -> void* {
            using T = typename std::decay_t<decltype(values)>::value_type;
            Arr<T> result = xt::transpose(values, perm);
            return newHandle(std::move(result));
        });
    });
}

VEXA_API int sqrt_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::sqrt(x)); });
}
VEXA_API int log_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::log(x)); });
}
VEXA_API int log10_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::log10(x)); });
}
VEXA_API int exp_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::exp(x)); });
}
VEXA_API int sin_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::sin(x)); });
}
VEXA_API int cos_array(void* a, void** out)
{
    return unary<Result::same>(a, out, [](const auto& x, auto tag) { return evalAs<decltype(tag)>(xt::cos(x)); });
}

VEXA_API int abs_array(void* a, void** out)
{
    return unary<Result::real>(a, out, [](const auto& x, auto tag) {
        return mapElements<decltype(tag)>(x, [](auto v) { return std::abs(v); });
    });
}

VEXA_API int real_array(void* a, void** out)
{
    return unary<Result::real>(a, out, [](const auto& x, auto tag) {
        return mapElements<decltype(tag)>(x, [](auto v) { return std::real(v); });
    });
}

VEXA_API int imag_array(void* a, void** out)
{
    return unary<Result::real>(a, out, [](const auto& x, auto tag) {
        return mapElements<decltype(tag)>(x, [](auto v) { return std::imag(v); });
    });
}

VEXA_API int angle_array(void* a, void** out)
{
    return unary<Result::real>(a, out, [](const auto& x, auto tag) {
        using Out = decltype(tag);
        using In = typename std::decay_t<decltype(x)>::value_type;
        if constexpr (isComplexV<In>) {
            return evalAs<Out>(xt::arg(x));
        } else {
            // Like atan2(0, x): pi for negative reals (and -0.0), 0 otherwise.
            auto result = makeStorage<Out>(Shape(x.shape().begin(), x.shape().end()));
            for (std::size_t i = 0; i < x.size(); ++i) {
                result.data()[i] = static_cast<Out>(std::atan2(In(0), x.data()[i]));
            }
            return result;
        }
    });
}

VEXA_API int complex_rotate_array(void* a, double angle, void** out)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return unary<Result::real>(a, out, [c, s](const auto& x, auto tag) {
        using Out = decltype(tag);
        using In = typename std::decay_t<decltype(x)>::value_type;
        auto result = makeStorage<Out>(Shape(x.shape().begin(), x.shape().end()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            const In v = x.data()[i];
            // Real part of v * e^(i angle).
            if constexpr (isComplexV<In>) {
                result.data()[i] = static_cast<Out>(double(v.real()) * c - double(v.imag()) * s);
            } else {
                result.data()[i] = static_cast<Out>(double(v) * c);
            }
        }
        return result;
    });
}

}  // extern "C"
