// Commands through the exported functions of the built component, loaded with dlopen as a host
// loads it, against the floor that any command costs: pugixml parsing the command text and the
// host copying a reply of the same length. Both report their heap allocations per command.
// Identification runs in the benchmarks' variant of the component, on a fixture device list.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "AllocationCounter.h"
#include "ComparisonReporter.h"
#include "Registration.h"
#include "integration/KestrinLibrary.h"

namespace {

char* NoAnswer(const char*) { return nullptr; }

void Start(KestrinLibrary& library) {
    library.Initialize("<init component=\"libkestrin.so\"/>");
    library.Register(&NoAnswer);
}

KestrinLibrary& Production() {
    static KestrinLibrary library{KESTRIN_LIBRARY};
    static const bool started = (Start(library), true);
    (void)started;
    return library;
}

KestrinLibrary& WithFixtureDevices() {
    static KestrinLibrary library{KESTRIN_BENCH_LIBRARY};
    static const bool started = [] {
        using UseDeviceList = void (*)(const char*, const char*);
        const auto use = reinterpret_cast<UseDeviceList>(library.Symbol("KestrinBenchUseDeviceList"));
        if (use == nullptr) throw std::runtime_error("the benchmark variant exports no KestrinBenchUseDeviceList");
        use(KESTRIN_TEST_FIXTURES "/discovery/desktop-usb-keyboard.devices", "/nonexistent/kbmodel_desc.txt");
        Start(library);
        return true;
    }();
    (void)started;
    return library;
}

// Runs once per iteration and reports the rate and the allocations per iteration.
template <class Once>
void Measure(benchmark::State& state, const Once& once) {
    const std::uint64_t before = AllocationCounter::Allocations();
    for (auto _ : state) once();
    const auto allocations = static_cast<double>(AllocationCounter::Allocations() - before);
    state.counters["allocs"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}

void RoundTrip(benchmark::State& state, KestrinLibrary* library, const std::string& command) {
    Measure(state, [&] { benchmark::DoNotOptimize(library->ExecuteUnchecked(command)); });
}

void Floor(benchmark::State& state, const std::string& command, const std::string& reply) {
    Measure(state, [&] {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(command.data(), command.size()));
        std::string copy = reply.c_str();
        benchmark::DoNotOptimize(copy);
    });
}

// A command whose reply is not the expected element would measure an error path.
std::string CheckedReply(KestrinLibrary& library, const std::string& command, const char* expectedRoot) {
    const std::string reply = library.Execute(command);
    pugi::xml_document document;
    if (!document.load_string(reply.c_str()) || std::string(document.document_element().name()) != expectedRoot)
        throw std::runtime_error(command + " answered " + reply);
    return reply;
}

void RegisterCommand(const std::string& name, KestrinLibrary& library, const std::string& command,
                     const char* expectedRoot) {
    const std::string reply = CheckedReply(library, command, expectedRoot);
    const std::string figure = "roundtrip/" + name;
    const std::string baseline = "floor/" + name;
    benchmark::RegisterBenchmark(figure.c_str(), RoundTrip, &library, command)->UseRealTime();
    benchmark::RegisterBenchmark(baseline.c_str(), Floor, command, reply)->UseRealTime();
    ComparisonReporter::Compare({figure, baseline, 0, ""});
    ComparisonReporter::Compare({figure, baseline, 0, "allocs"});
}

const Registration registration{[] {
    RegisterCommand("getDiagVersion", Production(), "<getDiagVersion/>", "diagVersion");
    RegisterCommand("catalog", Production(), "<catalog/>", "catResult");
    RegisterCommand("id", WithFixtureDevices(), "<id/>", "idResult");
}};

}  // namespace
