/*
 * Moves a list into shared storage with a view over it, and compares two views by value, whoever
 * owns them.
 */
#include "plotmodel/shared_reals.h"

#include <algorithm>

namespace sondrix::plotmodel {

SharedReals::SharedReals(std::vector<double> values)
{
    auto owned = std::make_shared<const std::vector<double>>(std::move(values));
    // Taken first, because the move below leaves `owned` null.
    values_ = std::span<const double>(owned->data(), owned->size());
    owner_ = std::move(owned);
}

bool SharedReals::operator==(const SharedReals& other) const
{
    return std::equal(values_.begin(), values_.end(), other.values_.begin(), other.values_.end());
}

}  // namespace sondrix::plotmodel
