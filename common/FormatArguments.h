#pragma once
// Comparing printf formats by the arguments they take, for texts that are translated and then
// used as a format: a translation that takes other arguments than its original would read
// arguments that were never passed, or write through one (%n).

#include <string_view>

// True when candidate takes exactly the arguments format takes, in the same order and of the
// same types (flags may differ; "%d" and "%x" both take an int), and pads or extends none of them
// much more: a width or precision written in candidate is at most 64 or at most the one format
// writes there, so that a translation cannot make a text much larger than the original does. A
// format with %n, with numbered arguments (%1$s), with a conversion not known here or with a
// lone % at its end never matches anything.
bool SameFormatArguments(std::string_view format, std::string_view candidate);
