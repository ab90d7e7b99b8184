#pragma once
#include <string>

// Where the diagnostics write their files: the folder KELVODIAGSWRITEDIR names when it exists
// (without a trailing slash), else the working directory. Settled once, in
// TestComponent::diagsWriteDirectory, which a test may clear to have it settled again.
class DiagsWriteDirectory {
public:
    static std::string Get();
};
