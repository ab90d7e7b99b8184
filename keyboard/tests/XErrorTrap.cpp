#include "keyboard/tests/XErrorTrap.h"

#include <gdk/gdk.h>

#include "common/DebugOutput.h"

XErrorTrap::XErrorTrap() { gdk_error_trap_push(); }

XErrorTrap::~XErrorTrap() {
    // GDK 2 does not wait for the server when the trap is popped.
    gdk_flush();
    if (const int code = gdk_error_trap_pop()) dbgprintf("X error %d ignored\n", code);
}
