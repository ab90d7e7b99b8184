#pragma once
#include <optional>
#include <string>

#include "common/Persistent.h"
#include "common/XmlObject.h"

// A named setting of a test; concrete types hold the value.
class Parameter : public Persistent {
public:
    Parameter() = default;
    Parameter(std::string name, std::string caption, std::string description);
    Parameter(const Parameter&) = default;

    // The bounds a numeric parameter's description offers the host.
    struct Range {
        std::string min;
        std::string max;
    };
    // The element that describes a parameter to the host, shared by parameter objects and the
    // parameters a test describes without one: name, caption, description, type, the range
    // when given, and defaultValue, in this order.
    static XmlObject DescriptionElement(const std::string& name, const std::string& caption,
                                        const std::string& description, const std::string& type,
                                        const std::string& defaultValue,
                                        const std::optional<Range>& range = std::nullopt);

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    virtual XmlObject ToXml();
    virtual void SetValue(std::string value) = 0;
    virtual void Set(std::string name, std::string caption, std::string description);
    virtual std::string GetDefaultValue() = 0;
    virtual std::string GetType() = 0;

    void SetName(std::string value) { name = std::move(value); }
    void SetCaption(std::string value) { caption = std::move(value); }
    void SetDescription(std::string value) { description = std::move(value); }
    std::string GetName() const { return name; }
    std::string GetCaption() const { return caption; }
    std::string GetDescription() const { return description; }

protected:
    std::string name;
    std::string caption;
    std::string description;
};
