// The script engine on JavaScriptCore's C API. Host objects are JS objects of one class whose property
// callbacks resolve names at call time (GetIDsOfNames, then Invoke by dispid with variant arguments);
// methods are shared callable objects, one per name, that call the name on their `this`.
#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "com/TypeInfo.h"
#include "factory/ScriptEngine.h"

extern "C" {
// Exported by JavaScriptCore; declared only in its private headers.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
// The limit is in seconds and belongs to the whole context group. When it passes, JavaScriptCore
// asks the callback, and true terminates the running script.
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void* context);
void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace {

using platform::WString;
using platform::WStringView;

// Names looked up by the engine itself on every object; host objects never claim them.
bool IsEngineProbe(WStringView name) {
    // HostHas denies these names when the object has no such member, so the lookup goes on to the
    // prototype. Claiming `toJSON` or `then`, for example, would turn an ordinary probe into a
    // host error. A host member that really has one of these names still wins, because HostHas
    // resolves it first.
    static const std::unordered_set<std::u16string_view> probes = {u"toString",
                                                                   u"valueOf",
                                                                   u"toLocaleString",
                                                                   u"constructor",
                                                                   u"hasOwnProperty",
                                                                   u"isPrototypeOf",
                                                                   u"propertyIsEnumerable",
                                                                   u"toJSON",
                                                                   u"then",
                                                                   u"__proto__",
                                                                   u"__defineGetter__",
                                                                   u"__defineSetter__",
                                                                   u"__lookupGetter__",
                                                                   u"__lookupSetter__",
                                                                   u"inspect"};
    return probes.count(name) > 0;
}

// Borrows the characters of s, so the view must not be used after s is released.
WStringView View(JSStringRef s) {
    return WStringView(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s)), JSStringGetLength(s));
}

// The caller owns the result and must release it with JSStringRelease.
JSStringRef MakeJSString(WStringView text) {
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
}

// An empty result can also mean that the conversion threw, as it does for a symbol; the exception
// itself is dropped.
WString ToWString(JSContextRef ctx, JSValueRef v) {
    JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
    if (!s)
        return WString();
    WString out(View(s));
    JSStringRelease(s);
    return out;
}

// A missing property comes back as undefined, not as null, so callers test the type of the value.
JSValueRef GetProp(JSContextRef ctx, JSObjectRef object, const char* name) {
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSValueRef v = JSObjectGetProperty(ctx, object, n, nullptr);
    JSStringRelease(n);
    return v;
}

// Not enumerable, so the added properties do not turn up in a script's for-in loop.
void SetProp(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, object, n, value, kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(n);
}

// Lets the maps be searched with a string view, without building a string for each lookup. This
// works because the standard gives a u16string and a view of the same characters equal hashes.
struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
};

class JscEngine;

// The private data of a host object.
struct HostObject {
    // Holds the program's object for as long as the JS wrapper lives; HostFinalize gives it up.
    ComPtr<IDispatch> dispatch;
    // Null when the object does not offer this interface; Resolve then assumes that a member may
    // be both method and property.
    ComPtr<IDispatchMemberKinds> kinds;
    struct Member {
        DISPID dispid;
        WORD kinds;
    };
    // Remembers failures too, as DISPID_UNKNOWN, so a name costs one GetIDsOfNames call per
    // wrapper. Pointers handed out by Resolve stay valid while the map grows, because
    // unordered_map does not move its elements.
    std::unordered_map<std::u16string, Member, TransparentHash, std::equal_to<>> members;
    JscEngine* engine;

    // The member with this name; null when the object does not know it.
    const Member* Resolve(WStringView name) {
        auto it = members.find(name);
        if (it != members.end())
            return it->second.dispid == DISPID_UNKNOWN ? nullptr : &it->second;
        WString text(name);
        const OLECHAR* names[] = {text.c_str()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        Member m{FAILED(hr) ? DISPID_UNKNOWN : id, 0};
        // With both bits set, HostGet does a property get at once instead of handing out a method
        // object.
        if (SUCCEEDED(hr))
            m.kinds = kinds ? kinds->GetMemberKinds(id) : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
        auto [pos, inserted] = members.emplace(std::move(text), m);
        return pos->second.dispid == DISPID_UNKNOWN ? nullptr : &pos->second;
    }
};

// A JS object or function handed to the program as IDispatch: names get dispids from 1, DISPID_VALUE
// calls the object itself.
class ScriptObjectDispatch;

// Owns the context group for its whole life and one global context that Reset replaces. Script
// values that C++ keeps beyond a call are protected from garbage collection through m_methods and
// m_live, and DestroyContext undoes that before it releases the context.
class JscEngine final : public ScriptEngine {
public:
    JscEngine();
    ~JscEngine() override;

    void SetScriptSite(ScriptSite* site) override { m_site = site; }
    HRESULT AddNamedItem(WStringView name) override;
    HRESULT ParseScriptText(WStringView text, WStringView url, Variant* result) override;
    HRESULT Reset() override;
    HRESULT GetScriptDispatch(IDispatch** dispatch) override;
    void SetTimeLimit(double seconds) override;
    void Close() override;

    // Conversions between script values and variants.
    JSValueRef ToJS(JSContextRef ctx, const Variant& v);
    HRESULT FromJS(JSContextRef ctx, JSValueRef v, Variant* out);
    JSObjectRef WrapDispatch(JSContextRef ctx, IDispatch* dispatch);
    JSValueRef MakeHostError(JSContextRef ctx, HRESULT hr, EXCEPINFO* info, WStringView member);
    JSObjectRef MethodFor(JSContextRef ctx, WStringView name);
    JSGlobalContextRef Context() const { return m_ctx; }
    std::vector<ScriptObjectDispatch*>& LiveObjects() { return m_live; }

    // The time limit around one entry into script (a parsed text, or a script function the program
    // calls): only the outermost entry starts and ends it, so script that calls the program that calls
    // script again counts as one. EndLimited answers whether the limit stopped the script.
    void BeginLimited();
    bool EndLimited();

    static JSClassRef HostClass();
    static JSClassRef MethodClass();

private:
    void CreateContext();
    void DestroyContext();
    void InstallNamedItem(const WString& name);
    static JSValueRef ResolveItem(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, size_t argc,
                                  const JSValueRef argv[], JSValueRef* exception);
    static bool ShouldTerminate(JSContextRef, void* context);

    ScriptSite* m_site = nullptr;
    JSContextGroupRef m_group = nullptr;
    JSGlobalContextRef m_ctx = nullptr;
    // Survives Reset, which installs the names again in the new context; Close clears it.
    std::vector<WString> m_namedItems;
    // One callable per method name, shared by all host objects and protected until DestroyContext.
    std::unordered_map<std::u16string, JSObjectRef, TransparentHash, std::equal_to<>> m_methods;
    // Not owned: a ScriptObjectDispatch adds itself when constructed and removes itself when
    // destroyed, unless DestroyContext has cut it off before.
    std::vector<ScriptObjectDispatch*> m_live;
    double m_timeLimit = 0;
    // Set by ShouldTerminate and cleared by the next outermost BeginLimited, so ParseScriptText
    // can still read it after EndLimited.
    bool m_timedOut = false;
    int m_limitDepth = 0;
};

// Protects its JS object from garbage collection while the engine's context lives. Once m_engine
// is null the context is gone: GetIDsOfNames and Invoke answer CO_E_OBJNOTCONNECTED, and the
// destructor no longer touches JavaScriptCore.
class ScriptObjectDispatch final : public ComImpl<IDispatch> {
public:
    ScriptObjectDispatch(JscEngine* engine, JSObjectRef object) : m_engine(engine), m_object(object) {
        JSValueProtect(engine->Context(), object);
        engine->LiveObjects().push_back(this);
    }
    ~ScriptObjectDispatch() override {
        if (m_engine) {
            JSValueUnprotect(m_engine->Context(), m_object);
            auto& live = m_engine->LiveObjects();
            std::erase(live, this);
        }
    }
    // The context is going away: calls fail from now on.
    void Disconnect() {
        // Needs the context still alive. Clearing m_engine then keeps the destructor from
        // unprotecting the object a second time.
        JSValueUnprotect(m_engine->Context(), m_object);
        m_engine = nullptr;
    }
    JSObjectRef Object() const { return m_engine ? m_object : nullptr; }
    JscEngine* Engine() const { return m_engine; }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* dispids) override {
        if (!names || !dispids)
            return E_POINTER;
        if (!m_engine)
            return CO_E_OBJNOTCONNECTED;
        // Only names[0] is given an id; the entries after it, which name arguments, stay
        // DISPID_UNKNOWN.
        for (std::uint32_t i = 0; i < count; ++i)
            dispids[i] = DISPID_UNKNOWN;
        if (count == 0 || !names[0])
            return E_INVALIDARG;
        WStringView name(names[0]);
        // A name is accepted without asking whether the object has such a member; Invoke finds
        // that out. Names are only appended, so ids stay fixed: the first two distinct names get 1
        // and 2, and asking for the first again gives 1.
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) {
                dispids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        m_names.emplace_back(name);
        dispids[0] = static_cast<DISPID>(m_names.size());
        return S_OK;
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t*) override;

private:
    JscEngine* m_engine;
    JSObjectRef m_object;
    std::vector<WString> m_names;
};

// Host object callbacks.

bool HostHas(JSContextRef, JSObjectRef object, JSStringRef name) {
    auto* host = static_cast<HostObject*>(JSObjectGetPrivate(object));
    if (!host)
        return false;
    WStringView n = View(name);
    if (host->Resolve(n))
        return true;
    // Unknown names are claimed so that reading them raises the host's error.
    return !IsEngineProbe(n);
}

JSValueRef HostGet(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
    auto* host = static_cast<HostObject*>(JSObjectGetPrivate(object));
    // Null without an exception tells JavaScriptCore to go on looking elsewhere, while null with
    // an exception makes the read throw.
    if (!host)
        return nullptr;
    WStringView n = View(name);
    const HostObject::Member* m = host->Resolve(n);
    if (!m) {
        *exception = host->engine->MakeHostError(ctx, DISP_E_UNKNOWNNAME, nullptr, n);
        return nullptr;
    }
    // A member that is only a method is handed out as a function for MethodCall to run later. One
    // that can also be read is fetched right away by the property get below.
    if ((m->kinds & DISPATCH_METHOD) && !(m->kinds & DISPATCH_PROPERTYGET))
        return host->engine->MethodFor(ctx, n);
    Variant result;
    EXCEPINFO info;
    DISPPARAMS none;
    HRESULT hr = host->dispatch->Invoke(m->dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                        &none, &result, &info, nullptr);
    if (FAILED(hr)) {
        *exception = host->engine->MakeHostError(ctx, hr, &info, n);
        // MakeHostError has already copied the description, so the strings in info can be freed.
        ClearExcepInfo(&info);
        return nullptr;
    }
    return host->engine->ToJS(ctx, result);
}

bool HostSet(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
             JSValueRef* exception) {
    auto* host = static_cast<HostObject*>(JSObjectGetPrivate(object));
    if (!host)
        return false;
    WStringView n = View(name);
    const HostObject::Member* m = host->Resolve(n);
    if (!m) {
        *exception = host->engine->MakeHostError(ctx, DISP_E_UNKNOWNNAME, nullptr, n);
        // True claims the assignment even though it failed, and the script sees the exception.
        // False would let JavaScriptCore store an ordinary property on the wrapper and hide the
        // error.
        return true;
    }
    Variant arg;
    HRESULT hr = host->engine->FromJS(ctx, value, &arg);
    if (SUCCEEDED(hr)) {
        // Automation passes the new value of a property as an argument named DISPID_PROPERTYPUT,
        // hence one argument of which one is named.
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &putId, 1, 1};
        // An object value is offered with both put flags, so a setter that takes it by value and
        // one that takes it by reference can each accept it.
        WORD flags = arg.vt == VT_DISPATCH ? WORD(DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)
                                           : DISPATCH_PROPERTYPUT;
        EXCEPINFO info;
        hr = host->dispatch->Invoke(m->dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, &info,
                                    nullptr);
        if (FAILED(hr))
            *exception = host->engine->MakeHostError(ctx, hr, &info, n);
        ClearExcepInfo(&info);
    } else {
        *exception = host->engine->MakeHostError(ctx, hr, nullptr, n);
    }
    return true;
}

// Runs when the collector frees the wrapper or its context goes away, so the script does not
// decide when the program's object loses this reference.
void HostFinalize(JSObjectRef object) {
    delete static_cast<HostObject*>(JSObjectGetPrivate(object));
}

JSValueRef HostConvert(JSContextRef ctx, JSObjectRef object, JSType type, JSValueRef* exception) {
    // For other target types the null at the end, without an exception, leaves the conversion to
    // JavaScriptCore.
    if (type == kJSTypeString || type == kJSTypeUndefined) {
        auto* host = static_cast<HostObject*>(JSObjectGetPrivate(object));
        if (!host)
            return nullptr;
        // A default member answers, else the object names itself.
        Variant result;
        // A failing default member is no error here, so no exception details are requested and the
        // type name is tried next.
        DISPPARAMS none;
        if (SUCCEEDED(host->dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT,
                                             DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
            return host->engine->ToJS(ctx, result);
        ITypeInfo* info = nullptr;
        // A type named Layer gives "[object Layer]"; without type information the text is "[object
        // Object]", as for a plain script object.
        WString name = u"Object";
        if (SUCCEEDED(host->dispatch->GetTypeInfo(0, 0, &info)) && info)
            name = info->GetName();
        JSStringRef s = MakeJSString(u"[object " + name + u"]");
        JSValueRef v = JSValueMakeString(ctx, s);
        JSStringRelease(s);
        return v;
    }
    (void)exception;
    return nullptr;
}

// Method callbacks: the method object's private data is its name; `this` is the host object.
JSValueRef MethodCall(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, size_t argc,
                      const JSValueRef argv[], JSValueRef* exception) {
    auto* name = static_cast<WString*>(JSObjectGetPrivate(fn));
    // The class is checked before the private data is cast, because a script can detach a method
    // and call it on something else, as in `var f = host.Run; f();`.
    HostObject* host = self && JSValueIsObjectOfClass(ctx, self, JscEngine::HostClass())
                           ? static_cast<HostObject*>(JSObjectGetPrivate(self))
                           : nullptr;
    if (!host || !name) {
        JSStringRef s = JSStringCreateWithUTF8CString("host method called without its object");
        JSValueRef msg = JSValueMakeString(ctx, s);
        JSStringRelease(s);
        *exception = JSObjectMakeError(ctx, 1, &msg, nullptr);
        return nullptr;
    }
    // The shared function knows only its name, and the same name can have a different dispid on
    // each object, so it is resolved again on this one.
    const HostObject::Member* m = host->Resolve(*name);
    if (!m) {
        *exception = host->engine->MakeHostError(ctx, DISP_E_UNKNOWNNAME, nullptr, *name);
        return nullptr;
    }
    // Calls with up to 8 arguments use the array on the stack and so need no allocation for the
    // argument list.
    constexpr size_t kInline = 8;
    Variant inlineArgs[kInline];
    std::vector<Variant> heapArgs;
    Variant* args = inlineArgs;
    if (argc > kInline) {
        heapArgs.resize(argc);
        args = heapArgs.data();
    }
    for (size_t i = 0; i < argc; ++i) {
        // Automation stores arguments last first: for f(a, b, c), a goes to args[2], b to args[1]
        // and c to args[0].
        HRESULT hr = host->engine->FromJS(ctx, argv[i], &args[argc - 1 - i]);
        if (FAILED(hr)) {
            *exception = host->engine->MakeHostError(ctx, hr, nullptr, *name);
            return nullptr;
        }
    }
    DISPPARAMS params{args, nullptr, static_cast<std::uint32_t>(argc), 0};
    Variant result;
    EXCEPINFO info;
    // Both flags are passed because the script syntax does not tell a method call from a property
    // read with arguments, such as `host.Item(2)`.
    HRESULT hr =
        host->dispatch->Invoke(m->dispid, GUID_NULL, LOCALE_USER_DEFAULT,
                               DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, &info, nullptr);
    if (FAILED(hr)) {
        *exception = host->engine->MakeHostError(ctx, hr, &info, *name);
        ClearExcepInfo(&info);
        return nullptr;
    }
    return host->engine->ToJS(ctx, result);
}

void MethodFinalize(JSObjectRef fn) {
    delete static_cast<WString*>(JSObjectGetPrivate(fn));
}

// Created on first use and shared by all engines. Having a single class is what lets MethodCall
// and FromJS recognise a host object and cast its private data.
JSClassRef JscEngine::HostClass() {
    static JSClassRef cls = [] {
        JSClassDefinition d = kJSClassDefinitionEmpty;
        d.className = "VynObject";
        d.hasProperty = HostHas;
        d.getProperty = HostGet;
        d.setProperty = HostSet;
        d.finalize = HostFinalize;
        d.convertToType = HostConvert;
        return JSClassCreate(&d);
    }();
    return cls;
}

JSClassRef JscEngine::MethodClass() {
    static JSClassRef cls = [] {
        JSClassDefinition d = kJSClassDefinitionEmpty;
        d.className = "VynMethod";
        d.callAsFunction = MethodCall;
        d.finalize = MethodFinalize;
        return JSClassCreate(&d);
    }();
    return cls;
}

// A time limit stops a script by a flag its compiled loops test, not by a signal sent to the thread: a
// signal can miss a thread that runs compiled code, and the script then never stops. Set once, as the
// first group is made.
JSContextGroupRef CreateGroup() {
    [[maybe_unused]] static const bool polling = jsc_options_set_boolean("usePollingTraps", TRUE);
    return JSContextGroupCreate();
}

JscEngine::JscEngine() : m_group(CreateGroup()) {
    CreateContext();
}

// Close unprotects the kept values and releases the context while the group still exists; the
// group goes last.
JscEngine::~JscEngine() {
    Close();
    if (m_group)
        JSContextGroupRelease(m_group);
}

void JscEngine::CreateContext() {
    m_ctx = JSGlobalContextCreateInGroup(m_group, nullptr);
}

void JscEngine::DestroyContext() {
    if (!m_ctx)
        return;
    // The program's wrappers and the cached methods must be unprotected while m_ctx still exists.
    // Disconnect also cuts each wrapper off, so the program may hold it longer than the context.
    // Looping over a copy keeps the iteration valid should the list change.
    for (ScriptObjectDispatch* o : std::vector<ScriptObjectDispatch*>(m_live))
        o->Disconnect();
    m_live.clear();
    for (auto& [name, fn] : m_methods)
        JSValueUnprotect(m_ctx, fn);
    m_methods.clear();
    JSGlobalContextRelease(m_ctx);
    m_ctx = nullptr;
}

// The group stays alive, so AddNamedItem or Reset can make a new context. Until then
// ParseScriptText answers E_UNEXPECTED and GetScriptDispatch E_FAIL. A second call finds nothing
// left to do.
void JscEngine::Close() {
    DestroyContext();
    m_namedItems.clear();
    m_site = nullptr;
}

// Replacing the whole context is what drops the script's globals. The site stays set, and each
// named item is asked for again when the new context first uses it.
HRESULT JscEngine::Reset() {
    DestroyContext();
    CreateContext();
    for (const WString& name : m_namedItems)
        InstallNamedItem(name);
    return S_OK;
}

HRESULT JscEngine::AddNamedItem(WStringView name) {
    if (name.empty())
        return E_INVALIDARG;
    // There is no context after Close, and installing the item needs one.
    if (!m_ctx)
        CreateContext();
    m_namedItems.emplace_back(name);
    InstallNamedItem(m_namedItems.back());
    return S_OK;
}

// The item becomes a global getter that asks the site on first use and then stays a plain value.
void JscEngine::InstallNamedItem(const WString& name) {
    // The getter must be configurable, or it could not replace itself with the value. If resolve
    // throws, the replacement is not reached, so the next use asks the site again.
    static const char16_t kInstall[] =
        u"(function (g, name, resolve) {"
        u"  Object.defineProperty(g, name, { configurable: true, enumerable: false, get: function () {"
        u"    var v = resolve(name);"
        u"    Object.defineProperty(g, name, { value: v, writable: true, configurable: true, enumerable: "
        u"false });"
        u"    return v; } });"
        u"})";
    JSStringRef src = MakeJSString(kInstall);
    JSValueRef installer = JSEvaluateScript(m_ctx, src, nullptr, nullptr, 1, nullptr);
    JSStringRelease(src);
    JSStringRef fnName = JSStringCreateWithUTF8CString("resolveNamedItem");
    JSObjectRef resolve = JSObjectMakeFunctionWithCallback(m_ctx, fnName, ResolveItem);
    JSStringRelease(fnName);
    JSObjectRef global = JSContextGetGlobalObject(m_ctx);
    // The engine travels with the resolver as a number property (its address).
    JSValueRef self = JSValueMakeNumber(m_ctx, static_cast<double>(reinterpret_cast<std::uintptr_t>(this)));
    // ResolveItem reads this back, since a plain callback function has no private data. A double
    // holds whole numbers exactly up to 2^53, enough for the user-space addresses of common 64-bit
    // systems.
    SetProp(m_ctx, resolve, "engine", self);
    JSStringRef n = MakeJSString(name);
    JSValueRef args[] = {global, JSValueMakeString(m_ctx, n), resolve};
    JSStringRelease(n);
    JSObjectCallAsFunction(m_ctx, JSValueToObject(m_ctx, installer, nullptr), nullptr, 3, args, nullptr);
}

JSValueRef JscEngine::ResolveItem(JSContextRef ctx, JSObjectRef fn, JSObjectRef, size_t argc,
                                  const JSValueRef argv[], JSValueRef* exception) {
    auto* engine = reinterpret_cast<JscEngine*>(
        static_cast<std::uintptr_t>(JSValueToNumber(ctx, GetProp(ctx, fn, "engine"), nullptr)));
    WString name = argc > 0 ? ToWString(ctx, argv[0]) : WString();
    IUnknown* item = nullptr;
    HRESULT hr = engine->m_site ? engine->m_site->GetItemInfo(name, &item) : TYPE_E_ELEMENTNOTFOUND;
    // Takes over the reference that GetItemInfo returned, so it is released on every path. An item
    // without IDispatch is reported as not found, because the script could not use it.
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(item);
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(held.Get());
    if (FAILED(hr) || !dispatch) {
        *exception = engine->MakeHostError(ctx, FAILED(hr) ? hr : TYPE_E_ELEMENTNOTFOUND, nullptr, name);
        return nullptr;
    }
    return engine->WrapDispatch(ctx, dispatch.Get());
}

// Makes a new wrapper on each call, so reading the same host object twice gives two JS objects
// that are not === to each other, each with its own member cache. The HostObject belongs to the JS
// object from here on, and HostFinalize deletes it.
JSObjectRef JscEngine::WrapDispatch(JSContextRef ctx, IDispatch* dispatch) {
    auto* host = new HostObject;
    host->dispatch = dispatch;
    host->kinds = QueryAs<IDispatchMemberKinds>(dispatch);
    host->engine = this;
    return JSObjectMake(ctx, HostClass(), host);
}

JSObjectRef JscEngine::MethodFor(JSContextRef ctx, WStringView name) {
    auto it = m_methods.find(name);
    if (it != m_methods.end())
        return it->second;
    // The function owns the name string, which MethodFinalize deletes. The protection is needed
    // because the collector does not see the pointer kept in m_methods.
    JSObjectRef fn = JSObjectMake(ctx, MethodClass(), new WString(name));
    JSValueProtect(ctx, fn);
    m_methods.emplace(WString(name), fn);
    return fn;
}

// The host's own description is preferred, then a fixed text for an unknown name, then the text of
// the HRESULT. The result is an ordinary Error object that a script can catch.
JSValueRef JscEngine::MakeHostError(JSContextRef ctx, HRESULT hr, EXCEPINFO* info, WStringView member) {
    WString message;
    if (info && info->bstrDescription)
        message = BStrView(info->bstrDescription);
    else if (hr == DISP_E_UNKNOWNNAME)
        message = u"Object doesn't support this property or method: '" + WString(member) + u"'";
    else
        message = platform::FromUtf8(DescribeHResult(hr)) + u" (" + platform::FromUtf8(FormatHResult(hr)) +
                  u") in '" + WString(member) + u"'";
    JSStringRef s = MakeJSString(message);
    JSValueRef msg = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    JSObjectRef error = JSObjectMakeError(ctx, 1, &msg, nullptr);
    // Carries the HRESULT through the script: when the error is not caught, ParseScriptText and
    // ScriptObjectDispatch::Invoke read it back, so the program gets the host's code and not just
    // a general script error.
    SetProp(ctx, error, "number", JSValueMakeNumber(ctx, static_cast<double>(hr)));
    SetProp(ctx, error, "description", msg);
    return error;
}

JSValueRef JscEngine::ToJS(JSContextRef ctx, const Variant& v) {
    switch (v.vt) {
    case VT_EMPTY:
    // Automation uses an error variant for an omitted optional argument, which undefined matches
    // in script.
    case VT_ERROR:
        return JSValueMakeUndefined(ctx);
    case VT_NULL:
        return JSValueMakeNull(ctx);
    case VT_BOOL:
        return JSValueMakeBoolean(ctx, v.boolVal != 0);
    case VT_BSTR: {
        JSStringRef s = MakeJSString(v.StringView());
        JSValueRef r = JSValueMakeString(ctx, s);
        JSStringRelease(s);
        return r;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // IDispatch derives from IUnknown, so punkVal serves both variant types. An object that
        // does not offer IDispatch becomes null.
        ComPtr<IDispatch> d = QueryAs<IDispatch>(v.punkVal);
        if (!d)
            return JSValueMakeNull(ctx);
        // A script object coming back is itself again.
        if (auto* so = dynamic_cast<ScriptObjectDispatch*>(d.Get());
            so && so->Engine() == this && so->Object())
            return so->Object();
        // Also reached by wrappers of another engine and by disconnected ones; they are treated
        // like any host object.
        return WrapDispatch(ctx, d.Get());
    }
    // The remaining types become a number when a double can be made of them, so a VT_I4 of 7 gives
    // 7; otherwise the script sees undefined.
    default: {
        Variant number;
        if (SUCCEEDED(VariantChangeType(&number, &v, VT_R8)))
            return JSValueMakeNumber(ctx, number.dblVal);
        return JSValueMakeUndefined(ctx);
    }
    }
}

HRESULT JscEngine::FromJS(JSContextRef ctx, JSValueRef v, Variant* out) {
    switch (JSValueGetType(ctx, v)) {
    case kJSTypeUndefined:
        out->Clear();
        return S_OK;
    case kJSTypeNull:
        *out = Variant::Null();
        return S_OK;
    case kJSTypeBoolean:
        *out = Variant::Bool(JSValueToBoolean(ctx, v));
        return S_OK;
    case kJSTypeNumber: {
        double d = JSValueToNumber(ctx, v, nullptr);
        // Whole numbers in the signed 32-bit range go out as integers: 3 becomes an Int, while 3.5
        // and 2147483648 become Doubles. Negative zero stays a Double because an integer would
        // lose its sign. NaN is not equal to itself, so it fails the first test and is a Double
        // too.
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
            *out = Variant::Int(static_cast<std::int32_t>(d));
        else
            *out = Variant::Double(d);
        return S_OK;
    }
    case kJSTypeString: {
        JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
        *out = Variant::String(View(s));
        // A null string counts as a failed allocation only when there were characters to copy.
        bool ok = out->bstrVal || JSStringGetLength(s) == 0;
        JSStringRelease(s);
        return ok ? S_OK : E_OUTOFMEMORY;
    }
    default: {
        JSObjectRef object = JSValueToObject(ctx, v, nullptr);
        // A host object is unwrapped to the program's own IDispatch, so passing it back and forth
        // does not pile up wrappers.
        if (JSValueIsObjectOfClass(ctx, v, HostClass())) {
            auto* host = static_cast<HostObject*>(JSObjectGetPrivate(object));
            *out = Variant::Dispatch(host ? host->dispatch.Get() : nullptr);
            return S_OK;
        }
        // Any other object or function gets a new wrapper on each conversion, so two conversions
        // of the same object give different COM objects. ToJS turns each of them back into the
        // original.
        ComPtr<ScriptObjectDispatch> wrapper = MakeCom<ScriptObjectDispatch>(this, object);
        if (!wrapper)
            return E_OUTOFMEMORY;
        *out = Variant::Dispatch(wrapper.Get());
        return S_OK;
    }
    }
}

// First settles what to call: the object itself for DISPID_VALUE, otherwise a named member that is
// set, constructed, called or read according to flags. Reads and writes return early; calls go on
// to convert the arguments and run under the time limit.
HRESULT ScriptObjectDispatch::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     Variant* result, EXCEPINFO* exception, std::uint32_t*) {
    if (!m_engine)
        return CO_E_OBJNOTCONNECTED;
    JSContextRef ctx = m_engine->Context();
    JSObjectRef target = m_object;
    JSObjectRef self = nullptr;
    bool construct = false;
    if (dispid != DISPID_VALUE) {
        // Ids are positions in m_names plus 1, so an id means something only to the wrapper whose
        // GetIDsOfNames gave it out.
        if (dispid < 1 || static_cast<std::size_t>(dispid) > m_names.size())
            return DISP_E_MEMBERNOTFOUND;
        JSStringRef n = MakeJSString(m_names[dispid - 1]);
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (!params || params->cArgs < 1)
                return DISP_E_BADPARAMCOUNT;
            JSValueRef value = m_engine->ToJS(ctx, params->rgvarg[0]);
            JSObjectSetProperty(ctx, m_object, n, value, kJSPropertyAttributeNone, nullptr);
            JSStringRelease(n);
            return S_OK;
        }
        JSValueRef member = JSObjectGetProperty(ctx, m_object, n, nullptr);
        JSStringRelease(n);
        if (flags & DISPATCH_CONSTRUCT) {
            target = JSValueIsObject(ctx, member) ? JSValueToObject(ctx, member, nullptr) : nullptr;
            if (!target || !JSObjectIsConstructor(ctx, target))
                return DISP_E_MEMBERNOTFOUND;
            construct = true;
        } else if (!(flags & DISPATCH_METHOD) || !JSValueIsObject(ctx, member) ||
                   !JSObjectIsFunction(ctx, JSValueToObject(ctx, member, nullptr))) {
            // With both the method and property-get flags a function is called, while any other
            // value is simply read. With the method flag alone, a member that is not a function is
            // not found.
            if (!(flags & DISPATCH_PROPERTYGET))
                return DISP_E_MEMBERNOTFOUND;
            if (result)
                return m_engine->FromJS(ctx, member, result);
            return S_OK;
        } else {
            // Gives the function its object as `this`, as obj.f() would. For DISPID_VALUE self
            // stays null, and JavaScriptCore then uses the global object.
            self = m_object;
            target = JSValueToObject(ctx, member, nullptr);
        }
    } else if (!JSObjectIsFunction(ctx, m_object)) {
        // An object that cannot be called answers a read of its default value with itself.
        if (result && (flags & DISPATCH_PROPERTYGET))
            return m_engine->FromJS(ctx, m_object, result);
        return DISP_E_MEMBERNOTFOUND;
    }
    std::vector<JSValueRef> args;
    // Named arguments come first in rgvarg and are left out; the positional ones are read
    // backwards because they are stored last first. With cArgs 3 and one named argument, count is
    // 2 and rgvarg[2] and then rgvarg[1] are passed.
    std::uint32_t count = params ? params->cArgs - params->cNamedArgs : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        args.push_back(m_engine->ToJS(ctx, params->rgvarg[params->cArgs - 1 - i]));
    JSValueRef error = nullptr;
    // A script function the program calls runs under the same limit as a parsed text.
    m_engine->BeginLimited();
    JSValueRef value = construct
                           ? JSObjectCallAsConstructor(ctx, target, args.size(), args.data(), &error)
                           : JSObjectCallAsFunction(ctx, target, self, args.size(), args.data(), &error);
    // Both conditions are needed: a call that finished normally although the limit had passed
    // still returns its value.
    if (m_engine->EndLimited() && error) {
        FillExcepInfo(exception, u"Script", u"Script stopped: it ran longer than its time limit",
                      SCRIPT_E_TIMEOUT);
        return DISP_E_EXCEPTION;
    }
    if (error) {
        JSObjectRef e = JSValueToObject(ctx, error, nullptr);
        JSValueRef number = e ? GetProp(ctx, e, "number") : nullptr;
        // Going through a 64-bit integer accepts both spellings of a code: 2147500037 and
        // -2147467259 each end up as 0x80004005.
        HRESULT code =
            number && JSValueIsNumber(ctx, number)
                ? static_cast<HRESULT>(static_cast<std::int64_t>(JSValueToNumber(ctx, number, nullptr)))
                : SCRIPT_E_REPORTED;
        // The thrown value's string form becomes the description, so a thrown plain string is
        // passed on as it is.
        FillExcepInfo(exception, u"Script", ToWString(ctx, error), code);
        return DISP_E_EXCEPTION;
    }
    if (result)
        return m_engine->FromJS(ctx, value, result);
    return S_OK;
}

// True ends the script with an exception that script code cannot catch. The flag is what later
// tells this stop from an ordinary error.
bool JscEngine::ShouldTerminate(JSContextRef, void* context) {
    static_cast<JscEngine*>(context)->m_timedOut = true;
    return true;
}

void JscEngine::SetTimeLimit(double seconds) {
    // Used from the next outermost BeginLimited on. Negative values and NaN fail the comparison
    // and become 0, which means no limit.
    m_timeLimit = seconds > 0 ? seconds : 0;
}

void JscEngine::BeginLimited() {
    // A nested entry returns before the flag is cleared and the limit set, so it neither restarts
    // the clock nor forgets that the limit has already passed.
    if (m_limitDepth++ > 0)
        return;
    m_timedOut = false;
    if (m_timeLimit > 0)
        JSContextGroupSetExecutionTimeLimit(m_group, m_timeLimit, &JscEngine::ShouldTerminate, this);
}

bool JscEngine::EndLimited() {
    // Each BeginLimited needs its EndLimited, also when the script failed; otherwise the depth
    // stays above 0 and later entries are taken for nested ones.
    if (--m_limitDepth > 0)
        return m_timedOut;
    if (m_timeLimit > 0)
        JSContextGroupClearExecutionTimeLimit(m_group);
    return m_timedOut;
}

WString LineOf(WStringView text, std::uint32_t line) {
    std::uint32_t current = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            if (current == line) {
                WString s(text.substr(start, i - start));
                if (!s.empty() && s.back() == u'\r')
                    s.pop_back();
                return s;
            }
            ++current;
            start = i + 1;
        }
    }
    return WString();
}

HRESULT JscEngine::ParseScriptText(WStringView text, WStringView url, Variant* result) {
    if (!m_ctx)
        return E_UNEXPECTED;
    JSStringRef src = MakeJSString(text);
    JSStringRef file = url.empty() ? nullptr : MakeJSString(url);
    BeginLimited();
    JSValueRef error = nullptr;
    // The 1 is the number of the first line, which makes reported lines count from 1 as LineOf
    // expects.
    JSValueRef value = JSEvaluateScript(m_ctx, src, nullptr, file, 1, &error);
    EndLimited();
    JSStringRelease(src);
    if (file)
        JSStringRelease(file);
    if (!error) {
        if (result)
            return FromJS(m_ctx, value, result);
        return S_OK;
    }
    ScriptErrorInfo info;
    info.url = WString(url);
    info.code = SCRIPT_E_REPORTED;
    JSObjectRef e = JSValueIsObject(m_ctx, error) ? JSValueToObject(m_ctx, error, nullptr) : nullptr;
    if (e) {
        JSValueRef name = GetProp(m_ctx, e, "name");
        JSValueRef message = GetProp(m_ctx, e, "message");
        JSValueRef line = GetProp(m_ctx, e, "line");
        JSValueRef column = GetProp(m_ctx, e, "column");
        JSValueRef number = GetProp(m_ctx, e, "number");
        info.source = JSValueIsString(m_ctx, name) ? ToWString(m_ctx, name) : WString(u"Error");
        // A thrown object without a message, such as a plain `{}`, is described by its string
        // form.
        info.description =
            JSValueIsUndefined(m_ctx, message) ? ToWString(m_ctx, error) : ToWString(m_ctx, message);
        if (JSValueIsNumber(m_ctx, line))
            info.line = static_cast<std::uint32_t>(JSValueToNumber(m_ctx, line, nullptr));
        if (JSValueIsNumber(m_ctx, column))
            info.column = static_cast<std::uint32_t>(JSValueToNumber(m_ctx, column, nullptr));
        // Errors built by MakeHostError carry this property, so the host's code replaces
        // SCRIPT_E_REPORTED.
        if (JSValueIsNumber(m_ctx, number))
            info.code =
                static_cast<HRESULT>(static_cast<std::int64_t>(JSValueToNumber(m_ctx, number, nullptr)));
    } else {
        // A script may throw any value: `throw 'x'` has no error properties to read, so the
        // value's text is the whole description and line and column stay 0.
        info.source = u"Error";
        info.description = ToWString(m_ctx, error);
    }
    // Comes after the properties have been read, so that the time limit replaces whatever code and
    // text the termination produced.
    if (m_timedOut) {
        info.code = SCRIPT_E_TIMEOUT;
        info.description = u"Script stopped: it ran longer than its time limit";
    }
    if (info.line)
        info.sourceLine = LineOf(text, info.line);
    if (m_site)
        m_site->OnScriptError(info);
    // Clears whatever the caller's variant held, so an old value is not mistaken for the result of
    // this script.
    if (result)
        result->Clear();
    return info.code;
}

HRESULT JscEngine::GetScriptDispatch(IDispatch** dispatch) {
    if (!dispatch)
        return E_POINTER;
    *dispatch = nullptr;
    if (!m_ctx)
        return E_FAIL;
    // Each call makes a new wrapper. Reset and Close disconnect it, so the program has to ask
    // again after a Reset.
    ComPtr<ScriptObjectDispatch> global =
        MakeCom<ScriptObjectDispatch>(this, JSContextGetGlobalObject(m_ctx));
    if (!global)
        return E_OUTOFMEMORY;
    *dispatch = global.Detach();
    return S_OK;
}

} // namespace

std::unique_ptr<ScriptEngine> CreateScriptEngine(const CLSID& clsid) {
    if (clsid != CLSID_JScript)
        return nullptr;
    return std::make_unique<JscEngine>();
}
