// The behaviour runtime in a real page: the lookup of behaviour names, the lifecycle, the CSS and style
// readers, visual-state declarations and the content measurement, checked by the page's own tables.
#include "PagesFixture.h"

#include <filesystem>
#include <fstream>

namespace {

TEST_F(PagesFixture, RuntimeTablesHoldInARealPage) {
    std::vector<std::string> uiEvents;
    GetCommandPanelHooks().runUICommand = [&](const platform::WString& id) {
        uiEvents.push_back(platform::ToUtf8(id));
    };
    ExpectPageChecksPass("vyn://ui/tables.htm", "runtime_tables");
    // The element with an id on a command page raised its UI event; the one without did not.
    EXPECT_EQ(uiEvents, std::vector<std::string>{"keep"});
}

// The scripts that build behaviours run when first needed: an element that names one of their behaviours
// gets it, and a page's own definition stays when the script that defines the same name runs later.
TEST_F(PagesFixture, BehaviourModulesRunWhenFirstNeeded) {
    ExpectPageChecksPass("vyn://ui/modules.htm");
}

// Behaviour names given by the page's style rules (in its own, linked and imported sheets, within media and
// supports rules, beaten by a more specific rule) and by style attributes, set in the markup or by script.
TEST_F(PagesFixture, BehaviourNamesComeFromEveryKindOfStyleRule) {
    ExpectPageChecksPass("vyn://ui/lookup.htm");
}

// While the first pass attaches, the runtime reads behaviour names and style properties from what the page
// declares, without the computed style: for every element of a page with rules of many kinds (specificity,
// importance, style attributes, cascade keywords, media and supports rules, pseudo-elements, linked sheets,
// a rule inserted while the page is parsed) it tells what the computed style gives, leaves only a value
// through var() to the computed style, and attaches the behaviour the computed style names; a rule added
// after the load names the behaviour of an element that joins later, and a more specific one takes it away.
TEST_F(PagesFixture, DeclaredStyleTellsWhatTheComputedStyleGives) {
    ExpectPageChecksPass("vyn://ui/declared.htm");
}

// The runtime is told which style properties its sheet registers as not inherited and without an initial
// value (their declarations alone give their value): not one that inherits, has an initial value or is
// named only in a comment.
TEST(BehaviorRuntimeText, NamesThePropertiesItsSheetRegistersAsNotInherited) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vyn-runtime-properties";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "00Runtime.js") << "// the runtime\n";
    std::ofstream(dir / "StyleProperties.css")
        << "/* @property --commented { inherits: false; } */\n"
           "@property --plain { syntax: '*'; inherits: false; }\n"
           "@property --inherited { syntax: '*'; inherits: true; }\n"
           "@property --started { syntax: '<length>'; inherits: false; initial-value: 0px; }\n"
           "@property --spaced-out {\n  inherits : false ;\n  syntax: '*';\n}\n";
    const platform::WString folder = platform::FromUtf8(dir.string() + "/");
    const std::string sheet = ReadBehaviorStyleSheet(folder);
    const std::string runtime = ReadBehaviorRuntime(sheet, folder);
    EXPECT_NE(runtime.find("const kStylePropertiesInSheet = true;"), std::string::npos) << runtime;
    EXPECT_NE(runtime.find("const kNotInheritedStyleProperties = ['--plain', '--spaced-out'];"),
              std::string::npos)
        << runtime;
    const std::string without = ReadBehaviorRuntime(std::string(), folder);
    EXPECT_NE(without.find("const kStylePropertiesInSheet = false;"), std::string::npos) << without;
    EXPECT_NE(without.find("const kNotInheritedStyleProperties = [];"), std::string::npos) << without;
    std::filesystem::remove_all(dir);
}

// A service the program gives behaviours reaches every page that starts after it was added as a global of
// the page, which the behaviours take without asking; one added later is asked of the behaviour host.
TEST_F(PagesFixture, BehavioursTakeTheProgramsServicesFromTheirPageOrAskForOnesAddedLater) {
    ComPtr<TestHost> early = MakeCom<TestHost>(), late = MakeCom<TestHost>();
    early->Add(u"name", DISPATCH_METHOD, [](std::vector<Variant>&, Variant* result, WORD) {
        *result = Variant::String(u"early");
        return S_OK;
    });
    late->Add(u"name", DISPATCH_METHOD, [](std::vector<Variant>&, Variant* result, WORD) {
        *result = Variant::String(u"late");
        return S_OK;
    });
    AddBehaviorHostService("testEarly", early);
    Open("vyn://ui/frames.htm");
    AddBehaviorHostService("testLate", late);
    EXPECT_EQ(Eval("[VynBehaviors.service('testEarly') === window.__vynService_testEarly,"
                   " VynBehaviors.service('testEarly').name(), typeof window.__vynService_testLate,"
                   " VynBehaviors.service('testLate').name(), VynBehaviors.service('none')].join()"),
              "true,early,undefined,late,");
}

// Every page of the program runs the runtime in its own window: in the main frame, in a frame and a frame
// of that (which run their parent's), and in a frame whose parent is a page of another kind.
TEST_F(PagesFixture, EveryFrameOfAProgramPageRunsTheRuntime) {
    ExpectPageChecksPass("vyn://ui/frames.htm");
}

} // namespace
