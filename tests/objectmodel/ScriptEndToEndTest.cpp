// Scripts reach the root through the script host's default object model: settings set by a script are in
// vyn.ini after shutdown and come back at the next start.
#include "RootFixture.h"
#include "factory/ScriptHost.h"

namespace {

class ScriptEndToEndTest : public RootFixture {
protected:
    std::u16string Run(const std::u16string& text) {
        ScriptHost host;
        host.SetShowErrors(false);
        Variant result;
        HRESULT hr = host.ExecScript(text, &result, false, u"test.js");
        EXPECT_EQ(hr, S_OK) << platform::ToUtf8(host.LastError().description);
        Variant text16;
        if (VariantChangeType(&text16, &result, VT_BSTR) == S_OK)
            return std::u16string(text16.StringView());
        return u"?";
    }
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ScriptEndToEndTest, SettingsSurviveARestart) {
    GetObjectModel(); // installs the script host's default root
    EXPECT_EQ(Run(u"vyn.grid.snapSize = 0.5; vyn.command.setOption('a', true, true); vyn.ui.fontSize = 31;"
                  u"vyn.version + ' ' + vyn.ui.fontSize"),
              u"2.0 30");
    const std::string text = SaveAndRead();
    EXPECT_TRUE(Has(text, "SnapSize=0.5\n") || Has(text, "SnapSize=0.5\r\n")) << text;
    EXPECT_TRUE(Has(text, "[Commands]")) << text;
    EXPECT_TRUE(Has(text, "a=y")) << text;
    EXPECT_TRUE(Has(text, "UIFontSize=30.0")) << text;

    ReleaseObjectModel(); // the next start
    GetObjectModel();
    EXPECT_EQ(Run(u"vyn.grid.snapSize + ' ' + vyn.command.getOption('a', true) + ' ' + vyn.ui.fontSize"),
              u"0.5 true 30");
}

TEST_F(ScriptEndToEndTest, ScriptErrorsForBadArguments) {
    GetObjectModel();
    EXPECT_EQ(Run(u"var r; try { vyn.ui.sidePanePosition = 'Top'; r = 'no error'; } catch (e) { r = "
                  u"'refused'; } r"),
              u"refused");
    EXPECT_EQ(
        Run(u"var r; try { vyn.command.getOption('never'); r = 'found'; } catch (e) { r = 'E_FAIL'; } r"),
        u"E_FAIL");
    EXPECT_EQ(Run(u"vyn.settings.restoreDefaults('GRID'); vyn.ui.formatNumber(2.345)"), u"2.35");
    EXPECT_EQ(
        Run(u"vyn.drawingAids.straightSnapLineStyle = 'long DASHED'; vyn.drawingAids.straightSnapLineStyle"),
        u"Long Dashed");
}

TEST_F(ScriptEndToEndTest, ScriptsCreateThePickers) {
    GetObjectModel();
    // A fresh picker of each kind, each a new object that answers its own members.
    EXPECT_EQ(Run(u"var a = vyn.ui.createPointPicker(), b = vyn.ui.createPointPicker();"
                  u"var s = vyn.ui.createPointStreamPicker();"
                  u"(a !== b) + ' ' + typeof a.waitForEvent + ' ' + s.numPoints"),
              u"true function 0");
}

} // namespace
