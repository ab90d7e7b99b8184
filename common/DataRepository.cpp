/*
 * Holds one provider pointer, null until set; being atomic, threads can replace and read it
 * concurrently.
 */
#include "common/DataRepository.h"

#include <atomic>

namespace {
std::atomic<DataRepositoryProvider> provider{nullptr};
}

void setDataRepositoryProvider(DataRepositoryProvider newProvider) { provider.store(newProvider); }

DataRepositoryProvider getDataRepositoryProvider() { return provider.load(); }
