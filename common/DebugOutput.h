#pragma once
// Debug lines go to standard error, and only while debug output is enabled.

void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EnableDebugOutput(bool enable);
bool DebugOutputEnabled();
