#include "common/Persistent.h"

// Defined here so that the class's type information lives in this library only, and
// dynamic_cast agrees on it across the libraries that use it.
Persistent::~Persistent() = default;

unsigned Persistent::Version() const { return 0; }
