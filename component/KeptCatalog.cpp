/*
 * Keeps at most one entry behind a mutex; readers share ownership, so a reply in use outlives its
 * replacement.
 */
#include "component/KeptCatalog.h"

#include "common/Platform.h"
#include "common/Translator.h"

KeptCatalog::Key KeptCatalog::Key::Now() { return {TranslatorVersion(), dvmIsFactory()}; }

KeptCatalog& KeptCatalog::operator=(KeptCatalog&&) noexcept {
    // Takes nothing from the source: the target just forgets its own entry.
    Keep(nullptr);
    return *this;
}

std::shared_ptr<const KeptCatalog::Entry> KeptCatalog::Find(const Key& key) const {
    std::lock_guard<std::mutex> lock(mutex);
    return kept && kept->key == key ? kept : nullptr;
}

void KeptCatalog::Keep(std::shared_ptr<const Entry> entry) {
    std::lock_guard<std::mutex> lock(mutex);
    kept = std::move(entry);
}
