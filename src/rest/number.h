#pragma once
// A JSON number that remembers whether it came as an integer or as a real ("NaN", "INF", "-INF" included).
#include <cstdint>
#include <variant>

#include <QString>

namespace sondrix::rest {

class Number {
public:
    constexpr Number() : v_(qint64(0)) {}
    constexpr Number(int v) : v_(qint64(v)) {}
    constexpr Number(qint64 v) : v_(v) {}
    constexpr Number(double v) : v_(v) {}

    bool isInteger() const { return std::holds_alternative<qint64>(v_); }
    double toDouble() const;
    // The integer it holds; a real converts only when it is whole and fits (else RangeError).
    qint64 toInt64() const;

    // Same value: 3 equals 3.0; not-a-number equals not-a-number, so values stay usable in sets.
    bool operator==(const Number& o) const;
    std::uint32_t hash() const;
    // Decimal text; "NaN", "INF", "-INF" for the special values.
    QString toText() const;

private:
    std::variant<qint64, double> v_;
};

}  // namespace sondrix::rest
