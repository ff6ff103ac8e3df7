#pragma once
// One complete JSON body per registered REST type, written in canonical form (keys in declaration order,
// date-times with milliseconds), so that reading and writing it again gives the same text.
// Values of secret members contain "SECRET", which must never show in a printed form.
#include <string>
#include <vector>

namespace sondrix::rest::testing {

struct Fixture {
    std::string wireName;
    std::string json;
    std::string missingKey;     // a required plain member's key, "" when the type has none
    std::string missingMember;  // the member name the failure must give
};

const std::vector<Fixture>& fixtures();

}  // namespace sondrix::rest::testing
