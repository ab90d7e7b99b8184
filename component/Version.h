#pragma once
#include <string>

#include "component/Export.h"

#define KESTRIN_VERSION_NUMBER "8.7.0.3946A"

// The version element: the "getDiagVersion" reply and the failure marker's content.
inline constexpr const char* diagVersionElement = "<diagVersion>" KESTRIN_VERSION_NUMBER "</diagVersion>";

// The version tag, for whoever inspects the loaded library by symbol.
extern KESTRIN_EXPORT std::string quil_version;
