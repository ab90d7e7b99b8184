#pragma once
#include <string>

#include "common/ClassRegistration.h"

class Persistent;

// The classes a state file may name, shared by every library of the process.
class PersistentClassRegistry {
public:
    // A name registered again replaces the earlier entry (a library loaded anew).
    static void RegisterPersistentClass(const ClassRegistration& registration);
    static void UnregisterPersistentClass(const std::string& name);
    // A new default object of the class registered as name, or null for an unknown name.
    static Persistent* CreateObject(const std::string& name);
};
