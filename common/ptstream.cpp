#include "common/ptstream.h"

// Out of line so that the type information used by the casts in common/Persist.h is unique.
ptstream::~ptstream() = default;
