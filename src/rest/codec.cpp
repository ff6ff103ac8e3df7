/*
 * Holds the parts of the codecs that need no template: the error for a value of the wrong JSON
 * kind and the conversion of `Number`. Writing and reading mirror each other, so the three
 * non-finite reals survive a round trip as texts.
 */
#include "rest/codec.h"

namespace sondrix::rest {

namespace codec_detail {

void kindMismatch(const char* expected, const Json& got)
{
    throw ValueKindError(QStringLiteral("expected ") + QLatin1String(expected) + QStringLiteral(", got ") +
                         QLatin1String(jsonKindName(got)));
}

QString indentText(int indent)
{
    return QString(indent, QLatin1Char(' '));
}

}  // namespace codec_detail

Json Codec<Number>::write(const Number& v)
{
    if (v.isInteger()) {
        return v.toInt64();
    }
    const double d = v.toDouble();
    // JSON has no literal for NaN or the infinities, so they travel as strings that `read`
    // recognizes.
    if (std::isnan(d)) {
        return "NaN";
    }
    if (std::isinf(d)) {
        return d > 0 ? "INF" : "-INF";
    }
    return d;
}

Number Codec<Number>::read(const Json& j)
{
    // Tested before the integer case, because the JSON library counts unsigned values as integers
    // too. For example 9223372036854775807 stays an integer, while 9223372036854775808 becomes a
    // real.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        // Beyond the 64-bit signed range the value is kept as a real rather than wrapped.
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? Number(double(u)) : Number(qint64(u));
    }
    if (j.is_number_integer()) {
        return Number(j.get<qint64>());
    }
    if (j.is_number_float()) {
        return Number(j.get<double>());
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN") {
            return Number(std::numeric_limits<double>::quiet_NaN());
        }
        if (s == "INF") {
            return Number(std::numeric_limits<double>::infinity());
        }
        if (s == "-INF") {
            return Number(-std::numeric_limits<double>::infinity());
        }
    }
    // Also reached by any other string: the three names are matched exactly, so "nan" is refused.
    codec_detail::kindMismatch("a number", j);
}

}  // namespace sondrix::rest
