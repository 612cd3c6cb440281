// Typed values as arithmetic: "2*(3+4)", "sin(30)", "+5" (added to the current value), "x/2" with named
// values. Expressions run in a script context of their own that holds the Math functions (trigonometry in
// degrees) and the named values and nothing of the program; a time limit stops runaway texts.
#pragma once

#include <memory>
#include <vector>

#include "factory/ScriptEngine.h"

// A script global set for one evaluation.
struct NamedValue {
    platform::WString name;
    double value = 0;
};

class ExpressionHost final : public ScriptSite {
public:
    ExpressionHost();
    ExpressionHost(const ExpressionHost&) = delete;
    ExpressionHost& operator=(const ExpressionHost&) = delete;
    ~ExpressionHost() override;

    // Runs the program text in a fresh context holding Math in degrees (Math.sin, cos, tan take degrees;
    // asin, acos, atan, atan2 give them; the radian forms stay as Math._sin and so on; Math.rad, Math.deg,
    // Math.Pi and Math.pi are added) and the named values; its completion value goes to result. Nothing
    // of the context outlives the call. Script errors are returned, never shown.
    HRESULT Evaluate(platform::WStringView program, const std::vector<NamedValue>& values, Variant* result);
    // Seconds one evaluation may run (default 2).
    void SetTimeLimit(double seconds);
    void Shutdown();
    // The error of the last failed evaluation.
    const ScriptErrorInfo& LastError() const { return m_lastError; }

    // ScriptSite: no named items.
    HRESULT GetItemInfo(platform::WStringView name, IUnknown** item) override;
    void OnScriptError(const ScriptErrorInfo& error) override;

private:
    HRESULT EnsureEngine();
    HRESULT SetValues(const std::vector<NamedValue>& values);

    std::unique_ptr<ScriptEngine> m_engine;
    double m_timeLimit = 2;
    ScriptErrorInfo m_lastError;
};

// The process's expression host, made on first use and destroyed with the singletons. UI thread only.
ExpressionHost* GetExpressionHost();

// Evaluates the typed text: an operator prefix ("++", "+", "--", "*", "/") applies the rest to value, a
// decimal separator other than "." between two digits reads as the point, and the text runs as
// "with (Math) { text }". The result must be a finite number (not a boolean); otherwise, or on a division
// by 0, false and value unchanged.
bool EvaluateExpression(platform::WStringView text, double& value,
                        const std::vector<NamedValue>& values = {});
