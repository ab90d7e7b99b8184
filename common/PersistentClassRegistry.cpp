#include "common/PersistentClassRegistry.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassRegistration> classes;
};

// Created on first use, so registrars in any library may run before this library's own
// static objects are initialised.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void PersistentClassRegistry::RegisterPersistentClass(const ClassRegistration& registration) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.classes.insert_or_assign(registration.className, registration);
}

void PersistentClassRegistry::UnregisterPersistentClass(const std::string& name) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.classes.erase(name);
}

Persistent* PersistentClassRegistry::CreateObject(const std::string& name) {
    Persistent* (*create)() = nullptr;
    {
        Registry& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        const auto found = registry.classes.find(name);
        if (found != registry.classes.end()) create = found->second.create;
    }
    // Outside the lock: a constructor may well use the registry itself.
    return create == nullptr ? nullptr : create();
}
