/*
 * Runs short JavaScript texts through a ScriptHost whose object model is a TestRoot, reached in
 * scripts as vyn, and checks values, error codes, error positions, kept state and time limits.
 * Most tests go through the fixture's Run, which executes the text, compares the HRESULT and turns
 * the result into a string that a table can hold. Host and root are new for each test, but within
 * a test the host's state and last error carry on from run to run, so the order of calls matters.
 * The last test needs no fixture: it covers the choice of engine by extension and class id.
 */
#include <gtest/gtest.h>

#include "TestRoot.h"
#include "factory/ScriptHost.h"

namespace {

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeCom<TestRoot>();
        host.SetShowErrors(false);
        host.SetObjectModel(root.Get(), nullptr);
    }
    // Runs the text and gives the value of its last expression as a string.
    std::u16string Run(const std::u16string& text, HRESULT expected = S_OK, bool keep = false) {
        Variant result;
        // The name passed here comes back as the url of LastError, which the line and column test
        // compares.
        HRESULT hr = host.ExecScript(text, &result, keep, u"test.js");
        EXPECT_EQ(hr, expected) << FormatHResult(hr) << " " << platform::ToUtf8(host.LastError().description);
        Variant text16;
        // The conversion follows the Variant rules, not JavaScript's, so a boolean true reads
        // "True" in the tables.
        if (VariantChangeType(&text16, &result, VT_BSTR) == S_OK)
            return std::u16string(text16.StringView());
        // Only a result that cannot become a string gets here; "?" makes it show up as a mismatch.
        return result.vt == VT_EMPTY ? u"undefined" : u"?";
    }

    // Declared before host, so it is destroyed after it: the host can let go of an object model
    // that still exists.
    ComPtr<TestRoot> root;
    ScriptHost host;
};

// Writes the code as a signed decimal, the form in which a script sees e.number: E_FAIL becomes
// -2147467259.
std::u16string Num(HRESULT hr) {
    return platform::FromUtf8(std::to_string(hr));
}

TEST_F(ScriptHostTest, ExpressionGivesItsValue) {
    EXPECT_EQ(Run(u"1 + 2"), u"3");
    EXPECT_EQ(Run(u"vyn.add(40, 2)"), u"42");
    EXPECT_EQ(Run(u"vyn.counter = 7; vyn.counter"), u"7");
}

TEST_F(ScriptHostTest, ValueObjectsByName) {
    // Run drops the state each time, so rows can reuse names. In the top frame row x is a live
    // view of the frame: after x.x = 2, z is (2,0,0) x (0,1,0) = (0,0,2). A y axis of (1,1,0)
    // loses its part along x and reads 0,1,0. The box set to 5,5,5,0,0,0 keeps its corners
    // unsorted, so the length is 0 - 5 = -5. After l.remove(1) the later items move down, and
    // item(1) is 3.
    struct Case {
        const char16_t* script;
        const char16_t* expected;
    } cases[] = {
        {u"var p = vyn.vectorMath.createPoint(1, 2.5, -0); p.toString()", u"1,2.5,0"},
        {u"var p = vyn.vectorMath.createPoint(); p.x = 5; p.scale(2); p.toString(1)", u"10,0,0"},
        {u"var p = vyn.vectorMath.createPoint(1, 1, 1); p.add(vyn.vectorMath.createPoint(1, 2, 3)); p.z",
         u"4"},
        {u"var f = vyn.vectorMath.createTopFrame(); var x = f.xaxis; x.x = 2; f.zaxis.z", u"2"},
        {u"var f = vyn.vectorMath.createFrame(null, null, vyn.vectorMath.createPoint(1, 1, 0)); "
         u"f.yaxis.toString(6)",
         u"0,1,0"},
        {u"vyn.vectorMath.createFrontFrame().zaxis.toString()", u"0,-1,0"},
        {u"var b = vyn.vectorMath.createBoundingBox(); b.addPoint(vyn.vectorMath.createPoint(1, 2, 3)); "
         u"b.diagonalLength",
         u"0"},
        {u"var b = vyn.vectorMath.createBoundingBox(); b.set(5, 5, 5, 0, 0, 0); b.xLength", u"-5"},
        {u"var m = vyn.vectorMath; m.average(vyn.createPoint2D(0, 0), vyn.createPoint2D(2, 4)).toString()",
         u"1,2"},
        {u"var m = vyn.vectorMath; m.pointsWithinTolerance(m.createPoint(0, 0, 0), m.createPoint(1e-13, 0, "
         u"0))",
         u"True"},
        {u"var m = vyn.vectorMath; m.pointsWithinTolerance(m.createPoint(0, 0, 0), m.createPoint(1e-11, 0, "
         u"0))",
         u"False"},
        {u"var m = vyn.vectorMath; m.Distance(m.createPoint(0, 0, 0), m.createPoint(3, 4, 0))", u"5"},
        {u"var l = vyn.createList(); var p = vyn.vectorMath.createPoint(1, 2, 3); l.add('a'); l.add(2.5); "
         u"l.add(p);"
         u"[l.length, l.item(0), l.item(1), l.item(2).y].join(' ')",
         u"3 a 2.5 2"},
        {u"var l = vyn.createList(); l.add(1); l.add(2); l.add(3); l.remove(1); l.item(1)", u"3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.script), c.expected) << platform::ToUtf8(c.script);
}

TEST_F(ScriptHostTest, HostFailuresAreCatchableExceptions) {
    // List indexes run from 0 to length - 1, so remove(1) on a list of one fails. The axes (1,0,0)
    // and (1,0.01,0) are only about 0.6 degrees apart and too close to parallel for a frame.
    struct Case {
        const char16_t* script;
        HRESULT expected;
    } cases[] = {
        {u"vyn.createList().item(0)", E_INVALIDARG},
        {u"var l = vyn.createList(); l.add(1); l.remove(1)", E_INVALIDARG},
        {u"vyn.vectorMath.add(vyn.vectorMath.createPoint(), vyn.createPoint2D(1, 1))", E_FAIL},
        {u"var m = vyn.vectorMath; m.createFrame(null, m.createPoint(1, 0, 0), m.createPoint(1, 0.01, 0))",
         E_INVALIDARG},
        {u"vyn.vectorMath.createFrame(null, vyn.vectorMath.createPoint(0, 0, 0))", E_INVALIDARG},
        {u"vyn.vectorMath.Distance(null, vyn.vectorMath.createPoint())", E_INVALIDARG},
        {u"vyn.nosuch()", DISP_E_UNKNOWNNAME},
        {u"vyn.nosuch", DISP_E_UNKNOWNNAME},
        {u"vyn.nosuch = 1", DISP_E_UNKNOWNNAME},
        {u"vyn.fail(-2147467259)", E_FAIL},
        {u"vyn.add(1)", DISP_E_BADPARAMCOUNT},
        {u"vyn.add('x', 1)", DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        // The script catches its own error, so the run as a whole must return S_OK. The closing r
        // is the last expression and thus the result; 'no error' equals no number, so a missing
        // exception fails the row.
        std::u16string script = u"var r; try { " + std::u16string(c.script) +
                                u"; r = 'no error'; } catch (e) { r = e.number; } r";
        EXPECT_EQ(Run(script), Num(c.expected)) << platform::ToUtf8(c.script);
    }
}

TEST_F(ScriptHostTest, UncaughtErrorsReportLineAndColumnFromOne) {
    // A column of 0 means it is not compared. In the first row column 12 is the opening
    // parenthesis after three blanks and "vyn.fail"; in the second, 18 follows the 17 letters of
    // the name. A failing host call keeps its own code, while errors the engine finds itself give
    // SCRIPT_E_REPORTED.
    struct Case {
        const char16_t* script;
        std::uint32_t line, column;
        HRESULT code;
    } cases[] = {
        {u"var a = 1;\nvar b = 2;\n   vyn.fail(-2147024809);\n", 3, 12, E_INVALIDARG},
        {u"undefinedFunction();", 1, 18, SCRIPT_E_REPORTED},
        {u"var x = 1;\nvar y = (;\n", 2, 0, SCRIPT_E_REPORTED},
        {u"(", 1, 0, SCRIPT_E_REPORTED},
    };
    for (const auto& c : cases) {
        Run(c.script, c.code);
        const ScriptErrorInfo& e = host.LastError();
        EXPECT_EQ(e.line, c.line) << platform::ToUtf8(c.script);
        if (c.column) {
            EXPECT_EQ(e.column, c.column) << platform::ToUtf8(c.script);
        }
        EXPECT_EQ(e.url, u"test.js");
        EXPECT_FALSE(e.description.empty());
    }
    // The loop ended with the "(" script, so the host call is run again to have its error in
    // LastError.
    Run(u"var a = 1;\nvar b = 2;\n   vyn.fail(-2147024809);\n", E_INVALIDARG);
    // The source line keeps its leading blanks, which the column counts, and has no line break.
    EXPECT_EQ(host.LastError().sourceLine, u"   vyn.fail(-2147024809);");
    std::u16string text = FormatScriptError(host.LastError());
    EXPECT_NE(text.find(u"Line 3  Column "), std::u16string::npos) << platform::ToUtf8(text);
}

TEST_F(ScriptHostTest, StateIsDroppedUnlessKept) {
    Run(u"var kept = 5; 0", S_OK, false);
    EXPECT_EQ(Run(u"typeof kept"), u"undefined");
    // The flag acts at the end of the run that gets it: this run leaves kept behind, the next
    // still reads 5 but drops it, and the one after finds nothing.
    Run(u"var kept = 5; 0", S_OK, true);
    EXPECT_EQ(Run(u"kept"), u"5");
    EXPECT_EQ(Run(u"typeof kept"), u"undefined");
    EXPECT_EQ(Run(u"vyn.add(1, 1)"), u"2"); // the named items come back after a reset
}

TEST_F(ScriptHostTest, GeometryDatabaseItem) {
    // With no database set, merely naming gd raises the error; the script needs no member call for
    // it.
    EXPECT_EQ(Run(u"var r; try { gd; r = 'found'; } catch (e) { r = e.number; } r"),
              Num(TYPE_E_ELEMENTNOTFOUND));
    root->geometryDatabase = root;
    // Any dispatch object will do as gd, here the root with its add. The failed lookup of the
    // earlier run is not remembered.
    EXPECT_EQ(Run(u"gd.add(2, 3)"), u"5");
}

TEST_F(ScriptHostTest, ProgramCallsScriptFunctions) {
    // The state must be kept, or both functions would be gone before the program could call them.
    Run(u"function twice(v) { return v * 2; } var seen = null; function keep(o) { seen = o; return o.add(1, "
        u"2); }",
        S_OK, true);
    ComPtr<IDispatch> global;
    ASSERT_EQ(host.GetScriptDispatch(&global), S_OK);
    Variant arg = Variant::Int(21), result;
    ASSERT_EQ(InvokeByName(global.Get(), u"twice", DISPATCH_METHOD, &arg, 1, &result), S_OK);
    Variant number;
    // A script number may arrive as an integer or a double; converting to VT_R8 makes the
    // comparison independent of that.
    ASSERT_EQ(VariantChangeType(&number, &result, VT_R8), S_OK);
    EXPECT_EQ(number.dblVal, 42);
    // The other direction: the script gets a program object, stores it in seen and calls its add,
    // 1 + 2 = 3.
    Variant object = Variant::Dispatch(root.Get());
    ASSERT_EQ(InvokeByName(global.Get(), u"keep", DISPATCH_METHOD, &object, 1, &result), S_OK);
    ASSERT_EQ(VariantChangeType(&number, &result, VT_R8), S_OK);
    EXPECT_EQ(number.dblVal, 3);
    host.ShutdownScriptEngine();
    // The program's reference to the global object outlives the engine, and a call through it must
    // fail with a code of its own.
    EXPECT_EQ(InvokeByName(global.Get(), u"twice", DISPATCH_METHOD, &arg, 1, &result), CO_E_OBJNOTCONNECTED);
}

TEST_F(ScriptHostTest, TimeLimitStopsEndlessScripts) {
    // The main program's hosts have a limit from the start: their scripts run on the UI thread.
    EXPECT_EQ(ScriptHost().GetTimeLimit(), 20);
    // A thousandth of the default, which keeps the endless loops below short.
    host.SetTimeLimit(0.02);
    Run(u"var n = 0; while (true) { n++; }", SCRIPT_E_TIMEOUT);
    EXPECT_EQ(Run(u"vyn.add(40, 2)"), u"42");
    // A script function the program calls is limited too, and the engine stays usable.
    Run(u"function spin() { for (;;) {} } function twice(v) { return v * 2; }", S_OK, true);
    ComPtr<IDispatch> global;
    ASSERT_EQ(host.GetScriptDispatch(&global), S_OK);
    Variant result;
    // Through the dispatch pointer the stop shows as DISP_E_EXCEPTION, whereas ExecScript returns
    // SCRIPT_E_TIMEOUT.
    EXPECT_EQ(InvokeByName(global.Get(), u"spin", DISPATCH_METHOD, nullptr, 0, &result), DISP_E_EXCEPTION);
    Variant arg = Variant::Int(21);
    ASSERT_EQ(InvokeByName(global.Get(), u"twice", DISPATCH_METHOD, &arg, 1, &result), S_OK);
}

TEST_F(ScriptHostTest, HostWithoutRootOffersTheApplicationsObjectModel) {
    ScriptHost plain;
    plain.SetShowErrors(false);
    // The lambda holds its own reference to the root, for as long as the provider is set.
    SetDefaultObjectModelProvider([r = root] { return IdentityOf(r.Get()); });
    Variant result;
    EXPECT_EQ(plain.ExecScript(u"vyn.add(1, 2)", &result, false), S_OK);
    // add returns a double, but the engine hands the whole number 3 back as an integer.
    EXPECT_EQ(result.vt, VT_I4);
    // The provider is shared by the whole process; left in place, it would serve this root to
    // later tests.
    SetDefaultObjectModelProvider(nullptr);
}

TEST(ScriptEngineLookupTest, OnlyJavaScriptRuns) {
    struct Case {
        const char16_t* extension;
        HRESULT hr;
    } cases[] = {{u".js", S_OK},
                 {u".JS", S_OK},
                 {u".vbs", REGDB_E_CLASSNOTREG},
                 {u".py", REGDB_E_CLASSNOTREG},
                 {u"", REGDB_E_CLASSNOTREG},
                 {u"js", REGDB_E_CLASSNOTREG}};
    for (const auto& c : cases) {
        // Starts as a valid id, so that a failed lookup is seen to overwrite it with GUID_NULL.
        CLSID clsid = CLSID_JScript;
        EXPECT_EQ(GetScriptEngineFromExtension(c.extension, &clsid), c.hr) << platform::ToUtf8(c.extension);
        EXPECT_EQ(clsid, c.hr == S_OK ? CLSID_JScript : GUID_NULL);
    }
    ScriptHost host;
    host.SetShowErrors(false);
    host.SetScriptEngine(MakeGuid("{b54f3741-5b07-11cf-a4b0-00aa004a55e8}"));
    // The refusal of another engine's class id is expected here, when a script is to run.
    EXPECT_EQ(host.ExecScript(u"1", nullptr, false), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(IsScriptFileName(u"a.JS"));
    // The file name check is wider than the engine lookup: .vbs counts as a script although no
    // engine runs it. A bare extension without a name does not count.
    EXPECT_TRUE(IsScriptFileName(u"a.vbs"));
    EXPECT_FALSE(IsScriptFileName(u".js"));
    EXPECT_FALSE(IsScriptFileName(u"a.jsx"));
}

} // namespace
