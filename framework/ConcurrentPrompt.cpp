#include "framework/ConcurrentPrompt.h"

#include <utility>

#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "framework/Test.h"

namespace {

// The error a question that failed ends its test's try with: an error as it is, a warning under
// its own message, anything else as an internal error. Every failed question has one, so that
// its missing answer is never read.
QuilError QuestionError(const ExceptionDescription& caught) {
    if (caught.error != nullptr) return *caught.error;
    if (caught.kind == ExceptionDescription::Kind::warning)
        return QuilError(std::string(caught.text), std::string(caught.subject), "");
    return QuilError(errormessage::internalError, std::string(caught.text), "");
}

}  // namespace

ConcurrentPrompt::ConcurrentPrompt(Test* test, const std::string& text, const std::vector<std::string>& options,
                                   const std::string& type, const std::string& width, const std::string& height)
    : test(test), text(text), options(options), type(type), width(width), height(height),
      component(ComponentLink::ShareWithThread()) {}

void ConcurrentPrompt::run() {
    ComponentLink::Share asking(std::move(component));
    asking.Bind();
    try {
        answer = test->PromptUser(text, options, type, width, height);
    } catch (...) {
        error = std::make_unique<QuilError>(QuestionError(DescribeCurrentException()));
        throw;
    }
}

bool ConcurrentPrompt::Ended() const {
    return finished.load(std::memory_order_acquire) || failed.load(std::memory_order_acquire);
}

const QuilError* ConcurrentPrompt::Error() const {
    return failed.load(std::memory_order_acquire) ? error.get() : nullptr;
}
