#pragma once
#include <string>

// A named value shown with a device.
class Property {
public:
    Property(const std::string& name, const std::string& caption, const std::string& value)
        : name(name), caption(caption), value(value) {}
    virtual ~Property() = default;

    std::string name;
    std::string caption;
    std::string value;
};
