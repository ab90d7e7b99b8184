// Any bytes as the state file the component starts from, read through Initialize as a host
// starts it. Whatever the file holds, the component comes up and answers a catalog command;
// and a component the file did restore is saved and restored again without loss.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "component/EntryPoints.h"
#include "component/StateFile.h"
#include "component/TestComponent.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzScratch.h"
#include "support/FileText.h"

namespace {

void RequireCatalog() {
    const std::string reply = FuzzHost::Execute("<catalog component=\"libkestrin.so\"/>");
    pugi::xml_document document;
    document.load_string(reply.c_str());
    const pugi::xml_node root = document.document_element();
    if (std::string(root.name()) != "catResult" || !root.child("device"))
        FuzzHost::Broken("a component started from any state file lists its catalog", reply);
}

// The state saved from the restored component restores, and saving that gives the same bytes.
void RequireRoundTrip(const std::string& path) {
    const std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    if (!restored) return;
    const FuzzScratch& scratch = FuzzScratch::Instance();
    const std::string first = scratch.Path("first.state");
    const std::string second = scratch.Path("second.state");
    if (!StateFile::Save(*restored, first)) FuzzHost::Broken("a restored component can be saved", path);
    const std::unique_ptr<TestComponent> again(StateFile::Restore(first));
    if (!again) FuzzHost::Broken("a saved component restores", first);
    if (!StateFile::Save(*again, second)) FuzzHost::Broken("a restored component can be saved", first);
    if (FileText(first) != FileText(second)) FuzzHost::Broken("saving a restored component loses nothing", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost::Prepare();
    const std::string path = FuzzScratch::Instance().Write("fuzzed.state", data, size);
    Initialize(("<init component=\"libkestrin.so\" persistentFilename=\"" + path + "\"/>").c_str());
    if (IsInitialized() != 1) FuzzHost::Broken("the component starts from any state file", path);
    FuzzHost::Answer(false, "");
    FuzzHost::Register(&FuzzHost::Callback);
    RequireCatalog();
    Uninitialize(nullptr);
    RequireRoundTrip(path);
    return 0;
}
