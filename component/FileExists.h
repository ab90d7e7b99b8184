#pragma once
#include <string>

// True when path (links followed) is a regular file or a directory that this process may
// read. Nothing is opened, so that no FIFO or device at the name can block the probe or
// notice it; those never count.
bool FileExists(const std::string& path);
