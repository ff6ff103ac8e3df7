// Replays the inputs on which the HDF5 fuzz target once failed. Each must now run through cleanly: the
// reading either yields a value or raises one of our errors, without touching memory it does not own or
// keeping memory the library handed out.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    // Where the fault still is, while its fix is pending; the case is skipped (and shows as skipped) until then.
    const char* openFault = nullptr;
};

// Test listings name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Hdf5FuzzReplay : public ::testing::TestWithParam<Case> {};

TEST_P(Hdf5FuzzReplay, RunsThroughCleanly)
{
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
    if (GetParam().openFault != nullptr) {
        GTEST_SKIP() << "open fault: " << GetParam().openFault;
    }
    const std::vector<std::uint8_t>& input = GetParam().input;
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FoundInputs, Hdf5FuzzReplay,
    ::testing::Values(
        // A dataset with an empty extent read as an array.
        Case{"ReadEmptyExtent", {0x0a, 0x00, 0x04, 0x2a}},
        // A variable-length attribute of extent {1, 0}: the decoder walked records of a zero-element buffer.
        Case{"VlenZeroExtent", {0x06, 0xbb, 0xd1, 0x2a, 0x38}},
        // A variable-length list of enumeration values with an empty record: the enumeration decoder read
        // one value through the record's null pointer.
        Case{"VlenOfEnumEmptyRecord", {0x00, 0x07, 0xff, 0xff, 0x13, 0x36, 0xff, 0x3f, 0x13, 0x3f, 0x13,
                                       0x36, 0x01, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
        // An array attribute of variable-length strings: refused, but the strings the library allocated
        // for it were never released.
        Case{"ArrayOfVlenStrings", {0xff, 0x4c, 0x21}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
