/*
 * Converts element types to and from their integer codes, and element types, reals, complex
 * numbers and scalars to text. Complex and scalar text both go through formatReal for their real
 * numbers, so a change there shows in all of them.
 */
#include "arrays/base/dtype.h"

#include <charconv>
#include <cmath>

#include "arrays/base/errors.h"

namespace sondrix::arrays {

DType dtypeFromValue(int code)
{
    // The bounds follow the enum's codes 0 to 5; a new member needs the upper one raised, and a
    // case in toString.
    if (code < 0 || code > 5) {
        throw InvalidArgumentError("Unknown DType value: " + std::to_string(code));
    }
    return static_cast<DType>(code);
}

int dtypeValue(DType dtype)
{
    return static_cast<int>(dtype);
}

std::string toString(DType dtype)
{
    switch (dtype) {
        case DType::float32:
            return "DType.float32";
        case DType::float64:
            return "DType.float64";
        case DType::complex64:
            return "DType.complex64";
        case DType::complex128:
            return "DType.complex128";
        case DType::int32:
            return "DType.int32";
        case DType::int64:
            return "DType.int64";
    }
    return "DType.unknown";
}

bool isComplex(DType dtype)
{
    return dtype == DType::complex64 || dtype == DType::complex128;
}

bool isInteger(DType dtype)
{
    return dtype == DType::int32 || dtype == DType::int64;
}

std::string formatReal(double value)
{
    // NaN and the infinities are handled first because std::to_chars would write them as "nan" and
    // "inf".
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);
    // Whole numbers come out bare, so 2 becomes "2.0"; "1.5" and "1e+30" already show that they
    // are reals and stay as they are.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string Complex::toString() const
{
    // A negative or NaN imaginary part brings its own text.
    const std::string sign = imag_ >= 0 ? "+" : "";
    return "(" + formatReal(real_) + sign + formatReal(imag_) + "i)";
}

std::string toString(const Scalar& value)
{
    if (const auto* i = std::get_if<int64_t>(&value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return formatReal(*d);
    }
    return std::get<Complex>(value).toString();
}

std::string typeName(const Scalar& value)
{
    // The indexes follow the order of the alternatives in Scalar, so reordering the variant would
    // change the names.
    switch (value.index()) {
        case 0:
            return "int";
        case 1:
            return "double";
        default:
            return "Complex";
    }
}

}  // namespace sondrix::arrays
