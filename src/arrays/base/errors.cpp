/*
 * Builds the out-of-range message: 7 against 0 to 5, named "axis", gives "axis: Invalid value: Not
 * in inclusive range 0..5: 7".
 */
#include "arrays/base/errors.h"

namespace sondrix::arrays {

RangeError::RangeError(int64_t value, int64_t minValue, int64_t maxValue, const std::string& name)
    : std::out_of_range(name + ": Invalid value: Not in inclusive range " + std::to_string(minValue) + ".." +
                        std::to_string(maxValue) + ": " + std::to_string(value)),
      value_(value),
      min_(minValue),
      max_(maxValue),
      name_(name)
{
}

}  // namespace sondrix::arrays
