/*
 * Lists filter settings as label and text pairs: the deflate level when one is stored, then the
 * compression ratio in either case.
 */
#include "hdf5/filter_settings.h"

#include <charconv>
#include <cmath>

namespace sondrix::hdf5 {

QList<std::pair<QString, QString>> FilterSettings::compressionInfo() const
{
    QList<std::pair<QString, QString>> info;
    // The emptiness check keeps front() valid.
    if (filter == H5Z_filter_t::DEFLATE && !cdValues.empty()) {
        info.append({QStringLiteral("Compression level"), QString::number(cdValues.front())});
    }
    info.append({QStringLiteral("Compression ratio"), shortestDoubleText(compressionRatio)});
    return info;
}

}  // namespace sondrix::hdf5
