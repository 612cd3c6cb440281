/*
 * Checks that two names with the same hash still get different ids, and that window messages and
 * clipboard formats share one set of names.
 */
#include "platform/RegisteredNames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(PlatformRegisteredNamesTest, CollidingNamesGetDistinctIds) {
    // Find two different names with the same hash, then register both.
    std::map<uint32_t, std::u16string> seen;
    // An empty `second` means no collision yet. When emplace refuses a hash already in the map,
    // the name stored there becomes `first` and the new one `second`.
    std::u16string first, second;
    for (int i = 0; i < 100000 && second.empty(); ++i) {
        std::u16string name = platform::FromUtf8("CollisionProbe" + std::to_string(i));
        uint32_t hash = platform::RegisteredNameHash(name);
        auto [it, inserted] = seen.emplace(hash, name);
        if (!inserted) {
            first = it->second;
            second = name;
        }
    }
    ASSERT_FALSE(second.empty());
    uint32_t a = platform::RegisterWindowMessage(first);
    uint32_t b = platform::RegisterClipboardFormat(second);
    EXPECT_NE(a, b);
    EXPECT_GE(b, platform::kFirstRegisteredId);
    EXPECT_LE(b, platform::kLastRegisteredId);
    EXPECT_EQ(platform::RegisterWindowMessage(second), b);
    EXPECT_EQ(platform::RegisterWindowMessage(first), a);
    EXPECT_EQ(platform::GetRegisteredName(b), second);
    EXPECT_EQ(platform::RegisterWindowMessage(u""), 0u);
}
