/*
 * Declares the relation entries that a device keeps by value and lists in its description.
 */
#pragma once
#include <cstdint>
#include <string>

#include "common/Persistent.h"

// The numbers are fixed because role is transferred with the other fields. A new role also needs a
// case in RoleText, or its attribute is left out of the device's XML.
enum InterfaceRole : std::int32_t { Parent = 0, Child = 1, Sibling = 2 };

// How a device relates to another one (parent, child or sibling).
class Interface : public Persistent {
public:
    Interface();
    Interface(const std::string& name, const std::string& caption, const std::string& description,
              const InterfaceRole& role);
    Interface(const Interface&) = default;
    Interface& operator=(const Interface&) = default;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    void CopyFromPointer(const Persistent* other) override;
    const char* GetRealClassName() const override { return "Interface"; }
    Persistent* CreateCopy() const override { return new Interface(*this); }

    std::string name;
    std::string caption;
    std::string description;
    InterfaceRole role = Parent;
};
