#pragma once

// While it lives, X errors caused by this process's own requests are recorded instead of
// ending the process, which is what GDK does with an untrapped error. Put it around X calls
// on a window that another client may have destroyed meanwhile.
class XErrorTrap {
public:
    XErrorTrap();
    // Waits for the server to have handled every request made under the trap, so that their
    // errors are caught here and not after the trap has gone.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
};
