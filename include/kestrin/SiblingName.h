#pragma once
// The names of the files the component makes beside a state file (its temporary files while it
// saves, the copy of one it could not read), shared by the component and kestrin-host so that
// both name the same files. A name that would not fit one directory entry (255 bytes) is
// shortened: the start of the original name, "~" and a digest of the whole of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrin {

constexpr std::size_t fileNameMax = 255;  // NAME_MAX of Linux's file systems

// name when room more bytes still fit beside it in one file name; else as much of name as
// leaves room (never half a UTF-8 character), "~" and sixteen hex digits of a digest of name.
inline std::string SiblingStem(const std::string& name, std::size_t room) {
    if (name.size() + room <= fileNameMax) return name;
    std::uint64_t digest = 0xcbf29ce484222325U;  // FNV-1a
    for (const unsigned char c : name) digest = (digest ^ c) * 0x100000001b3U;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    std::size_t keep = fileNameMax - room - 1 - 16;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0U) == 0x80U) --keep;
    return name.substr(0, keep) + "~" + hex;
}

// The file beside path whose name is path's own name followed by suffix, shortened as above.
inline std::string SiblingPath(const std::string& path, const std::string& suffix) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + SiblingStem(path.substr(start), suffix.size()) + suffix;
}

// Where a state file that could not be restored is kept before a save replaces it.
inline std::string UnreadableCopyOf(const std::string& statePath) { return SiblingPath(statePath, ".unreadable"); }

}  // namespace kestrin
