/*
 * Extends QuilWarning with an extra text, which GetXml does not render.
 */
#include "common/QuilError.h"

#include "common/xmldef.h"

QuilError::QuilError(const std::string& message, const std::string& subject, const std::string& extra)
    : QuilWarning(message, subject), extra(extra) {}

// The inherited GetXml calls this, so errors need no rendering of their own.
const char* QuilError::GetTagName() const { return xmldef::error; }

void QuilError::CrossReference(const std::string& className, const std::string& name) {
    crossReferences.emplace_back(className, name);
}
