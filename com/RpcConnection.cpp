/*
 * Carries Automation calls between two processes over one socket, acting as caller and as owner of
 * objects at once. An outgoing call runs from RemoteDispatch through Invoke or Resolve into Await,
 * which records it, sends the frame and runs the thread's loop until Dispatch stores the reply.
 * Incoming frames go from ReadAvailable to Dispatch, which completes a waiting call, serves or
 * holds the frame, or queues it for the serving thread. m_mutex guards the state these threads
 * share and is released before an object is called, a frame sent or a loop run. A bad frame or a
 * hang-up ends in EndLink.
 */
#include "com/RpcConnection.h"

#include "platform/ChildProcess.h"
#include "platform/Thread.h"

#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::WString;
using platform::WStringView;

namespace {

// Guards the map below. The map keeps plain pointers without AddRef, so whoever registers a type
// info must keep it alive while proxies may use it.
std::mutex g_proxyTypesMutex;
std::map<IID, ITypeInfo*>& ProxyTypes() {
    static std::map<IID, ITypeInfo*> types;
    return types;
}

// Tells a proxy of ours from any other object, so a proxy sent back names the receiver's own handle.
struct IRemoteObject : IUnknown {
    static constexpr IID kIid = MakeGuid("{3f0b6a52-91c4-4d7e-b2a8-5e61c09d7f13}");
    using InterfaceBase = IUnknown;
    virtual RpcConnection* Connection() = 0;
    virtual ObjectHandle Handle() = 0;
};

// These values travel on the wire, so both ends must agree on them. For the sender's handle
// ReadVariant builds a proxy; for the receiver's handle it looks up an object this side exported.
enum : std::uint8_t { ObjectRef_Null = 0, ObjectRef_SendersHandle = 1, ObjectRef_ReceiversHandle = 2 };

} // namespace

// Only type info 0 is asked for. An object without IDispatch, or one whose GetTypeInfo fails,
// yields GUID_NULL, and a proxy made with that id has no local type information.
IID GetInterfaceIdOf(IUnknown* object) {
    IID iid = GUID_NULL;
    if (auto dispatch = QueryAs<IDispatch>(object)) {
        ITypeInfo* info = nullptr;
        if (SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) && info) {
            iid = info->GetGuid();
            info->Release();
        }
    }
    return iid;
}

namespace {

class RemoteDispatch final : public ComImpl<IDispatch, IDispatchMemberKinds, IRemoteObject> {
public:
    RemoteDispatch(std::shared_ptr<RpcConnection> connection, ObjectHandle handle, const IID& iid)
        : m_connection(std::move(connection)), m_handle(handle), m_type(FindProxyTypeInfo(iid)) {}
    // Gives the handle back to its owner. On a closed link Send refuses the frame, and nothing is
    // lost, since the owner's EndLink releases what it exported.
    ~RemoteDispatch() override { m_connection->SendRelease(m_handle); }

    // IRemoteObject
    RpcConnection* Connection() override { return m_connection.get(); }
    ObjectHandle Handle() override { return m_handle; }

    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = m_type ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0 || !m_type)
            return DISP_E_BADINDEX;
        // The caller receives its own reference and must release it.
        m_type->AddRef();
        *info = m_type;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* dispids) override {
        if (!names || !dispids || count == 0)
            return E_POINTER;
        // The type library's names resolve here; a class's own (dynamic) members ask the owner.
        if (m_type && SUCCEEDED(m_type->GetIDsOfNames(names, count, dispids)))
            return S_OK;
        // The owner is asked for the member name only, so argument names stay unknown on this
        // path. With count 3 and a first name the owner knows, dispids becomes {id,
        // DISPID_UNKNOWN, DISPID_UNKNOWN} and the answer is DISP_E_UNKNOWNNAME; with count 1 it is
        // S_OK.
        for (std::uint32_t i = 1; i < count; ++i)
            dispids[i] = DISPID_UNKNOWN;
        Member member{DISPID_UNKNOWN, 0};
        HRESULT hr = Lookup(WStringView(names[0]), member);
        // Lookup writes member only on success, so a failed lookup stores DISPID_UNKNOWN here.
        dispids[0] = member.dispid;
        if (FAILED(hr))
            return hr;
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override {
        WString name;
        // A dynamic dispid is sent with its name, which the owner resolves afresh in ServeCall.
        // One that this proxy never handed out, say 10005 without an earlier Lookup, fails here
        // without a round trip; 7 goes out with an empty name. The lock ends with this block
        // because the call below may run a nested loop that enters this proxy again.
        if (dispid >= kDynamicDispIdBase) {
            std::lock_guard lock(m_mutex);
            auto it = m_dynamicNames.find(dispid);
            if (it == m_dynamicNames.end())
                return DISP_E_MEMBERNOTFOUND;
            name = it->second;
        }
        return m_connection->Invoke(m_handle, dispid, name, flags, params, result, exception, argError);
    }

    // IDispatchMemberKinds
    WORD GetMemberKinds(DISPID dispid) override {
        // Type information answers for ids below 10000. Others are known only after Lookup has
        // stored them; 0 means the id was not resolved through this proxy.
        if (m_type && dispid < kDynamicDispIdBase)
            return m_type->GetMemberKinds(dispid);
        std::lock_guard lock(m_mutex);
        auto it = m_kinds.find(dispid);
        return it == m_kinds.end() ? 0 : it->second;
    }

private:
    struct Member {
        DISPID dispid;
        WORD kinds;
    };

    // Resolves a name from the cache or from the owner. The lock is not held across Resolve, which
    // runs a nested loop and could come back here on the same thread and deadlock. Failures are
    // not cached, so an unknown name is asked for again each time.
    HRESULT Lookup(WStringView name, Member& member) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_names.find(WString(name));
            if (it != m_names.end()) {
                member = it->second;
                return S_OK;
            }
        }
        DISPID dispid = DISPID_UNKNOWN;
        WORD kinds = 0;
        HRESULT hr = m_connection->Resolve(m_handle, name, &dispid, &kinds);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_mutex);
        member = Member{dispid, kinds};
        // Two threads may have resolved the same name meanwhile; emplace keeps the first entry,
        // while this caller still gets its own answer.
        m_names.emplace(WString(name), member);
        m_kinds[dispid] = kinds;
        if (dispid >= kDynamicDispIdBase)
            m_dynamicNames[dispid] = WString(name);
        return S_OK;
    }

    // Keeps the connection alive as long as a proxy exists, so the destructor can still send its
    // release.
    std::shared_ptr<RpcConnection> m_connection;
    ObjectHandle m_handle;
    // Looked up once in the constructor and not reference-counted here; null when the interface is
    // not registered.
    ITypeInfo* m_type;
    std::mutex m_mutex;
    std::map<WString, Member> m_names;
    std::map<DISPID, WORD> m_kinds;
    std::map<DISPID, WString> m_dynamicNames;
};

// A null info is written as an empty one, so the return frame has the same fields in every case.
// The order must match ReadExcepInfo: code, scode, source, description.
void WriteExcepInfo(FrameWriter& out, const EXCEPINFO* info) {
    EXCEPINFO none;
    if (!info)
        info = &none;
    out.U16(info->wCode).I32(info->scode);
    out.String(BStrView(info->bstrSource)).String(BStrView(info->bstrDescription));
}

// Reads all four fields even when info is null, because the result variant follows them in the
// frame. An all-empty record leaves info untouched.
bool ReadExcepInfo(FrameReader& in, EXCEPINFO* info) {
    std::uint16_t code = 0;
    std::int32_t scode = 0;
    WString source, description;
    if (!in.U16(code) || !in.I32(scode) || !in.String(source) || !in.String(description))
        return false;
    if (info && (code || scode || !source.empty() || !description.empty())) {
        FillExcepInfo(info, source, description, scode);
        info->wCode = code;
    }
    return true;
}

} // namespace

// A null info removes the entry. Proxies that already exist keep the pointer they found when they
// were made.
void RegisterProxyTypeInfo(const IID& iid, ITypeInfo* info) {
    std::lock_guard lock(g_proxyTypesMutex);
    if (info)
        ProxyTypes()[iid] = info;
    else
        ProxyTypes().erase(iid);
}

ITypeInfo* FindProxyTypeInfo(const IID& iid) {
    // GUID_NULL marks an object that named no interface, so it must not match an entry.
    if (iid == GUID_NULL)
        return nullptr;
    std::lock_guard lock(g_proxyTypesMutex);
    auto it = ProxyTypes().find(iid);
    return it == ProxyTypes().end() ? nullptr : it->second;
}

// The constructor is private so that a shared_ptr owns each connection; shared_from_this and
// weak_from_this below depend on that.
std::shared_ptr<RpcConnection> RpcConnection::Create(int fd) {
    return std::shared_ptr<RpcConnection>(new RpcConnection(fd));
}

// One byte more than the largest frame, so a frame of the full size does not fill the buffer.
RpcConnection::RpcConnection(int fd) : m_fd(fd), m_buffer(platform::kMaxFrameSize + 1) {}

// The watch stops first, so the loop never polls a closed descriptor. EndLink only shuts the
// socket down; closing it here, when no owner is left, keeps its number from being reused while
// another thread may still be sending.
RpcConnection::~RpcConnection() {
    m_watch.Stop();
    if (m_fd >= 0)
        ::close(m_fd);
}

// The handlers and the serving thread are read without a lock, so set them before this call.
void RpcConnection::StartReading() {
    m_readerThread = platform::GetCurrentThreadId();
    // A weak pointer, since a strong one in the watch's callback would keep the connection alive
    // through its own member.
    std::weak_ptr<RpcConnection> weak = weak_from_this();
    m_watch.Start(m_fd, [weak](int, unsigned) {
        auto self = weak.lock();
        if (!self || self->IsClosed())
            return false;
        self->ReadAvailable();
        return !self->IsClosed();
    });
}

void RpcConnection::ReadAvailable() {
    // Serving a frame or running the closed handler may drop the last outside reference; this one
    // keeps the members valid until the loop ends.
    auto keep = shared_from_this();
    while (!m_closed) {
        std::size_t size = 0;
        bool truncated = false;
        // Zero means there is nothing more to read now. A negative result ends the link as a
        // hang-up, while a truncated frame counts as malformed.
        int r = platform::ReceiveFrame(m_fd, m_buffer.data(), m_buffer.size(), size, truncated);
        if (r == 0)
            return;
        if (r < 0) {
            EndLink(false);
            return;
        }
        if (truncated) {
            EndLink(true);
            return;
        }
        // Handling may nest a read (a call served here waits for its own return), so the frame is copied
        // out of the shared buffer first.
        std::vector<std::uint8_t> frame(m_buffer.begin(),
                                        m_buffer.begin() + static_cast<std::ptrdiff_t>(size));
        if (!HandleFrame(frame.data(), frame.size())) {
            EndLink(true);
            return;
        }
    }
}

bool RpcConnection::HandleFrame(const std::uint8_t* bytes, std::size_t size) {
    FrameHeader header;
    const std::uint8_t* payload = nullptr;
    if (!ParseFrame(bytes, size, header, payload))
        return false;
    return Dispatch(header, payload);
}

namespace {
// Allocated once and never deleted, so it stays usable while static objects are destroyed at exit.
std::function<bool()>& IncomingCallHold() {
    static auto* holds = new std::function<bool()>;
    return *holds;
}
constexpr unsigned kHeldRetryMs = 5;
} // namespace

// One function serves all connections of the process. It is stored and read without a lock, so set
// it before links start reading or on the thread that serves them.
void RpcConnection::SetIncomingCallHold(std::function<bool()> holds) {
    IncomingCallHold() = std::move(holds);
}

bool RpcConnection::HoldFrame(const FrameHeader& header, const std::uint8_t* payload) {
    const auto& holds = IncomingCallHold();
    // Releases skip this check: one that arrives after held calls must not overtake them and drop
    // a handle they still name.
    if (header.kind != RpcFrame_Release) {
        std::lock_guard lock(m_mutex);
        if (!m_pending.empty())
            return false; // perhaps the call this side waits for needs it
    }
    // Once a frame is held, later ones join it even if holds() has turned false, which keeps the
    // order. With call A held, a release B that arrives before the timer fires goes behind A.
    if (m_held.empty() && !(holds && holds()))
        return false;
    // The payload belongs to the caller's buffer, so it is copied to outlive this call.
    m_held.push_back(QueuedFrame{header, std::vector<std::uint8_t>(payload, payload + header.length)});
    // One timer covers the whole queue. It owns the heap-allocated weak pointer, which GLib
    // deletes through the notify function whenever the source goes, whether OnHeldTimer ends it or
    // EndLink removes it. The source is attached to the global default context, so that loop must
    // run for held frames to move on.
    if (!m_heldTimer) {
        auto* weak = new std::weak_ptr<RpcConnection>(weak_from_this());
        m_heldTimer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kHeldRetryMs, reinterpret_cast<GSourceFunc>(&RpcConnection::OnHeldTimer),
            weak, [](gpointer p) { delete static_cast<std::weak_ptr<RpcConnection>*>(p); });
    }
    return true;
}

int RpcConnection::OnHeldTimer(void* data) {
    auto self = static_cast<std::weak_ptr<RpcConnection>*>(data)->lock();
    if (!self || self->m_closed)
        return G_SOURCE_REMOVE; // (the timer of a closed link forgets it; see EndLink)
    const auto& holds = IncomingCallHold();
    if (holds && holds())
        return G_SOURCE_CONTINUE;
    // Cleared before serving, so a frame held meanwhile starts a timer of its own and EndLink does
    // not try to remove this source, which ends by the return value below.
    self->m_heldTimer = 0;
    // Frames held again while these are served wait behind them for a new timer.
    std::deque<QueuedFrame> frames;
    frames.swap(self->m_held);
    while (!frames.empty()) {
        QueuedFrame frame = std::move(frames.front());
        frames.pop_front();
        // A call served in an earlier round may have closed the link; the remaining frames are
        // then dropped.
        if (self->m_closed)
            break;
        if (!self->Serve(frame.header, frame.payload.data())) {
            self->EndLink(true);
            break;
        }
    }
    return G_SOURCE_REMOVE;
}

bool RpcConnection::IsServingThread() const {
    platform::ThreadId serving = m_servingThread ? m_servingThread : m_readerThread;
    return serving == platform::GetCurrentThreadId();
}

// False means the frame is malformed and the caller must end the link. A call that merely fails is
// answered with a return frame and counts as handled.
bool RpcConnection::Dispatch(const FrameHeader& header, const std::uint8_t* payload) {
    switch (header.kind) {
    case RpcFrame_Return: {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(header.serial);
            if (it == m_pending.end())
                return true; // the caller gave up waiting (its loop was asked to quit)
            call = it->second;
            m_pending.erase(it);
            // The reply and the flag are set under the lock that Await's condition takes, so the
            // waiter sees both or neither.
            call->reply.assign(payload, payload + header.length);
            call->done = true;
        }
        // A waiter on this thread is further up the stack in PumpUntil and tests its condition
        // again once this returns; another thread may be asleep in its loop and needs a message.
        if (call->waiter != platform::GetCurrentThreadId())
            Wake(call->waiter);
        return true;
    }
    case RpcFrame_Call:
    case RpcFrame_Resolve:
    case RpcFrame_Release: {
        if (IsServingThread())
            return HoldFrame(header, payload) || Serve(header, payload);
        {
            // Queued before the message is posted, so the woken thread finds the frame.
            std::lock_guard lock(m_mutex);
            m_inbox.push_back(
                QueuedFrame{header, std::vector<std::uint8_t>(payload, payload + header.length)});
        }
        if (!platform::PostThreadMessage(m_servingThread, kRpcServeMessage, 0, 0)) {
            // No one serves: calls are answered at once, releases done here.
            std::deque<QueuedFrame> frames;
            {
                // The whole inbox is taken, as earlier frames may be stuck there too. Each call
                // gets an answer so the other side does not wait for ever, and releases are
                // carried out so the exported objects are let go.
                std::lock_guard lock(m_mutex);
                frames.swap(m_inbox);
            }
            for (QueuedFrame& f : frames) {
                if (f.header.kind == RpcFrame_Release) {
                    if (!Serve(f.header, f.payload.data()))
                        return false;
                } else {
                    SendReturn(f.header.serial, CO_E_OBJNOTCONNECTED, 0, nullptr, nullptr);
                }
            }
        }
        return true;
    }
    default:
        // Kinds from 16 up belong to the link's handler. Any other value, such as 7, or a link
        // kind without a handler, counts as malformed.
        if (header.kind >= kFirstLinkFrameKind && m_linkHandler) {
            FrameReader in(payload, header.length);
            return m_linkHandler(header, in);
        }
        return false;
    }
}

// Takes one frame at a time and serves it unlocked. A served call may run a nested loop that
// enters here again and takes the next frame, and the reader needs the lock to queue more.
void RpcConnection::ServePending() {
    for (;;) {
        QueuedFrame frame;
        {
            std::lock_guard lock(m_mutex);
            if (m_inbox.empty())
                return;
            frame = std::move(m_inbox.front());
            m_inbox.pop_front();
        }
        if (!Serve(frame.header, frame.payload.data())) {
            EndLink(true);
            return;
        }
    }
}

bool RpcConnection::Serve(const FrameHeader& header, const std::uint8_t* payload) {
    FrameReader in(payload, header.length);
    if (header.kind == RpcFrame_Call)
        return ServeCall(header, in);
    if (header.kind == RpcFrame_Resolve)
        return ServeResolve(header, in);
    // What remains is a release. Only a handle recorded for this link is released, and erasing it
    // first makes a repeated or foreign handle do nothing.
    ObjectHandle handle = 0;
    if (!in.U64(handle) || !in.AtEnd())
        return false;
    bool ours = false;
    {
        std::lock_guard lock(m_mutex);
        ours = m_exported.erase(handle) > 0;
    }
    if (ours)
        ExportedObjects::Instance().Release(handle);
    return true;
}

// Parses the whole frame before touching an object, so a malformed call has no effect on its
// target. The field order must match Invoke.
bool RpcConnection::ServeCall(const FrameHeader& header, FrameReader& in) {
    ObjectHandle handle = 0;
    DISPID dispid = 0;
    std::uint16_t flags = 0, reserved = 0;
    WString name;
    std::uint32_t namedCount = 0, argCount = 0;
    // Each dispid takes 4 bytes and each variant at least 2, so the counts are checked against the
    // bytes left before anything is allocated: with 40 bytes left, at most 10 named dispids or 20
    // arguments pass.
    if (!in.U64(handle) || !in.I32(dispid) || !in.U16(flags) || !in.U16(reserved) || !in.String(name) ||
        !in.U32(namedCount) || namedCount > in.Left() / 4)
        return false;
    std::vector<DISPID> named(namedCount);
    for (DISPID& d : named)
        if (!in.I32(d))
            return false;
    if (!in.U32(argCount) || argCount > in.Left() / 2 || namedCount > argCount)
        return false;
    std::vector<Variant> args(argCount);
    for (Variant& v : args)
        if (!ReadVariant(in, v))
            return false;
    if (!in.AtEnd())
        return false;

    // ExportedObjects is shared by the process, so the handle must also be recorded for this link;
    // one exported only over another link is answered as not connected.
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        known = m_exported.count(handle) > 0;
    }
    ComPtr<IUnknown> object = known ? ExportedObjects::Instance().Lookup(handle) : nullptr;
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(object.Get());
    if (!dispatch) {
        SendReturn(header.serial, object ? E_NOINTERFACE : CO_E_OBJNOTCONNECTED, 0, nullptr, nullptr);
        return true;
    }
    // The sender's dynamic dispid is replaced by the one the object gives for the name now.
    if (!name.empty()) {
        const OLECHAR* names[] = {name.c_str()};
        HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
        if (FAILED(hr)) {
            SendReturn(header.serial, hr, 0, nullptr, nullptr);
            return true;
        }
    }
    DISPPARAMS params{args.empty() ? nullptr : args.data(), named.empty() ? nullptr : named.data(), argCount,
                      namedCount};
    Variant result;
    EXCEPINFO info;
    std::uint32_t argError = 0;
    HRESULT hr =
        dispatch->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &argError);
    // The exception strings are copied into the frame here, so they are cleared only afterwards.
    SendReturn(header.serial, hr, argError, &info, &result);
    ClearExcepInfo(&info);
    return true;
}

bool RpcConnection::ServeResolve(const FrameHeader& header, FrameReader& in) {
    ObjectHandle handle = 0;
    WString name;
    if (!in.U64(handle) || !in.String(name) || !in.AtEnd())
        return false;
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        known = m_exported.count(handle) > 0;
    }
    ComPtr<IUnknown> object = known ? ExportedObjects::Instance().Lookup(handle) : nullptr;
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(object.Get());
    if (!dispatch) {
        SendReturn(header.serial, object ? E_NOINTERFACE : CO_E_OBJNOTCONNECTED, 0, nullptr, nullptr);
        return true;
    }
    const OLECHAR* names[] = {name.c_str()};
    DISPID dispid = DISPID_UNKNOWN;
    HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
    // Used when the object does not report member kinds itself: 1 | 2 = 3, callable as a method
    // and readable as a property.
    WORD kinds = WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    if (SUCCEEDED(hr)) {
        if (auto k = QueryAs<IDispatchMemberKinds>(dispatch.Get()))
            kinds = k->GetMemberKinds(dispid);
    }
    // The dispid travels as the result and the kinds in the argument-error field, which is how
    // Resolve reads them back.
    Variant result = Variant::Int(dispid);
    SendReturn(header.serial, hr, kinds, nullptr, &result);
    return true;
}

void RpcConnection::SendReturn(std::uint64_t serial, HRESULT hr, std::uint32_t argError,
                               const EXCEPINFO* info, const Variant* result) {
    FrameWriter frame(RpcFrame_Return, serial);
    frame.I32(hr).U32(argError);
    WriteExcepInfo(frame, info);
    // A failed call sends an empty variant, so the reader finds the same layout whatever the
    // HRESULT.
    WriteVariant(frame, result && SUCCEEDED(hr) ? *result : Variant());
    if (!Send(frame)) {
        // Too large for the link (or the link is gone): the caller still gets an answer when it can.
        FrameWriter small(RpcFrame_Return, serial);
        small.I32(E_OUTOFMEMORY).U32(0);
        WriteExcepInfo(small, nullptr);
        WriteVariant(small, Variant());
        Send(small);
    }
}

bool RpcConnection::Send(FrameWriter& frame) {
    if (m_closed)
        return false;
    const std::vector<std::uint8_t>& bytes = frame.Bytes();
    // Calls, returns and releases may be sent from different threads; the lock lets one frame go
    // out at a time.
    std::lock_guard lock(m_sendMutex);
    return platform::SendFrame(m_fd, bytes.data(), bytes.size());
}

// The message carries no data. A receiver with an empty inbox does nothing in ServePending, and
// its loop then tests its condition again.
void RpcConnection::Wake(platform::ThreadId thread) {
    if (thread)
        platform::PostThreadMessage(thread, kRpcServeMessage, 0, 0);
}

namespace {
gboolean OnPumpTimeout(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}
} // namespace

bool RpcConnection::PumpUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    bool timedOut = false;
    GSource* timer = nullptr;
    if (timeoutMs != platform::INFINITE) {
        timer = g_timeout_source_new(timeoutMs);
        g_source_set_callback(timer, OnPumpTimeout, &timedOut, nullptr);
        // Attached to this thread's default context rather than the global one, so the time-out
        // fires on the thread that waits.
        GMainContext* context = g_main_context_ref_thread_default();
        g_source_attach(timer, context);
        g_main_context_unref(context);
    }
    auto self = shared_from_this();
    platform::RunNested([&] { return done() || timedOut || m_closed; },
                        [this](const platform::MSG& msg) {
                            // Handled here rather than dispatched, so calls are served while this
                            // thread waits for its own.
                            if (msg.message == kRpcServeMessage) {
                                ServePending();
                            } else {
                                platform::TranslateMessage(msg);
                                platform::DispatchMessage(msg);
                            }
                        });
    if (timer) {
        // The callback writes to timedOut on this stack frame, so the source must be gone before
        // returning. Destroying one that has already fired does no harm; the unref drops the
        // reference from its creation.
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    // Tested again, so a condition met just as the time ran out or the link closed still counts as
    // success.
    return done();
}

// Sends a request and waits for its return payload. It gives RPC_E_DISCONNECTED when the link is
// gone, E_OUTOFMEMORY when an open link did not take the frame, and E_ABORT when the loop ended
// before the answer came.
HRESULT RpcConnection::Await(std::uint64_t serial, const std::shared_ptr<PendingCall>& call,
                             FrameWriter& frame, std::vector<std::uint8_t>& reply) {
    call->waiter = platform::GetCurrentThreadId();
    {
        std::lock_guard lock(m_mutex);
        // EndLink sets m_closed before it takes this lock to empty m_pending. So either the closed
        // link is seen here, or EndLink finds this call and finishes it. The call is recorded
        // before sending because the reader thread may receive the return at once.
        if (m_closed)
            return RPC_E_DISCONNECTED;
        m_pending[serial] = call;
    }
    if (!Send(frame)) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(serial);
        return m_closed ? RPC_E_DISCONNECTED : E_OUTOFMEMORY;
    }
    auto finished = [&] {
        std::lock_guard lock(m_mutex);
        return call->done;
    };
    PumpUntil(finished, platform::INFINITE);
    std::lock_guard lock(m_mutex);
    if (!call->done) {
        // Forgotten here, so a late return finds no entry and Dispatch ignores it.
        m_pending.erase(serial);
        return m_closed ? RPC_E_DISCONNECTED : E_ABORT;
    }
    // Done with an empty reply is the mark EndLink leaves.
    if (call->reply.empty())
        return RPC_E_DISCONNECTED;
    reply = std::move(call->reply);
    return S_OK;
}

HRESULT RpcConnection::Invoke(ObjectHandle handle, DISPID dispid, WStringView name, WORD flags,
                              DISPPARAMS* params, Variant* result, EXCEPINFO* exception,
                              std::uint32_t* argError) {
    // Cleared first, so a call that fails on the way leaves an empty result.
    if (result)
        result->Clear();
    const std::uint32_t argCount = params ? params->cArgs : 0;
    const std::uint32_t namedCount = params ? params->cNamedArgs : 0;
    if ((argCount && !params->rgvarg) || (namedCount && !params->rgdispidNamedArgs) || namedCount > argCount)
        return E_INVALIDARG;
    std::uint64_t serial = NextSerial();
    FrameWriter frame(RpcFrame_Call, serial);
    frame.U64(handle).I32(dispid).U16(flags).U16(0).String(name).U32(namedCount);
    for (std::uint32_t i = 0; i < namedCount; ++i)
        frame.I32(params->rgdispidNamedArgs[i]);
    frame.U32(argCount);
    for (std::uint32_t i = 0; i < argCount; ++i)
        WriteVariant(frame, params->rgvarg[i]);
    auto call = std::make_shared<PendingCall>();
    std::vector<std::uint8_t> reply;
    HRESULT hr = Await(serial, call, frame, reply);
    if (FAILED(hr))
        return hr;
    FrameReader in(reply.data(), reply.size());
    std::uint32_t err = 0;
    Variant value;
    // The order must match SendReturn. From here hr is the remote object's own HRESULT, no longer
    // the transport's. A reply that does not parse ends the link.
    if (!in.I32(hr) || !in.U32(err) || !ReadExcepInfo(in, exception) || !ReadVariant(in, value) ||
        !in.AtEnd()) {
        EndLink(true);
        return RPC_E_DISCONNECTED;
    }
    if (argError)
        *argError = err;
    if (result)
        *result = std::move(value);
    return hr;
}

// The outputs are written only on success; Lookup caches them only then.
HRESULT RpcConnection::Resolve(ObjectHandle handle, WStringView name, DISPID* dispid, WORD* kinds) {
    std::uint64_t serial = NextSerial();
    FrameWriter frame(RpcFrame_Resolve, serial);
    frame.U64(handle).String(name);
    auto call = std::make_shared<PendingCall>();
    std::vector<std::uint8_t> reply;
    HRESULT hr = Await(serial, call, frame, reply);
    if (FAILED(hr))
        return hr;
    FrameReader in(reply.data(), reply.size());
    std::uint32_t memberKinds = 0;
    Variant value;
    if (!in.I32(hr) || !in.U32(memberKinds) || !ReadExcepInfo(in, nullptr) || !ReadVariant(in, value) ||
        !in.AtEnd()) {
        EndLink(true);
        return RPC_E_DISCONNECTED;
    }
    if (FAILED(hr))
        return hr;
    if (value.vt != VT_I4)
        return E_UNEXPECTED;
    *dispid = value.lVal;
    *kinds = static_cast<WORD>(memberKinds);
    return S_OK;
}

// A release carries no serial and gets no answer.
void RpcConnection::SendRelease(ObjectHandle handle) {
    FrameWriter frame(RpcFrame_Release);
    frame.U64(handle);
    Send(frame);
}

ComPtr<IDispatch> RpcConnection::MakeProxy(ObjectHandle handle, const IID& iid) {
    return ComPtr<IDispatch>(MakeCom<RemoteDispatch>(shared_from_this(), handle, iid));
}

ObjectHandle RpcConnection::Export(IUnknown* object) {
    ObjectHandle handle = ExportedObjects::Instance().Export(object);
    if (handle) {
        // Recorded so that ServeCall accepts the handle and EndLink can release it; a failed
        // export, handle 0, is not recorded.
        std::lock_guard lock(m_mutex);
        m_exported.insert(handle);
    }
    return handle;
}

std::size_t RpcConnection::ExportedCount() {
    std::lock_guard lock(m_mutex);
    return m_exported.size();
}

namespace {

// The bytes a plain value takes on the wire (its low bytes in the union, little-endian); 0 for the types
// with a body of their own and for types the link does not carry.
std::size_t PlainValueSize(VARTYPE vt) {
    // WriteVariant and ReadVariant both take the size from here, so a type added to the table
    // changes both directions, and both processes need the same table.
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return 8;
    default:
        return 0;
    }
}

} // namespace

void RpcConnection::WriteVariant(FrameWriter& out, const Variant& v) {
    if (std::size_t size = PlainValueSize(v.vt)) {
        // Copies the low bytes of the union. A VT_I2 of 258 goes out as its type followed by the
        // bytes 02 01.
        out.U16(v.vt).Raw(&v.llVal, size);
        return;
    }
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        out.U16(v.vt);
        return;
    case VT_BSTR:
        // The flag keeps a null string apart from an empty one: null is sent as 1 with an empty
        // text, "" as 0 with the same text.
        out.U16(v.vt).U8(v.bstrVal ? 0 : 1).String(BStrView(v.bstrVal));
        return;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = v.punkVal;
        out.U16(v.vt);
        if (!object) {
            out.U8(ObjectRef_Null).U64(0).Guid(GUID_NULL);
            return;
        }
        // Only a proxy of this very connection goes back as the owner's handle. A proxy from
        // another connection is exported like a local object, and calls on it are relayed through
        // this process.
        if (auto remote = QueryAs<IRemoteObject>(object); remote && remote->Connection() == this) {
            out.U8(ObjectRef_ReceiversHandle).U64(remote->Handle()).Guid(GUID_NULL);
            return;
        }
        ObjectHandle handle = Export(object);
        out.U8(handle ? ObjectRef_SendersHandle : ObjectRef_Null).U64(handle).Guid(GetInterfaceIdOf(object));
        return;
    }
    default:
        // A type the link does not carry arrives as an error value, so the rest of the frame stays
        // readable.
        out.U16(VT_ERROR).U32(static_cast<std::uint32_t>(DISP_E_BADVARTYPE));
        return;
    }
}

bool RpcConnection::ReadVariant(FrameReader& in, Variant& v) {
    v.Clear();
    std::uint16_t vt = 0;
    if (!in.U16(vt))
        return false;
    if (std::size_t size = PlainValueSize(vt)) {
        // Types shorter than 8 bytes fill only the low part, so the rest is zeroed first. The type
        // is set after the bytes are read, which leaves v empty if the frame ends early.
        v.llVal = 0;
        if (!in.Raw(&v.llVal, size))
            return false;
        v.vt = vt;
        return true;
    }
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        v.vt = vt;
        return true;
    case VT_BSTR: {
        std::uint8_t isNull = 0;
        WString text;
        if (!in.U8(isNull) || !in.String(text) || isNull > 1)
            return false;
        v.vt = VT_BSTR;
        v.bstrVal = isNull ? nullptr : SysAllocString(WStringView(text));
        return true;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        std::uint8_t kind = 0;
        ObjectHandle handle = 0;
        GUID iid;
        if (!in.U8(kind) || !in.U64(handle) || !in.Guid(iid))
            return false;
        ComPtr<IUnknown> object;
        if (kind == ObjectRef_SendersHandle) {
            // Zero is never a valid exported handle, so a reference that claims one is malformed.
            if (!handle)
                return false;
            object = ComPtr<IUnknown>(MakeProxy(handle, iid).Get());
        } else if (kind == ObjectRef_ReceiversHandle) {
            // An own handle that is no longer exported becomes a null object rather than a
            // malformed frame, as it may have been released while the frame was on its way.
            bool known = false;
            {
                std::lock_guard lock(m_mutex);
                known = m_exported.count(handle) > 0;
            }
            if (known)
                object = ExportedObjects::Instance().Lookup(handle);
        } else if (kind != ObjectRef_Null) {
            return false;
        }
        v.vt = vt;
        // An object without IDispatch arrives as a null VT_DISPATCH. Detach passes the reference
        // to the variant, which then owns it.
        if (vt == VT_DISPATCH) {
            ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(object.Get());
            v.pdispVal = dispatch.Detach();
        } else {
            v.punkVal = object.Detach();
        }
        return true;
    }
    default:
        return false;
    }
}

void RpcConnection::Close() {
    EndLink(false);
}

void RpcConnection::EndLink(bool malformed) {
    // The exchange lets one caller through; a later or nested call returns at once, so the steps
    // below run a single time.
    if (m_closed.exchange(true))
        return;
    auto keep = shared_from_this();
    m_watch.Stop();
    if (m_heldTimer)
        g_source_remove(m_heldTimer);
    m_heldTimer = 0;
    m_held.clear();
    ::shutdown(m_fd, SHUT_RDWR);
    // Collected under the lock and used after it. Releasing an object may run its destructor,
    // which can come back into this connection and take m_mutex.
    std::vector<std::shared_ptr<PendingCall>> pending;
    std::set<ObjectHandle> exported;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [serial, call] : m_pending) {
            call->done = true; // with an empty reply: the link is gone
            pending.push_back(call);
        }
        m_pending.clear();
        exported.swap(m_exported);
        m_inbox.clear();
    }
    // Other threads are woken to see their calls finished; a wait on this thread ends when control
    // returns to its loop.
    for (auto& call : pending)
        if (call->waiter != platform::GetCurrentThreadId())
            Wake(call->waiter);
    for (ObjectHandle handle : exported)
        ExportedObjects::Instance().Release(handle);
    if (m_closedHandler) {
        // Moved out first, so the handler and what it captured are dropped after this one call. It
        // runs last, when the calls have been failed and the handles released.
        auto handler = std::move(m_closedHandler);
        handler(malformed);
    }
}
