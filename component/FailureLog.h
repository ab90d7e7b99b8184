#pragma once
#include <string>

#include "component/Export.h"

// In factory mode on the diagnostics CD, leaves "./<library file name>.failure.version" holding
// the version element, once: an existing marker is never rewritten.
extern "C" KESTRIN_EXPORT void CreateTestComponentFailureLogFile(const std::string& libraryName);
