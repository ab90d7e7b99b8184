// The processors the host's thread may use after a run: every processor the process may use,
// whatever the thread was bound to when the library was loaded or the run began, and whatever a
// try (binding the thread to one processor) or the host (widening it while a prompt is asked)
// did to it meanwhile.

#include <sched.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "integration/KestrinLibrary.h"
#include "support/ChildProcess.h"

namespace {

std::uint64_t Mask(const cpu_set_t& set) {
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
    return mask;
}

std::uint64_t ThreadMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return Mask(set);
}

bool BindThread(std::uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Whether the common library is mapped already: it would then have been loaded on another
// thread set than the one this test loads it with.
bool CommonLibraryLoaded() {
    void* loaded = dlopen("libquilcommon.so", RTLD_LAZY | RTLD_NOLOAD);
    if (loaded != nullptr) dlclose(loaded);
    return loaded != nullptr;
}

const char* const testName = "ProcessorAffinity.AfterARunTheThreadMayUseEveryProcessorOfTheProcess";

}  // namespace

TEST(ProcessorAffinity, AfterARunTheThreadMayUseEveryProcessorOfTheProcess) {
    const std::uint64_t widened = ThreadMask();
    if (std::popcount(widened) < 2) GTEST_SKIP() << "needs at least two processors to narrow and widen the thread";
    if (CommonLibraryLoaded()) {
        // A process of its own, in which this test loads the library first.
        ChildProcess child({"/proc/self/exe", std::string("--gtest_filter=") + testName});
        EXPECT_EQ(child.Wait(std::chrono::milliseconds(120000)), 0) << child.Output() << child.Errors();
        return;
    }
    const std::uint64_t lowest = widened & (~widened + 1);
    ASSERT_TRUE(BindThread(lowest));
    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    ASSERT_TRUE(BindThread(widened));

    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("kestrin-affinity-" + std::to_string(getpid()) + ".state");
    const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
    ASSERT_NE(write, nullptr);
    ASSERT_EQ(write(state.c_str()), 1);
    library.Initialize(("<init persistentFilename=\"" + state.string() + "\"/>").c_str());
    std::filesystem::remove(state);
    HostEvents::Instance().Reset();
    library.Register(&HostEvents::Callback);
    HostEvents::Instance().AnswerPrompts("<answer value=\"0\"/>");
    HostEvents::Instance().OnEvent([&](const std::string& event) {
        if (event.starts_with("<diagPrompt")) BindThread(widened);
    });
    for (const char* script : {"pass", "bind", "quil,bind", "prompt"}) {
        SCOPED_TRACE(script);
        // Narrowed when the run begins; a host answering the prompt widens its thread again.
        ASSERT_TRUE(BindThread(lowest));
        const std::string reply = library.Execute(
            std::string("<runTest device=\"sample0\" test=\"scripted\" retries=\"2\" script=\"") + script + "\"/>");
        EXPECT_NE(reply.find("currentState=\"passed\""), std::string::npos) << reply;
        EXPECT_EQ(ThreadMask(), widened);
    }
}
