#include "component/kbTestComponent.h"

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "keyboard/KeyboardDiscovery.h"
#include "keyboard/kbDevice.h"
#include "keyboard/kbxml.h"

static ClassRegistrar<kbTestComponent> kbTestComponentClassRegistrar;

// initXml is ignored; the object starts like a default one.
kbTestComponent::kbTestComponent(const std::string&) {}

void kbTestComponent::ReadAndWrite(ptstream& s, direction d, unsigned) { TestComponent::ReadAndWrite(s, d, 0); }

void kbTestComponent::CopyFromPointer(const Persistent* other) { CopyFromPointerAs(*this, other); }

void kbTestComponent::Initialize() {
    TranslatorAddCatalog("tavocat");
    TranslatorAddCatalog("kestrin");
}

// A kept catalog is answered only when its device's event reaches the host, as a built one's
// does; when it cannot be sent (the callback dropped meanwhile), building reports that.
std::string kbTestComponent::Catalog() {
    const KeptCatalog::Key key = KeptCatalog::Key::Now();
    if (const auto kept = keptCatalog.Find(key)) {
        try {
            SendEventNotification(kept->discoveredEvent);
            return kept->reply;
        } catch (const QuilError&) {
        }
    }
    XmlObject reply;
    reply.name = xmldef::catResult;
    kbDevice device(kbxml::kbDevice);
    reply.AddObject(device.IdElement(true));
    std::string written = reply.GetXmlString();
    // A device element that reports an error is built again next time.
    if (reply.children.front().FindFirstMatch(xmldef::error, "") == nullptr) {
        keptCatalog.Keep(std::make_shared<const KeptCatalog::Entry>(
            KeptCatalog::Entry{key, EventLogXml(Translate("Device Discovered"), device.DiscoveredText()), written}));
    }
    return written;
}

// The old devices are deleted first, so pointers from earlier FindDevice calls become invalid; an
// empty set gives a reply without device elements.
std::string kbTestComponent::ID() {
    PurgeDevices();
    XmlObject reply;
    reply.name = xmldef::idResult;
    KeyboardId(devices);
    reply.children.reserve(devices.size());
    for (Device* device : devices) reply.AddObject(device->IdElement(false));
    return reply.GetXmlString();
}
