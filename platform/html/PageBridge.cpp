/*
 * Lets C++ and page script use each other's objects through IDispatch calls that travel as frames
 * over a Unix socket. PageBridge listens, takes sockets whose first frame holds its token, and
 * gives them a BridgeConnection driven by the GLib main loop. A connection stores an incoming
 * answer under its id for the Request that waits for it, and serves other frames on the spot.
 * Request runs the loop while it waits, so calls nest and these methods can be entered again
 * before they return. Handles and reference counts belong to one connection and end with it.
 */
#include "platform/html/PageBridge.h"

#include "platform/Text.h"

#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::html {

using namespace wire;

namespace {
// Page calls being served, nested ones counted each.
int g_servedPageCalls = 0;

// Counts for as long as it lives, so the early returns of ServeCall lower the count too. A copy
// would lower it twice.
struct ServedPageCall {
    ServedPageCall() { ++g_servedPageCalls; }
    ~ServedPageCall() { --g_servedPageCalls; }
    ServedPageCall(const ServedPageCall&) = delete;
    ServedPageCall& operator=(const ServedPageCall&) = delete;
};
} // namespace

bool IsPageWaitingForProgram() {
    return g_servedPageCalls > 0;
}

namespace {
// The program's calls into pages still waiting for their answers, nested ones counted each.
int g_waitingPageRequests = 0;
} // namespace

bool IsProgramWaitingForPage() {
    return g_waitingPageRequests > 0;
}

// One web process's connection.
class BridgeConnection : public std::enable_shared_from_this<BridgeConnection> {
public:
    BridgeConnection(PageBridge& bridge, int fd) : m_bridge(bridge), m_fd(fd) {}
    ~BridgeConnection() { Close(); }

    void Start();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // A request to the page; waits for its answer frame. False when the connection is gone.
    bool Request(const std::string& frame, std::uint32_t id, std::string& answer);
    // The answer repeats this number, and Request finds it by that. Release frames go out with id
    // 0 since nothing answers them.
    std::uint32_t NextId() { return m_nextId++; }
    void ReleasePageObject(std::uint64_t handle);

    Value ToWire(const Variant& v);
    Variant FromWire(const Value& v);

private:
    static gboolean OnReadable(gint fd, GIOCondition condition, gpointer data);
    bool ReadOne();
    void Serve(Reader& request);
    void ServeCall(Reader& request);
    void ServeGlobals(Reader& request);
    void Send(const std::string& frame);
    std::uint64_t AddHostObject(IDispatch* object);

    PageBridge& m_bridge;
    // Is -1 once closed, which is how Send, ReadOne and Request notice that the connection has
    // ended.
    int m_fd;
    guint m_source = 0;
    std::uint32_t m_nextId = 1;
    // Answers that have arrived but are not yet taken, by request id. With nested calls an outer
    // request's answer may come while an inner one waits, and it stays here until the outer loop
    // runs again.
    std::map<std::uint32_t, std::string> m_answers;
    struct HostEntry {
        ComPtr<IDispatch> object;
        // How often the handle has crossed to the page less the releases that came back; the entry
        // goes when this reaches 0.
        std::uint64_t count = 0;
    };
    std::map<std::uint64_t, HostEntry> m_hostObjects;
    // Finds the handle of an object that is already known. The keys hold no reference: they stay
    // valid because the entry in m_hostObjects keeps the object alive, so both maps must change
    // together.
    std::map<IUnknown*, std::uint64_t> m_hostHandles;
    // Handles only count up, so a late frame with a released handle finds nothing instead of a
    // different object.
    std::uint64_t m_nextHostHandle = 1;
};

namespace {

// A page object (script object or function) seen from C++. Names get dispids in the order they are
// asked for; DISPID_VALUE calls the object itself.
class PageObjectProxy final : public ComImpl<IDispatch> {
public:
    PageObjectProxy(std::weak_ptr<BridgeConnection> connection, std::uint64_t handle)
        : m_connection(std::move(connection)), m_handle(handle) {}
    // FromWire makes a new proxy each time a page object crosses, so one Release for each proxy
    // gives back exactly the references taken. With the connection gone there is nobody to tell.
    ~PageObjectProxy() override {
        if (auto connection = m_connection.lock())
            connection->ReleasePageObject(m_handle);
    }
    std::uint64_t Handle() const { return m_handle; }
    bool BelongsTo(const BridgeConnection* connection) const {
        return m_connection.lock().get() == connection;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // The page is not asked, so a name it does not have still gets a dispid and shows its absence
    // only in Invoke. The dispid is the position in m_names plus 1, which keeps 0 free for
    // DISPID_VALUE: "title" gets 1, "focus" 2, and "title" again 1.
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* dispids) override {
        if (!names || !dispids)
            return E_POINTER;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string name = ToUtf8(BStrView(names[i]));
            DISPID id = 0;
            for (std::size_t k = 0; k < m_names.size(); ++k)
                if (m_names[k] == name)
                    id = DISPID(k + 1);
            if (!id) {
                m_names.push_back(name);
                id = DISPID(m_names.size());
            }
            dispids[i] = id;
        }
        return S_OK;
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t*) override {
        auto connection = m_connection.lock();
        if (!connection || !connection->IsOpen())
            return E_FAIL;
        // Stays empty for DISPID_VALUE; the empty name in the frame stands for the object itself.
        std::string name;
        if (dispid != DISPID_VALUE) {
            if (dispid < 1 || std::size_t(dispid) > m_names.size())
                return DISP_E_MEMBERNOTFOUND;
            name = m_names[std::size_t(dispid) - 1];
        }
        // Callers may set DISPATCH_METHOD and DISPATCH_PROPERTYGET together when they cannot tell
        // which is meant. That goes out as a Call; only a pure property get becomes a Get.
        CallOp op = CallOp::Call;
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            op = CallOp::Put;
        else if ((flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD))
            op = CallOp::Get;
        std::vector<Value> args;
        const std::uint32_t argCount = params ? params->cArgs : 0;
        // DISPPARAMS holds arguments last first, the frame first to last. With three arguments, i
        // = 0 reads rgvarg[2].
        for (std::uint32_t i = 0; i < argCount; ++i)
            args.push_back(connection->ToWire(params->rgvarg[argCount - 1 - i]));
        const std::uint32_t id = connection->NextId();
        Writer w(FrameType::Call, id);
        w.U64(m_handle).U8(std::uint8_t(op)).Str(name).Val(Value::Array(std::move(args)));
        std::string answer;
        if (!connection->Request(w.Frame(), id, answer))
            return E_FAIL;
        Reader reader(answer);
        // An Error frame is a failure reported by the page and carries a message, unlike the
        // E_FAIL above for a lost connection.
        if (reader.Type() == FrameType::Error) {
            const std::string message = reader.Str();
            if (exception)
                FillExcepInfo(exception, u"page", FromUtf8(message), E_FAIL);
            return DISP_E_EXCEPTION;
        }
        // Converted even when the caller wants no result: a page object in the answer then gets a
        // proxy, whose end sends the Release for it.
        Variant value = connection->FromWire(reader.Val());
        if (result)
            *result = std::move(value);
        return S_OK;
    }

private:
    std::weak_ptr<BridgeConnection> m_connection;
    std::uint64_t m_handle;
    std::vector<std::string> m_names;
};

// Prefers the object's own description and otherwise gives the code, such as "error 0x80004005"
// for E_FAIL.
std::string DescribeFailure(HRESULT hr, const EXCEPINFO& info) {
    if (info.bstrDescription && *info.bstrDescription)
        return ToUtf8(BStrView(info.bstrDescription));
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08X", unsigned(hr));
    return text;
}

} // namespace

void BridgeConnection::Start() {
    // The source holds a plain pointer to this connection, so it must be removed before the
    // connection goes; Close does that, and the destructor calls Close. OnReadable needs the
    // connection to be owned by a shared_ptr already.
    m_source = g_unix_fd_add(m_fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, this);
    // Answers arrive while C++ waits inside a dispatch of this very source.
    g_source_set_can_recurse(g_main_context_find_source_by_id(nullptr, m_source), TRUE);
}

// May run more than once. The source goes before the descriptor is closed, so the loop does not
// watch a number the system may hand out again. m_answers is left alone: a Request whose answer
// has already come can still return it.
void BridgeConnection::Close() {
    if (m_source)
        g_source_remove(m_source);
    m_source = 0;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_hostObjects.clear();
    m_hostHandles.clear();
}

// A failed write may have sent part of a frame, after which the other side could not find the next
// one, so the connection ends. On a closed connection the frame is dropped silently.
void BridgeConnection::Send(const std::string& frame) {
    if (m_fd >= 0 && !WriteFrame(m_fd, frame))
        Close();
}

gboolean BridgeConnection::OnReadable(gint, GIOCondition condition, gpointer data) {
    auto* self = static_cast<BridgeConnection*>(data);
    // Serving a frame runs program code that may drop the other references to this connection.
    auto keep = self->shared_from_this();
    // One frame is taken per dispatch. Input is tried before a hang-up is looked at, so a frame
    // sent just before the other side closed is still handled.
    if ((condition & G_IO_IN) && self->ReadOne())
        return G_SOURCE_CONTINUE;
    if (condition & (G_IO_HUP | G_IO_ERR) || self->m_fd < 0) {
        // G_SOURCE_REMOVE makes GLib drop the source, so the id is cleared first to keep Close
        // from removing it as well.
        self->m_source = 0;
        self->Close();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

bool BridgeConnection::ReadOne() {
    std::string body;
    if (m_fd < 0 || !ReadFrame(m_fd, body))
        return false;
    Reader reader(body);
    // The body is kept unparsed, since only the caller of Request knows what to read from it.
    if (reader.Type() == FrameType::Return || reader.Type() == FrameType::Error)
        m_answers[reader.Id()] = std::move(body);
    else
        Serve(reader);
    return true;
}

// The id must be the one written into the frame, or the wait would not see its answer. Program
// code may run during the wait, so keep holds the connection until the return.
bool BridgeConnection::Request(const std::string& frame, std::uint32_t id, std::string& answer) {
    auto keep = shared_from_this();
    Send(frame);
    ++g_waitingPageRequests;
    struct Done {
        ~Done() { --g_waitingPageRequests; }
    } done;
    // The page answers most calls at once, so the wait looks for the answer once before it first sleeps.
    // A wait that goes on runs the loop as usual, serving what the page's answer may wait on meanwhile.
    bool looked = false;
    for (;;) {
        // Looked up before m_fd is checked, so an answer that came just before the connection
        // closed still counts.
        auto found = m_answers.find(id);
        if (found != m_answers.end()) {
            answer = std::move(found->second);
            m_answers.erase(found);
            return true;
        }
        if (m_fd < 0)
            return false;
        if (!looked) {
            looked = true;
            // The result does not matter: the loop below picks up input that is there, and
            // otherwise sleeps until some source is ready.
            LookForInputBeforeSleeping(m_fd);
        }
        g_main_context_iteration(nullptr, TRUE);
    }
}

void BridgeConnection::ReleasePageObject(std::uint64_t handle) {
    Send(Writer(FrameType::Release, 0).U8(std::uint8_t(Side::Page)).U64(handle).Frame());
}

std::uint64_t BridgeConnection::AddHostObject(IDispatch* object) {
    // COM gives the same IUnknown pointer for an object whichever interface one starts from. An
    // object handed over twice therefore keeps one handle with count 2, and needs two releases.
    ComPtr<IUnknown> identity = IdentityOf(object);
    auto known = m_hostHandles.find(identity.Get());
    std::uint64_t handle;
    if (known != m_hostHandles.end()) {
        handle = known->second;
    } else {
        handle = m_nextHostHandle++;
        m_hostHandles[identity.Get()] = handle;
        m_hostObjects[handle].object = object;
    }
    ++m_hostObjects[handle].count;
    return handle;
}

// Has a side effect: a host object gains a counted reference, which the page gives back after it
// has received the value.
Value BridgeConnection::ToWire(const Variant& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return Value::Undefined();
    case VT_NULL:
        return Value::Null();
    case VT_BOOL:
        return Value::Bool(v.boolVal != VARIANT_FALSE);
    case VT_BSTR:
        return Value::String(ToUtf8(v.StringView()));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        ComPtr<IDispatch> object = QueryAs<IDispatch>(v.punkVal);
        if (!object)
            return Value::Null();
        // A page object of this connection goes back under its own handle, so the page gets its
        // original object and not a wrapper around a proxy. A proxy of another connection passes
        // as a host object, since its handle means nothing here.
        if (auto* proxy = dynamic_cast<PageObjectProxy*>(object.Get()); proxy && proxy->BelongsTo(this))
            return Value::Object(Value::Kind::PageObject, proxy->Handle());
        return Value::Object(Value::Kind::HostObject, AddHostObject(object.Get()));
    }
    default: {
        // Other types, such as integers, travel as a double; what cannot be converted becomes
        // undefined.
        Variant number;
        if (VariantChangeType(&number, &v, VT_R8) == S_OK)
            return Value::Number(number.dblVal);
        return Value::Undefined();
    }
    }
}

Variant BridgeConnection::FromWire(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Null:
        return Variant::Null();
    case Value::Kind::Bool:
        return Variant::Bool(v.boolean);
    case Value::Kind::Number:
        // Script has only doubles here, while C++ callers may expect integers: 3.0 becomes the
        // integer 3, but 2.5 and 3000000000 stay doubles. NaN and the infinities fail the test
        // too, so the cast is made only for values that fit.
        if (v.number == std::floor(v.number) && std::fabs(v.number) <= 2147483647.0)
            return Variant::Int(std::int32_t(v.number));
        return Variant::Double(v.number);
    case Value::Kind::String:
        return Variant::String(FromUtf8(v.text));
    case Value::Kind::HostObject: {
        auto found = m_hostObjects.find(v.handle);
        return found != m_hostObjects.end() ? Variant::Dispatch(found->second.object.Get()) : Variant::Null();
    }
    case Value::Kind::PageObject: {
        ComPtr<IDispatch> proxy = MakeCom<PageObjectProxy>(weak_from_this(), v.handle);
        return Variant::Dispatch(proxy.Get());
    }
    // Undefined becomes an empty Variant, and so do arrays and Method.
    default:
        return Variant();
    }
}

void BridgeConnection::Serve(Reader& request) {
    switch (request.Type()) {
    case FrameType::Call:
        ServeCall(request);
        break;
    case FrameType::Globals:
        ServeGlobals(request);
        break;
    case FrameType::Release: {
        const auto side = Side(request.U8());
        const std::uint64_t handle = request.U64();
        auto found = m_hostObjects.find(handle);
        // Both sides number their own objects, so the side is tested before the count is touched.
        // A handle that is not in the map is ignored.
        if (side == Side::Host && found != m_hostObjects.end() && --found->second.count == 0) {
            // The identity is asked for while the entry still holds the object; with the entry
            // erased first, the object might be gone.
            m_hostHandles.erase(IdentityOf(found->second.object.Get()).Get());
            m_hostObjects.erase(found);
        }
        break;
    }
    default:
        // Answered so that a sender waiting on this id does not wait for ever.
        Send(Writer(FrameType::Error, request.Id()).Str("unknown request").Frame());
        break;
    }
}

void BridgeConnection::ServeCall(Reader& request) {
    auto keep = shared_from_this();
    const ServedPageCall served;
    const std::uint32_t id = request.Id();
    const std::uint64_t target = request.U64();
    const auto op = CallOp(request.U8());
    const std::string name = request.Str();
    const Value args = request.Val();
    // A posted call's page does not wait: it gets no answer, and a failure goes to the log.
    const bool posted = op == CallOp::Post;
    auto answer = [&](const Value& value) {
        if (!posted)
            Send(Writer(FrameType::Return, id).Val(value).Frame());
    };
    auto fail = [&](const std::string& message) {
        if (posted)
            g_printerr("vyn: a page's call of %s failed: %s\n", name.c_str(), message.c_str());
        else
            Send(Writer(FrameType::Error, id).Str(message).Frame());
    };
    auto found = m_hostObjects.find(target);
    if (!request.Ok() || found == m_hostObjects.end()) {
        fail("the program's object is gone");
        return;
    }
    // A reference of its own, because Invoke may run the loop, and a Release or Close served there
    // can erase the entry.
    ComPtr<IDispatch> object = found->second.object;
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(GetDispId(object.Get(), FromUtf8(name), &dispid))) {
        // Reading a missing member gives undefined, as in script; calling or setting one is a
        // failure.
        if (op == CallOp::Get)
            answer(Value::Undefined());
        else
            fail(name + " is not a member");
        return;
    }
    Value method;
    method.kind = Value::Kind::Method;
    if (op == CallOp::Get) {
        WORD kinds = 0;
        // An object that describes its members settles here, without Invoke, whether the name is a
        // method only. For others the DISP_E_MEMBERNOTFOUND of a property get tells it below.
        if (auto described = QueryAs<IDispatchMemberKinds>(object.Get()))
            kinds = described->GetMemberKinds(dispid);
        if ((kinds & DISPATCH_METHOD) && !(kinds & DISPATCH_PROPERTYGET)) {
            answer(method);
            return;
        }
    }
    std::vector<Variant> values;
    // Last argument first, as DISPPARAMS wants it: a call with (a, b) gives rgvarg = {b, a}.
    for (auto it = args.items.rbegin(); it != args.items.rend(); ++it)
        values.push_back(FromWire(*it));
    DISPPARAMS params;
    params.rgvarg = values.empty() ? nullptr : values.data();
    params.cArgs = std::uint32_t(values.size());
    DISPID putId = DISPID_PROPERTYPUT;
    WORD flags = DISPATCH_METHOD;
    if (op == CallOp::Get)
        flags = DISPATCH_PROPERTYGET;
    else if (op == CallOp::Put) {
        flags = DISPATCH_PROPERTYPUT;
        // IDispatch expects the new value of a property as an argument named DISPID_PROPERTYPUT.
        // Named arguments come first in rgvarg, and the reversal has put the page's last argument
        // there.
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info;
    std::uint32_t argError = 0;
    HRESULT hr =
        object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &argError);
    if (op == CallOp::Get && hr == DISP_E_MEMBERNOTFOUND)
        answer(method); // not a property: a method the page calls by name
    else if (FAILED(hr))
        fail(DescribeFailure(hr, info));
    else
        answer(ToWire(result));
    ClearExcepInfo(&info);
}

void BridgeConnection::ServeGlobals(Reader& request) {
    const ServedPageCall served;
    const std::uint32_t id = request.Id();
    const std::uint64_t pageId = request.U64();
    const bool mainFrame = request.U8() != 0;
    // The address is not used, but has to be read to reach the window value behind it.
    request.Str();
    const Value window = request.Val();
    PageGlobals globals;
    std::vector<Value> names;
    // A page the directory does not know still gets an answer, an empty array, because the frame
    // waits for one.
    if (m_bridge.Pages().GetGlobals(pageId, globals)) {
        for (auto& [name, object] : globals.names) {
            names.push_back(Value::String(name));
            names.push_back(Value::Object(Value::Kind::HostObject, AddHostObject(object.Get())));
        }
    }
    // Names and objects alternate in one flat array. It is sent before the window is handed on, so
    // the page need not wait for that.
    Send(Writer(FrameType::Return, id).Val(Value::Array(std::move(names))).Frame());
    if (window.kind == Value::Kind::PageObject) {
        Variant proxy = FromWire(window); // a sub-frame's window is released with the proxy right away
        if (mainFrame && proxy.vt == VT_DISPATCH)
            m_bridge.Pages().OnMainFrameWindow(pageId, ComPtr<IDispatch>(proxy.pdispVal));
    }
}

PageBridge::PageBridge(PageDirectory& pages) : m_pages(pages) {}

PageBridge::~PageBridge() {
    if (m_sourceId)
        g_source_remove(m_sourceId);
    // Closed one by one rather than just dropped, since a Request in progress may still hold a
    // connection, and connections refer back to this bridge.
    for (auto& connection : m_connections)
        connection->Close();
    if (m_listenFd >= 0)
        close(m_listenFd);
    // The socket file goes first because a folder can be removed only when it is empty.
    if (!m_socketPath.empty())
        g_unlink(m_socketPath.c_str());
    if (!m_dir.empty())
        g_rmdir(m_dir.c_str());
}

// What has been made is recorded in the members as it comes, so after a false return the
// destructor still removes it.
bool PageBridge::Listen() {
    // A folder only this user can enter, and a token the extension must send first.
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("vyn-pages-XXXXXX", &error);
    if (!dir) {
        g_clear_error(&error);
        return false;
    }
    m_dir = dir;
    g_free(dir);
    m_socketPath = m_dir + "/bridge";
    gchar* token = g_uuid_string_random();
    m_token = token;
    g_free(token);
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero, so a path as long as sun_path is already too long.
    if (m_listenFd < 0 || m_socketPath.size() >= sizeof address.sun_path)
        return false;
    std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 8) != 0)
        return false;
    m_sourceId =
        g_unix_fd_add(m_listenFd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&PageBridge::OnAccept), this);
    return true;
}

int PageBridge::OnAccept(int fd, unsigned, void* data) {
    auto* self = static_cast<PageBridge*>(data);
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return G_SOURCE_CONTINUE;
    // The first frame names the token; anything else closes the connection.
    std::string body;
    // The read below blocks the main loop, so a peer that sends nothing makes it fail after two
    // seconds. Later reads have no limit again, which the zero timeout sets.
    timeval timeout{2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool accepted = false;
    if (ReadFrame(connection, body)) {
        Reader reader(body);
        // The token travels as the name of a Call frame, so the target and op before it are read
        // only to get past them.
        reader.U64();
        reader.U8();
        accepted = reader.Type() == FrameType::Call && reader.Str() == self->m_token && reader.Ok();
    }
    timeout = timeval{0, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!accepted) {
        g_printerr("vyn: refused a page connection without the token\n");
        close(connection);
        return G_SOURCE_CONTINUE;
    }
    auto link = std::make_shared<BridgeConnection>(*self, connection);
    // Started only now that a shared_ptr owns it, as OnReadable relies on that; the list then
    // keeps the connection alive.
    link->Start();
    self->m_connections.push_back(link);
    return G_SOURCE_CONTINUE;
}

} // namespace platform::html
