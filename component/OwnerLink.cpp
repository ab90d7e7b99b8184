#include "component/OwnerLink.h"

#include <utility>

#include "component/ComponentOwner.h"
#include "component/TestComponent.h"

namespace {

// A shared use of the component, which the thread it is handed to binds.
class SharedUse : public ComponentLink::Share::Held {
public:
    explicit SharedUse(ComponentOwner::Use use) : use(std::move(use)) {}
    void Bind() override { use.Bind(); }

private:
    ComponentOwner::Use use;
};

const bool connected = (ComponentLink::Connect(&OwnerLink::Active, &OwnerLink::Share), true);

}  // namespace

ComponentLink::Component* OwnerLink::Active() { return ComponentOwner::Active(); }

std::unique_ptr<ComponentLink::Share::Held> OwnerLink::Share() {
    ComponentOwner::Use use = ComponentOwner::Share();
    if (!use) return nullptr;
    return std::make_unique<SharedUse>(std::move(use));
}
