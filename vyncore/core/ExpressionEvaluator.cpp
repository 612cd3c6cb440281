/*
 * Turns typed arithmetic into a number by running it as JScript. EvaluateExpression splits off an
 * operator prefix, brings decimal separators to a point and hands the rest to the one shared
 * ExpressionHost. Its Evaluate makes the engine on first use, then parses the prologue, sets the
 * named values and parses the text, in that order, and resets the engine before returning. Script
 * errors arrive through OnScriptError and stay in m_lastError until the next evaluation. The
 * caller's value is touched only at the end, by ApplyOperatorPrefix.
 */
#include "core/ExpressionEvaluator.h"

#include <cmath>

#include "core/NumberText.h"
#include "core/Singletons.h"

using platform::WChar;
using platform::WString;
using platform::WStringView;

namespace {

// Trigonometry in degrees, then every global but Math is removed: the expression sees Math and the named
// values set afterwards. The patch keeps its own references, so a named value called "Math" breaks nothing.
constexpr char16_t kPrologue[] = u"(function (g, M) {\n"
                                 u"  var PI = M.PI, sin = M.sin, cos = M.cos, tan = M.tan;\n"
                                 u"  var atan2 = M.atan2, atan = M.atan, asin = M.asin, acos = M.acos;\n"
                                 u"  var names = Object.getOwnPropertyNames(g);\n"
                                 u"  M._sin = sin; M._cos = cos; M._tan = tan;\n"
                                 u"  M._atan2 = atan2; M._atan = atan; M._asin = asin; M._acos = acos;\n"
                                 u"  M.sin = function (x) { return sin(x * PI / 180); };\n"
                                 u"  M.cos = function (x) { return cos(x * PI / 180); };\n"
                                 u"  M.tan = function (x) { return tan(x * PI / 180); };\n"
                                 u"  M.atan2 = function (y, x) { return atan2(y, x) * 180 / PI; };\n"
                                 u"  M.atan = function (x) { return atan(x) * 180 / PI; };\n"
                                 u"  M.asin = function (x) { return asin(x) * 180 / PI; };\n"
                                 u"  M.acos = function (x) { return acos(x) * 180 / PI; };\n"
                                 u"  M.rad = function (x) { return x * PI / 180; };\n"
                                 u"  M.deg = function (x) { return x * 180 / PI; };\n"
                                 u"  M.Pi = PI; M.pi = PI;\n"
                                 u"  for (var i = 0; i < names.length; ++i)\n"
                                 u"    if (names[i] !== 'Math')\n"
                                 u"      try { delete g[names[i]]; } catch (e) {}\n"
                                 u"})(this, Math);\n";

ExpressionHost* g_expressionHost = nullptr;

// The pointer is nulled after the delete, so a later GetExpressionHost call makes a new host and
// registers this function again.
void DestroyExpressionHost() {
    if (g_expressionHost)
        g_expressionHost->Shutdown();
    delete g_expressionHost;
    g_expressionHost = nullptr;
}

bool IsDigit(WChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

ExpressionHost::ExpressionHost() = default;

// Shutdown may have run already; it does nothing once m_engine is empty.
ExpressionHost::~ExpressionHost() {
    Shutdown();
}

// The limit is stored as well as passed on, so one set before the engine exists takes effect when
// EnsureEngine makes it.
void ExpressionHost::SetTimeLimit(double seconds) {
    m_timeLimit = seconds;
    if (m_engine)
        m_engine->SetTimeLimit(seconds);
}

void ExpressionHost::Shutdown() {
    if (m_engine) {
        m_engine->Close();
        m_engine.reset();
    }
}

HRESULT ExpressionHost::EnsureEngine() {
    if (m_engine)
        return S_OK;
    m_engine = CreateScriptEngine(CLSID_JScript);
    if (!m_engine)
        return REGDB_E_CLASSNOTREG;
    // The engine is handed this host as a plain pointer, so it has to be closed before the host
    // goes away; the destructor sees to that.
    m_engine->SetScriptSite(this);
    m_engine->SetTimeLimit(m_timeLimit);
    return S_OK;
}

// Writes each value as a property of the script's global object. EnsureEngine must have succeeded
// before, as m_engine is used unchecked. Of two entries with the same name the later one is
// written last, and the first failure ends the loop.
HRESULT ExpressionHost::SetValues(const std::vector<NamedValue>& values) {
    ComPtr<IDispatch> global;
    HRESULT hr = S_OK;
    for (const NamedValue& v : values) {
        if (v.name.empty())
            continue;
        // Fetched at the first entry that has a name, so a call without named values never asks
        // for the global object.
        if (!global) {
            IDispatch* dispatch = nullptr;
            hr = m_engine->GetScriptDispatch(&dispatch);
            global = ComPtr<IDispatch>::Attach(dispatch);
            if (FAILED(hr) || !global)
                return FAILED(hr) ? hr : E_FAIL;
        }
        const OLECHAR* names[] = {v.name.c_str()};
        DISPID id = DISPID_UNKNOWN;
        hr = global->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        Variant arg = Variant::Double(v.value);
        // IDispatch wants the new value of a property put passed as an argument named
        // DISPID_PROPERTYPUT.
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &putId, 1, 1};
        hr = global->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                            nullptr, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ExpressionHost::Evaluate(WStringView program, const std::vector<NamedValue>& values,
                                 Variant* result) {
    if (!result)
        return E_POINTER;
    result->Clear();
    m_lastError = ScriptErrorInfo();
    HRESULT hr = EnsureEngine();
    if (FAILED(hr))
        return hr;
    // The prologue deletes the globals it finds, so the named values must come after it. Each step
    // runs only if the one before succeeded, and only the typed text delivers a result.
    hr = m_engine->ParseScriptText(kPrologue, u"", nullptr);
    if (SUCCEEDED(hr))
        hr = SetValues(values);
    if (SUCCEEDED(hr))
        hr = m_engine->ParseScriptText(program, u"", result);
    // Reached after success and failure alike, so a failed text is cleared away too; hr keeps the
    // outcome of the steps above.
    m_engine->Reset();
    if (FAILED(hr))
        result->Clear();
    return hr;
}

HRESULT ExpressionHost::GetItemInfo(WStringView, IUnknown** item) {
    if (item)
        *item = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

void ExpressionHost::OnScriptError(const ScriptErrorInfo& error) {
    m_lastError = error;
}

// The test and the creation take no lock, which is why calls must stay on one thread.
ExpressionHost* GetExpressionHost() {
    if (!g_expressionHost) {
        g_expressionHost = new ExpressionHost;
        core::SingletonObjectRegistry::RegisterObject(DestroyExpressionHost);
    }
    return g_expressionHost;
}

bool EvaluateExpression(WStringView input, double& value, const std::vector<NamedValue>& values) {
    ExpressionHost* host = GetExpressionHost();
    if (!host)
        return false;
    int prefixLength = 0;
    const int prefix = ParseOperatorPrefix(input, prefixLength);
    WString text(input.substr(static_cast<std::size_t>(prefixLength)));
    const WChar separator = GetDecimalSeparator();
    // Both ends are left out so that each tested character has two neighbours. With a comma as
    // separator "1,5*2" becomes "1.5*2", while "atan2(1, 2)" keeps its comma because a blank
    // follows it.
    if (separator != u'.')
        for (std::size_t i = 1; i + 1 < text.size(); ++i)
            if (text[i] == separator && IsDigit(text[i - 1]) && IsDigit(text[i + 1]))
                text[i] = u'.';
    Variant result;
    // The with block lets the text write sin(30) for Math.sin(30), which gives 0.5 as the prologue
    // made it take degrees.
    if (FAILED(host->Evaluate(u"with (Math) { " + text + u" }", values, &result)))
        return false;
    // Booleans, objects and "no value" are no numbers, even where a conversion would make one.
    switch (result.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_BOOL:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR:
        return false;
    default:
        break;
    }
    // Brings other numeric results to a double. Script division by zero gives an infinity instead
    // of an error, so "1/0" is turned down here by isfinite.
    Variant number;
    if (FAILED(VariantChangeType(&number, &result, VT_R8)) || !std::isfinite(number.dblVal))
        return false;
    // value is both the left operand and the output: with value 10, "+5" makes it 15.
    return ApplyOperatorPrefix(prefix, number.dblVal, value);
}
