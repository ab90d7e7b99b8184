/*
 * Checks that the data repository provider is whatever was set last, null included. The two
 * providers serve only as distinct addresses to compare, and the one found at the start is put
 * back.
 */
#include "common/DataRepository.h"

#include <gtest/gtest.h>

namespace {

DataRepository* FirstProvider() { return nullptr; }
DataRepository* SecondProvider() { return nullptr; }

TEST(DataRepository, KeepsTheLatestProvider) {
    const DataRepositoryProvider saved = getDataRepositoryProvider();
    setDataRepositoryProvider(&FirstProvider);
    EXPECT_EQ(getDataRepositoryProvider(), &FirstProvider);
    setDataRepositoryProvider(&SecondProvider);
    EXPECT_EQ(getDataRepositoryProvider(), &SecondProvider);
    setDataRepositoryProvider(nullptr);
    EXPECT_EQ(getDataRepositoryProvider(), nullptr);
    setDataRepositoryProvider(saved);
}

}  // namespace
