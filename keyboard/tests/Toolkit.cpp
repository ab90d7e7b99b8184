/*
 * Decides whether a window may be opened: the process identities are compared before GTK+ is
 * touched, and a successful start pins the library in memory.
 */
#include "keyboard/tests/Toolkit.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "common/DebugOutput.h"

namespace {

// The kernel's identities decide, as they do for GTK+.
bool IdentitiesAgree() {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) return false;
    return ruid == euid && ruid == suid && rgid == egid && rgid == sgid;
}

}  // namespace

bool StartToolkit() {
    if (!IdentitiesAgree()) {
        dbgprintf("The window system is not started: the process runs with differing identities\n");
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // RTLD_NOLOAD finds only a copy that is already loaded, and RTLD_NODELETE marks it to stay;
    // the handle is not needed afterwards.
    dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
}
