#include "component/ComponentOwner.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/DebugOutput.h"
#include "component/Guard.h"
#include "component/StateFile.h"
#include "component/TestComponent.h"

struct ComponentOwner::Use::Held {
    std::unique_ptr<TestComponent> component;
    // Commands and prompt threads using the component.
    int uses = 0;
    // Retire has stopped waiting: the last use ends the component.
    bool leftToLastUse = false;
    std::string stateFile;
};

namespace {

using Held = ComponentOwner::Use::Held;

std::mutex mutex;
std::condition_variable useEnded;
Held* current = nullptr;
// The uses bound to this thread, innermost last.
thread_local std::vector<Held*> boundUses;

// Saves (when asked) and destroys a component nobody uses any more.
void End(Held* retired) {
    const std::unique_ptr<Held> owned(retired);
    if (!owned->stateFile.empty()) StateFile::Save(*owned->component, owned->stateFile);
    owned->component->Uninitialize();
}

// Cancels the retired component's running tests and waits for its other uses to end; ends it
// when none is left, else leaves that to its last use.
void WaitAndEnd(Held* retired) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto own = std::count(boundUses.begin(), boundUses.end(), retired);
    if (retired->uses > 0) {
        lock.unlock();
        retired->component->CancelRunningTests();
        lock.lock();
    }
    useEnded.wait_for(lock, ComponentOwner::retireWait, [&] { return retired->uses == own; });
    if (retired->uses > 0) {
        retired->leftToLastUse = true;
        dbgprintf("The component is still in use by %d commands; the last one destroys it\n", retired->uses);
        return;
    }
    lock.unlock();
    End(retired);
}

}  // namespace

TestComponent* pTestComponent = nullptr;

ComponentOwner::Use::Use(Use&& other) noexcept
    : held(std::exchange(other.held, nullptr)), shared(other.shared), bound(std::exchange(other.bound, false)) {}

ComponentOwner::Use::~Use() {
    if (held == nullptr) return;
    if (bound) boundUses.erase(std::find(boundUses.rbegin(), boundUses.rend(), held).base() - 1);
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = --held->uses == 0 && held->leftToLastUse;
        useEnded.notify_all();
    }
    if (!last) return;
    if (shared) {
        // Destroying the component would destroy the thread that is running this.
        dbgprintf("A prompt thread outlived every command of a retired component; it is not destroyed\n");
        return;
    }
    Swallow("Uninitialize", [&] { End(held); });
}

void ComponentOwner::Use::Bind() {
    if (held == nullptr || bound) return;
    boundUses.push_back(held);
    bound = true;
}

TestComponent* ComponentOwner::Use::operator->() const { return held->component.get(); }

ComponentOwner::Use ComponentOwner::Enter() {
    Held* held = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (current == nullptr) return Use();
        held = current;
        ++held->uses;
    }
    Use use(held, false);
    use.Bind();
    return use;
}

ComponentOwner::Use ComponentOwner::Share() {
    if (boundUses.empty()) return Use();
    Held* held = boundUses.back();
    std::lock_guard<std::mutex> lock(mutex);
    ++held->uses;
    return Use(held, true);
}

void ComponentOwner::Retire(const std::string& stateFile) {
    Held* retired = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        retired = std::exchange(current, nullptr);
        pTestComponent = nullptr;
        if (retired == nullptr) return;
        retired->stateFile = stateFile;
    }
    WaitAndEnd(retired);
}

void ComponentOwner::Publish(TestComponent* component) {
    std::unique_ptr<TestComponent> owned(component);
    auto held = std::make_unique<Held>();
    held->component = std::move(owned);
    Held* replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        replaced = std::exchange(current, held.release());
        pTestComponent = component;
    }
    if (replaced != nullptr) WaitAndEnd(replaced);
}

bool ComponentOwner::Initialized() {
    std::lock_guard<std::mutex> lock(mutex);
    return current != nullptr;
}

TestComponent* ComponentOwner::Active() { return boundUses.empty() ? pTestComponent : boundUses.back()->component.get(); }
