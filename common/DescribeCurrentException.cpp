/*
 * Sorts the exception in flight by rethrowing it into a chain of catch clauses, each of which
 * returns a kind with views into the caught object. Summary() builds an owned string from those
 * views, so its result may outlive the handler.
 */
#include "common/DescribeCurrentException.h"

#include <exception>

#include "common/FrontendError.h"

std::string ExceptionDescription::Summary() const {
    switch (kind) {
    case Kind::frontendError:
    case Kind::error:
    case Kind::warning: return std::string(text) + " (" + std::string(subject) + ")";
    case Kind::standard:
    case Kind::text: return std::string(text);
    case Kind::unknown: break;
    }
    return "unknown error";
}

ExceptionDescription DescribeCurrentException() {
    using Kind = ExceptionDescription::Kind;
    try {
        // With no exception being handled, this ends the process through std::terminate.
        // FrontendError is caught before its base QuilError, which would otherwise take it.
        throw;
    } catch (const FrontendError& e) {
        return {Kind::frontendError, e.GetMessage(), e.GetSubject(), &e};
    } catch (const QuilError& e) {
        return {Kind::error, e.GetMessage(), e.GetSubject(), &e};
    } catch (const QuilWarning& w) {
        return {Kind::warning, w.GetMessage(), w.GetSubject(), nullptr};
    } catch (const std::exception& e) {
        return {Kind::standard, e.what(), {}, nullptr};
    } catch (const char* text) {
        // A string_view cannot be built from a null pointer.
        return {Kind::text, text != nullptr ? text : "", {}, nullptr};
    } catch (const std::string& text) {
        return {Kind::text, text, {}, nullptr};
    } catch (...) {
        // Cancellation and pthread_exit unwind with a foreign exception, which has no
        // exception_ptr (nor an object to bind a reference to): it must go on.
        if (std::current_exception() == nullptr) throw;
        return {Kind::unknown, {}, {}, nullptr};
    }
}
