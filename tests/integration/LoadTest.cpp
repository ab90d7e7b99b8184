// Many mixed commands through the exported functions while a second host thread keeps
// cancelling: every command is answered with well-formed XML, and after warm-up the resident
// memory stays flat. KESTRIN_LOAD_COMMANDS sets the number of commands (100000 when unset),
// so that slow runs (valgrind, sanitizers) can take a shorter one. Identification replaces
// the devices of the state file by this machine's keyboard, whose LED test (with a remote
// connection set, so that it only shows a notice) is the run that goes on from then on.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/KestrinLibrary.h"
#include "support/ScopedEnvironmentVariable.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

// The sanitizers' own bookkeeping grows, and so does valgrind's (its queue of freed blocks,
// shadow memory, translated code), all of it in the same resident set.
bool MemoryIsMeasurable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return RUNNING_ON_VALGRIND == 0;
#endif
}

long CommandCount() {
    const char* setting = std::getenv("KESTRIN_LOAD_COMMANDS");
    const long count = setting ? std::atol(setting) : 0;
    return count > 0 ? count : 100000;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

const char* const mix[] = {
    "<getDiagVersion/>",
    "<catalog/>",
    "<runTest device=\"sample0\" test=\"scripted\" script=\"pass\" retries=\"0\"/>",
    "<runTest device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>",
    "<cancelTest device=\"sample0\" test=\"scripted\"/>",
    "<noSuchCommand/>",
    "<runTest device=\"sample0\" test=\"scripted\"",
    "",
    "<id/>",
};

TEST(LoadTest, MixedCommandsWithCancelsAreAllAnsweredAndMemoryStaysFlat) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("kestrin-load-" + std::to_string(getpid()) + ".state");
    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
    ASSERT_NE(write, nullptr);
    ASSERT_EQ(write(state.c_str()), 1);
    const ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", "1");
    library.Initialize(("<init persistentFilename=\"" + state.string() + "\"/>").c_str());
    HostEvents::Instance().Reset();
    library.Register(&HostEvents::Callback);

    std::atomic<bool> done{false};
    std::atomic<long> cancels{0};
    std::thread canceller([&] {
        while (!done.load()) {
            char* reply = library.ExecuteXMLCommand("<cancelTest device=\"keyboard0\" test=\"ledTest\"/>");
            if (reply != nullptr && reply[0] == '<') cancels.fetch_add(1);
            library.FreeLastExecuteXMLCommandResult();
        }
    });

    const long count = CommandCount();
    const long warmUp = count / 10;
    long residentAfterWarmUp = 0;
    long malformed = 0;
    long ran = 0;
    const std::size_t kinds = sizeof mix / sizeof mix[0];
    for (long i = 0; i < count; ++i) {
        if (i == warmUp) residentAfterWarmUp = ResidentKiB();
        // The host's own event log would grow without end; it is not the component's memory.
        if (i % 1000 == 0) HostEvents::Instance().Reset();
        const std::string reply = library.Execute(mix[static_cast<std::size_t>(i) % kinds]);
        pugi::xml_document document;
        if (!document.load_string(reply.c_str())) ++malformed;
        const std::string state = document.document_element().attribute("currentState").value();
        if (state == "passed" || state == "canceled") ++ran;
    }
    done.store(true);
    canceller.join();
    const long residentAtEnd = ResidentKiB();
    library.Uninitialize(nullptr);
    std::filesystem::remove(state);

    EXPECT_EQ(malformed, 0);
    EXPECT_GT(cancels.load(), 0);
    EXPECT_GT(ran, count / 20) << "the runs did not run";
    if (MemoryIsMeasurable()) {
        EXPECT_LT(residentAtEnd - residentAfterWarmUp, 8192)
            << "resident memory grew from " << residentAfterWarmUp << " KiB to " << residentAtEnd << " KiB";
    }
}

}  // namespace
