#pragma once
// The host interface of the library (plain C names, except the two C++ factories).
#include <string>

#include "component/EventCallback.h"
#include "component/Export.h"

class DataRepository;
class TestComponent;

extern "C" {
KESTRIN_EXPORT void InitializeTCTranslator(const char* setup);
KESTRIN_EXPORT void Initialize(const char* initXml);
KESTRIN_EXPORT void Uninitialize(const char* uninitXml);
KESTRIN_EXPORT int IsInitialized(void);
KESTRIN_EXPORT char* SetCallback(EventCallback callback);
KESTRIN_EXPORT void FreeLastSetCallbackResult(void);
KESTRIN_EXPORT char* ExecuteXMLCommand(const char* commandXml);
KESTRIN_EXPORT void FreeLastExecuteXMLCommandResult(void);
KESTRIN_EXPORT void SetDataRepositoryProvider(DataRepository* (*provider)());
}

KESTRIN_EXPORT TestComponent* CreateTestComponent(const std::string& initXml);
KESTRIN_EXPORT std::string UninitializedTCException();
