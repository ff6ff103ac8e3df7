// Finding and opening the library, and the shared instance.
#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays {

namespace {

const char* const kLibraryName = "libvexa_c_libs.so";

// Build outputs, relative to the current directory (a build folder, or the source tree above
// "build"). Reached only when the application's own library is missing.
const char* const kBuildCandidates[] = {
    "native/vexa/libvexa_c_libs.so",
    "build/native/vexa/libvexa_c_libs.so",
};

std::vector<std::string>& loaderNamesOverride()
{
    static std::vector<std::string> names;
    return names;
}

std::unique_ptr<VexaBindings>& current()
{
    static std::unique_ptr<VexaBindings> instance;
    return instance;
}

std::vector<std::unique_ptr<VexaBindings>>& retired()
{
    static std::vector<std::unique_ptr<VexaBindings>> list;
    return list;
}

std::vector<std::string> loaderNames()
{
    if (!loaderNamesOverride().empty()) {
        return loaderNamesOverride();
    }
    std::vector<std::string> names;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = exe.parent_path() / kLibraryName;
        if (std::filesystem::exists(beside, ec)) {
            names.push_back(beside.string());
        }
    }
#ifdef SONDRIX_VEXA_BUILD_LIBRARY
    if (std::filesystem::exists(SONDRIX_VEXA_BUILD_LIBRARY, ec)) {
        names.emplace_back(SONDRIX_VEXA_BUILD_LIBRARY);
    }
#endif
    names.emplace_back(kLibraryName);
    return names;
}

void* openLibrary()
{
    // The application's own library first, through the loader.
    for (const auto& name : loaderNames()) {
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return handle;
        }
    }
    // Then the build outputs: the first that exists is the answer, whether it opens or not.
    std::error_code ec;
    for (const char* candidate : kBuildCandidates) {
        if (std::filesystem::exists(candidate, ec)) {
            const std::string path = std::filesystem::absolute(candidate, ec).string();
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* err = dlerror();
                throw ArrayError(err != nullptr ? err : ("cannot open " + path));
            }
            return handle;
        }
    }
    const std::string cwd = std::filesystem::current_path(ec).string();
    throw ArrayError(
        "Failed to load vexa_c_libs framework.\n"
        "In a production build, install libvexa_c_libs.so next to the application executable.\n"
        "Before running tests, build the native library (target vexa_c_libs) so that it lies in the build tree.\n"
        "Current directory: " +
        cwd);
}

}  // namespace

VexaBindings::VexaBindings(void* library) : library_(library)
{
    core_ = std::make_unique<VexaCoreBindings>(library);
    math_ = std::make_unique<VexaMathBindings>(library, *core_);
}

VexaBindings& VexaBindings::instance()
{
    auto& inst = current();
    if (!inst) {
        void* library = openLibrary();
        // A missing symbol throws here and nothing is stored, so the next use loads again.
        inst.reset(new VexaBindings(library));
    }
    return *inst;
}

void* VexaBindings::resolve(const char* symbol) const
{
    dlerror();
    void* address = dlsym(library_, symbol);
    if (address == nullptr) {
        const char* err = dlerror();
        throw ArrayError(err != nullptr ? err : (std::string("undefined symbol: ") + symbol));
    }
    return address;
}

std::string VexaBindings::lastErrorMessage() const
{
    auto fn = reinterpret_cast<decltype(&::get_last_error_message)>(resolve("get_last_error_message"));
    const char* text = fn();
    return text != nullptr ? std::string(text) : std::string();
}

void VexaBindings::setLoaderNamesForTesting(std::vector<std::string> names)
{
    loaderNamesOverride() = std::move(names);
}

void VexaBindings::resetForTesting()
{
    if (current()) {
        retired().push_back(std::move(current()));
    }
}

}  // namespace sondrix::arrays
