#pragma once
// Reading gettext message catalog files (.mo) for the catalog loader, which trusts every
// offset, size and hash slot of a file: a catalog is hostile input like any other, so its
// bytes are read once, checked whole, and only those very bytes are handed on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// No catalog of the component comes near this; anything larger is not read.
constexpr std::size_t maxMessageCatalogBytes = 4 << 20;

// What makes bytes unusable as a catalog, empty when nothing does: the header (magic number
// in either byte order, a known revision), both string tables and every string in them
// (inside the file, ending in a NUL), the hash table (none, or at least 3 slots inside the
// file, each empty or naming an entry), and the header's plural forms expression (of sensible
// length).
std::string MessageCatalogProblem(std::string_view bytes);

// The bytes of the catalog file at path, or none: when it is missing (silently), or is not a
// regular file, is too large, cannot be read or is not a usable catalog (each with a debug
// line). Never waits for a writer (a FIFO) or reads without end (a device).
std::vector<char> ReadMessageCatalogFile(const std::string& path);
