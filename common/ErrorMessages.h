#pragma once
#include "common/Translator.h"

// Error messages raised in more than one place. The message is the key a host matches on and
// its error code is derived from it, so each is spelled once.
namespace errormessage {

// Something other than an error object ended a command, a run, a diagnosis or a question.
inline constexpr const char* internalError = TranslatableText("Corvel Diagnostics internal error");
inline constexpr const char* deviceNotFound = TranslatableText("Device not found");
inline constexpr const char* invalidStateFile = TranslatableText("Invalid state file");

}  // namespace errormessage
