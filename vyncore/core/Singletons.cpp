#include "core/Singletons.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {
std::vector<SingletonObjectRegistry::DestroyCallback>& Callbacks() {
    static std::vector<SingletonObjectRegistry::DestroyCallback> callbacks;
    return callbacks;
}
SingletonObjectRegistry::DestroyCallback g_mainWindowCallback = nullptr;
} // namespace

void SingletonObjectRegistry::RegisterObject(DestroyCallback callback) {
    Callbacks().push_back(callback);
}

void SingletonObjectRegistry::SetMainWindowCallback(DestroyCallback callback) {
    g_mainWindowCallback = callback;
}

void SingletonObjectRegistry::DestroySingletons() {
    auto& callbacks = Callbacks();
    if (g_mainWindowCallback) {
        auto it = std::find(callbacks.begin(), callbacks.end(), g_mainWindowCallback);
        if (it != callbacks.end()) {
            callbacks.erase(it);
            g_mainWindowCallback();
        }
    }
    // By index: a callback may register another singleton while it runs; that one is not run now.
    for (std::size_t i = callbacks.size(); i > 0; --i)
        callbacks[i - 1]();
}

} // namespace core
