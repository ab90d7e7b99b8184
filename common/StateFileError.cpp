#include "common/StateFileError.h"

StateFileError::StateFileError(const std::string& detail) : QuilError("Invalid state file", detail, "") {}
