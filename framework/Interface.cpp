/*
 * Stores and copies an interface entry through the common persistence code.
 */
#include "framework/Interface.h"

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
#include "common/Persist.h"

static ClassRegistrar<Interface> InterfaceClassRegistrar;

Interface::Interface() = default;

Interface::Interface(const std::string& name, const std::string& caption, const std::string& description,
                     const InterfaceRole& role)
    : name(name), caption(caption), description(description), role(role) {}

void Interface::ReadAndWrite(ptstream& s, direction d, unsigned) {
    // Serves reading and writing alike, so the order of the fields is the stored format; a new
    // field changes that format.
    Transfer(s, d, name, caption, description, role);
}

void Interface::CopyFromPointer(const Persistent* other) { CopyFromPointerAs(*this, other); }
