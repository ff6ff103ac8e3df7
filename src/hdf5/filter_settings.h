#pragma once
// The first filter of a dataset's pipeline with its client parameters and the dataset's compression ratio.
// THREADING: a plain value; safe to copy between threads.
#include <cstdint>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

#include "core/number_text.h"
#include "hdf5/index_enums.h"

namespace sondrix::hdf5 {

struct FilterSettings {
    H5Z_filter_t filter = H5Z_filter_t::NONE;
    std::vector<std::int64_t> cdValues;
    double compressionRatio = 0.0;
    // The library's filter id and the name the file stores for the filter; what a filter outside the
    // library's own set (OTHER) is known by.
    std::int64_t filterId = 0;
    QString filterName;

    // "Compression level" (deflate only) and then "Compression ratio", in that order.
    QList<std::pair<QString, QString>> compressionInfo() const;

    bool operator==(const FilterSettings&) const = default;
};

using core::shortestDoubleText;

}  // namespace sondrix::hdf5
