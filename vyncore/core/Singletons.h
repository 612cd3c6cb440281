// Lifetime of the process-wide objects. Every lazily made singleton registers a destroy callback when it
// is first made; shutdown runs them: the main window object first, then the others in reverse order of
// registration.
//
//     Foo* g_foo = nullptr;
//     void DestroyFoo() { delete g_foo; g_foo = nullptr; }
//     Foo* GetFoo() {
//         if (!g_foo) { g_foo = new Foo; core::SingletonObjectRegistry::RegisterObject(DestroyFoo); }
//         return g_foo;
//     }
#pragma once

namespace core {

class SingletonObjectRegistry {
public:
    using DestroyCallback = void (*)();

    // Appends the callback. Not locked: singletons are made on the UI thread only.
    static void RegisterObject(DestroyCallback callback);
    // Runs the main window object's callback first (when registered) and takes it off the list, then
    // every other callback from the last registered to the first. The list keeps those entries; each
    // callback leaves its pointer null, so a second run deletes nothing.
    static void DestroySingletons();
    // The callback that is always run first (the main window object's, set by its accessor's owner).
    static void SetMainWindowCallback(DestroyCallback callback);
};

} // namespace core
