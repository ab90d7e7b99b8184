#pragma once

// Starts GTK+ for a window of a key test; false when it cannot start here. GTK+ 2 ends the
// process (exit status 1) instead of failing when it starts with real, effective and saved
// identities that are not all the same, which is how a set-user-ID host holds them while the
// window's identity is taken: such a process gets no window rather than losing the host. Once
// started, GTK+ stays loaded, since a GTK+ unloaded with the component and loaded again would
// register its types with GObject a second time.
bool StartToolkit();
