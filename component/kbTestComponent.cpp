/*
 * Answers for the keyboard: Catalog describes a kbDevice made just for the reply, while ID refills
 * the component's own set through KeyboardId and describes each device in it.
 */
#include "component/kbTestComponent.h"

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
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

std::string kbTestComponent::Catalog() {
    XmlObject reply;
    reply.name = xmldef::catResult;
    kbDevice device(kbxml::kbDevice);
    reply.AddObject(device.IdElement(true));
    return reply.GetXmlString();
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
