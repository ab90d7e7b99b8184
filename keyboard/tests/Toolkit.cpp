#include "keyboard/tests/Toolkit.h"

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "common/DebugOutput.h"
#include "keyboard/tests/XErrorTrap.h"

namespace {

// The display GTK+ opened, watched from its start; lost once its connection broke.
Display* toolkitDisplay = nullptr;
std::string toolkitDisplayName;
XIOErrorHandler previousIoErrorHandler = nullptr;
std::atomic<bool> displayLost{false};

// The kernel's identities decide, as they do for GTK+.
bool IdentitiesAgree() {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) return false;
    return ruid == euid && ruid == suid && rgid == egid && rgid == sgid;
}

// Xlib calls this first when a connection breaks; GTK+'s own handler would end the process.
// Another display (a host's own) is left to the handler that was there before.
int OnConnectionLost(Display* display) {
    if (display != toolkitDisplay) return previousIoErrorHandler != nullptr ? previousIoErrorHandler(display) : 0;
    if (!displayLost.exchange(true))
        dbgprintf("The connection to the X display %s was lost; no window is shown again in this process\n",
                  toolkitDisplayName.c_str());
    return 0;
}

// Then this, in place of Xlib's exit: the window's main loop ends, and every later request on
// the display returns at once.
void InsteadOfExit(Display*, void*) {
    if (gtk_main_level() > 0) gtk_main_quit();
}

void WatchDisplay() {
    toolkitDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    toolkitDisplayName = DisplayString(toolkitDisplay);
    previousIoErrorHandler = XSetIOErrorHandler(OnConnectionLost);
    XSetIOErrorExitHandler(toolkitDisplay, InsteadOfExit, nullptr);
}

}  // namespace

bool StartToolkit() {
    if (displayLost) {
        dbgprintf("The window system is not started: its display %s went away\n", toolkitDisplayName.c_str());
        return false;
    }
    if (!IdentitiesAgree()) {
        dbgprintf("The window system is not started: the process runs with differing identities\n");
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) return false;
    dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    static std::once_flag watched;
    std::call_once(watched, WatchDisplay);
    return true;
}

bool RunWindowLoop() {
    const XErrorTrap trap;
    gtk_main();
    return !displayLost;
}

QuilError DisplayLostError() {
    return QuilError("The connection to the window system was lost", toolkitDisplayName, "");
}
