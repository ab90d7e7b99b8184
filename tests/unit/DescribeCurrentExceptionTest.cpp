// The one description of a caught exception that every barrier maps: each kind of thrown
// object, its texts, and the error object itself.

#include "common/DescribeCurrentException.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <ostream>
#include <string>

#include "common/FrontendError.h"
#include "common/QuilError.h"
#include "common/QuilWarning.h"

namespace {

using Kind = ExceptionDescription::Kind;

// Has no base class, so a handler for a known type cannot match it.
struct Unrelated {};

// raise throws the object; the other fields are what its description must hold. A null text cannot
// stand here, since the fields are compared as strings.
struct DescribedCase {
    const char* name;
    std::function<void()> raise;
    Kind kind;
    const char* text;
    const char* subject;
    bool error;  // the description holds the error object
    const char* summary;
};
void PrintTo(const DescribedCase& c, std::ostream* out) { *out << c.name; }

// What a handler sees of what raise() threw, copied out before the handler ends.
struct Seen {
    Kind kind;
    std::string text;
    std::string subject;
    std::string errorXml;
    std::string summary;
};

// Runs raise and describes the exception inside the handler. The description's error is the
// exception object itself, which is gone once the handler ends, so its XML and the texts are
// copied into strings here.
Seen DescribeWhatIsThrown(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        const ExceptionDescription caught = DescribeCurrentException();
        return {caught.kind, std::string(caught.text), std::string(caught.subject),
                caught.error != nullptr ? caught.error->GetXml() : "", caught.Summary()};
    }
    // Reached only when raise returned normally; the test then fails whatever the empty result
    // compares to.
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

class DescribedKind : public ::testing::TestWithParam<DescribedCase> {};

TEST_P(DescribedKind, KindTextsAndErrorAreThoseOfTheThrownObject) {
    const DescribedCase& expected = GetParam();
    const Seen seen = DescribeWhatIsThrown(expected.raise);
    EXPECT_EQ(seen.kind, expected.kind);
    EXPECT_EQ(seen.text, expected.text);
    EXPECT_EQ(seen.subject, expected.subject);
    EXPECT_EQ(seen.summary, expected.summary);
    if (expected.error) {
        // The whole object, not a copy cut down to its base: the cross-reference is there.
        EXPECT_EQ(seen.errorXml.rfind("<error ", 0), 0u) << seen.errorXml;
        EXPECT_NE(seen.errorXml.find("<crossReference class=\"A\" name=\"B\"/>"), std::string::npos) << seen.errorXml;
    } else {
        EXPECT_EQ(seen.errorXml, "");
    }
}

// Makes a function that builds the error anew on each call and adds a cross-reference before
// throwing it. The texts are captured by value; for string literals that copies pointers, which
// stay valid for the whole run.
template <class Error, class... Texts>
std::function<void()> RaiseReferenced(Texts... texts) {
    return [=] {
        Error error(texts...);
        error.CrossReference("A", "B");
        throw error;
    };
}

// The summary is the text followed by the subject in parentheses, or the text alone when there is
// no subject. "Keyboard LED" with "try 2" gives "Keyboard LED (try 2)", and the third text,
// "extra", appears in neither. An unknown type has an empty text but the summary "unknown error",
// while a null text leaves both empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DescribedKind,
    ::testing::Values(
        DescribedCase{"FrontendError", RaiseReferenced<FrontendError>("Parameter outside acceptable range", "retries"),
                      Kind::frontendError, "Parameter outside acceptable range", "retries", true,
                      "Parameter outside acceptable range (retries)"},
        DescribedCase{"QuilError", RaiseReferenced<QuilError>("Keyboard LED", "try 2", "extra"), Kind::error,
                      "Keyboard LED", "try 2", true, "Keyboard LED (try 2)"},
        DescribedCase{"QuilWarning", [] { throw QuilWarning("Not Implemented", "collapse"); }, Kind::warning,
                      "Not Implemented", "collapse", false, "Not Implemented (collapse)"},
        DescribedCase{"StdException", [] { throw std::runtime_error("port gone"); }, Kind::standard, "port gone", "",
                      false, "port gone"},
        DescribedCase{"MemoryExhausted", [] { throw std::bad_alloc(); }, Kind::standard, "std::bad_alloc", "", false,
                      "std::bad_alloc"},
        DescribedCase{"Text", [] { throw "bad reply"; }, Kind::text, "bad reply", "", false, "bad reply"},
        DescribedCase{"NullText", [] { throw static_cast<const char*>(nullptr); }, Kind::text, "", "", false, ""},
        DescribedCase{"String", [] { throw std::string("bad state"); }, Kind::text, "bad state", "", false,
                      "bad state"},
        DescribedCase{"Number", [] { throw 42; }, Kind::unknown, "", "", false, "unknown error"},
        DescribedCase{"OtherType", [] { throw Unrelated(); }, Kind::unknown, "", "", false, "unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeCurrentException, TheErrorIsTheObjectBeingHandled) {
    try {
        throw FrontendError("Parameter outside acceptable range", "retries");
    } catch (const QuilError& thrown) {
        // Caught by reference, so the address is that of the exception object; a description that
        // held a copy would fail here.
        EXPECT_EQ(DescribeCurrentException().error, &thrown);
    }
}

// pthread_exit unwinds the thread with an exception that a handler must throw on: one that
// returns ends the process.
void* ExitThroughAHandler(void* reachedAfter) {
    try {
        pthread_exit(nullptr);
    } catch (...) {
        // Expected not to return here: it has to let the thread's unwinding go on, so the line
        // after it is not reached.
        DescribeCurrentException();
        *static_cast<bool*>(reachedAfter) = true;
        // Runs only if the call above did return. Throwing on lets the thread still end properly,
        // so the test fails on its flag instead of losing the whole process.
        throw;
    }
    return nullptr;
}

TEST(DescribeCurrentException, AThreadExitGoesOnUnwinding) {
    bool reachedAfter = false;
    pthread_t thread{};
    ASSERT_EQ(pthread_create(&thread, nullptr, &ExitThroughAHandler, &reachedAfter), 0);
    // The join makes the flag readable without a race and keeps this frame, which holds it, alive
    // until the thread is done.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_FALSE(reachedAfter);
}

}  // namespace
