#pragma once
// Descriptors 0, 1 and 2 of a host started with some of them closed. Each closed one is held by
// /dev/null, opened read-only, before anything else is opened: no file the host opens later
// (its interrupt pipe, the terminal, the component's files) lands there to be read as the input
// or written as the replies, while a write there still fails as on a closed descriptor.

namespace host {

// Holds the closed ones; whether standard input was one of them. Called first in main.
bool HoldStandardDescriptors();

}  // namespace host
