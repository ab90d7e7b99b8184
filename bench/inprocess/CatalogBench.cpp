// Looking a text up in a message catalog that lacks it, the commonest lookup (every text a
// language leaves English): in a catalog whose 1,000,003 hash slots all name one entry, a table
// that passes every check, against a sound catalog of the same texts. The crafted table must
// cost nothing extra.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Keep.h"
#include "Registration.h"
#include "common/MessageCatalog.h"
#include "support/MoFileBuilder.h"
#include "support/ScratchDirectory.h"

namespace {

constexpr std::uint32_t craftedSlots = 1000003;  // a prime, as a hash table's size is

MoFile SoundCatalog() {
    MoFileBuilder builder;
    for (int i = 0; i < 40; ++i) builder.Add("Text " + std::to_string(i), "Text " + std::to_string(i) + " (de)");
    return builder.Build();
}

// The same texts, their hash table replaced by one at the end of the file whose every slot names
// the header entry.
MoFile CraftedCatalog() {
    MoFile file = SoundCatalog();
    const auto table = static_cast<std::uint32_t>(file.bytes.size());
    file.bytes.resize(file.bytes.size() + 4 * std::size_t{craftedSlots});
    file.SetWord(MoFile::hashSizeAt, craftedSlots);
    file.SetWord(MoFile::hashAt, table);
    for (std::uint32_t slot = 0; slot < craftedSlots; ++slot) file.SetWord(file.SlotAt(slot), 1);
    return file;
}

// A catalog of the domain "bench" read from a directory of its own, which stays as long as it.
struct LoadedCatalog {
    explicit LoadedCatalog(const MoFile& file) {
        const std::filesystem::path messages = directory.Path() / "de" / "LC_MESSAGES";
        std::filesystem::create_directories(messages);
        std::ofstream(messages / "bench.mo", std::ios::binary) << file.bytes;
        catalog = std::make_unique<MessageCatalog>("de_DE.UTF-8", "bench", std::vector{directory.Path().string()});
    }
    ScratchDirectory directory{"bench-catalog"};
    std::unique_ptr<MessageCatalog> catalog;
};

const Registration registration{[] {
    const auto crafted = std::make_shared<LoadedCatalog>(CraftedCatalog());
    const auto sound = std::make_shared<LoadedCatalog>(SoundCatalog());
    const std::string missing = "A text the catalog lacks";
    Registration::Compare({"catalog lookup of a missing text, every hash slot naming one entry",
                           {"crafted table", [crafted, missing] { Keep(crafted->catalog->Find(missing)); }, {}, ""},
                           {{"sound table", [sound, missing] { Keep(sound->catalog->Find(missing)); }, {}, ""}},
                           1.5,
                           "",
                           0});
}};

}  // namespace
