#include "framework/ConcurrentPrompt.h"

#include <exception>
#include <utility>

#include "framework/Test.h"

ConcurrentPrompt::ConcurrentPrompt(Test* test, const std::string& text, const std::vector<std::string>& options,
                                   const std::string& type, const std::string& width, const std::string& height)
    : test(test), text(text), options(options), type(type), width(width), height(height),
      component(ComponentLink::ShareWithThread()) {}

void ConcurrentPrompt::run() {
    ComponentLink::Share asking(std::move(component));
    asking.Bind();
    try {
        answer = test->PromptUser(text, options, type, width, height);
    } catch (const QuilError& e) {
        error = std::make_unique<QuilError>(e);
        throw;
    } catch (const QuilWarning& w) {
        error = std::make_unique<QuilError>(w.GetMessage(), w.GetSubject(), "");
        throw;
    } catch (const std::exception& e) {
        error = std::make_unique<QuilError>("Corvel Diagnostics internal error", e.what(), "");
        throw;
    }
}

bool ConcurrentPrompt::Ended() const {
    return finished.load(std::memory_order_acquire) || failed.load(std::memory_order_acquire);
}

const QuilError* ConcurrentPrompt::Error() const {
    return failed.load(std::memory_order_acquire) ? error.get() : nullptr;
}
