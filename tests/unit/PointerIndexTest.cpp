#include "common/PointerIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Addresses get 0, 1, 2, ... in the order they are first inserted, and the same number when
// inserted again, across the growths of the table and for addresses that share their low
// bits (objects of one size in an array) or differ only in them (bytes of one object).
TEST(PointerIndex, NumbersAddressesInTheOrderFirstSeen) {
    struct Object {
        char bytes[48];
    };
    std::vector<Object> objects(20000);
    PointerIndex index;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto [number, added] = index.Insert(&objects[i]);
        ASSERT_TRUE(added) << i;
        ASSERT_EQ(number, static_cast<std::int32_t>(i));
    }
    for (std::size_t i = objects.size(); i-- > 0;) {
        const auto [number, added] = index.Insert(&objects[i]);
        ASSERT_FALSE(added) << i;
        ASSERT_EQ(number, static_cast<std::int32_t>(i));
    }
    for (int b = 1; b < 48; ++b) {
        const auto [number, added] = index.Insert(&objects[7].bytes[b]);
        EXPECT_TRUE(added) << b;
        EXPECT_EQ(number, static_cast<std::int32_t>(objects.size()) + b - 1);
    }
    EXPECT_EQ(index.Size(), objects.size() + 47);
    EXPECT_EQ(index.Insert(&objects[7].bytes[5]).first, static_cast<std::int32_t>(objects.size()) + 4);
}
