// Objects handed to another process are held there through handles. Each handle keeps one strong
// connection: the object's IExternalConnection (when it has one) is told when a handle is made and
// released, and CoDisconnectObject drops every handle to an object at once, so no other process keeps it
// alive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "com/Unknown.h"

using DWORD = std::uint32_t;
using BOOL = int;

inline constexpr DWORD EXTCONN_STRONG = 1;
inline constexpr DWORD EXTCONN_WEAK = 2;
inline constexpr DWORD EXTCONN_CALLABLE = 4;

struct IExternalConnection : IUnknown {
    static constexpr IID kIid = MakeGuid("{00000019-0000-0000-c000-000000000046}");
    using InterfaceBase = IUnknown;
    virtual DWORD AddConnection(DWORD flags, DWORD reserved) = 0;
    virtual DWORD ReleaseConnection(DWORD flags, DWORD reserved, BOOL lastReleaseCloses) = 0;
};

using ObjectHandle = std::uint64_t;

// The program-wide table of exported objects: handle -> object (with a reference and a strong
// connection). Handle 0 is never used.
class ExportedObjects {
public:
    static ExportedObjects& Instance();

    // A new handle for the object (its canonical IUnknown); 0 for null.
    ObjectHandle Export(IUnknown* object);
    // The object behind a live handle (a new reference), or null.
    ComPtr<IUnknown> Lookup(ObjectHandle handle);
    // The other side let go of the handle: the strong connection is released (last release closes).
    // False for an unknown handle.
    bool Release(ObjectHandle handle);
    // Drops every handle to the object without telling its IExternalConnection (the connections are gone).
    std::size_t Disconnect(IUnknown* object);
    std::size_t Count();

private:
    std::mutex m_mutex;
    std::map<ObjectHandle, ComPtr<IUnknown>> m_handles;
    ObjectHandle m_next = 1;
};

// Drops every external connection to the object: the handles to it die and their references go.
HRESULT CoDisconnectObject(IUnknown* object, DWORD reserved);
