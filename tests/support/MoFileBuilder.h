#pragma once
// Writes gettext message catalogs (.mo files) byte by byte, in either byte order, laid out as
// msgfmt lays them out (header, table of originals, table of translations, hash table, then the
// strings), so that a test can damage one field of an otherwise valid catalog.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

class MoFile {
public:
    // Offsets of the header's words.
    static constexpr std::size_t magicAt = 0, revisionAt = 4, countAt = 8, originalsAt = 12, translationsAt = 16,
                                 hashSizeAt = 20, hashAt = 24;

    MoFile(std::string bytes, bool bigEndian) : bytes(std::move(bytes)), bigEndian(bigEndian) {}

    std::uint32_t Word(std::size_t offset) const {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = static_cast<unsigned char>(bytes.at(offset + i));
            value |= byte << (bigEndian ? 8 * (3 - i) : 8 * i);
        }
        return value;
    }
    void SetWord(std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.at(offset + i) = static_cast<char>(value >> (bigEndian ? 8 * (3 - i) : 8 * i));
    }

    // Where the length and offset words of entry i of the originals or translations lie.
    std::size_t OriginalLengthAt(std::uint32_t i) const { return Word(originalsAt) + 8 * i; }
    std::size_t OriginalOffsetAt(std::uint32_t i) const { return OriginalLengthAt(i) + 4; }
    std::size_t TranslationLengthAt(std::uint32_t i) const { return Word(translationsAt) + 8 * i; }
    std::size_t TranslationOffsetAt(std::uint32_t i) const { return TranslationLengthAt(i) + 4; }
    std::size_t SlotAt(std::uint32_t slot) const { return Word(hashAt) + 4 * slot; }

    std::string bytes;
    bool bigEndian;
};

class MoFileBuilder {
public:
    MoFileBuilder() {
        Add("", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n");
    }
    // Replaces the header entry (the translation of the empty text).
    MoFileBuilder& Header(std::string header) {
        entries[""] = std::move(header);
        return *this;
    }
    MoFileBuilder& Add(std::string original, std::string translation) {
        entries[std::move(original)] = std::move(translation);
        return *this;
    }

    MoFile Build(bool bigEndian = false) const {
        const auto count = static_cast<std::uint32_t>(entries.size());
        const std::uint32_t hashSize = HashSize(count);
        const std::uint32_t originals = 28, translations = originals + 8 * count;
        const std::uint32_t hash = translations + 8 * count;
        std::uint32_t strings = hash + 4 * hashSize;
        for (const auto& [original, translation] : entries)
            strings += static_cast<std::uint32_t>(original.size() + translation.size() + 2);
        MoFile file(std::string(strings, '\0'), bigEndian);
        file.SetWord(MoFile::magicAt, 0x950412de);
        file.SetWord(MoFile::countAt, count);
        file.SetWord(MoFile::originalsAt, originals);
        file.SetWord(MoFile::translationsAt, translations);
        file.SetWord(MoFile::hashSizeAt, hashSize);
        file.SetWord(MoFile::hashAt, hash);

        std::uint32_t next = hash + 4 * hashSize;
        std::uint32_t index = 0;
        for (const auto& [original, translation] : entries) {  // sorted, as msgfmt sorts them
            Place(file, originals + 8 * index, original, next);
            Place(file, translations + 8 * index, translation, next);
            Insert(file, original, index + 1);
            ++index;
        }
        return file;
    }

    // The hash function of .mo files.
    static std::uint32_t Hash(const std::string& text) {
        std::uint32_t value = 0;
        for (const unsigned char c : text) {
            value = (value << 4) + c;
            if (const std::uint32_t high = value & 0xF0000000u) value ^= (high >> 24) ^ high;
        }
        return value;
    }

private:
    static std::uint32_t HashSize(std::uint32_t count) {
        std::uint32_t size = std::max<std::uint32_t>(3, count * 4 / 3 + 1);
        while (!IsPrime(size)) ++size;
        return size;
    }
    static bool IsPrime(std::uint32_t n) {
        for (std::uint32_t d = 2; d * d <= n; ++d)
            if (n % d == 0) return false;
        return n >= 2;
    }
    static void Place(MoFile& file, std::uint32_t entryAt, const std::string& text, std::uint32_t& next) {
        file.SetWord(entryAt, static_cast<std::uint32_t>(text.size()));
        file.SetWord(entryAt + 4, next);
        std::copy(text.begin(), text.end(), file.bytes.begin() + next);
        next += static_cast<std::uint32_t>(text.size() + 1);
    }
    // Open addressing with a second hash for the step, as readers of .mo files probe.
    static void Insert(MoFile& file, const std::string& original, std::uint32_t entry) {
        const std::uint32_t size = file.Word(MoFile::hashSizeAt);
        const std::uint32_t hash = Hash(original);
        const std::uint32_t step = 1 + hash % (size - 2);
        std::uint32_t slot = hash % size;
        while (file.Word(file.SlotAt(slot)) != 0) slot = (slot + step) % size;
        file.SetWord(file.SlotAt(slot), entry);
    }

    std::map<std::string, std::string> entries;
};
