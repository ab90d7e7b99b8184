#include "component/ComponentOwner.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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
// The uses bound to each thread, each thread's innermost last: one list for all threads, short
// (a command and the prompt threads it started), whose room stays from command to command.
// Kept in a table rather than in thread-local storage: the leak checker of the sanitizer builds
// crashes walking the dynamic thread-local storage of a library loaded with dlopen.
struct Binding {
    std::thread::id thread;
    Held* held;
};
std::mutex boundMutex;
std::vector<Binding> boundUses;

// The innermost use bound to the calling thread, or null.
Held* InnermostHere() {
    const std::thread::id here = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(boundMutex);
    const auto found = std::find_if(boundUses.rbegin(), boundUses.rend(), [&](const Binding& b) { return b.thread == here; });
    return found == boundUses.rend() ? nullptr : found->held;
}

long BoundHere(const Held* held) {
    const std::thread::id here = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(boundMutex);
    return std::count_if(boundUses.begin(), boundUses.end(),
                         [&](const Binding& b) { return b.thread == here && b.held == held; });
}

void BindHere(Held* held) {
    const std::thread::id here = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(boundMutex);
    boundUses.push_back({here, held});
}

void UnbindHere(const Held* held) {
    const std::thread::id here = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(boundMutex);
    const auto found = std::find_if(boundUses.rbegin(), boundUses.rend(),
                                    [&](const Binding& b) { return b.thread == here && b.held == held; });
    boundUses.erase(std::next(found).base());
}

// Saves (when asked) and destroys a component nobody uses any more.
void End(Held* retired) {
    const std::unique_ptr<Held> owned(retired);
    if (!owned->stateFile.empty()) StateFile::Save(*owned->component, owned->stateFile);
    owned->component->Uninitialize();
}

// Cancels the retired component's running tests and waits for its other uses to end; ends it
// when none is left, else leaves that to its last use.
void WaitAndEnd(Held* retired) {
    const long own = BoundHere(retired);
    std::unique_lock<std::mutex> lock(mutex);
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
    if (bound) UnbindHere(held);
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
    BindHere(held);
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
    Held* held = InnermostHere();
    if (held == nullptr) return Use();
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

TestComponent* ComponentOwner::Active() {
    const Held* held = InnermostHere();
    return held == nullptr ? pTestComponent : held->component.get();
}

void ComponentOwner::ConnectFramework() {
    ComponentLink::Connect([]() -> ComponentLink::Component* { return Active(); },
                           []() -> std::unique_ptr<ComponentLink::Share::Held> {
                               Use use = Share();
                               if (!use) return nullptr;
                               return std::make_unique<Use>(std::move(use));
                           });
}
