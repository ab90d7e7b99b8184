#include "host/ComponentLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

// dlopen searches the library path for a bare name; the host means a file, as a shell would.
std::string AsFilePath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace

ComponentLibrary::ComponentLibrary(const std::string& libraryPath) : path(AsFilePath(libraryPath)) {
    // Kept mapped after dlclose: the libraries the component pulls in (Boost.Locale, ICU) hold
    // caches in static storage that are never freed, and unmapping them would orphan that memory
    // (and any thread of the component still finishing would lose its code).
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the component library: ") + dlerror());
    try {
        Resolve(InitializeTCTranslator, "InitializeTCTranslator");
        Resolve(Initialize, "Initialize");
        Resolve(Uninitialize, "Uninitialize");
        Resolve(IsInitialized, "IsInitialized");
        Resolve(SetCallback, "SetCallback");
        Resolve(FreeLastSetCallbackResult, "FreeLastSetCallbackResult");
        Resolve(ExecuteXMLCommand, "ExecuteXMLCommand");
        Resolve(FreeLastExecuteXMLCommandResult, "FreeLastExecuteXMLCommandResult");
    } catch (...) {
        dlclose(handle);
        throw;
    }
}

ComponentLibrary::~ComponentLibrary() { dlclose(handle); }

std::string ComponentLibrary::DefaultPath(const std::filesystem::path& executableDirectory) {
    const std::filesystem::path beside = executableDirectory / "libkestrin.so";
    if (std::filesystem::exists(beside)) return beside.string();
    return (executableDirectory / KESTRIN_LIBDIR_FROM_BINDIR / "libkestrin.so").lexically_normal().string();
}

std::filesystem::path ComponentLibrary::ExecutableDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string ComponentLibrary::FileName() const { return std::filesystem::path(path).filename().string(); }

std::string ComponentLibrary::DiagnosticsVersion() const {
    // quil_version is a std::string with a C++ name.
    const auto* version = static_cast<const std::string*>(dlsym(handle, "_Z12quil_versionB5cxx11"));
    return version != nullptr ? *version : "";
}

template <class Function>
void ComponentLibrary::Resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) throw std::runtime_error(path + " has no entry point " + name);
}

}  // namespace host
