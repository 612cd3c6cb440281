/*
 * Keeps a mutex-guarded set of COM objects and, at shutdown, empties it and disconnects them. Add,
 * remove and lookup first reduce their argument to its canonical IUnknown, so an object is found
 * whichever interface is passed. The set holds no references.
 */
#include "factory/MarshalMonitor.h"

#include <mutex>
#include <set>
#include <vector>

namespace {

struct ConnectedSet {
    std::mutex mutex;
    std::set<IUnknown*> objects;
};

ConnectedSet& Connected() {
    // Allocated once and not freed, so it stays usable while static objects are destroyed at exit.
    static ConnectedSet* set = new ConnectedSet;
    return *set;
}

IUnknown* Canonical(IUnknown* object) {
    ComPtr<IUnknown> identity = IdentityOf(object);
    return identity.Get();
}

} // namespace

void AddToConnectedObjectSet(IUnknown* object) {
    if (!object)
        return;
    IUnknown* key = Canonical(object);
    std::lock_guard lock(Connected().mutex);
    Connected().objects.insert(key);
}

bool RemoveFromConnectedObjectSet(IUnknown* object) {
    if (!object)
        return false;
    IUnknown* key = Canonical(object);
    std::lock_guard lock(Connected().mutex);
    return Connected().objects.erase(key) > 0;
}

bool IsInConnectedObjectSet(IUnknown* object) {
    if (!object)
        return false;
    IUnknown* key = Canonical(object);
    std::lock_guard lock(Connected().mutex);
    return Connected().objects.count(key) > 0;
}

void DisconnectMarshalledObjects() {
    std::vector<ComPtr<IUnknown>> objects;
    {
        std::lock_guard lock(Connected().mutex);
        for (IUnknown* o : Connected().objects)
            objects.emplace_back(o); // held while disconnecting
        Connected().objects.clear();
    }
    // Runs without the lock, since a disconnect may lead back into RemoveFromConnectedObjectSet
    // and std::mutex is not recursive.
    for (auto& o : objects)
        CoDisconnectObject(o.Get(), 0);
}
