/*
 * Hands detail to QuilError as the subject, with no extra text.
 */
#include "common/StateFileError.h"

#include "common/ErrorMessages.h"

StateFileError::StateFileError(const std::string& detail) : QuilError(errormessage::invalidStateFile, detail, "") {}
