#include "Registration.h"

#include <vector>

namespace {

std::vector<void (*)()>& Pending() {
    static std::vector<void (*)()> pending;
    return pending;
}

}  // namespace

Registration::Registration(void (*add)()) { Pending().push_back(add); }

void Registration::AddAll() {
    for (void (*add)() : Pending()) add();
}
