#pragma once
#include <string>

// True when path can be opened for reading (a readable directory counts).
bool FileExists(const std::string& path);
