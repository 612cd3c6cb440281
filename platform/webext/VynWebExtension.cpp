// The extension WebKit loads into its web process. It connects to the UI process over the Unix socket
// named in its start-up data, gives every frame the script globals the UI process names for its page
// (host objects whose members resolve by name into synchronous calls), answers the UI process's calls on
// page objects, and cancels every request of a page that is neither vyn:// nor about:blank.
#include "platform/html/BridgeWire.h"
#include "platform/html/PageUris.h"

#include <glib-unix.h>
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace platform::html::wire;

// Gives page scripts live objects of the program, and the program live objects of the page, over
// one Unix socket. Using a wrapper from script sends a frame, and WaitForAnswer then blocks until
// the answer with that id arrives, serving the program's own calls meanwhile, so calls can nest
// both ways. Objects cross as handles: g_pageObjects holds page values until the program releases
// them, and a wrapper the collector drops queues a release of its host handle. Connect must have
// succeeded before OnWindowObjectCleared can give a frame its globals.
int g_fd = -1;
// Starts at 1 because id 0 marks frames nobody waits for: the releases and the first frame with
// the token.
std::uint32_t g_nextId = 1;
std::uint64_t g_nextPageHandle = 1;
std::map<std::uint64_t, JSCValue*> g_pageObjects;    // handle -> protected script value
std::map<std::uint32_t, std::string> g_earlyAnswers; // answers that came while an inner wait ran
std::vector<std::uint64_t> g_pendingReleases;        // host handles the collector let go
std::map<std::uint64_t, std::map<std::string, bool>> g_methodNames; // per host handle: name is a method

const char* const kWrapperClass = "VynHostObject";

struct HostInstance {
    std::uint64_t handle;
};
struct MethodClosure {
    std::uint64_t handle;
    std::string name;
    JSCContext* context;
};

void FlushReleases() {
    if (g_fd < 0)
        return;
    std::vector<std::uint64_t> releases;
    // Swapped out before writing, so a handle queued meanwhile lands in the emptied list and waits
    // for the next flush instead of disturbing the loop.
    releases.swap(g_pendingReleases);
    for (std::uint64_t handle : releases)
        WriteFrame(g_fd, Writer(FrameType::Release, 0).U8(std::uint8_t(Side::Host)).U64(handle).Frame());
}

// Takes the queued releases along ahead of the frame. False when there is no connection or the
// write failed.
bool Send(const std::string& frame) {
    FlushReleases();
    return g_fd >= 0 && WriteFrame(g_fd, frame);
}

JSCClass* WrapperClass(JSCContext* context);

// Arrays and functions of the page count as objects here, so they cross as page handles, not as
// copies. The value stays the caller's.
Value ToWire(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value))
        return Value::Undefined();
    if (jsc_value_is_null(value))
        return Value::Null();
    if (jsc_value_is_boolean(value))
        return Value::Bool(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value))
        return Value::Number(jsc_value_to_double(value));
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        Value v = Value::String(text ? text : "");
        g_free(text);
        return v;
    }
    if (jsc_value_is_object(value)) {
        if (jsc_value_object_has_property(value, "__vynHandle")) {
            // A host object going back: the UI process finds its own object by the handle, which the
            // wrapper keeps in a read-only property (JSC gives a class's private data only to its vtable).
            JSCValue* h = jsc_value_object_get_property(value, "__vynHandle");
            Value v = Value::Object(Value::Kind::HostObject, std::uint64_t(jsc_value_to_double(h)));
            g_object_unref(h);
            return v;
        }
        // Each crossing makes a new handle with its own reference, even for an object sent before:
        // one object sent twice takes two entries and needs two releases.
        const std::uint64_t handle = g_nextPageHandle++;
        g_pageObjects[handle] = JSC_VALUE(g_object_ref(value));
        return Value::Object(Value::Kind::PageObject, handle);
    }
    return Value::Undefined();
}

// The caller owns the returned value and must unref it. A kind without a case here, such as
// Method, becomes undefined.
JSCValue* FromWire(JSCContext* context, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Null:
        return jsc_value_new_null(context);
    case Value::Kind::Bool:
        return jsc_value_new_boolean(context, v.boolean);
    case Value::Kind::Number:
        return jsc_value_new_number(context, v.number);
    case Value::Kind::String:
        return jsc_value_new_string(context, v.text.c_str());
    case Value::Kind::Array: {
        JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            JSCValue* item = FromWire(context, v.items[i]);
            jsc_value_object_set_property_at_index(array, guint(i), item);
            g_object_unref(item);
        }
        return array;
    }
    case Value::Kind::HostObject: {
        // Each arrival makes a new wrapper, so a handle that comes twice gives two script objects
        // that are not identical, and each queues its own release when collected.
        auto* instance = new HostInstance{v.handle};
        JSCValue* object = jsc_value_new_object(context, instance, WrapperClass(context));
        JSCValue* h = jsc_value_new_number(context, double(v.handle));
        // Flags of 0 leave out writable, enumerable and configurable, so the handle also stays out
        // of a for-in loop.
        jsc_value_object_define_property_data(object, "__vynHandle", JSCValuePropertyFlags(0), h);
        g_object_unref(h);
        return object;
    }
    case Value::Kind::PageObject: {
        // Gives the page back the very object it sent, with a new reference for the caller; a
        // handle already released gives undefined.
        auto found = g_pageObjects.find(v.handle);
        if (found != g_pageObjects.end())
            return JSC_VALUE(g_object_ref(found->second));
        return jsc_value_new_undefined(context);
    }
    default:
        return jsc_value_new_undefined(context);
    }
}

void ServeRequest(Reader& request);

// Waits for the answer to request id, serving what the UI process asks meanwhile. False when the
// connection is gone; the answer's frame otherwise.
bool WaitForAnswer(std::uint32_t id, std::string& answer) {
    for (;;) {
        // Looked up on each turn, since a request served below may itself have waited and put this
        // answer aside. Say the page waits for 5 and serves a call whose script waits for 6. If 5
        // arrives first, the inner wait stores it and goes on to 6; the outer wait then finds 5
        // here.
        auto early = g_earlyAnswers.find(id);
        if (early != g_earlyAnswers.end()) {
            answer = std::move(early->second);
            g_earlyAnswers.erase(early);
            return true;
        }
        std::string body;
        if (g_fd >= 0)
            LookForInputBeforeSleeping(g_fd);
        if (g_fd < 0 || !ReadFrame(g_fd, body)) {
            if (g_fd >= 0)
                close(g_fd);
            // With -1 set, the outer waits and later sends fail at once instead of using a closed
            // descriptor.
            g_fd = -1;
            return false;
        }
        Reader reader(body);
        switch (reader.Type()) {
        case FrameType::Return:
        case FrameType::Error:
            if (reader.Id() == id) {
                answer = std::move(body);
                return true;
            }
            g_earlyAnswers[reader.Id()] = std::move(body);
            break;
        default:
            ServeRequest(reader);
            break;
        }
    }
}

// A request to the UI process; false with a script exception thrown when it failed, else its answer.
bool AskUi(JSCContext* context, const std::string& frame, std::uint32_t id, Value& value) {
    std::string answer;
    if (!Send(frame) || !WaitForAnswer(id, answer)) {
        jsc_context_throw_with_name(context, "VynError", "vyn: no connection to the program");
        return false;
    }
    Reader reader(answer);
    if (reader.Type() == FrameType::Error) {
        std::string message = reader.Str();
        jsc_context_throw_with_name(context, "VynError", message.c_str());
        return false;
    }
    value = reader.Val();
    return true;
}

// The answer's value, or undefined after a script exception.
JSCValue* CallUi(JSCContext* context, const std::string& frame, std::uint32_t id) {
    Value value;
    return AskUi(context, frame, id, value) ? FromWire(context, value) : jsc_value_new_undefined(context);
}

JSCValue* InvokeMethod(GPtrArray* args, gpointer data) {
    // Handle and name come from the closure, not from the script's this, so a method taken off its
    // object still calls the object it came from.
    auto* closure = static_cast<MethodClosure*>(data);
    std::vector<Value> values;
    for (guint i = 0; args && i < args->len; ++i)
        values.push_back(ToWire(JSC_VALUE(g_ptr_array_index(args, i))));
    const std::uint32_t id = g_nextId++;
    Writer w(FrameType::Call, id);
    w.U64(closure->handle)
        .U8(std::uint8_t(CallOp::Call))
        .Str(closure->name)
        .Val(Value::Array(std::move(values)));
    return CallUi(closure->context, w.Frame(), id);
}

JSCValue* MethodFunction(JSCContext* context, std::uint64_t handle, const char* name) {
    // The closure keeps its context: a frame's context object may otherwise go before the function does.
    auto* closure = new MethodClosure{handle, name, JSC_CONTEXT(g_object_ref(context))};
    return jsc_value_new_function_variadic(
        context, name, G_CALLBACK(InvokeMethod), closure,
        [](gpointer p) {
            auto* c = static_cast<MethodClosure*>(p);
            g_object_unref(c->context);
            delete c;
        },
        JSC_TYPE_VALUE);
}

// __vynPost(program object, method name, args…): the call goes to the program, and the page goes on
// without waiting for it; the program makes its calls in the order they were sent, with the page's
// other calls.
JSCValue* PostCall(GPtrArray* args, gpointer) {
    JSCContext* context = jsc_context_get_current();
    JSCValue* target = args && args->len >= 2 ? JSC_VALUE(g_ptr_array_index(args, 0)) : nullptr;
    if (!target || !jsc_value_is_object(target) || !jsc_value_object_has_property(target, "__vynHandle")) {
        jsc_context_throw_with_name(context, "VynError", "vyn: a post goes to an object of the program");
        return jsc_value_new_undefined(context);
    }
    JSCValue* h = jsc_value_object_get_property(target, "__vynHandle");
    const std::uint64_t handle = std::uint64_t(jsc_value_to_double(h));
    g_object_unref(h);
    char* name = jsc_value_to_string(JSC_VALUE(g_ptr_array_index(args, 1)));
    std::vector<Value> values;
    for (guint i = 2; i < args->len; ++i)
        values.push_back(ToWire(JSC_VALUE(g_ptr_array_index(args, i))));
    // Takes an id like any call, but nothing here waits for it, so the script hears only of a
    // failed send.
    Writer w(FrameType::Call, g_nextId++);
    w.U64(handle).U8(std::uint8_t(CallOp::Post)).Str(name ? name : "").Val(Value::Array(std::move(values)));
    g_free(name);
    if (!Send(w.Frame()))
        jsc_context_throw_with_name(context, "VynError", "vyn: no connection to the program");
    return jsc_value_new_undefined(context);
}

// Mostly names the script engine looks up by itself, such as then when a promise resolves to the
// object, or toString when it is made into text. For these WrapperGet returns null, which passes
// the lookup on to the wrapper's own properties and prototype without a round trip; __vynHandle is
// found that way.
bool IsSkippedName(const char* name) {
    static const char* const skipped[] = {"then",    "toJSON",      "toString",
                                          "valueOf", "constructor", "__vynHandle"};
    for (const char* s : skipped)
        if (!std::strcmp(name, s))
            return true;
    return false;
}

JSCValue* WrapperGet(JSCClass*, JSCContext* context, gpointer instance, const char* name) {
    if (IsSkippedName(name))
        return nullptr;
    const std::uint64_t handle = static_cast<HostInstance*>(instance)->handle;
    // The reference stays good through AskUi, although requests served in there may add entries:
    // map nodes do not move and nothing here erases them.
    auto& known = g_methodNames[handle];
    auto found = known.find(name);
    if (found != known.end() && found->second)
        return MethodFunction(context, handle, name);
    const std::uint32_t id = g_nextId++;
    Writer w(FrameType::Call, id);
    w.U64(handle).U8(std::uint8_t(CallOp::Get)).Str(name).Val(Value::Array({}));
    Value value;
    if (!AskUi(context, w.Frame(), id, value))
        return jsc_value_new_undefined(context);
    // The kind of the first answer tells that name is a method; later reads then make the function
    // without asking. Plain values are not kept, since they may change.
    if (value.kind == Value::Kind::Method) {
        known[name] = true;
        return MethodFunction(context, handle, name);
    }
    return FromWire(context, value);
}

// Waits for the program as a read does. TRUE tells the engine the assignment was dealt with, even
// when CallUi threw, so no property is put on the wrapper itself.
gboolean WrapperSet(JSCClass*, JSCContext* context, gpointer instance, const char* name, JSCValue* value) {
    if (!std::strcmp(name, "__vynHandle"))
        return FALSE;
    const std::uint64_t handle = static_cast<HostInstance*>(instance)->handle;
    const std::uint32_t id = g_nextId++;
    Writer w(FrameType::Call, id);
    w.U64(handle).U8(std::uint8_t(CallOp::Put)).Str(name).Val(Value::Array({ToWire(value)}));
    JSCValue* result = CallUi(context, w.Frame(), id);
    g_object_unref(result);
    return TRUE;
}

JSCClass* WrapperClass(JSCContext* context) {
    // The class is kept on the context object, so it is registered once for each.
    auto* cls = static_cast<JSCClass*>(g_object_get_data(G_OBJECT(context), kWrapperClass));
    if (cls)
        return cls;
    static JSCClassVTable vtable = {WrapperGet, WrapperSet, nullptr, nullptr, nullptr,
                                    nullptr,    nullptr,    nullptr, nullptr};
    // Called when the collector frees a wrapper. It only queues the handle; the next Send or
    // OnIdleRequest writes the release.
    cls = jsc_context_register_class(context, kWrapperClass, nullptr, &vtable, [](gpointer p) {
        auto* instance = static_cast<HostInstance*>(p);
        g_pendingReleases.push_back(instance->handle);
        delete instance;
    });
    g_object_set_data(G_OBJECT(context), kWrapperClass, cls);
    return cls;
}

// An exception left by the call wins over result and is cleared once reported, so it is not taken
// for that of a later call. A null result goes out as undefined.
void Answer(std::uint32_t id, JSCContext* context, JSCValue* result) {
    JSCException* exception = context ? jsc_context_get_exception(context) : nullptr;
    if (exception) {
        char* report = jsc_exception_to_string(exception);
        Send(Writer(FrameType::Error, id).Str(report ? report : "script error").Frame());
        g_free(report);
        jsc_context_clear_exception(context);
    } else {
        Send(Writer(FrameType::Return, id).Val(ToWire(result)).Frame());
    }
}

// A call of the UI process on a page object.
void ServeCall(Reader& request) {
    const std::uint32_t id = request.Id();
    // The fields must be read in the order they were written: target, operation, name, arguments.
    // Ok is asked after the last read, so one test covers them all.
    const std::uint64_t target = request.U64();
    const auto op = CallOp(request.U8());
    const std::string name = request.Str();
    const Value args = request.Val();
    auto found = g_pageObjects.find(target);
    if (!request.Ok() || found == g_pageObjects.end()) {
        // Answered all the same, because the sender may be waiting for this id.
        Send(Writer(FrameType::Error, id).Str("the page object is gone").Frame());
        return;
    }
    JSCValue* object = found->second;
    JSCContext* context = jsc_value_get_context(object);
    jsc_context_clear_exception(context);
    std::vector<JSCValue*> values;
    for (const Value& arg : args.items)
        values.push_back(FromWire(context, arg));
    JSCValue* result = nullptr;
    if (op == CallOp::Get) {
        result = jsc_value_object_get_property(object, name.c_str());
    } else if (op == CallOp::Put) {
        if (!values.empty())
            jsc_value_object_set_property(object, name.c_str(), values[0]);
        result = jsc_value_new_undefined(context);
    } else if (name.empty()) {
        // An empty name means that the object is itself the function to call.
        result = jsc_value_function_callv(object, guint(values.size()), values.data());
    } else {
        result = jsc_value_object_invoke_methodv(object, name.c_str(), guint(values.size()), values.data());
    }
    for (JSCValue* v : values)
        g_object_unref(v);
    Answer(id, context, result);
    if (result)
        g_object_unref(result);
}

void ServeRequest(Reader& request) {
    switch (request.Type()) {
    case FrameType::Call:
        ServeCall(request);
        break;
    // Gets no answer, and a handle no longer in the table is passed over.
    case FrameType::Release: {
        const auto side = Side(request.U8());
        const std::uint64_t handle = request.U64();
        if (side == Side::Page) {
            auto found = g_pageObjects.find(handle);
            if (found != g_pageObjects.end()) {
                g_object_unref(found->second);
                g_pageObjects.erase(found);
            }
        }
        break;
    }
    default:
        // Stray answers are dropped, but an unknown request gets an error, so that its sender is
        // not left waiting.
        if (request.Type() != FrameType::Return && request.Type() != FrameType::Error)
            Send(Writer(FrameType::Error, request.Id()).Str("unknown request").Frame());
        break;
    }
}

// Called by the main loop for input that arrives while no script waits. It takes one frame per
// call, and keeps an answer for the wait it belongs to.
gboolean OnIdleRequest(gint fd, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        close(fd);
        g_fd = -1;
        return G_SOURCE_REMOVE;
    }
    std::string body;
    if (!ReadFrame(fd, body)) {
        close(fd);
        g_fd = -1;
        return G_SOURCE_REMOVE;
    }
    Reader reader(body);
    if (reader.Type() == FrameType::Return || reader.Type() == FrameType::Error)
        g_earlyAnswers[reader.Id()] = std::move(body);
    else
        ServeRequest(reader);
    // Without this, handles collected since the last send would wait until the page next sends
    // something.
    FlushReleases();
    return G_SOURCE_CONTINUE;
}

// WebKit emits this for a new window object before the page's scripts run, and the wait holds the
// page, so its first script already finds the globals. Without a connection the frame gets neither
// them nor __vynPost.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (g_fd < 0)
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    const char* uri = webkit_frame_get_uri(frame);
    const std::uint32_t id = g_nextId++;
    Writer w(FrameType::Globals, id);
    w.U64(webkit_web_page_get_id(page)).U8(webkit_frame_is_main_frame(frame) ? 1 : 0).Str(uri ? uri : "");
    // The window object goes along as a page object; its handle lets the program call into this
    // frame.
    w.Val(ToWire(global));
    g_object_unref(global);
    std::string answer;
    if (Send(w.Frame()) && WaitForAnswer(id, answer)) {
        Reader reader(answer);
        Value names = reader.Type() == FrameType::Return ? reader.Val() : Value();
        // Names and objects alternate. With 5 items, i takes 0 and 2 and the odd fifth is left
        // out; an Error answer gives no globals.
        for (std::size_t i = 0; i + 1 < names.items.size(); i += 2) {
            JSCValue* object = FromWire(context, names.items[i + 1]);
            jsc_context_set_value(context, names.items[i].text.c_str(), object);
            g_object_unref(object);
        }
    }
    JSCValue* post = jsc_value_new_function_variadic(context, "__vynPost", G_CALLBACK(PostCall), nullptr,
                                                     nullptr, JSC_TYPE_VALUE);
    jsc_context_set_value(context, "__vynPost", post);
    g_object_unref(post);
    g_object_unref(context);
}

// TRUE cancels the request, FALSE lets it go on. Image data URLs pass here, though the UI process
// refuses them as navigations.
gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (platform::html::IsAllowedResourceUri(uri))
        return FALSE;
    g_printerr("vyn page: refused a request for %s\n", uri ? uri : "(none)");
    return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

void Connect(const char* path, const char* token) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        g_printerr("vyn page: cannot connect to the program\n");
        if (fd >= 0)
            close(fd);
        return;
    }
    g_fd = fd;
    // Introduces this process: id 0 and target 0, with the token in the name field. No answer is
    // awaited.
    if (!Send(Writer(FrameType::Call, 0).U64(0).U8(0).Str(token).Val(Value::Array({})).Frame())) {
        close(fd);
        g_fd = -1;
        return;
    }
    // The watch starts only once the token is written, so the main loop serves nothing before
    // that.
    g_unix_fd_add(g_fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnIdleRequest, nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    const char* path = nullptr;
    const char* token = nullptr;
    // The pointers are lent from data, not copied, which is enough because Connect uses them
    // before this function returns.
    g_variant_get(const_cast<GVariant*>(data), "(&s&s)", &path, &token);
    // Connected whether or not Connect succeeds, so requests are filtered even when the program
    // cannot be reached.
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
    if (path && token)
        Connect(path, token);
}
