// The functions the host resolves by name. Each one is a thin wrapper around the single
// component object, and none lets an exception out.

#include <string>

#include "common/DataRepository.h"
#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/XmlObject.h"
#include "common/xmldef.h"
#include "component/EntryPoints.h"
#include "component/FileExists.h"
#include "component/Guard.h"
#include "component/ResultStack.h"
#include "component/StateFile.h"
#include "component/TestComponent.h"
#include "component/kbTestComponent.h"

TestComponent* pTestComponent = nullptr;

namespace {

ResultStack executeXMLCommandResultStack;
ResultStack setCallbackResultStack;

QuilError MissingArgument(const char* entry) { return QuilError("Missing argument", entry, ""); }

void DestroyComponent() {
    TestComponent* component = pTestComponent;
    try {
        component->Uninitialize();
    } catch (...) {
        pTestComponent = nullptr;
        delete component;
        throw;
    }
    pTestComponent = nullptr;
    delete component;
}

void UninitializeComponent(const char* uninitXml) {
    if (pTestComponent == nullptr) return;
    try {
        if (uninitXml != nullptr) {
            const std::string filename = XmlObject(uninitXml).GetAttributeValue("persistentFilename", "");
            if (!filename.empty()) StateFile::Save(*pTestComponent, filename);
        }
    } catch (...) {
        DestroyComponent();
        throw;
    }
    DestroyComponent();
}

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
        UninitializeComponent(nullptr);
        if (initXml == nullptr) throw MissingArgument("Initialize");
        const XmlObject init(initXml);
        pTestComponent = RestoreOrCreate(init, initXml);
        if (init.GetAttributeValue("debugEnabled", "") == "1") EnableDebugOutput(true);
        pTestComponent->componentName = init.GetAttributeValue(xmldef::component, "");
        pTestComponent->Initialize();
    });
}

void Uninitialize(const char* uninitXml) {
    Swallow("Uninitialize", [&] { UninitializeComponent(uninitXml); });
}

int IsInitialized(void) { return pTestComponent != nullptr ? 1 : 0; }

char* SetCallback(EventCallback callback) {
    return setCallbackResultStack.Push(ReplyOrError([&] {
        if (pTestComponent == nullptr) return UninitializedTCException();
        pTestComponent->SetEventCallback(callback);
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
        if (pTestComponent == nullptr) return UninitializedTCException();
        return pTestComponent->ExecuteXMLCommand(commandXml);
    }));
}

void FreeLastExecuteXMLCommandResult(void) { executeXMLCommandResultStack.FreeLast(); }

void SetDataRepositoryProvider(DataRepository* (*provider)()) {
    Swallow("SetDataRepositoryProvider", [&] { setDataRepositoryProvider(provider); });
}

}  // extern "C"
