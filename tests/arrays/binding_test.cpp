// How the binding finds the library and turns every kind of library failure into its error, driven
// through stand-in libraries that fail on demand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "array_test_util.h"
#include "arrays/bindings/vexa_bindings.h"

using namespace sondrix::arrays;
using namespace sondrix::arrays::testing;

namespace {

// Drives the array binding against a stub library whose exported switches make calls return a
// chosen status, a null result or a chosen type code, and against paths that hold no usable
// library. The loader names, the bound library and the log sink are process-wide, so the fixtures
// put them back after each test. New loader names take effect on a bound process once
// resetForTesting has run, and the next use of the binding then loads. Core calls, maths calls and
// per-call functions report failures in different ways, and the tests pin the error type, the
// exact text and whether a log entry is written.
class Rebind : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The sink goes first, because the one set by captureLog holds a pointer to this fixture.
        // Empty loader names bring back the default search for the tests that follow.
        devlog::setSinkForTesting({});
        VexaBindings::setLoaderNamesForTesting({});
        VexaBindings::resetForTesting();
    }

    void captureLog()
    {
        // Each entry is flattened to "name|level|message", so that one string comparison covers
        // all three parts.
        devlog::setSinkForTesting([this](const std::string& name, int level, const std::string& message) {
            log.push_back(name + "|" + std::to_string(level) + "|" + message);
        });
    }

    std::vector<std::string> log;
};

class StubLibrary : public Rebind {
protected:
    void SetUp() override
    {
        // The names are set before the reset, so that the instance() call below opens the stub and
        // not a library bound earlier in the process.
        VexaBindings::setLoaderNamesForTesting({VEXA_STUB_PATH});
        VexaBindings::resetForTesting();
        void* lib = VexaBindings::instance().library();
        // The switches are looked up through the handle the binding itself uses, so they act on
        // the very library that the array calls reach.
        setStatus = reinterpret_cast<void (*)(int)>(dlsym(lib, "vexa_stub_set_status"));
        setNullResults = reinterpret_cast<void (*)(int)>(dlsym(lib, "vexa_stub_set_null_results"));
        setDtype = reinterpret_cast<void (*)(int)>(dlsym(lib, "vexa_stub_set_dtype"));
        ASSERT_NE(setStatus, nullptr);
    }
    void TearDown() override
    {
        // The switches point into the stub, so they are put back while it is still bound; the base
        // teardown then drops the binding.
        setStatus(0);
        setNullResults(0);
        setDtype(1);
        Rebind::TearDown();
    }

    void (*setStatus)(int) = nullptr;
    void (*setNullResults)(int) = nullptr;
    void (*setDtype)(int) = nullptr;
};

// Creating an array is a core call: a nonzero status surfaces as an ArrayError carrying the
// symbolic name and the number, and nothing goes to the log.
TEST_F(StubLibrary, CoreStatusBecomesTheVexaErrorText)
{
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {-1, "VEXA Error: VEXA_ERR_INVALID_ARG (-1)"},        {-2, "VEXA Error: VEXA_ERR_MEMORY_ALLOCATION (-2)"},
        {-3, "VEXA Error: VEXA_ERR_DIMENSION_MISMATCH (-3)"}, {-4, "VEXA Error: VEXA_ERR_TYPE_MISMATCH (-4)"},
        {-5, "VEXA Error: VEXA_ERR_OUT_OF_BOUNDS (-5)"},      {-6, "VEXA Error: VEXA_ERR_RUNTIME (-6)"},
        {-7, "VEXA Error: VEXA_ERR_NULL_POINTER (-7)"},
    };
    captureLog();
    for (const auto& c : cases) {
        setStatus(c.status);
        expectError<ArrayError>([] { NdArray::fromShape({2}); }, c.text);
    }
    // A status outside the known codes is a different error type, so it cannot be mistaken for a
    // failure the library reported.
    setStatus(3);
    expectError<InvalidArgumentError>([] { NdArray::fromShape({2}); }, "Unknown value for vexa_status_t: 3");
    EXPECT_TRUE(log.empty());

    setStatus(0);
    // The status must be 0 again for the creation to succeed. The bad type code passes unnoticed
    // there and is refused when dtype() asks for it.
    setDtype(9);
    NdArray a = NdArray::fromShape({1});
    expectError<InvalidArgumentError>([&] { (void)a.dtype(); }, "Unknown DType value: 9");
    setDtype(1);
}

// The operands are made while the status is still 0, since fromShape would throw on the status
// used below. Unlike core errors, these carry the number in code() and leave it out of the
// message.
TEST_F(StubLibrary, MathsStatusIsAVexaExceptionWrittenToTheDeveloperLog)
{
    NdArray a = NdArray::fromShape({1});
    NdArray b = NdArray::fromShape({1});
    const struct {
        std::function<void()> call;
        const char* logName;
    } cases[] = {
        {[&] { (void)(a + b); }, "add_arrays"}, {[&] { (void)(a - b); }, "subtract_arrays"},
        {[&] { abs(a); }, "abs_array"},         {[&] { log10(a); }, "log10_array"},
        {[&] { real(a); }, "real_array"},       {[&] { imag(a); }, "imag_array"},
        {[&] { angle(a); }, "angle_array"},     {[&] { complexRotate(a, 1.0); }, "complex_rotate_array"},
    };
    captureLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logName);
        log.clear();
        // Set for each case, because the status is cleared again right after the call.
        setStatus(-5);
        try {
            c.call();
            ADD_FAILURE();
        } catch (const VexaException& e) {
            EXPECT_EQ(e.code(), -5);
            EXPECT_EQ(e.message(), "VEXA Error: VEXA_ERR_OUT_OF_BOUNDS");
        }
        // Cleared before the next case and before the arrays are released, as a release that fails
        // prints to standard output.
        setStatus(0);
        // The whole vector is compared, so a second entry for the same failure would fail the test
        // too. The log text names the function called, such as "add_arrays", with the code in
        // brackets.
        EXPECT_EQ(log, (std::vector<std::string>{std::string("vexa|1000|Error during ") + c.logName +
                                                 ": VexaException(-5): VEXA Error: VEXA_ERR_OUT_OF_BOUNDS"}));
    }
}

// Here the status stays 0 and the result handle is null. The binding supplies code 999 itself,
// which keeps this case apart from the negative library codes.
TEST_F(StubLibrary, MissingMathsResultIsCode999)
{
    NdArray a = NdArray::fromShape({1});
    NdArray b = NdArray::fromShape({1});
    setNullResults(1);
    // The message uses the short operation name and the log line the function name: a + b gives
    // "add" in one and "add_arrays" in the other. For transpose and swapAxes the two are the same.
    const struct {
        std::function<void()> call;
        const char* operation;
        const char* logName;
    } cases[] = {
        {[&] { (void)(a + b); }, "add", "add_arrays"},
        {[&] { (void)(a * 2.0); }, "multiply", "multiply_arrays"},
        {[&] { abs(a); }, "abs", "abs_array"},
        {[&] { complexRotate(a, 0.5); }, "complex_rotate", "complex_rotate_array"},
        {[&] { (void)a.T(); }, "transpose", "transpose"},
        {[&] { swapaxes(a, 0, 0); }, "swapAxes", "swapAxes"},
    };
    captureLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        log.clear();
        try {
            c.call();
            ADD_FAILURE();
        } catch (const VexaException& e) {
            EXPECT_EQ(e.code(), 999);
            EXPECT_EQ(e.message(), std::string("Operation ") + c.operation + " returned null pointer");
        }
        EXPECT_EQ(log, (std::vector<std::string>{std::string("vexa|1000|Error during ") + c.logName +
                                                 ": VexaException(999): Operation " + c.operation +
                                                 " returned null pointer"}));
    }
    setNullResults(0);
}

// No failure is switched on, so the null handle alone causes the error. Positions count from 0 in
// operand order: a + none reports 1, none - a reports 0.
TEST_F(StubLibrary, NullInputHandlesAreRefusedWithoutLogging)
{
    NdArray a = NdArray::fromShape({1});
    NdArray none = NdArray::fromHandle(nullptr);
    captureLog();
    expectError<VexaException>([&] { (void)(a + none); }, "Null pointer provided to add at position 1");
    expectError<VexaException>([&] { (void)(none - a); }, "Null pointer provided to subtract at position 0");
    expectError<VexaException>([&] { angle(none); }, "Null pointer provided to angle at position 0");
    EXPECT_TRUE(log.empty());
}

// These functions turn a null result into "<function> failed: " plus the library's last error
// text, as an ArrayError and without a log entry. Slicing differs: it reports the null-pointer
// status with a fixed suffix.
TEST_F(StubLibrary, PerCallFunctionsReportTheLastErrorText)
{
    NdArray a = NdArray::fromShape({1});
    setNullResults(1);
    captureLog();
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { nanmin(a); }, "nanmin failed: stub failure"},
        {[&] { nanmax(a); }, "nanmax failed: stub failure"},
        {[&] { nanmean(a, std::vector<int64_t>{}); }, "nanmean failed: stub failure"},
        {[&] { min(a); }, "min failed: stub failure"},
        {[&] { max(a); }, "max failed: stub failure"},
        {[&] { normalize(a); }, "normalize failed: stub failure"},
        {[&] { rfft(a); }, "rfft failed: stub failure"},
        {[&] { rfft2(a); }, "rfft2 failed: stub failure"},
        {[&] { histogramLinBin(a, 4, 0.0, 1.0); }, "histogramLinBin failed: stub failure"},
        {[&] { (void)a[Slice(0)]; }, "VEXA Error: VEXA_ERR_NULL_POINTER (-7) - Slice operation failed"},
    };
    for (const auto& c : cases) {
        expectError<ArrayError>(c.call, c.text);
    }
    setNullResults(0);
    EXPECT_TRUE(log.empty());
}

// A successful call with no text yields an empty string; a failed one falls back to the summary.
// The text call has a status switch of its own, so the shape and type behind the summary can still
// be read.
TEST_F(StubLibrary, TextFormFallsBackToTheShapeSummary)
{
    NdArray a = NdArray::fromShape({1});
    EXPECT_EQ(a.toString(), "");  // the library gave no text
    auto setTextStatus =
        reinterpret_cast<void (*)(int)>(dlsym(VexaBindings::instance().library(), "vexa_stub_set_text_status"));
    setTextStatus(-6);
    EXPECT_EQ(a.toString(), "ndarray(shape: [1], dtype: DType.float64, size: 1)");
    // The fixture's teardown does not know this switch, so the test resets it.
    setTextStatus(0);
}

TEST_F(StubLibrary, FailedReleaseIsPrintedNotRaised)
{
    ::testing::internal::CaptureStdout();
    {
        // The inner scope makes the destructor run while the status is -6. The status is set after
        // construction, because fromShape would otherwise throw and leave nothing to release.
        NdArray a = NdArray::fromShape({1});
        setStatus(-6);
    }
    // Success is restored before the output is compared, so later releases print nothing.
    setStatus(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error during finalization: VEXA Error: VEXA_ERR_RUNTIME (-6)\n");
}

// Loading resolves the functions up front, so a library without pow_arrays is refused even though
// nothing here calls it. The second attempt shows that the failed load leaves no half-bound
// instance behind.
TEST_F(Rebind, ALibraryLackingAnUnusedSymbolStillFailsToLoad)
{
    VexaBindings::setLoaderNamesForTesting({VEXA_STUB_NOPOW_PATH});
    VexaBindings::resetForTesting();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            VexaBindings::instance();
            ADD_FAILURE();
        } catch (const ArrayError& e) {
            EXPECT_NE(std::string(e.what()).find("pow_arrays"), std::string::npos) << e.what();
        }
    }
}

TEST_F(Rebind, LibraryNotFoundNamesTheDirectoryAndIsRetried)
{
    // Working in a new, empty directory keeps the fallback paths, which are relative to the
    // current directory, from finding a real build. The process id in its name keeps parallel runs
    // apart.
    const auto previous = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("vexa_missing_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    VexaBindings::setLoaderNamesForTesting({"/nonexistent/libvexa_c_libs.so"});
    VexaBindings::resetForTesting();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            NdArray::fromShape({1});
            ADD_FAILURE();
        } catch (const ArrayError& e) {
            const std::string text = e.what();
            // rfind with position 0 matches at the start of the text only, so this is a prefix
            // test.
            EXPECT_EQ(text.rfind("Failed to load vexa_c_libs framework.\n", 0), 0u) << text;
            // The path is asked for again instead of using dir, since the temporary directory may
            // be reached through a symbolic link and the reported path is then the resolved one.
            const std::string tail = "\nCurrent directory: " + std::filesystem::current_path().string();
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
            // Three line breaks make four lines, from the heading to the current directory.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
        }
    }
    // The next use loads again and succeeds once the library can be found.
    VexaBindings::setLoaderNamesForTesting({});
    // No reset comes before this use, which proves that the earlier failure was not kept.
    EXPECT_EQ(values(counting({2})), (std::vector<double>{0, 1}));
    // The process leaves the directory before it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

TEST_F(Rebind, BuildOutputBelowTheCurrentDirectoryIsTheFallback)
{
    const auto previous = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("vexa_fallback_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "native/vexa");
    std::filesystem::create_directories(dir / "build/native/vexa");
    std::filesystem::current_path(dir);
    VexaBindings::setLoaderNamesForTesting({"/nonexistent/libvexa_c_libs.so"});

    // The configured name does not exist, so the copy under build/ is the one file that can be
    // loaded. The switch looked up below is exported by the stub, which shows that the copy was
    // opened.
    std::filesystem::copy_file(VEXA_STUB_PATH, "build/native/vexa/libvexa_c_libs.so");
    VexaBindings::resetForTesting();
    EXPECT_NE(dlsym(VexaBindings::instance().library(), "vexa_stub_set_status"), nullptr);

    // The first candidate that exists is the answer even when it does not open.
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next load. The loadable copy under build/ stays in place, but native/vexa is
        // looked at first.
        std::ofstream("native/vexa/libvexa_c_libs.so") << "not a library";
    }
    // The stub is bound by now; without the reset, instance() would return it and not search
    // again.
    VexaBindings::resetForTesting();
    try {
        VexaBindings::instance();
        ADD_FAILURE();
    } catch (const ArrayError& e) {
        const std::string text = e.what();
        // The error must be the one from opening the file, not the heading used when no file is
        // found.
        EXPECT_EQ(text.find("Failed to load vexa_c_libs framework."), std::string::npos) << text;
        EXPECT_NE(text.find("native/vexa/libvexa_c_libs.so"), std::string::npos) << text;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

TEST_F(Rebind, SliceListsMustHaveEqualLengths)
{
    // This test runs on the default library. The first call has two stops against one start and
    // one step, the second has no step at all; both are refused.
    NdArray a = counting({3});
    const auto& core = VexaBindings::instance().core();
    expectError<InvalidArgumentError>(
        [&] {
            core.sliceArray(a.handle(), {0}, {1, 2}, {1});
        },
        "Starts, stops, and steps must have the same length");
    expectError<InvalidArgumentError>([&] { core.assignScalarToSliceOp(a.handle(), {0}, {1}, {}, 1.0); },
                                      "Starts, stops, and steps must have the same length");
    // The unchanged elements show that the refused assignment wrote nothing.
    EXPECT_EQ(values(a), (std::vector<double>{0, 1, 2}));
}

}  // namespace
