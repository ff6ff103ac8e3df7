// Replays the inputs on which the HDF5 fuzz target once failed. Each must now run through cleanly: the
// reading either yields a value or raises one of our errors, without touching memory it does not own or
// keeping memory the library handed out.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
};

class Hdf5FuzzReplay : public ::testing::TestWithParam<Case> {};

TEST_P(Hdf5FuzzReplay, RunsThroughCleanly)
{
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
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
        // An array attribute of variable-length strings: refused, but the strings the library allocated
        // for it were never released.
        Case{"ArrayOfVlenStrings", {0xff, 0x4c, 0x21}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
