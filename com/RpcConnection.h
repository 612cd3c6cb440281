// Calls on objects of another process over a link (a SOCK_SEQPACKET socket, one frame per message).
//
// An object crosses the link as a handle: the side that owns it exports it (ExportedObjects, one strong
// connection per handle) and the other side holds a proxy, an IDispatch whose calls become frames:
//     call    handle, dispid, flags, the name (only for dynamic members, dispid >= kDynamicDispIdBase),
//             named-argument dispids and the arguments as variants
//     return  the HRESULT, the argument error, the EXCEPINFO and the result
//     resolve handle and a name; answered by a return whose result is the dispid and whose argument
//             error field carries the member kinds
//     release handle: the proxy is gone
// A proxy of an interface registered with RegisterProxyTypeInfo resolves names locally from that type
// information; any other proxy asks the owner once per name.
//
// Calls nest: while a thread waits for its return it serves the calls the other side makes meanwhile (a
// callback into the caller during its own call). Incoming calls and releases run on the serving thread
// (by default the thread that reads the link); when that is another thread they are queued for it and it
// is woken with kRpcServeMessage, which its loop hands to ServePending. Every frame is checked before use:
// a malformed one closes the link; a call on an unknown or ended handle answers CO_E_OBJNOTCONNECTED.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "com/Dispatch.h"
#include "com/ExternalConnection.h"
#include "com/RpcWire.h"
#include "com/TypeInfo.h"
#include "platform/EventLoop.h"

// The link went away while a call was under way, or before it was made.
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);

// Dispids from here on stand for names the owner resolves at call time; their calls carry the name.
inline constexpr DISPID kDynamicDispIdBase = 10000;

// Frame kinds of the calls; kinds from kFirstLinkFrameKind on belong to the link's own protocol.
enum RpcFrameKind : std::uint32_t {
    RpcFrame_Call = 1,
    RpcFrame_Return = 2,
    RpcFrame_Release = 3,
    RpcFrame_Resolve = 4,
};
inline constexpr std::uint32_t kFirstLinkFrameKind = 16;

// Posted to a serving thread that is not the reader when calls wait for it.
inline constexpr std::uint32_t kRpcServeMessage = 0x8000 + 0x3A1; // WM_APP + 0x3A1

// Proxies of these interfaces resolve names locally (the program's type library registers its interfaces).
// The interface an object describes itself with (its type information's id); GUID_NULL when none.
IID GetInterfaceIdOf(IUnknown* object);

void RegisterProxyTypeInfo(const IID& iid, ITypeInfo* info);
ITypeInfo* FindProxyTypeInfo(const IID& iid);

class RpcConnection : public std::enable_shared_from_this<RpcConnection> {
public:
    // Takes over the link descriptor (closed when the connection goes).
    static std::shared_ptr<RpcConnection> Create(int fd);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Frames of the link's own kinds go here; false marks the frame malformed (the link is closed).
    using LinkFrameHandler = std::function<bool(const FrameHeader& header, FrameReader& payload)>;
    void SetLinkFrameHandler(LinkFrameHandler handler) { m_linkHandler = std::move(handler); }
    // Called once when the link ends: malformed is true when a bad frame ended it, false for a hang-up or
    // Close.
    void SetClosedHandler(std::function<void(bool malformed)> handler) {
        m_closedHandler = std::move(handler);
    }
    // The thread that serves incoming calls and releases (0: the reading thread).
    void SetServingThread(platform::ThreadId thread) { m_servingThread = thread; }
    // While holds() answers true, incoming calls wait (in order, with the frames after them) until it
    // answers false; a call that comes while this side waits for its own call's return is served at once
    // (the other side may need it to answer). The program's UI holds calls while a page waits for it, so
    // that no call starts long work (a command's modal wait) inside the page's call. Null: none waits.
    static void SetIncomingCallHold(std::function<bool()> holds);

    // Watches the link on the calling thread's loop, which becomes the reading thread.
    void StartReading();
    // Reads and handles what is there now (the reading thread does this from its watch).
    void ReadAvailable();
    // Ends the link: pending calls fail with RPC_E_DISCONNECTED, the handles exported over it are released.
    void Close();
    bool IsClosed() const { return m_closed.load(); }
    int GetDescriptor() const { return m_fd; }

    // Sends a finished frame; false when the link is gone.
    bool Send(FrameWriter& frame);
    std::uint64_t NextSerial() { return m_nextSerial.fetch_add(1); }

    // Serves the calls queued for the calling thread (the serving thread's loop calls this on
    // kRpcServeMessage).
    void ServePending();
    // Runs the calling thread's messages (serving calls meanwhile) until done holds, the link closes or
    // timeoutMs (INFINITE: no limit) passes; true when done holds.
    bool PumpUntil(const std::function<bool()>& done, std::uint32_t timeoutMs);
    // Wakes a thread waiting in PumpUntil (after setting what its condition reads).
    void Wake(platform::ThreadId thread);

    // The outgoing calls.
    HRESULT Invoke(ObjectHandle handle, DISPID dispid, platform::WStringView name, WORD flags,
                   DISPPARAMS* params, Variant* result, EXCEPINFO* exception, std::uint32_t* argError);
    HRESULT Resolve(ObjectHandle handle, platform::WStringView name, DISPID* dispid, WORD* kinds);
    void SendRelease(ObjectHandle handle);

    // A proxy for a handle the other side exported (the proxy owns the handle and releases it).
    ComPtr<IDispatch> MakeProxy(ObjectHandle handle, const IID& iid);
    // Exports an object over this link (ExportedObjects, recorded for this link); 0 for null.
    ObjectHandle Export(IUnknown* object);
    // The number of handles exported over this link and not released.
    std::size_t ExportedCount();

    // Variants on the wire: objects become handles (or go back as the receiver's own handle).
    void WriteVariant(FrameWriter& out, const Variant& value);
    bool ReadVariant(FrameReader& in, Variant& value);

private:
    explicit RpcConnection(int fd);

    struct PendingCall {
        bool done = false;
        platform::ThreadId waiter = 0;
        std::vector<std::uint8_t> reply; // the return frame's payload
    };
    struct QueuedFrame {
        FrameHeader header;
        std::vector<std::uint8_t> payload;
    };

    bool HandleFrame(const std::uint8_t* bytes, std::size_t size);
    bool Dispatch(const FrameHeader& header, const std::uint8_t* payload);
    // Serves one call or release; false when it is malformed.
    bool Serve(const FrameHeader& header, const std::uint8_t* payload);
    bool ServeCall(const FrameHeader& header, FrameReader& in);
    bool ServeResolve(const FrameHeader& header, FrameReader& in);
    void SendReturn(std::uint64_t serial, HRESULT hr, std::uint32_t argError, const EXCEPINFO* info,
                    const Variant* result);
    HRESULT Await(std::uint64_t serial, const std::shared_ptr<PendingCall>& call, FrameWriter& frame,
                  std::vector<std::uint8_t>& reply);
    bool IsServingThread() const;
    void EndLink(bool malformed);
    // Keeps the frame for later when calls are held; false when it is to be served now.
    bool HoldFrame(const FrameHeader& header, const std::uint8_t* payload);
    static int OnHeldTimer(void* connection);

    int m_fd;
    std::atomic<bool> m_closed{false};
    std::atomic<std::uint64_t> m_nextSerial{1};
    std::mutex m_sendMutex;
    platform::ThreadId m_readerThread = 0;
    platform::ThreadId m_servingThread = 0;
    platform::DescriptorWatch m_watch;
    std::vector<std::uint8_t> m_buffer;
    LinkFrameHandler m_linkHandler;
    std::function<void(bool)> m_closedHandler;

    std::mutex m_mutex; // guards the fields below
    std::map<std::uint64_t, std::shared_ptr<PendingCall>> m_pending;
    std::deque<QueuedFrame> m_inbox;
    std::set<ObjectHandle> m_exported;

    std::deque<QueuedFrame> m_held; // the serving thread's only
    unsigned m_heldTimer = 0;
};
