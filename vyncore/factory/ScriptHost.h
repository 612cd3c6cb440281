// The program's script site: runs script text with the named items "vyn" (the object model's root) and
// "gd" (its geometry database) and reports script errors with source, line and column.
#pragma once

#include <functional>
#include <memory>

#include "com/Dispatch.h"
#include "com/TypeInfo.h"
#include "factory/ScriptEngine.h"

class ScriptHost : public ScriptSite {
public:
    ScriptHost();
    ScriptHost(const ScriptHost& other);
    ScriptHost& operator=(const ScriptHost& other);
    ~ScriptHost() override;

    // The engine to create next time one is needed (S_OK; only JScript can be created).
    HRESULT SetScriptEngine(const CLSID& clsid);
    // The root object for "vyn" (null: the application's own object model) and its type information.
    HRESULT SetObjectModel(IDispatch* root, ITypeInfo* typeInfo);
    HRESULT EnsureScriptEngineInitialized();
    // Runs the text as an expression program: its last expression's value goes to result. Unless keepState,
    // the script's globals are dropped afterwards. A script error is reported and its code returned
    // (SCRIPT_E_REPORTED, SCRIPT_E_TIMEOUT, or the code of the host call that failed).
    HRESULT ExecScript(platform::WStringView text, Variant* result, bool keepState,
                       platform::WStringView fileName = {});
    HRESULT GetScriptDispatch(IDispatch** dispatch);
    HRESULT ShutdownScriptEngine();

    // Seconds of processor time one ExecScript, or one call into a script function through
    // GetScriptDispatch, may run before the engine stops it (0: no limit). In the main program the
    // default is 20 s (its scripts run on the UI thread); in vyncompute there is none.
    void SetTimeLimit(double seconds);
    double GetTimeLimit() const { return m_timeLimit; }
    void SetShowErrors(bool show) { m_showErrors = show; }
    // The last error reported by the engine (cleared by each ExecScript).
    const ScriptErrorInfo& LastError() const { return m_lastError; }

    // ScriptSite
    HRESULT GetItemInfo(platform::WStringView name, IUnknown** item) override;
    void OnScriptError(const ScriptErrorInfo& error) override;

private:
    ComPtr<IUnknown> Root();

    bool m_showErrors = true;
    CLSID m_engineClsid = CLSID_JScript;
    std::unique_ptr<ScriptEngine> m_engine;
    ComPtr<IUnknown> m_rootObject;
    ComPtr<ITypeInfo> m_typeInfo;
    double m_timeLimit = 0;
    ScriptErrorInfo m_lastError;
};

// The text of the error box: source ":", the description indented, "Line N  Column M:", the source line.
platform::WString FormatScriptError(const ScriptErrorInfo& error);

// Where script errors are shown (the UI installs its message box, captioned "Script error"); by default
// they go to the log. The function receives the caption and the text.
using ScriptErrorReporter = std::function<void(platform::WStringView caption, platform::WStringView text)>;
void SetScriptErrorReporter(ScriptErrorReporter reporter);

// The application's own object model, used by hosts whose root was never set (installed by the object
// model when it starts).
using ObjectModelProvider = std::function<ComPtr<IUnknown>()>;
void SetDefaultObjectModelProvider(ObjectModelProvider provider);

// ".js" (in any case) gives the JScript engine; every other extension is refused with
// REGDB_E_CLASSNOTREG and GUID_NULL: this program runs no other script language.
HRESULT GetScriptEngineFromExtension(platform::WStringView extension, CLSID* clsid);
// True when the name is longer than ".js" / ".vbs" and ends in it (without regard to case).
bool IsScriptFileName(platform::WStringView name);
