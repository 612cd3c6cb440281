#include "core/Singletons.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_destroyed;
bool g_mainWindowGoneFirst = true;

// Singletons made the usual way: a pointer, an accessor that registers, a callback that nulls it.
template <int N> struct Thing {
    static inline Thing* instance = nullptr;
    static void Destroy() {
        if (!instance)
            return;
        if (FindMainWindowInstance())
            g_mainWindowGoneFirst = false;
        g_destroyed.push_back("thing" + std::to_string(N));
        delete instance;
        instance = nullptr;
    }
    static Thing* Get() {
        if (!instance) {
            instance = new Thing;
            core::SingletonObjectRegistry::RegisterObject(Destroy);
        }
        return instance;
    }
};

TEST(SingletonsTest, MainWindowFirstThenReverseRegistrationOrderAndOnlyOnce) {
    g_destroyed.clear();
    Thing<1>::Get();
    Thing<2>::Get();
    GetMainWindowInstance(); // registered in the middle, destroyed first
    Thing<3>::Get();
    Thing<2>::Get(); // already made: not registered again
    core::SingletonObjectRegistry::DestroySingletons();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"thing3", "thing2", "thing1"}));
    EXPECT_TRUE(g_mainWindowGoneFirst);
    EXPECT_EQ(FindMainWindowInstance(), nullptr);
    EXPECT_EQ(Thing<1>::instance, nullptr);

    g_destroyed.clear();
    core::SingletonObjectRegistry::DestroySingletons(); // a second run finds nothing to delete
    EXPECT_TRUE(g_destroyed.empty());

    Thing<1>::Get(); // made again after shutdown: registered again, destroyed once
    core::SingletonObjectRegistry::DestroySingletons();
    EXPECT_EQ(g_destroyed, std::vector<std::string>{"thing1"});
}

} // namespace
