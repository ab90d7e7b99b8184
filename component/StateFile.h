#pragma once
#include <string>

class TestComponent;

// The component with all its devices and tests, kept in a file between runs of the host.
class StateFile {
public:
    // Writes component to path (as common/optstream.h describes: a regular file is replaced
    // only once every byte is written, a device or FIFO is written into). A file at path that
    // Restore could not read is first kept as path + ".unreadable" (replacing an older one);
    // when that cannot be done, nothing is written over it. False, with a debug line saying
    // why, when nothing was written.
    static bool Save(const TestComponent& component, const std::string& path);
    // The component stored in path, or null (with a debug line) when the file cannot be read
    // or does not hold a component; the file is left as it is.
    static TestComponent* Restore(const std::string& path);
};
