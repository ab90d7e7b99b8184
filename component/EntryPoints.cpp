// The functions the host resolves by name. Each one is a thin wrapper around the single
// component object, and none lets an exception out.

#include <memory>
#include <new>
#include <string>

#include "common/DataRepository.h"
#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/XmlObject.h"
#include "common/xmldef.h"
#include "component/ComponentOwner.h"
#include "component/EntryPoints.h"
#include "component/FileExists.h"
#include "component/Guard.h"
#include "component/ResultStack.h"
#include "component/StateFile.h"
#include "component/TestComponent.h"
#include "component/kbTestComponent.h"

namespace {

ResultStack executeXMLCommandResultStack;
ResultStack setCallbackResultStack;

QuilError MissingArgument(const char* entry) { return QuilError("Missing argument", entry, ""); }

// Where Uninitialize is to save the component; "" for nowhere.
std::string StateFileOf(const char* uninitXml) {
    if (uninitXml == nullptr) return "";
    return XmlObject(uninitXml).GetAttributeValue("persistentFilename", "");
}

// The framework reaches the component only through its link, wired here when the library
// loads, before any entry point can run.
[[gnu::constructor]] void ConnectFramework() { ComponentOwner::ConnectFramework(); }

TestComponent* RestoreOrCreate(const XmlObject& init, const char* initXml) {
    const std::string filename = init.GetAttributeValue("persistentFilename", "");
    if (!filename.empty() && FileExists(filename)) {
        if (TestComponent* restored = StateFile::Restore(filename)) return restored;
    }
    return CreateTestComponent(initXml);
}

}  // namespace

TestComponent* CreateTestComponent(const std::string& initXml) { return new kbTestComponent(initXml); }

std::string UninitializedTCException() { return QuilError("Uninitialized Test Component", "", "").GetXml(); }

extern "C" {

void InitializeTCTranslator(const char* setup) {
    Swallow("InitializeTCTranslator", [&] {
        if (setup == nullptr) return;
        TranslatorInitialize(setup, false);
        for (const char* catalog : {"tavocat", "pelmcat", "wiskcat"}) TranslatorAddCatalog(catalog);
    });
}

void Initialize(const char* initXml) {
    Swallow("Initialize", [&] {
        ComponentOwner::Retire("");
        if (initXml == nullptr) throw MissingArgument("Initialize");
        const XmlObject init(initXml);
        std::unique_ptr<TestComponent> component(RestoreOrCreate(init, initXml));
        if (init.GetAttributeValue("debugEnabled", "") == "1") EnableDebugOutput(true);
        component->componentName = init.GetAttributeValue(xmldef::component, "");
        // Commands see the component only once it is ready; it is in place however that ends.
        try {
            component->Initialize();
        } catch (...) {
            ComponentOwner::Publish(component.release());
            throw;
        }
        ComponentOwner::Publish(component.release());
    });
}

void Uninitialize(const char* uninitXml) {
    Swallow("Uninitialize", [&] {
        if (!ComponentOwner::Initialized()) return;
        std::string stateFile;
        // A text that does not parse saves nothing, but the component is still destroyed.
        Swallow("Uninitialize", [&] { stateFile = StateFileOf(uninitXml); });
        ComponentOwner::Retire(stateFile);
    });
}

int IsInitialized(void) { return ComponentOwner::Initialized() ? 1 : 0; }

char* SetCallback(KestrinEventCallback callback) {
    return setCallbackResultStack.Push(ReplyOrError([&] {
        const ComponentOwner::Use component = ComponentOwner::Enter();
        if (!component) return UninitializedTCException();
        component->SetEventCallback(callback);
        XmlObject reply;
        reply.name = xmldef::diagOutput;
        reply.SetAttribute(xmldef::type, xmldef::setCallback);
        reply.SetAttribute(xmldef::status, Translate("Success"));
        return reply.GetXmlString();
    }));
}

void FreeLastSetCallbackResult(void) { setCallbackResultStack.FreeLast(); }

char* ExecuteXMLCommand(const char* commandXml) {
    return executeXMLCommandResultStack.Push(ReplyOrError([&] {
        if (commandXml == nullptr) throw MissingArgument("ExecuteXMLCommand");
        const ComponentOwner::Use component = ComponentOwner::Enter();
        if (!component) return UninitializedTCException();
        return component->ExecuteXMLCommand(commandXml);
    }));
}

void FreeLastExecuteXMLCommandResult(void) { executeXMLCommandResultStack.FreeLast(); }

void SetDataRepositoryProvider(KestrinDataRepositoryProvider provider) {
    Swallow("SetDataRepositoryProvider", [&] { setDataRepositoryProvider(provider); });
}

// The component frees every callback reply with delete[] (TestComponent::SendEventNotification),
// so a host that cannot allocate with new[] gets its buffer from here.
char* KestrinAllocateReply(size_t size) {
    if (size == 0) return nullptr;
    return new (std::nothrow) char[size]();
}

}  // extern "C"
