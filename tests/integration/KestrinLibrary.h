#pragma once
// The built libkestrin.so loaded with dlopen, as a host loads it, plus a recording host callback.
// Every reply and every event that passes through here is judged by a strict XML parser, so
// that any test through the exported functions fails on an ill-formed one.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <kestrin/kestrin.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/WellFormedXml.h"

class KestrinLibrary {
public:
    explicit KestrinLibrary(const char* path = KESTRIN_LIBRARY) {
        // Kept mapped after dlclose, as kestrin-host does: GTK and Boost.Locale keep caches in
        // static storage that unmapping would turn into leaks.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle == nullptr) throw std::runtime_error(dlerror());
        Resolve(InitializeTCTranslator, "InitializeTCTranslator");
        Resolve(Initialize, "Initialize");
        Resolve(Uninitialize, "Uninitialize");
        Resolve(IsInitialized, "IsInitialized");
        Resolve(SetCallback, "SetCallback");
        Resolve(FreeLastSetCallbackResult, "FreeLastSetCallbackResult");
        Resolve(ExecuteXMLCommand, "ExecuteXMLCommand");
        Resolve(FreeLastExecuteXMLCommandResult, "FreeLastExecuteXMLCommandResult");
        Resolve(SetDataRepositoryProvider, "SetDataRepositoryProvider");
        Resolve(CreateTestComponentFailureLogFile, "CreateTestComponentFailureLogFile");
        Resolve(KestrinAllocateReply, "KestrinAllocateReply");
    }
    ~KestrinLibrary() {
        Uninitialize(nullptr);
        dlclose(handle);
    }
    KestrinLibrary(const KestrinLibrary&) = delete;
    KestrinLibrary& operator=(const KestrinLibrary&) = delete;

    // One command: the reply copied, then released as a host does; the test fails when the
    // reply is not well-formed XML (or is empty where the command has a reply).
    std::string Execute(const std::string& xml) {
        std::string reply = ExecuteUnchecked(xml);
        if (!reply.empty() || !AnswersEmpty(xml)) {
            EXPECT_TRUE(WellFormedXml(reply)) << "reply to " << StrictXml::Shown(xml);
        }
        return reply;
    }
    // The same without judging the reply (what a benchmark measures).
    std::string ExecuteUnchecked(const std::string& xml) {
        char* reply = ExecuteXMLCommand(xml.c_str());
        std::string copy = reply ? reply : "";
        FreeLastExecuteXMLCommandResult();
        return copy;
    }
    std::string Register(KestrinEventCallback callback) {
        char* reply = SetCallback(callback);
        std::string copy = reply ? reply : "";
        FreeLastSetCallbackResult();
        EXPECT_TRUE(WellFormedXml(copy)) << "reply to SetCallback";
        return copy;
    }
    // The commands whose reply is an empty text (the tag is matched ignoring case).
    static bool AnswersEmpty(const std::string& command) {
        const std::size_t start = command.find('<');
        if (start == std::string::npos) return false;
        const std::size_t end = command.find_first_of(" \t\r\n/>", start + 1);
        std::string tag = command.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
        return tag == "deviceaction" || tag == "diagrunbegin" || tag == "diagrunend";
    }
    void* Symbol(const char* name) const { return dlsym(handle, name); }

    KestrinInitializeTCTranslatorFunction InitializeTCTranslator = nullptr;
    KestrinInitializeFunction Initialize = nullptr;
    KestrinUninitializeFunction Uninitialize = nullptr;
    KestrinIsInitializedFunction IsInitialized = nullptr;
    KestrinSetCallbackFunction SetCallback = nullptr;
    KestrinFreeLastSetCallbackResultFunction FreeLastSetCallbackResult = nullptr;
    KestrinExecuteXMLCommandFunction ExecuteXMLCommand = nullptr;
    KestrinFreeLastExecuteXMLCommandResultFunction FreeLastExecuteXMLCommandResult = nullptr;
    KestrinSetDataRepositoryProviderFunction SetDataRepositoryProvider = nullptr;
    KestrinAllocateReplyFunction KestrinAllocateReply = nullptr;
    // Exported with a plain name but a C++ parameter, so the C header has no type for it.
    void (*CreateTestComponentFailureLogFile)(const std::string&) = nullptr;

private:
    template <class F>
    void Resolve(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle, name));
        if (function == nullptr) throw std::runtime_error(std::string("missing symbol ") + name);
    }
    void* handle = nullptr;
};

// The host's side of the events: records every event and answers from a script. Events may
// arrive on several threads (concurrent prompts).
class HostEvents {
public:
    static HostEvents& Instance() {
        static HostEvents instance;
        return instance;
    }
    static char* Callback(const char* xml) { return Instance().Receive(xml); }

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
        replies.clear();
        promptReply.clear();
        onEvent = nullptr;
    }
    // The next events are answered with these replies, in order (then with null).
    void Answer(std::vector<std::string> scripted) {
        std::lock_guard<std::mutex> lock(mutex);
        replies.assign(scripted.begin(), scripted.end());
    }
    // Every prompt is answered with this reply from now on; the other events follow the script.
    void AnswerPrompts(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex);
        promptReply = std::move(reply);
    }
    // Runs for every event before it is answered (for example to block the command thread).
    void OnEvent(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(mutex);
        onEvent = std::move(hook);
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

private:
    char* Receive(const char* xml) {
        EXPECT_TRUE(WellFormedXml(xml)) << "event";
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(xml);
            hook = onEvent;
        }
        if (hook) hook(xml);
        std::lock_guard<std::mutex> lock(mutex);
        const bool prompt = !promptReply.empty() && std::strncmp(xml, "<diagPrompt", 11) == 0;
        if (!prompt && replies.empty()) return nullptr;
        const std::string reply = prompt ? promptReply : replies.front();
        if (!prompt) replies.pop_front();
        char* copy = new char[reply.size() + 1];
        std::memcpy(copy, reply.c_str(), reply.size() + 1);
        return copy;
    }
    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::deque<std::string> replies;
    std::string promptReply;
    std::function<void(const std::string&)> onEvent;
};

// A parsed XML text; fails the test when it is not well-formed.
inline pugi::xml_node ParseXml(pugi::xml_document& document, const std::string& xml) {
    EXPECT_TRUE(WellFormedXml(xml));
    const pugi::xml_parse_result result = document.load_string(xml.c_str());
    EXPECT_TRUE(result) << result.description() << " in: " << xml;
    return document.document_element();
}

// Each test gets the library freshly initialised with the recording callback.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostEvents::Instance().Reset();
        library.Initialize("<init component=\"libkestrin.so\"/>");
        library.Register(&HostEvents::Callback);
    }
    void TearDown() override { library.Uninitialize(nullptr); }

    KestrinLibrary library;
};
