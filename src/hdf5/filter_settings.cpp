#include "hdf5/filter_settings.h"

#include <charconv>
#include <cmath>

namespace sondrix::hdf5 {

QString shortestDoubleText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QList<std::pair<QString, QString>> FilterSettings::compressionInfo() const
{
    QList<std::pair<QString, QString>> info;
    if (filter == H5Z_filter_t::DEFLATE && !cdValues.empty()) {
        info.append({QStringLiteral("Compression level"), QString::number(cdValues.front())});
    }
    info.append({QStringLiteral("Compression ratio"), shortestDoubleText(compressionRatio)});
    return info;
}

}  // namespace sondrix::hdf5
