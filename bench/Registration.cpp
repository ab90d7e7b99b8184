/*
 * Queues functions during static initialization; AddAll later runs them to fill the list of
 * comparisons.
 */
#include "Registration.h"

namespace {

std::vector<void (*)()>& Pending() {
    // Made on first use, whichever file's Registration is constructed first.
    static std::vector<void (*)()> pending;
    return pending;
}

}  // namespace

Registration::Registration(void (*add)()) { Pending().push_back(add); }

void Registration::AddAll() {
    for (void (*add)() : Pending()) add();
}

void Registration::Compare(Comparison comparison) { Declared().push_back(std::move(comparison)); }

std::vector<Comparison>& Registration::Declared() {
    static std::vector<Comparison> declared;
    return declared;
}
