// The script engine behind ScriptHost: runs script text with named host objects, reports errors with
// file, line and column (counted from 1), and stops scripts that run past a time limit.
#pragma once

#include <cstdint>
#include <memory>

#include "com/Dispatch.h"

struct ScriptErrorInfo {
    platform::WString source;      // the kind of error, e.g. "TypeError", "SyntaxError"
    platform::WString description; // the message
    platform::WString url;         // the file name given with the text
    std::uint32_t line = 0;        // from 1; 0 when unknown
    std::uint32_t column = 0;      // from 1; 0 when unknown
    platform::WString sourceLine;  // the text of that line, when known
    HRESULT code = S_OK;           // the host's code when a host call failed, else SCRIPT_E_REPORTED
};

// What the engine asks of its host.
class ScriptSite {
public:
    // The object behind a named item (a new reference); TYPE_E_ELEMENTNOTFOUND when there is none.
    virtual HRESULT GetItemInfo(platform::WStringView name, IUnknown** item) = 0;
    // An error the script did not catch.
    virtual void OnScriptError(const ScriptErrorInfo& error) = 0;

protected:
    virtual ~ScriptSite() = default;
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;

    virtual void SetScriptSite(ScriptSite* site) = 0;
    // A global name resolved through the site when the script first uses it.
    virtual HRESULT AddNamedItem(platform::WStringView name) = 0;
    // Runs the text; its completion value (the value of its last expression) goes to result. A script
    // error is reported to the site and its code returned.
    virtual HRESULT ParseScriptText(platform::WStringView text, platform::WStringView url,
                                    Variant* result) = 0;
    // Drops the script's globals and functions; the named items stay registered.
    virtual HRESULT Reset() = 0;
    // The script's global object as IDispatch: its functions can be called by name from the program.
    virtual HRESULT GetScriptDispatch(IDispatch** dispatch) = 0;
    // Seconds a single ParseScriptText may run (0: no limit).
    virtual void SetTimeLimit(double seconds) = 0;
    virtual void Close() = 0;
};

// Class id of the one engine this program has ("JScript"; runs on JavaScriptCore).
inline constexpr CLSID CLSID_JScript = MakeGuid("{f414c260-6ac0-11cf-b6d1-00aa00bbbb58}");

// A new engine for the class id; null for any other id.
std::unique_ptr<ScriptEngine> CreateScriptEngine(const CLSID& clsid);
