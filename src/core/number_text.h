#pragma once
#include <QString>

namespace sondrix::core {

// The shortest decimal text that reads back as the same double, with ".0" on whole values;
// "NaN", "Infinity" and "-Infinity" for the values without digits.
QString shortestDoubleText(double value);

}  // namespace sondrix::core
