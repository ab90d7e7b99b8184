/*
 * Implements the base device, which owns its tests, diagnoses and properties through raw pointers
 * and turns them into the XML element that identification and the catalog answer with. Tests and
 * diagnoses point back to their device, so copying and move assignment redirect them to the new
 * owner. The component finds devices by name, so a constructor can ask it for a free name, and
 * assignment leaves the name of a held device alone.
 */
#include "framework/Device.h"

#include <algorithm>

#include "common/DebugOutput.h"
#include "common/Persist.h"
#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/Diagnosis.h"
#include "framework/Test.h"

namespace {

const char* RoleText(InterfaceRole role) {
    switch (role) {
    case Parent: return xmldef::parent;
    case Child: return xmldef::child;
    case Sibling: return xmldef::sibling;
    }
    // Reached for a value outside the enumeration; AddInterfaceListToXml then leaves the role
    // attribute out.
    return nullptr;
}

// Null entries are skipped and the first match wins; the list keeps ownership of what is returned.
template <class T>
T* FindByName(const std::vector<T*>& list, const std::string& name) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const T* entry) { return entry && entry->name == name; });
    return found == list.end() ? nullptr : *found;
}

// Removes and destroys the first entry other than keep named like keep.
template <class T>
void ReplaceNamesake(std::vector<T*>& list, const T* keep) {
    const auto old = std::find_if(list.begin(), list.end(),
                                  [&](const T* entry) { return entry && entry != keep && entry->name == keep->name; });
    if (old == list.end()) return;
    T* replaced = *old;
    // Taken out of the list before it is destroyed, so the list never holds a dangling pointer.
    list.erase(old);
    delete replaced;
}

// Entries of a device refer to it.
template <class T>
void BelongTo(const std::vector<T*>& list, Device* device) {
    for (T* entry : list)
        if (entry) entry->device = device;
}

// Appends a copy of each entry of from to list, each belonging to device, not to the original.
template <class T>
void CopyEntries(const std::vector<T*>& from, std::vector<T*>& list, Device* device) {
    list.reserve(from.size());  // the appending cannot fail once a copy is made
    // Null entries stay null, so the copy has the same length and positions as the original.
    for (const T* entry : from) list.push_back(entry ? static_cast<T*>(entry->CreateCopy()) : nullptr);
    BelongTo(list, device);
}

}  // namespace

Device::Device() = default;

Device::Device(const std::string& name, bool uniqueName)
    : name(uniqueName ? UniqueName(name) : name), caption("Device"), description("Device") {}

Device::Device(const Device& other)
    : Persistent(other), name(other.name), locked(other.locked.load()), caption(other.caption),
      description(other.description), interfaces(other.interfaces) {
    try {
        CopyEntries(other.tests, tests, this);
        CopyEntries(other.diagnoses, diagnoses, this);
    } catch (...) {
        // A copy that fails midway leaves none of the copies behind.
        FreeList(tests);
        FreeList(diagnoses);
        throw;
    }
}

Device& Device::operator=(Device&& other) {
    if (!HeldByComponent()) name = std::move(other.name);
    locked.store(other.locked.load());
    caption = std::move(other.caption);
    description = std::move(other.description);
    classNameOverride = std::move(other.classNameOverride);
    interfaces = std::move(other.interfaces);
    // Other gets the old entries and destroys them.
    tests.swap(other.tests);
    diagnoses.swap(other.diagnoses);
    properties.swap(other.properties);
    // The swapped entries still point to other, which is about to go, so they are redirected here.
    BelongTo(tests, this);
    BelongTo(diagnoses, this);
    return *this;
}

Device::~Device() {
    FreeList(tests);
    FreeList(diagnoses);
    FreeList(properties);
}

// Drops the trailing digits of requested and, with a component that is not building its catalog,
// appends the lowest number not in use: "Keyboard12" becomes "Keyboard0", or "Keyboard1" when the
// component already holds a "Keyboard0". In a catalog or without a component it stays "Keyboard".
// A name made only of digits is kept whole as the base, so "42" becomes "420".
std::string Device::UniqueName(const std::string& requested) {
    std::string base = requested;
    const std::size_t lastNonDigit = base.find_last_not_of("0123456789");
    if (lastNonDigit != std::string::npos) base.erase(lastNonDigit + 1);
    std::string unique = base;
    if (ComponentLink::Present() && !ComponentLink::InCatalog()) {
        for (unsigned n = 0;; ++n) {
            unique = base + strprintf("%u", n);
            // Only devices the component already holds count as taken, so a device must be added
            // to it before the next one of the same base name is constructed.
            if (ComponentLink::DeviceNamed(unique) == nullptr) break;
        }
    }
    if (unique != requested) dbgprintf("Device name changed from %s to %s\n", requested.c_str(), unique.c_str());
    return unique;
}

// The component finds its devices by name, so this device's name may change only while the
// component does not hold it.
bool Device::HeldByComponent() const { return ComponentLink::DeviceNamed(name) == this; }

// Fields and lists go through the stream in exactly this order for both directions, so changing
// the order makes existing state files unreadable. The properties and classNameOverride are not
// stored.
void Device::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Transfer(s, d, name, locked, caption, description);
    TransferPointers(s, d, tests);
    TransferValues(s, d, interfaces);
    TransferPointers(s, d, diagnoses);
}

// An override's pointer is good only until classNameOverride changes or the device is destroyed.
const char* Device::GetClassName() const {
    return classNameOverride.empty() ? xmldef::device : classNameOverride.c_str();
}

void Device::Initialize() {}
void Device::Uninitialize() {}
void Device::DeviceAction(XmlObject&) {}

bool Device::operator<(const Device& other) const { return strnumcmp(name, other.name) < 0; }

std::string Device::Label() const { return caption.empty() ? name : caption; }

// The device takes ownership. Unlike tests and diagnoses, a property does not replace an earlier
// one of the same name.
void Device::AddProperty(Property* property) { properties.push_back(property); }

void Device::AddInterface(const std::string& interfaceName, const std::string& interfaceCaption,
                          const std::string& interfaceDescription, const InterfaceRole& role) {
    interfaces.emplace_back(interfaceName, interfaceCaption, interfaceDescription, role);
}

// Takes ownership of test. A different test of the same name is destroyed, so pointers obtained
// earlier from FindTest for that name must not be used afterwards.
void Device::AddTest(Test* test) {
    if (test == nullptr) return;
    ReplaceNamesake(tests, test);
    test->SetParameters();
    tests.push_back(test);
}

// Needs a non-null test: AddTest ignores null, but the element is read from test right after.
void Device::AddTestAndId(Test* test, XmlObject& element) {
    AddTest(test);
    element.AddObject(test->GetXmlElement());
}

void Device::AddDiagnosis(Diagnosis* diagnosis) {
    if (diagnosis == nullptr) return;
    ReplaceNamesake(diagnoses, diagnosis);
    diagnoses.push_back(diagnosis);
}

XmlObject Device::IdElement(bool catalogOnly) {
    XmlObject element;
    element.name = xmldef::device;
    element.ReserveAttributes(6);  // the four here, a category and whether it is diagnosable
    // Set ahead of the try block, so an element that ends up reporting an error still says which
    // device it is about.
    element.SetAttribute(xmldef::name, name);
    element.SetAttribute(xmldef::class_x, GetClassName());
    element.SetAttribute(xmldef::caption, caption);
    element.SetAttribute(xmldef::description, description);
    try {
        if (!catalogOnly) Initialize();
        DoID(element, catalogOnly);
        AddPropertyListToXml(element);
        AddInterfaceListToXml(element);
        // Read after DoID, so diagnoses that DoID adds are counted.
        element.SetAttribute(xmldef::diagnosable, diagnoses.empty() ? "0" : "1");
        // kbTestComponent::Catalog builds the same event from this caption and DiscoveredText to
        // send again with a kept reply; a change to either argument must be made there too.
        WriteEventLog(Translate("Device Discovered"), DiscoveredText());
        if (!catalogOnly) Uninitialize();
    } catch (QuilError& e) {
        e.CrossReference(GetClassName(), "ID");
        // The error travels inside the element instead of ending the whole reply;
        // kbTestComponent::Catalog looks for it and does not keep such a catalog. Exceptions other
        // than QuilError pass through to the caller.
        element.AddObject(e.GetXmlElement());
    }
    return element;
}

std::string Device::DiscoveredText() const {
    std::string text = Label();
    // The description is added only when the label does not contain it, case included: label "USB
    // Keyboard" with description "Keyboard" stays "USB Keyboard", while description "Input device"
    // gives "USB Keyboard - Input device".
    if (!description.empty() && text.find(description) == std::string::npos) text += " - " + description;
    return text;
}

std::string Device::ID(bool catalogOnly) { return IdElement(catalogOnly).GetXmlString(); }

void Device::AddPropertyListToXml(XmlObject& element) {
    for (const Property* property : properties)
        if (property) element.AddProperty(property->name, property->caption, property->value, 0);
}

void Device::AddInterfaceListToXml(XmlObject& element) {
    for (const Interface& entry : interfaces) {
        XmlObject child;
        child.name = xmldef::interface_x;
        child.SetAttribute(xmldef::name, entry.name);
        child.SetAttribute(xmldef::caption, entry.caption);
        child.SetAttribute(xmldef::description, entry.description);
        if (const char* role = RoleText(entry.role)) child.SetAttribute(xmldef::role, role);
        element.AddObject(child);
    }
}

void Device::WriteEventLog(std::string eventCaption, std::string eventDescription) {
    ComponentLink::WriteEventLog(eventCaption, eventDescription);
}

// The device keeps ownership of what these look-ups return; null means no entry has that name.
Test* Device::FindTest(const std::string& testName) { return FindByName(tests, testName); }
const Test* Device::FindTest(const std::string& testName) const { return FindByName(tests, testName); }
Diagnosis* Device::FindDiagnosis(const std::string& diagnosisName) { return FindByName(diagnoses, diagnosisName); }
const Diagnosis* Device::FindDiagnosis(const std::string& diagnosisName) const {
    return FindByName(diagnoses, diagnosisName);
}
