#pragma once
// The host interface (include/kestrin/kestrin.h) and the two factories the library exports
// under C++ names, which a C header cannot declare: they take and give C++ types, and only
// C++ users of the framework call them.
#include <kestrin/kestrin.h>

#include <string>

#include "component/Export.h"

class TestComponent;

KESTRIN_EXPORT TestComponent* CreateTestComponent(const std::string& initXml);
KESTRIN_EXPORT std::string UninitializedTCException();
