#pragma once
#include <string>
#include <string_view>

class QuilError;

// What a handler caught, for the places that keep exceptions from going further: each maps the
// kind to what it reports (a reply, a failed run, a question's error, a debug line).
struct ExceptionDescription {
    enum class Kind {
        frontendError,  // a FrontendError: caused by what the front end asked for
        error,          // any other QuilError
        warning,        // a QuilWarning that is no QuilError
        standard,       // a std::exception
        text,           // a const char* or std::string
        unknown,        // anything else
    };

    // The line a debug output gives it: "MESSAGE (SUBJECT)" for a warning or error, the text
    // for a standard exception or a text, "unknown error" for anything else.
    std::string Summary() const;

    Kind kind = Kind::unknown;
    // The message of a warning or error, what() of a standard exception, the text thrown;
    // empty for anything else.
    std::string_view text;
    // The subject of a warning or error; empty for the other kinds.
    std::string_view subject;
    // The thrown error for the two error kinds, else null.
    const QuilError* error = nullptr;
};

// Describes the exception being handled: call it only inside a handler. The texts and the
// error refer to the exception object, so they stay valid while that handler runs; nothing is
// allocated, so an exhausted memory is described too. A thread's cancellation or pthread_exit
// is no error: it is thrown on, as it must go on unwinding.
ExceptionDescription DescribeCurrentException();
