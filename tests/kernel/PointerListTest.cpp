#include "kernel/IwPointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int g_items[8];

std::vector<int*> Items(const IwPointerList<int*>& list) {
    return std::vector<int*>(list.begin(), list.end());
}

// Lists in place (up to two) and moved out to a block (more), against a vector doing the same: erasing each
// position keeps the others in order, copies and assignments stand alone, a cleared list takes new items.
TEST(PointerListTest, FollowsAVectorInPlaceAndInABlock) {
    for (size_t n = 0; n <= 6; ++n)
        for (size_t at = 0; at < n; ++at) {
            IwPointerList<int*> list;
            std::vector<int*> expected;
            for (size_t i = 0; i < n; ++i) {
                list.push_back(&g_items[i]);
                expected.push_back(&g_items[i]);
            }
            ASSERT_EQ(Items(list), expected) << n;
            IwPointerList<int*> copy = list;
            int** next = list.erase(list.begin() + at);
            expected.erase(expected.begin() + at);
            EXPECT_EQ(Items(list), expected) << n << " " << at;
            EXPECT_EQ(next, list.begin() + at);
            EXPECT_EQ(copy.size(), n) << "a copy keeps its own items";
            EXPECT_EQ(copy[at], &g_items[at]);
            copy = list;
            EXPECT_EQ(Items(copy), expected);
            list.clear();
            EXPECT_TRUE(list.empty());
            for (size_t i = 0; i < 4; ++i)
                list.push_back(&g_items[7 - i]);
            EXPECT_EQ(list.size(), 4u);
            EXPECT_EQ(list.back(), &g_items[4]);
            EXPECT_EQ(Items(copy), expected) << "the copy does not share the list's block";
        }
}

} // namespace
