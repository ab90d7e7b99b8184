#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "common/Persistent.h"
#include "common/XmlObject.h"
#include "framework/Interface.h"
#include "framework/Property.h"

class Test;
class Diagnosis;

/// One piece of hardware as the component presents it: a unique name, display texts, the
/// tests and diagnoses it offers, and optional properties and interfaces. Its runs (a test, the
/// cancel of one, its diagnoses, each noted in the event log) are defined in DeviceRuns.cpp.
class Device : public Persistent {
public:
    Device();
    Device(const std::string& name, bool uniqueName);
    Device(const Device& other);
    Device& operator=(const Device&) = delete;
    /// Takes other's contents over (other: a copy made for this device); the old tests and
    /// diagnoses go. A device the component holds keeps its name, its key in the component.
    Device& operator=(Device&& other);
    ~Device() override;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    virtual const char* GetClassName() const;
    virtual void Initialize();
    virtual void Uninitialize();
    virtual void DeviceAction(XmlObject& command);
    virtual void DoID(XmlObject& element, bool catalogOnly) = 0;

    bool operator<(const Device& other) const;

    void AddProperty(Property* property);
    void AddInterface(const std::string& name, const std::string& caption,
                      const std::string& description, const InterfaceRole& role);
    void AddTest(Test* test);
    void AddTestAndId(Test* test, XmlObject& element);
    void AddDiagnosis(Diagnosis* diagnosis);
    /// The device's description for the host (<device> with its properties, interfaces and
    /// tests); ID writes it.
    XmlObject IdElement(bool catalogOnly);
    std::string ID(bool catalogOnly);
    void AddPropertyListToXml(XmlObject& element);
    void AddInterfaceListToXml(XmlObject& element);
    void WriteEventLog(std::string caption, std::string description);

    Test* FindTest(const std::string& name);
    const Test* FindTest(const std::string& name) const;
    Diagnosis* FindDiagnosis(const std::string& name);
    const Diagnosis* FindDiagnosis(const std::string& name) const;
    std::string RunTest(XmlObject& request);
    void CancelTest(const XmlObject& request);
    std::string RunDiagnosis(XmlObject& request);

    /// The caption, or the name when the caption is empty.
    std::string Label() const;
    /// What the event sent for the device once it is identified says: its label, and its
    /// description when the label does not hold it.
    std::string DiscoveredText() const;

    std::string name;
    /// Set while a device-locking test runs; read by the run threads of other tests.
    std::atomic<bool> locked{false};
    std::string caption;
    std::string description;
    std::string classNameOverride;
    std::vector<Test*> tests;
    std::vector<Interface> interfaces;
    std::vector<Diagnosis*> diagnoses;
    std::vector<Property*> properties;

protected:
    template <class T>
    static void FreeList(std::vector<T*>& list) {
        for (T* entry : list) delete entry;
        list.clear();
    }

private:
    static std::string UniqueName(const std::string& requested);
    bool HeldByComponent() const;
};
