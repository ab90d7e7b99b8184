#pragma once
#include <string>

#include "common/Persistent.h"
#include "common/PersistentClassRegistry.h"

// Registers T for as long as it lives; one global per concrete class:
//   static ClassRegistrar<kbDevice> kbDeviceClassRegistrar;
// Unregistering at destruction means an unloaded library leaves no factory behind.
template <class T>
class ClassRegistrar {
public:
    ClassRegistrar() : className(T().GetRealClassName()) {
        PersistentClassRegistry::RegisterPersistentClass({className, &ClassRegistrar<T>::CreateObject, 0});
    }
    ~ClassRegistrar() { PersistentClassRegistry::UnregisterPersistentClass(className); }
    ClassRegistrar(const ClassRegistrar&) = delete;
    ClassRegistrar& operator=(const ClassRegistrar&) = delete;

    static Persistent* CreateObject() { return new T(); }

private:
    std::string className;
};
