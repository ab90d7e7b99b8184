#pragma once
// The component library loaded with dlopen, its entry points resolved by name; closed on
// destruction.
#include <kestrin/kestrin.h>

#include <filesystem>
#include <string>

namespace host {

class ComponentLibrary {
public:
    // Throws std::runtime_error naming the library or the entry point that is missing.
    explicit ComponentLibrary(const std::string& path);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    // Where the host finds the component unless told: libkestrin.so beside the executable, as a
    // build tree has it, else in the library directory of the installation the executable is in.
    static std::string DefaultPath(const std::filesystem::path& executableDirectory);
    static std::filesystem::path ExecutableDirectory();
    // The library's file name without its directory, which the component calls itself by.
    std::string FileName() const;
    // The diagnostics version the library exports (quil_version), read without initialising
    // the component; empty when it exports none.
    std::string DiagnosticsVersion() const;

    KestrinInitializeTCTranslatorFunction InitializeTCTranslator = nullptr;
    KestrinInitializeFunction Initialize = nullptr;
    KestrinUninitializeFunction Uninitialize = nullptr;
    KestrinIsInitializedFunction IsInitialized = nullptr;
    KestrinSetCallbackFunction SetCallback = nullptr;
    KestrinFreeLastSetCallbackResultFunction FreeLastSetCallbackResult = nullptr;
    KestrinExecuteXMLCommandFunction ExecuteXMLCommand = nullptr;
    KestrinFreeLastExecuteXMLCommandResultFunction FreeLastExecuteXMLCommandResult = nullptr;

private:
    template <class Function>
    void Resolve(Function& function, const char* name);

    std::string path;
    void* handle = nullptr;
};

}  // namespace host
