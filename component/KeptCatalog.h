#pragma once
#include <memory>
#include <mutex>
#include <string>

// The catalog's reply and the event its device sent, kept from one catalog command to the next
// while nothing they show can have changed: the catalogs of translated texts and the factory
// setting (which adds the Super LED parameter) are all a catalog reads. Whatever else a test's
// description comes to depend on must join the Key.
class KeptCatalog {
public:
    struct Key {
        unsigned long translations = 0;
        bool factory = false;

        // The key of a catalog built now.
        static Key Now();
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::string discoveredEvent;
        std::string reply;
    };

    KeptCatalog() = default;
    // A copy of a component starts with nothing kept.
    KeptCatalog(const KeptCatalog&) {}
    KeptCatalog& operator=(KeptCatalog&&) noexcept;

    // The entry kept under key, or null.
    std::shared_ptr<const Entry> Find(const Key& key) const;
    void Keep(std::shared_ptr<const Entry> entry);

private:
    mutable std::mutex mutex;
    std::shared_ptr<const Entry> kept;
};
