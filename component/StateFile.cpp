#include "component/StateFile.h"

#include <memory>

#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/iptstream.h"
#include "common/optstream.h"
#include "component/TestComponent.h"

bool StateFile::Save(const TestComponent& component, const std::string& path) {
    optstream stream(path);
    stream << static_cast<const Persistent*>(&component);
    if (stream.Commit()) return true;
    dbgprintf("State file %s not written; the previous state is kept\n", path.c_str());
    return false;
}

TestComponent* StateFile::Restore(const std::string& path) {
    try {
        iptstream stream(path);
        Persistent* object = nullptr;
        stream >> object;
        std::unique_ptr<Persistent> restored(object);
        auto* component = dynamic_cast<TestComponent*>(restored.get());
        if (component == nullptr) throw QuilError("Invalid state file", "no component", "");
        restored.release();
        return component;
    } catch (const QuilWarning& e) {
        dbgprintf("State file %s not restored: %s (%s)\n", path.c_str(), e.GetMessage().c_str(), e.GetSubject().c_str());
    } catch (const std::exception& e) {
        dbgprintf("State file %s not restored: %s\n", path.c_str(), e.what());
    }
    return nullptr;
}
