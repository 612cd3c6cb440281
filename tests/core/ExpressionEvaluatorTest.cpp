/*
 * Checks how typed number expressions are evaluated against a current value. Tables of inputs go
 * through one helper, which seeds the value, calls the evaluator and compares both the success
 * flag and the value left behind. Later tests cover named values, the locale's decimal separator,
 * the script's isolation from the program object, and the time limit. The separator and the object
 * model provider outlive a single call, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/ExpressionEvaluator.h"
#include "core/NumberText.h"
#include "factory/ScriptHost.h"

namespace {

using platform::WString;

// A program object with one property, "secret" (42), and one method, "touch", that counts its calls.
class SecretRoot final : public ComImpl<IDispatch> {
public:
    int touches = 0;

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Resolves names[0] alone and compares it case-sensitively: "secret" becomes 1, "touch"
    // becomes 2, and other names fail with DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t, LCID, DISPID* ids) override {
        platform::WStringView name(names[0]);
        *ids = name == u"secret" ? 1 : name == u"touch" ? 2 : DISPID_UNKNOWN;
        return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // The call flags and arguments are ignored, so reading and calling a member look the same
    // here. The count rises before the result is written, so the first "touch" yields 1.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*,
                   std::uint32_t*) override {
        if (id == 2)
            ++touches;
        if (result)
            *result = Variant::Int(id == 1 ? 42 : touches);
        return S_OK;
    }
};

class ExpressionEvaluatorTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a comma separator or a provider set in one test does
    // not leak into the next.
    void TearDown() override {
        SetDecimalSeparator(u'.');
        SetDefaultObjectModelProvider(nullptr);
    }
};

// When ok is false, expected is not read; the value must then still equal start.
struct Case {
    const char16_t* text;
    double start;
    bool ok;
    double expected;
};

// The in-out value begins at start, because a leading operator works on it and a failure must
// leave it untouched. The text is added to the message to identify the failing table row.
void Check(const Case& c, const std::vector<NamedValue>& values = {}) {
    double value = c.start;
    EXPECT_EQ(EvaluateExpression(c.text, value, values), c.ok) << platform::ToUtf8(c.text);
    if (c.ok)
        EXPECT_NEAR(value, c.expected, 1e-12) << platform::ToUtf8(c.text);
    else
        EXPECT_EQ(value, c.start) << platform::ToUtf8(c.text) << ": a failure leaves the value";
}

// A leading operator takes the old value as its left side, and the rest is worked out first:
// "+3*2" on 1 gives 1 + 6 = 7. A single minus is a sign, so "-2" replaces 5 with -2, while "--2"
// subtracts and gives 3.
TEST_F(ExpressionEvaluatorTest, OperatorPrefixesApplyToTheCurrentValue) {
    const Case cases[] = {
        {u"+2", 5, true, 7},   {u"++2", 5, true, 7},  {u"--2", 5, true, 3},   {u"-2", 5, true, -2},
        {u"*2", 5, true, 10},  {u"/2", 5, true, 2.5}, {u"/0", 5, false, 0},   {u"/(1-1)", 5, false, 0},
        {u"*-1", 5, true, -5}, {u"+3*2", 1, true, 7}, {u"2+3", 100, true, 5}, {u"/", 5, false, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// Plain trigonometric names use degrees, and the names with an underscore keep radians: sin(30)
// and Math._sin(PI / 6) both give 0.5.
TEST_F(ExpressionEvaluatorTest, MathWorksInDegrees) {
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {u"sin(30)", 0, true, 0.5},
        {u"cos(60)", 0, true, 0.5},
        {u"tan(45)", 0, true, 1},
        {u"atan2(1, 1)", 0, true, 45},
        {u"atan(1)", 0, true, 45},
        {u"asin(0.5)", 0, true, 30},
        {u"acos(0.5)", 0, true, 60},
        {u"2*pi", 0, true, 2 * pi},
        {u"Pi + PI + Math.pi", 0, true, 3 * pi},
        {u"rad(180)", 0, true, pi},
        {u"deg(PI / 2)", 0, true, 90},
        {u"Math._sin(PI / 6)", 0, true, 0.5},
        {u"_cos(0) + sqrt(16) + max(1, 7) + pow(2, 3)", 0, true, 20},
        {u"(1+2)*3 - 10 % 4", 0, true, 7},
    };
    for (const Case& c : cases)
        Check(c);
}

// The result must be a finite number or text that reads as one: '12' passes, while the boolean of
// "1 == 1" and the infinity of "1/0" fail. With several statements the last one counts, so "1; 2"
// gives 2.
TEST_F(ExpressionEvaluatorTest, OnlyFiniteNumbersCount) {
    const Case cases[] = {
        {u"", 3, false, 0},          {u"   ", 3, false, 0},   {u"1 +", 3, false, 0},
        {u"1 == 1", 3, false, 0},    {u"1/0", 3, false, 0},   {u"sqrt(-1)", 3, false, 0},
        {u"nosuch(2)", 3, false, 0}, {u"'abc'", 3, false, 0}, {u"'12'", 3, true, 12},
        {u"null", 3, false, 0},      {u"[1]", 3, false, 0},   {u"throw 5", 3, false, 0},
        {u"1; 2", 3, true, 2},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(ExpressionEvaluatorTest, NamedValuesAreGlobalsOfOneCall) {
    // The entry with the empty name must not disturb the others.
    std::vector<NamedValue> box = {{u"x", 2}, {u"y", 3.5}, {u"", 9}, {u"r", 1.25}};
    const Case cases[] = {
        {u"x*y", 0, true, 7},
        {u"*x", 5, true, 10},
        {u"2*r + sin(30)", 0, true, 3},
        {u"max(x, y)", 0, true, 3.5},
    };
    for (const Case& c : cases)
        Check(c, box);
    // Nothing of a call stays: neither its named values nor globals it made.
    Check({u"x", 1, false, 0});
    Check({u"q = 4; q", 1, true, 4});
    Check({u"q", 1, false, 0});
    // The degree patch is applied once per call, not stacked.
    Check({u"sin(30)", 0, true, 0.5});
}

TEST_F(ExpressionEvaluatorTest, CommaSeparatorBetweenDigitsIsThePoint) {
    SetDecimalSeparator(u',');
    Check({u"2,5*2", 0, true, 5});
    Check({u"+0,5", 1, true, 1.5});
    Check({u"max(1, 2)", 0, true, 2}); // a comma with a blank stays an argument separator
}

TEST_F(ExpressionEvaluatorTest, TheProgramIsOutOfReach) {
    // A program object that the command scripts reach as "vyn" and "gd".
    ComPtr<SecretRoot> root = MakeCom<SecretRoot>();
    SetDefaultObjectModelProvider([root] { return IdentityOf(root.Get()); });
    ScriptHost commandHost;
    commandHost.SetShowErrors(false);
    Variant seen;
    // Shows that the provider works for a command script; without this, the failures below could
    // merely mean that no object was installed.
    ASSERT_EQ(commandHost.ExecScript(u"vyn.secret", &seen, false), S_OK);
    ASSERT_EQ(seen.lVal, 42);

    const Case cases[] = {
        {u"vyn.secret", 0, false, 0},
        {u"vyn.touch()", 0, false, 0},
        {u"0 } ; vyn.touch(); { 1", 0, false, 0}, // leaving the with block reaches nothing more
        {u"gd", 0, false, 0},
        {u"this.vyn", 0, false, 0},
        {u"typeof eval == 'undefined' && typeof Function == 'undefined' && typeof Object == 'undefined' ? 1 "
         u": 0",
         0, true, 1},
    };
    for (const Case& c : cases)
        Check(c);
    // A failed result alone would not prove isolation, since "touch" could run before the error.
    // The count shows that it did not.
    EXPECT_EQ(root->touches, 0);
}

TEST_F(ExpressionEvaluatorTest, RunawayTextIsStopped) {
    ExpressionHost host;
    host.SetTimeLimit(0.05);
    Variant result;
    // The loop has no exit of its own, so the time limit is what ends this call.
    EXPECT_EQ(host.Evaluate(u"for (;;) {}", {}, &result), SCRIPT_E_TIMEOUT);
    // The host goes on working after a stop.
    EXPECT_EQ(host.Evaluate(u"with (Math) { sin(90) }", {}, &result), S_OK);
    // The result is converted to a double first, because the variant may hold the number in
    // another type.
    Variant number;
    ASSERT_EQ(VariantChangeType(&number, &result, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(number.dblVal, 1);
}

} // namespace
