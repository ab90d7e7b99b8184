/*
 * Hands message and subject to QuilError, with an empty third argument.
 */
#include "common/FrontendError.h"

FrontendError::FrontendError(const std::string& message, const std::string& subject)
    : QuilError(message, subject, "") {}
