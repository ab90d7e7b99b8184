#include "common/MessageCatalogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "common/DebugOutput.h"
#include "common/FileDescriptor.h"
#include "common/StringUtil.h"

namespace {

constexpr std::uint32_t magic = 0x950412de;
constexpr std::size_t headerBytes = 28;
// Where the header's words lie.
constexpr std::uint64_t revisionAt = 4, countAt = 8, originalsAt = 12, translationsAt = 16, hashSizeAt = 20,
                        hashAt = 24;
// The longest plural forms of any language are about half as long.
constexpr std::size_t maxPluralExpression = 160;

// The words of a catalog, in the byte order its magic number tells. Offsets are 64-bit so that
// no sum of 32-bit fields can wrap around.
class CatalogWords {
public:
    CatalogWords(std::string_view bytes, bool swapped) : bytes(bytes), swapped(swapped) {}

    // Only for offsets known to lie inside, like the header's.
    std::uint32_t At(std::uint64_t offset) const {
        std::uint32_t word;
        std::memcpy(&word, bytes.data() + offset, sizeof word);
        return swapped ? __builtin_bswap32(word) : word;
    }
    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
    // A string's length and offset at entryAt: the string and the NUL after it lie inside.
    bool HoldsString(std::uint64_t entryAt) const {
        const std::uint64_t length = At(entryAt), offset = At(entryAt + 4);
        return Holds(offset, length + 1) && bytes[offset + length] == '\0';
    }
    std::string_view String(std::uint64_t entryAt) const { return bytes.substr(At(entryAt + 4), At(entryAt)); }

private:
    std::string_view bytes;
    bool swapped;
};

std::optional<bool> Swapped(std::string_view bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes.data(), sizeof word);
    if (word == magic) return false;
    if (word == __builtin_bswap32(magic)) return true;
    return std::nullopt;
}

std::string StringTableProblem(const CatalogWords& words, const char* table, std::uint64_t at, std::uint64_t count) {
    if (!words.Holds(at, 8 * count)) return strprintf("its table of %s lies outside the file", table);
    for (std::uint64_t i = 0; i < count; ++i)
        if (!words.HoldsString(at + 8 * i))
            return strprintf("string %llu of its %s lies outside the file or has no end", static_cast<unsigned long long>(i),
                             table);
    return {};
}

// Lookups step through the slots by 1 + hash % (size - 2), so a table needs 3 slots at least.
std::string HashTableProblem(const CatalogWords& words, std::uint64_t count) {
    const std::uint64_t size = words.At(hashSizeAt), at = words.At(hashAt);
    if (size == 0) return {};
    if (size < 3) return strprintf("its hash table has %llu slots", static_cast<unsigned long long>(size));
    if (!words.Holds(at, 4 * size)) return "its hash table lies outside the file";
    for (std::uint64_t slot = 0; slot < size; ++slot)
        if (const std::uint64_t entry = words.At(at + 4 * slot); entry > count)
            return strprintf("hash slot %llu names entry %llu of %llu", static_cast<unsigned long long>(slot),
                             static_cast<unsigned long long>(entry), static_cast<unsigned long long>(count));
    return {};
}

// The loader compiles the plural forms expression of the header (the first translation, as a
// C string) recursively; bounded, a damaged one cannot exhaust the stack.
std::string PluralFormsProblem(const CatalogWords& words) {
    std::string_view header = words.String(words.At(translationsAt));
    header = header.substr(0, header.find('\0'));
    const std::size_t start = header.find("plural=");
    if (start == std::string_view::npos) return {};
    const std::string_view expression = header.substr(start + 7, header.find_first_of("\r\n;", start + 7) - (start + 7));
    if (expression.size() <= maxPluralExpression) return {};
    return strprintf("its plural forms expression is %zu characters long", expression.size());
}

// Stops once past maxMessageCatalogBytes, so that a file that grew since it was looked at is
// still bounded, and still found too large.
std::vector<char> ReadBounded(int descriptor) {
    std::vector<char> bytes;
    char chunk[16384];
    while (bytes.size() <= maxMessageCatalogBytes) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::system_error(errno, std::generic_category());
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// The file's bytes, or why they were not read; nothing at all when there is no such file.
std::optional<std::vector<char>> ReadRegularFile(const std::string& path, std::string& problem) {
    const FileDescriptor file = FileDescriptor::OpenRegular(path, problem);
    if (!file.IsOpen()) return std::nullopt;
    try {
        std::vector<char> bytes = ReadBounded(file.Get());
        if (bytes.size() <= maxMessageCatalogBytes) return bytes;
        problem = strprintf("larger than %zu bytes", maxMessageCatalogBytes);
    } catch (const std::system_error& e) {
        problem = e.what();
    }
    return std::nullopt;
}

}  // namespace

std::string MessageCatalogProblem(std::string_view bytes) {
    if (bytes.size() < headerBytes) return "shorter than a catalog's header";
    const std::optional<bool> swapped = Swapped(bytes);
    if (!swapped) return "not a message catalog";
    const CatalogWords words(bytes, *swapped);
    if (const std::uint32_t revision = words.At(revisionAt); revision >> 16 > 1)
        return strprintf("revision %u.%u is not known", revision >> 16, revision & 0xFFFF);
    const std::uint64_t count = words.At(countAt);
    if (count == 0) return "no entries, not even the header";
    if (std::string problem = StringTableProblem(words, "originals", words.At(originalsAt), count); !problem.empty())
        return problem;
    if (std::string problem = StringTableProblem(words, "translations", words.At(translationsAt), count); !problem.empty())
        return problem;
    if (std::string problem = HashTableProblem(words, count); !problem.empty()) return problem;
    return PluralFormsProblem(words);
}

std::vector<char> ReadMessageCatalogFile(const std::string& path) {
    std::string problem;
    std::optional<std::vector<char>> bytes = ReadRegularFile(path, problem);
    if (bytes && (problem = MessageCatalogProblem(std::string_view(bytes->data(), bytes->size()))).empty()) {
        // The file's hash table is the file's making: one whose slots all name one entry passes
        // every check, yet makes each lookup walk the whole table (and miss every other text).
        // Without it, the loader looks texts up in a table of its own making. Zero reads the
        // same in either byte order.
        std::fill_n(bytes->begin() + hashSizeAt, 4, '\0');
        return std::move(*bytes);
    }
    if (!problem.empty()) dbgprintf("Message catalog %s not used: %s\n", path.c_str(), problem.c_str());
    return {};
}
