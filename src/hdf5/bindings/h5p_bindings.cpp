// Property lists.
#include <algorithm>

#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;

void H5PBindings::close(hid id)
{
    if (H5Pclose(id) < 0) {
        fail(QStringLiteral("Failed to close property list"));
    }
}

H5D_layout_t H5PBindings::getLayout(hid id)
{
    const ::H5D_layout_t layout = H5Pget_layout(id);
    if (layout < 0) {
        fail(QStringLiteral("Failed to get layout"));
    }
    return IndexEnum<H5D_layout_t>::fromIdx(layout);
}

std::vector<std::int64_t> H5PBindings::getChunkSize(hid id)
{
    // With room for 0 axes and no array the call only returns the rank; it fails for a layout that
    // is not chunked.
    const int rank = H5Pget_chunk(id, 0, nullptr);
    if (rank < 0) {
        fail(QStringLiteral("Failed to get chunk dimension"), QStringLiteral("Failed to get chunk"));
    }
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank), 0);
    if (rank > 0 && H5Pget_chunk(id, rank, dims.data()) < 0) {
        fail(QStringLiteral("Failed to get chunk dimension"), QStringLiteral("Failed to get chunk"));
    }
    return {dims.begin(), dims.end()};
}

int H5PBindings::getNFilters(hid id)
{
    const int n = H5Pget_nfilters(id);
    if (n < 0) {
        fail(QStringLiteral("Failed to get number of filters for plist with id ") + num(id),
             QStringLiteral("Failed to get number of filters"));
    }
    return n;
}

FilterSettings H5PBindings::getFilter(hid id, double ratio)
{
    // An empty pipeline has no filter 0 and the lookup fails, so getNFilters should be above 0
    // before this is called.
    constexpr unsigned index = 0;
    unsigned flags = 0;
    unsigned filterConfig = 0;
    char name[100] = {};
    // count is read as well as written: 0 tells the library there is no room for values yet, and
    // it comes back as the number stored.
    size_t count = 0;
    ::H5Z_filter_t filter = H5Pget_filter2(id, index, &flags, &count, nullptr, sizeof name, name, &filterConfig);
    if (filter < 0) {
        fail(QStringLiteral("Failed to get filter for plist with id %1 for %2 (empty cd_values)")
                 .arg(num(id), num(index)),
             QStringLiteral("Failed to get filter"));
    }
    std::vector<unsigned> values(count, 0);
    if (count > 0) {
        // Now count is the capacity of values. Deflate at level 6, for example, stores one value,
        // so count is 1 and values becomes [6].
        filter = H5Pget_filter2(id, index, &flags, &count, values.data(), sizeof name, name, &filterConfig);
        if (filter < 0) {
            fail(QStringLiteral("Failed to get filter for plist with id %1 for %2").arg(num(id), num(index)),
                 QStringLiteral("Failed to get filter"));
        }
        values.resize(count);
    }
    FilterSettings settings;
    // A plugin's id lies outside the library's own set; the id and the stored name still describe it.
    const bool known = std::any_of(IndexEnum<H5Z_filter_t>::members().begin(), IndexEnum<H5Z_filter_t>::members().end(),
                                   [&](const auto& m) { return m.nativeValue == static_cast<int>(filter); });
    // fromIdx is only asked about ids found in the table above; others become OTHER.
    settings.filter = known ? IndexEnum<H5Z_filter_t>::fromIdx(filter) : H5Z_filter_t::OTHER;
    settings.filterId = filter;
    // A name that fills the buffer may come back without a terminator; this ends it at 99 bytes.
    name[sizeof name - 1] = '\0';
    settings.filterName = nameToString(name);
    settings.cdValues.assign(values.begin(), values.end());
    // The ratio is the caller's; nothing in the property list supplies it.
    settings.compressionRatio = ratio;
    return settings;
}

}  // namespace sondrix::hdf5
