/*
 * Saves a component's object graph as a Boost binary archive and rebuilds it from a file. Save and
 * Restore both go through a TestComponent pointer, so Boost records the concrete class and follows
 * the devices and their tests from there. The serialize functions work in both directions: the &
 * operator writes a field when saving and reads it when loading. The archive holds no field names,
 * so the order of the fields is its format.
 */
#include "BoostStateArchive.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <atomic>
#include <concepts>
#include <fstream>
#include <sstream>

#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/FullKeyTest.h"
#include "keyboard/tests/KeypressTest.h"
#include "keyboard/tests/LEDTest.h"
#include "keyboard/tests/ProgrammableKeysTest.h"
#include "keyboard/tests/SingleKeyTest.h"
#include "keyboard/tests/kbCollapseTest.h"

// Keeps Boost from generating code that would construct these classes themselves.
BOOST_SERIALIZATION_ASSUME_ABSTRACT(Device)
BOOST_SERIALIZATION_ASSUME_ABSTRACT(Test)
BOOST_SERIALIZATION_ASSUME_ABSTRACT(TestComponent)

namespace boost::serialization {

// Written from and read into the atomic alike.
template <class Archive, class T>
void Value(Archive& archive, std::atomic<T>& value) {
    // Boost gets a plain copy in place of the atomic. On saving, the store puts back the value
    // just read, so no other thread should change the object meanwhile.
    T plain = value.load();
    archive & plain;
    value.store(plain);
}

template <class Archive>
void serialize(Archive& archive, Test& test, unsigned) {
    // device leads back to the object whose tests lead here; pointer tracking ends that cycle and
    // restores one shared device.
    archive & test.name & test.device;
    Value(archive, test.loop);
    Value(archive, test.recordNum);
    Value(archive, test.cancelRequested);
    archive & test.retries & test.currentTry & test.caption & test.description & test.state &
        test.percentComplete & test.operationCaption & test.cpu;
    archive & test.interactive & test.requiresMedia & test.requiresEquipment & test.requiresWindow & test.quick &
        test.complete & test.localOnly & test.singleThread & test.fieldtest & test.destructive & test.runMeNow &
        test.romTest;
    archive & test.disableUITime & test.unavailable;
}

template <class Archive>
void serialize(Archive& archive, Device& device, unsigned) {
    archive & device.name;
    Value(archive, device.locked);
    archive & device.caption & device.description & device.tests;
}

template <class Archive>
void serialize(Archive& archive, kbDevice& device, unsigned) {
    // Also registers the relation between base and derived class, which loading through a base
    // pointer needs.
    archive & base_object<Device>(device);
    archive & device.portAddress & device.irq & device.vendor & device.deviceName & device.type & device.speed &
        device.delay & device.reserved1 & device.reserved2 & device.reserved3;
    archive & device.vendorInfo & device.reservedInt1 & device.attachTests & device.consolePath & device.reservedInt2;
}

template <class Archive>
void serialize(Archive& archive, TestComponent& component, unsigned) {
    archive & component.devices & component.componentName;
}

template <class Archive>
void serialize(Archive& archive, kbTestComponent& component, unsigned) {
    archive & base_object<TestComponent>(component);
}

// Every test class carries the fields of Test only.
template <class Archive, class Concrete>
    requires(std::derived_from<Concrete, Test> && !std::same_as<Concrete, Test>)
void serialize(Archive& archive, Concrete& test, unsigned) {
    archive & base_object<Test>(test);
}

}  // namespace boost::serialization

// Loading through a base pointer finds the class by its exported name, so a new concrete test
// class needs a line here.
BOOST_CLASS_EXPORT(kbTestComponent)
BOOST_CLASS_EXPORT(kbDevice)
BOOST_CLASS_EXPORT(LEDTest)
BOOST_CLASS_EXPORT(KeypressTest)
BOOST_CLASS_EXPORT(FullKeyTest)
BOOST_CLASS_EXPORT(ProgrammableKeysTest)
BOOST_CLASS_EXPORT(SingleKeyTest)
BOOST_CLASS_EXPORT(kbCollapseTest)

std::string BoostStateArchive::Save(const TestComponent& component) {
    std::ostringstream bytes;
    {
        // The archive has to be destroyed before the bytes are taken, as its destructor finishes
        // the output.
        boost::archive::binary_oarchive archive(bytes);
        const TestComponent* saved = &component;
        archive << saved;
    }
    return bytes.str();
}

TestComponent* BoostStateArchive::Restore(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    boost::archive::binary_iarchive archive(file);
    TestComponent* restored = nullptr;
    archive >> restored;
    return restored;
}
