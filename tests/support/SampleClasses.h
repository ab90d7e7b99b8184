/*
 * Lets a test assign std::function hooks to an object and afterwards read its public counters to
 * see which calls reached it. With a hook left empty, DoID adds nothing, DoRun returns true,
 * Catalog gives a fixed element and RunTest goes to the base class. CreateCopy uses the copy
 * constructors, so a copy takes along the hooks and the current per-object counts instead of
 * starting from zero.
 */
#pragma once
// Small concrete framework classes for the tests: a device, a test and a component whose
// behaviour each test scripts.

#include <atomic>
#include <functional>
#include <new>
#include <string>

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
#include "component/TestComponent.h"
#include "framework/Device.h"
#include "framework/Test.h"

class SampleDevice : public Device {
public:
    SampleDevice() = default;
    explicit SampleDevice(const std::string& name, bool uniqueName = false) : Device(name, uniqueName) {}
    SampleDevice(const SampleDevice&) = default;
    // Declaring a move assignment deletes the implicit copy constructor and copy assignment, hence
    // the defaulted copy constructor that CreateCopy needs; a named device can be assigned only
    // through std::move.
    SampleDevice& operator=(SampleDevice&&) = default;
    ~SampleDevice() override { ++destroyed; }

    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "SampleDevice"; }
    Persistent* CreateCopy() const override { return new SampleDevice(*this); }
    void DoID(XmlObject& element, bool catalogOnly) override {
        if (doId) doId(element, catalogOnly);
    }
    void Initialize() override { ++initialized; }
    void Uninitialize() override { ++uninitialized; }

    std::function<void(XmlObject&, bool)> doId;
    int initialized = 0;
    int uninitialized = 0;
    // Shared by all devices, copies and temporaries included, and not reset here, so compare it
    // with a value read beforehand. Being atomic, it loses no count when devices end on different
    // threads.
    static inline std::atomic<int> destroyed{0};
};

class SampleTest : public Test {
public:
    SampleTest() = default;
    SampleTest(const std::string& name, Device* device) : Test(name, device) {}
    SampleTest(const SampleTest&) = default;
    SampleTest& operator=(SampleTest&&) = default;

    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "SampleTest"; }
    Persistent* CreateCopy() const override { return new SampleTest(*this); }
    bool LocksDevice() override { return locks; }
    void DoSetup(const XmlObject&) override { ++setups; }
    void DoCleanup(const XmlObject&) override { ++cleanups; }
    // The try is counted before the hook runs, so a hook returning test.tries == 3 on a fresh test
    // gives false, false, then true.
    bool DoRun(const XmlObject& request) override {
        ++tries;
        return doRun ? doRun(*this, request) : true;
    }

    // Receives the running test as an argument, so a hook carried into a copy acts on that copy.
    std::function<bool(SampleTest&, const XmlObject&)> doRun;
    bool locks = false;
    int tries = 0;
    int setups = 0;
    int cleanups = 0;
};

// A test whose copy fails, as when memory runs out while its device is copied.
class UncopyableTest : public SampleTest {
public:
    using SampleTest::SampleTest;
    Persistent* CreateCopy() const override { throw std::bad_alloc(); }
};

class SampleComponent : public TestComponent {
public:
    SampleComponent() = default;
    SampleComponent(const SampleComponent&) = default;
    SampleComponent& operator=(SampleComponent&&) = default;

    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "SampleComponent"; }
    Persistent* CreateCopy() const override { return new SampleComponent(*this); }
    std::string Catalog() override { return catalog ? catalog() : "<catResult/>"; }
    std::string ID() override { return "<idResult/>"; }
    // The qualified call bypasses virtual dispatch; a plain RunTest(command) would call itself
    // without end.
    std::string RunTest(XmlObject& command) override {
        return runTest ? runTest(command) : TestComponent::RunTest(command);
    }

    std::function<std::string()> catalog;
    std::function<std::string(XmlObject&)> runTest;
};

// Inline variables give the program one registrar per class, however many sources include this
// header.
inline ClassRegistrar<SampleDevice> SampleDeviceClassRegistrar;
inline ClassRegistrar<SampleTest> SampleTestClassRegistrar;
inline ClassRegistrar<SampleComponent> SampleComponentClassRegistrar;
