#pragma once
// Thrown error objects render themselves as
//   <TAG errorCode="CODE" key="MESSAGE" subject="SUBJECT">TRANSLATED MESSAGE
//        <crossReference class="A" name="B"/>...</TAG>
// errorCode is "Q" followed by the eight upper-case hex digits of the 32-bit FNV-1a hash of
// the untranslated message: the same message always has the same code, in every build and
// language, so a host can match on it.
// A QuilWarning is deliberately not a std::exception: handlers that distinguish the two
// rely on it.

#include <string>
#include <utility>
#include <vector>

#include "common/XmlObject.h"

class QuilWarning {
public:
    QuilWarning(const std::string& message, const std::string& subject);
    virtual ~QuilWarning() = default;

    virtual const char* GetTagName() const;
    XmlObject GetXmlElement() const;
    std::string GetXml() const;

    const std::string& GetMessage() const { return message; }
    const std::string& GetSubject() const { return subject; }

    static std::string ErrorCode(const std::string& message);

protected:
    std::string message;
    std::string subject;
    std::vector<std::pair<std::string, std::string>> crossReferences;
};
