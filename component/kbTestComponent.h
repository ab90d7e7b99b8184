/*
 * Declares the keyboard component, which adds a kept catalog reply to what TestComponent does.
 */
#pragma once
#include <string>

#include "component/KeptCatalog.h"
#include "component/TestComponent.h"

// The component of this library: it knows one kind of device, the keyboard.
class kbTestComponent : public TestComponent {
public:
    kbTestComponent() = default;
    explicit kbTestComponent(const std::string& initXml);
    kbTestComponent(const kbTestComponent& other) = default;
    // Defaulted, this runs the base's assignment and then KeptCatalog's, which empties
    // keptCatalog, so the next Catalog builds its reply afresh.
    kbTestComponent& operator=(kbTestComponent&&) = default;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    void CopyFromPointer(const Persistent* other) override;
    const char* GetRealClassName() const override { return "kbTestComponent"; }
    // The caller owns the copy.
    Persistent* CreateCopy() const override { return new kbTestComponent(*this); }

    void Initialize() override;
    std::string Catalog() override;
    std::string ID() override;

private:
    KeptCatalog keptCatalog;
};
