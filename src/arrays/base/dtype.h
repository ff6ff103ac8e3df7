// Element types of arrays and the complex scalar.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace sondrix::arrays {

// The native code of each member is what the library reports and receives.
enum class DType : int { float32 = 0, float64 = 1, complex64 = 2, complex128 = 3, int32 = 4, int64 = 5 };

// Raises InvalidArgumentError "Unknown DType value: <code>" for any other code.
DType dtypeFromValue(int code);
int dtypeValue(DType dtype);
std::string toString(DType dtype);  // "DType.float64"
bool isComplex(DType dtype);
bool isInteger(DType dtype);

// Immutable complex scalar of two 64-bit reals; a NaN part is never equal to anything.
class Complex {
public:
    constexpr Complex(double realPart, double imagPart) : real_(realPart), imag_(imagPart) {}
    constexpr double real() const { return real_; }
    constexpr double imag() const { return imag_; }
    bool operator==(const Complex& other) const { return real_ == other.real_ && imag_ == other.imag_; }
    std::string toString() const;  // "(1.5+2.0i)", "(1.5-2.0i)"

private:
    double real_;
    double imag_;
};

// One element as read from an array: an integer for integer arrays, a real for real arrays,
// a Complex for complex arrays.
using Scalar = std::variant<int64_t, double, Complex>;

// Shortest exact form of a real with at least one decimal ("2.0", "1.5", "NaN", "Infinity").
std::string formatReal(double value);
std::string toString(const Scalar& value);
// The runtime type name used in error texts: "int", "double", "Complex".
std::string typeName(const Scalar& value);

}  // namespace sondrix::arrays
