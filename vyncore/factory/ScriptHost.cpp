/*
 * Hosts a script engine for the program: it creates the engine on first use, runs text in it and
 * answers its callbacks. ExecScript and GetScriptDispatch both go through
 * EnsureScriptEngineInitialized, which registers the host as the engine's site; the engine's name
 * lookups are answered by GetItemInfo and its errors by OnScriptError. Two process-wide hooks, an
 * error reporter and a default object model, are shared by all hosts under one mutex.
 */
#include "factory/ScriptHost.h"

#include "core/Globals.h"

#include <mutex>

#include "core/Log.h"

namespace {

// Guards both hooks below. Readers copy the hook under the lock and call the copy after releasing
// it, so a hook may itself use the setters without deadlocking.
std::mutex g_hooksMutex;
ScriptErrorReporter g_reporter;
ObjectModelProvider g_objectModelProvider;

} // namespace

void SetScriptErrorReporter(ScriptErrorReporter reporter) {
    std::lock_guard lock(g_hooksMutex);
    g_reporter = std::move(reporter);
}

void SetDefaultObjectModelProvider(ObjectModelProvider provider) {
    std::lock_guard lock(g_hooksMutex);
    g_objectModelProvider = std::move(provider);
}

// Script that the main program runs runs on its UI thread: a script that never ends would freeze the
// program, so it is stopped after this much processor time. Command scripts run in vyncompute, where the
// command manager cancels them and kills their process instead.
constexpr double kUiThreadScriptTimeLimitSeconds = 20;

ScriptHost::ScriptHost() : m_timeLimit(g_IsComputeProcess ? 0 : kUiThreadScriptTimeLimitSeconds) {}

// The engine is not copied, since it is tied to the other host as its site; the copy creates its
// own on first use. The last error is not carried over either.
ScriptHost::ScriptHost(const ScriptHost& other)
    : m_showErrors(other.m_showErrors), m_engineClsid(other.m_engineClsid), m_rootObject(other.m_rootObject),
      m_typeInfo(other.m_typeInfo), m_timeLimit(other.m_timeLimit) {}

ScriptHost& ScriptHost::operator=(const ScriptHost& other) {
    if (this != &other) {
        // The old engine was created with the old class and time limit, so it goes first; the next
        // use builds one from the copied settings.
        ShutdownScriptEngine();
        m_showErrors = other.m_showErrors;
        m_engineClsid = other.m_engineClsid;
        m_rootObject = other.m_rootObject;
        m_typeInfo = other.m_typeInfo;
        m_timeLimit = other.m_timeLimit;
    }
    return *this;
}

ScriptHost::~ScriptHost() {
    ShutdownScriptEngine();
}

// An engine that already exists stays in use; the new class counts only after
// ShutdownScriptEngine.
HRESULT ScriptHost::SetScriptEngine(const CLSID& clsid) {
    m_engineClsid = clsid;
    return S_OK;
}

HRESULT ScriptHost::SetObjectModel(IDispatch* root, ITypeInfo* typeInfo) {
    m_rootObject = IdentityOf(root);
    m_typeInfo = typeInfo;
    return S_OK;
}

void ScriptHost::SetTimeLimit(double seconds) {
    m_timeLimit = seconds;
    if (m_engine)
        m_engine->SetTimeLimit(seconds);
}

// On failure m_engine stays null, so a later call tries again.
HRESULT ScriptHost::EnsureScriptEngineInitialized() {
    if (m_engine)
        return S_OK;
    m_engine = CreateScriptEngine(m_engineClsid);
    if (!m_engine) {
        VYN_LOG("No script engine for class " << FormatGuid(m_engineClsid));
        return REGDB_E_CLASSNOTREG;
    }
    m_engine->SetScriptSite(this);
    m_engine->SetTimeLimit(m_timeLimit);
    // These names must match the ones GetItemInfo resolves.
    m_engine->AddNamedItem(u"vyn");
    m_engine->AddNamedItem(u"gd");
    return S_OK;
}

HRESULT ScriptHost::ExecScript(platform::WStringView text, Variant* result, bool keepState,
                               platform::WStringView fileName) {
    HRESULT hr = EnsureScriptEngineInitialized();
    if (FAILED(hr))
        return hr;
    m_lastError = ScriptErrorInfo();
    Variant local;
    hr = m_engine->ParseScriptText(text, fileName, result ? result : &local);
    // Runs after a failed script too; hr still holds the script's own result.
    if (!keepState)
        m_engine->Reset();
    return hr;
}

HRESULT ScriptHost::GetScriptDispatch(IDispatch** dispatch) {
    if (!dispatch)
        return E_POINTER;
    *dispatch = nullptr;
    HRESULT hr = EnsureScriptEngineInitialized();
    if (FAILED(hr))
        return hr;
    hr = m_engine->GetScriptDispatch(dispatch);
    // Success with a null pointer also becomes E_FAIL, so S_OK guarantees a usable dispatch.
    return FAILED(hr) || !*dispatch ? E_FAIL : S_OK;
}

HRESULT ScriptHost::ShutdownScriptEngine() {
    if (m_engine) {
        // The destructor comes through here as well, so the engine closes while the host's other
        // members still exist.
        m_engine->Close();
        m_engine.reset();
    }
    return S_OK;
}

// A root set on this host wins over the provider; the result is null when there is neither.
ComPtr<IUnknown> ScriptHost::Root() {
    if (m_rootObject)
        return m_rootObject;
    ObjectModelProvider provider;
    {
        std::lock_guard lock(g_hooksMutex);
        provider = g_objectModelProvider;
    }
    return provider ? provider() : nullptr;
}

HRESULT ScriptHost::GetItemInfo(platform::WStringView name, IUnknown** item) {
    if (item)
        *item = nullptr;
    if (!item)
        return E_POINTER;
    if (name == u"vyn") {
        ComPtr<IUnknown> root = Root();
        if (!root)
            return TYPE_E_ELEMENTNOTFOUND;
        *item = root.Detach();
        return S_OK;
    }
    if (name == u"gd") {
        ComPtr<IDispatch> root = QueryAs<IDispatch>(Root().Get());
        Variant gd;
        if (!root || FAILED(GetPropertyByName(root.Get(), u"geometryDatabase", &gd)))
            return TYPE_E_ELEMENTNOTFOUND;
        // Either variant type can be read through punkVal, because IDispatch derives from IUnknown
        // and the members share storage.
        if ((gd.vt != VT_DISPATCH && gd.vt != VT_UNKNOWN) || !gd.punkVal)
            return TYPE_E_ELEMENTNOTFOUND;
        *item = IdentityOf(gd.punkVal).Detach();
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

platform::WString FormatScriptError(const ScriptErrorInfo& e) {
    platform::WString text;
    if (!e.source.empty())
        text += e.source + u":\n";
    if (!e.description.empty())
        text += u"    " + e.description + u"\n\n";
    if (!e.url.empty())
        text += u"File " + e.url + u"\n";
    text += u"Line " + platform::FromUtf8(std::to_string(e.line)) + u"  Column " +
            platform::FromUtf8(std::to_string(e.column)) + u":\n";
    if (!e.sourceLine.empty())
        text += e.sourceLine;
    return text;
}

void ScriptHost::OnScriptError(const ScriptErrorInfo& error) {
    // Stored before the display check, so LastError works with error display off.
    m_lastError = error;
    if (!m_showErrors)
        return;
    platform::WString text = FormatScriptError(error);
    ScriptErrorReporter reporter;
    {
        std::lock_guard lock(g_hooksMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(u"Script error", text);
    else
        VYN_LOG("Script error: " << platform::ToUtf8(text));
}

HRESULT GetScriptEngineFromExtension(platform::WStringView extension, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = GUID_NULL;
    if (platform::EqualsNoCase(extension, u".js")) {
        *clsid = CLSID_JScript;
        return S_OK;
    }
    VYN_LOG("No script engine for files ending \"" << platform::ToUtf8(extension)
                                                   << "\": only JavaScript (.js) scripts run");
    return REGDB_E_CLASSNOTREG;
}

// ".js" alone fails (3 > 3 is false), while "a.js" passes. A match does not mean the script can
// run: ".vbs" is recognised here but refused by GetScriptEngineFromExtension.
bool IsScriptFileName(platform::WStringView name) {
    for (platform::WStringView ext : {platform::WStringView(u".js"), platform::WStringView(u".vbs")})
        if (name.size() > ext.size() && platform::EqualsNoCase(name.substr(name.size() - ext.size()), ext))
            return true;
    return false;
}
