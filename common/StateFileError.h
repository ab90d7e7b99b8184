#pragma once
#include <string>

#include "common/QuilError.h"

// A state file that cannot be read: missing, too large, truncated or not what was written.
// The message is always "Invalid state file"; the subject says what was wrong and where.
class StateFileError : public QuilError {
public:
    explicit StateFileError(const std::string& detail);
};
