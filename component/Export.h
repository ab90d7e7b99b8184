#pragma once
// Marks what the library exports to its host; everything else is hidden.
#define KESTRIN_EXPORT __attribute__((visibility("default")))
