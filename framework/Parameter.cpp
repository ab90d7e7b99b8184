#include "framework/Parameter.h"

#include "common/Persist.h"
#include "common/xmldef.h"

Parameter::Parameter(std::string name, std::string caption, std::string description)
    : name(std::move(name)), caption(std::move(caption)), description(std::move(description)) {}

void Parameter::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Transfer(s, d, name, caption, description);
}

XmlObject Parameter::DescriptionElement(const std::string& name, const std::string& caption,
                                        const std::string& description, const std::string& type,
                                        const std::string& defaultValue, const std::optional<Range>& range) {
    XmlObject element;
    element.name = xmldef::parameter;
    element.ReserveAttributes(range ? 7 : 5);
    element.SetAttribute(xmldef::name, name);
    element.SetAttribute(xmldef::caption, caption);
    element.SetAttribute(xmldef::description, description);
    element.SetAttribute(xmldef::type, type);
    if (range) {
        element.SetAttribute(xmldef::min, range->min);
        element.SetAttribute(xmldef::max, range->max);
    }
    element.SetAttribute(xmldef::defaultValue, defaultValue);
    return element;
}

XmlObject Parameter::ToXml() {
    // C++ leaves the order in which arguments are evaluated open, so a separate statement is
    // needed to fix it.
    const std::string type = GetType();  // asked before the default, as the element lists them
    return DescriptionElement(name, caption, description, type, GetDefaultValue());
}

// The new values have names of their own because a parameter called name would hide the member and
// the assignment would miss it.
void Parameter::Set(std::string newName, std::string newCaption, std::string newDescription) {
    name = std::move(newName);
    caption = std::move(newCaption);
    description = std::move(newDescription);
}
