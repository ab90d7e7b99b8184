#pragma once
#include "common/QuilError.h"

// Starts GTK+ for a window of a key test; false when it cannot start here. GTK+ 2 ends the
// process (exit status 1) instead of failing when it starts with real, effective and saved
// identities that are not all the same, which is how a set-user-ID host holds them while the
// window's identity is taken: such a process gets no window rather than losing the host. Once
// started, GTK+ stays loaded, since a GTK+ unloaded with the component and loaded again would
// register its types with GObject a second time. GTK+ keeps the display it opened for the rest
// of the process, so once that display has gone away no window starts again either.
bool StartToolkit();

// Runs the main loop of a window until the window quits it or the display goes away under it
// (the X server ended, the connection to it dropped): false in the latter case, where GTK+
// would end the process. X errors of requests on windows that are being torn down meanwhile are
// recorded, not fatal.
bool RunWindowLoop();

// What a try whose window lost its display fails with.
QuilError DisplayLostError();
