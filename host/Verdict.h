#pragma once
// What one reply, and a whole run of the host, says about the keyboard, and the exit status
// that tells it to a script.

namespace host {

enum class Verdict {
    success,     // every reply a success
    failure,     // a test failed, or a command answered an error
    unfinished,  // a test was canceled, blocked or not answered: nothing is known
};

// The verdict of two together: a failure outweighs an unfinished test, which outweighs success.
Verdict Worse(Verdict a, Verdict b);
int ExitStatus(Verdict verdict);
// "success", "failure", "unfinished".
const char* NameOf(Verdict verdict);

// The exit status of a usage error, or of a component that cannot be loaded.
constexpr int usageExitStatus = 2;

}  // namespace host
