// A host that loads the benchmarks' variant of the component, points its discovery at a device
// list, initialises it and, given "identify", sends one identification: run as a child so that
// the kernel measures its peak resident memory with and without the identification.
// Usage: identify-once LIBRARY DEVICE-LIST [identify]

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

char* NoAnswer(const char*) { return nullptr; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto use = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(library, "KestrinBenchUseDeviceList"));
    const auto initialize = reinterpret_cast<void (*)(const char*)>(dlsym(library, "Initialize"));
    const auto execute = reinterpret_cast<char* (*)(const char*)>(dlsym(library, "ExecuteXMLCommand"));
    const auto release = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastExecuteXMLCommandResult"));
    using Callback = char* (*)(const char*);
    const auto setCallback = reinterpret_cast<char* (*)(Callback)>(dlsym(library, "SetCallback"));
    const auto releaseCallbackReply = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastSetCallbackResult"));
    if (use == nullptr || initialize == nullptr || execute == nullptr || release == nullptr || setCallback == nullptr ||
        releaseCallbackReply == nullptr)
        return 1;
    use(argv[2], "/nonexistent/kbmodel_desc.txt");
    initialize("<init component=\"libkestrin.so\"/>");
    setCallback(&NoAnswer);
    releaseCallbackReply();
    if (argc > 3 && std::strcmp(argv[3], "identify") == 0) {
        const char* reply = execute("<id component=\"libkestrin.so\"/>");
        const bool identified = reply != nullptr && std::strncmp(reply, "<idResult>", 10) == 0;
        if (!identified) std::fprintf(stderr, "identification answered %s\n", reply ? reply : "nothing");
        release();
        if (!identified) return 1;
    }
    return 0;
}
