#pragma once
#include <memory>

#include "framework/ComponentLink.h"

// Serves the framework's ComponentLink from ComponentOwner: the calling thread's component,
// and shares of it for the threads a command starts. Connected while the library loads.
class OwnerLink {
public:
    static ComponentLink::Component* Active();
    static std::unique_ptr<ComponentLink::Share::Held> Share();
};
