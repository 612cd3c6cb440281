// Counting the strong external connections of an object (other processes holding it through handles),
// and the program-wide set of objects that have any, which shutdown disconnects.
//
// A class that wants to know gives IExternalConnection among its interfaces and puts MarshalMonitor over
// its implementation base:
//     class List : public MarshalMonitor<VynIDispatchImpl<IVynList, IExternalConnection>> { ... };
#pragma once

#include <cstdint>

#include "com/ExternalConnection.h"
#include "com/Unknown.h"

// The set of objects that currently have a strong external connection (canonical IUnknown pointers).
void AddToConnectedObjectSet(IUnknown* object);
// True when the object was in the set.
bool RemoveFromConnectedObjectSet(IUnknown* object);
bool IsInConnectedObjectSet(IUnknown* object);
// Shutdown: takes every object out of the set and disconnects it (CoDisconnectObject).
void DisconnectMarshalledObjects();

template <class Base> class MarshalMonitor : public Base {
public:
    using Base::Base;

    DWORD AddConnection(DWORD flags, DWORD) override {
        if (flags & EXTCONN_STRONG) {
            if (++m_strongConnections == 1)
                AddToConnectedObjectSet(Identity());
        }
        return m_strongConnections;
    }
    DWORD ReleaseConnection(DWORD flags, DWORD, BOOL lastReleaseCloses) override {
        if ((flags & EXTCONN_STRONG) && m_strongConnections > 0) {
            if (--m_strongConnections == 0) {
                if (lastReleaseCloses) {
                    IUnknown* self = Identity();
                    RemoveFromConnectedObjectSet(self);
                    CoDisconnectObject(self, 0);
                }
                return 0;
            }
        }
        return m_strongConnections;
    }
    std::uint32_t StrongConnections() const { return m_strongConnections; }

private:
    IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<IExternalConnection*>(this)); }

    std::uint32_t m_strongConnections = 0;
};
