#pragma once
#include "common/QuilError.h"

// An error caused by what the front end asked for (for example a parameter out of range).
class FrontendError : public QuilError {
public:
    FrontendError(const std::string& message, const std::string& subject);
};
