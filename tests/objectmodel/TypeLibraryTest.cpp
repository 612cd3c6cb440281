// Every described interface of the type library follows its numbering rules, and the names of the root,
// the UI settings, the command, settings, grid and drawing-aids interfaces sit at their dispids.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "objectmodel/ObjectModel.h"
#include "objectmodel/TypeLibrary.h"

namespace {

using platform::WString;

// Interfaces whose members are only partly described so far (the rest come with later components):
// their dispids need not start right after the base's.
const std::set<WString> kPartlyDescribed = {u"IVynUI", u"IVynGeometryDatabase"};

// Walks the library's interfaces and checks each described one against its base: its own dispids
// lie above the base's last one and start right after it, and a dispid occurs twice only for the
// two halves of a property. A new interface is covered without any change here.
TEST(TypeLibraryTest, EveryDescribedInterfaceFollowsTheNumberingRules) {
    TypeLib& library = GetVynTypeLibrary();
    int described = 0;
    for (const InterfaceEntry& entry : library.Interfaces()) {
        TypeInfo* info = library.GetTypeInfoOfGuid(entry.iid);
        ASSERT_NE(info, nullptr) << platform::ToUtf8(entry.name);
        const std::vector<MemberDesc>& members = info->Members();
        // An interface may be registered by name and IID before its members are described. Such an
        // entry is skipped, not failed, and does not count towards the minimum at the end.
        if (members.empty())
            continue;
        ++described;
        const std::string name = platform::ToUtf8(entry.name);
        // Without a base this is 0, so the interface's own numbering has to start at 1. With a
        // base whose last dispid is 5, it would have to start at 6.
        const DISPID baseLast = info->GetBase() ? info->GetBase()->LastDispId() : 0;
        std::map<DISPID, WString> names;
        // The lowest dispid is searched for in the loop below instead of being taken from the
        // first member, so this test does not depend on the order in which members are listed.
        DISPID first = members.front().dispid;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const MemberDesc& m = members[i];
            EXPECT_GT(m.dispid, baseLast) << name << "." << platform::ToUtf8(m.name);
            first = std::min(first, m.dispid);
            // One dispid, one name; the get and the put of a property lie next to each other.
            auto [it, added] = names.emplace(m.dispid, m.name);
            // emplace leaves an existing entry alone, so on a repeated dispid the iterator points
            // at the name seen first. For fontSize, the get and the put both carry dispid 4: the
            // second one must have the same name, follow directly after the first, differ in kind
            // and not be a method.
            if (!added) {
                EXPECT_EQ(it->second, m.name) << name << " dispid " << m.dispid;
                // Guards the index i - 1 in the checks below, so it must stay an ASSERT that ends
                // the test, not an EXPECT that carries on.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(members[i - 1].dispid, m.dispid) << name << "." << platform::ToUtf8(m.name);
                EXPECT_NE(members[i - 1].kind, m.kind) << name << "." << platform::ToUtf8(m.name);
                EXPECT_NE(m.kind, DISPATCH_METHOD) << name << "." << platform::ToUtf8(m.name);
            }
        }
        // The exception covers just the starting number. Partly described interfaces still have to
        // pass the checks above for the base's range and for shared dispids.
        if (!kPartlyDescribed.count(entry.name)) {
            EXPECT_EQ(first, baseLast + 1) << name;
        }
    }
    // Keeps the test from passing on nothing: if the members were lost and every interface looked
    // empty, the loop would skip them all without a failure.
    EXPECT_GE(described, 20);
}

// The interfaces described beside the root: dispids strictly rise in member order.
TEST(TypeLibraryTest, RootAndSettingsInterfacesNumberInMemberOrder) {
    for (const IID& iid :
         {IID_IVyn, IID_IVynUI, IID_IVynCommandOM, IID_IVynSettings, IID_IVynGrid, IID_IVynDrawingAids}) {
        TypeInfo* info = GetVynTypeLibrary().GetTypeInfoOfGuid(iid);
        ASSERT_NE(info, nullptr);
        DISPID last = 0;
        for (const MemberDesc& m : info->Members()) {
            // Equal neighbours pass, because the get and the put of one property share a dispid.
            // Gaps pass too; what fails is a member with a lower number than the one listed before
            // it.
            EXPECT_GE(m.dispid, last) << platform::ToUtf8(info->GetName()) << "." << platform::ToUtf8(m.name);
            last = m.dispid;
        }
    }
}

TEST(TypeLibraryTest, NamesSitAtTheirDispids) {
    // Each row lists an interface's names with the numbers that callers may have bound to. A
    // property appears once although it can have two members. The IVyn row jumps from 0x11 to
    // 0x13, and a member described under a new name at 0x12 would fail the check below until it is
    // listed here.
    struct Case {
        IID iid;
        std::vector<std::pair<const char16_t*, DISPID>> members;
    } cases[] = {
        {IID_IVyn,
         {{u"ui", 1},
          {u"selection", 2},
          {u"grid", 3},
          {u"view", 4},
          {u"drawingAids", 5},
          {u"vectorMath", 6},
          {u"command", 7},
          {u"filesystem", 8},
          {u"settings", 9},
          {u"geometryDatabase", 0xa},
          {u"test", 0xb},
          {u"getLog", 0xc},
          {u"log", 0xd},
          {u"copyTextToClipboard", 0xe},
          {u"createList", 0xf},
          {u"version", 0x10},
          {u"majorVersionNumber", 0x11},
          {u"launchHelp", 0x13},
          {u"exit", 0x14}}},
        {IID_IVynUI,
         {{u"alert", 1},
          {u"createDialog", 2},
          {u"showMenu", 3},
          {u"fontSize", 4},
          {u"fontName", 5},
          {u"mainWindow", 6},
          {u"getUIPanel", 7},
          {u"getUIPanels", 8},
          {u"maximizeToFullScreen", 9},
          {u"resetVisualStyles", 0xa},
          {u"reloadPanels", 0xb},
          {u"loadCommandUI", 0xc},
          {u"clearCommandUI", 0xd},
          {u"commandUI", 0xe},
          {u"beginUIUpdate", 0xf},
          {u"showUI", 0x10},
          {u"hideUI", 0x11},
          {u"endUIUpdate", 0x12},
          {u"bindUIToInput", 0x13},
          {u"bindPropertyChangeFunc", 0x14},
          {u"commandDialog", 0x15},
          {u"createPointPicker", 0x16},
          {u"createPointStreamPicker", 0x17},
          {u"createObjectPicker", 0x18},
          {u"createOrientationPicker", 0x19},
          {u"createBackgroundImageEditor", 0x1a},
          {u"createOrientationEditor", 0x1b},
          {u"getActivePointPicker", 0x1c},
          {u"getLastPickedPoint", 0x1d},
          {u"removeLastPickedPoint", 0x1e},
          {u"clearPickedPoints", 0x1f},
          {u"numDecimalPlaces", 0x20},
          {u"showTrailingZeros", 0x21},
          {u"fractionalDisplayPrecision", 0x22},
          {u"showViewportDisplayTime", 0x23},
          {u"maxNumRecentFiles", 0x24},
          {u"getRecentFiles", 0x25},
          {u"getViewportUnderMouse", 0x26},
          {u"getLastClickedViewport", 0x27},
          {u"getActiveViewport", 0x28},
          {u"fireUIEvent", 0x29},
          {u"language", 0x2a},
          {u"getAvailableLanguages", 0x2b},
          {u"getText", 0x2c},
          {u"getTemplatedText", 0x2d},
          {u"redrawViewports", 0x2e},
          {u"sidePanePosition", 0x2f},
          {u"browserPosition", 0x30},
          {u"showBrowserPane", 0x31},
          {u"updateBrowser", 0x32},
          {u"propertiesPanel", 0x33},
          {u"formatNumber", 0x34},
          {u"formatFeetInches", 0x35},
          {u"formatCoordinate", 0x36},
          {u"formatString", 0x37}}},
        {IID_IVynCommandOM,
         {{u"createFactory", 1},
          {u"execCommand", 2},
          {u"execCommandSet", 3},
          {u"cancel", 4},
          {u"undo", 5},
          {u"redo", 6},
          {u"setCommandSpecificUndo", 7},
          {u"registerCommandSpecificShortcutKey", 8},
          {u"getOption", 9},
          {u"setOption", 0xa},
          {u"getCommandLineParams", 0xb},
          {u"repeatLastCommand", 0xc},
          {u"nonRepeatingCommands", 0xd},
          {u"lastCommandRevisionStart", 0xe},
          {u"lastCommandRevisionEnd", 0xf}}},
        {IID_IVynSettings,
         {{u"restoreDefaults", 1},
          {u"editIniFile", 2},
          {u"getIniPath", 3},
          {u"meshExportCombineSameNamedObjects", 4},
          {u"objExportScaleFactor", 5},
          {u"objExportWriteMaterialAssignments", 6},
          {u"objExportWriteMtlFile", 7},
          {u"objExportOrientation", 8},
          {u"stlExportFileType", 9},
          {u"igesJoinOnImport", 0xa},
          {u"lwoScaleToMeters", 0xb},
          {u"lwoVertexNormalsStyle", 0xc}}},
        {IID_IVynGrid,
         {{u"display", 1},
          {u"size", 2},
          {u"snapSize", 3},
          {u"sections", 4},
          {u"accentedLineFrequency", 5},
          {u"lineWidth", 6},
          {u"lineColor", 7},
          {u"lineStyle", 8},
          {u"accentedLineWidth", 9},
          {u"accentedLineColor", 0xa},
          {u"accentedLineStyle", 0xb},
          {u"showXYAxes", 0xc},
          {u"xAxisColor", 0xd},
          {u"yAxisColor", 0xe}}},
        {IID_IVynDrawingAids,
         {{u"gridSnap", 1},
          {u"straightSnap", 2},
          {u"straightSnapActivateDistance", 3},
          {u"straightSnapKeepActiveDistance", 4},
          {u"straightSnapEnableVertical", 5},
          {u"straightSnapEnableTangent", 6},
          {u"straightSnapEnablePerpendicular", 7},
          {u"straightSnapEnableSurfaceNormal", 8},
          {u"straightSnapAngle", 9},
          {u"straightSnapLineWidth", 0xa},
          {u"straightSnapLineColor", 0xb},
          {u"straightSnapLineStyle", 0xc},
          {u"objectSnap", 0xd},
          {u"objectSnapOrigin", 0xe},
          {u"objectSnapAxis", 0xf},
          {u"objectSnapEnd", 0x10},
          {u"objectSnapMid", 0x11},
          {u"objectSnapCen", 0x12},
          {u"objectSnapInt", 0x13},
          {u"objectSnapQuad", 0x14},
          {u"objectSnapPt", 0x15},
          {u"objectSnapOn", 0x16},
          {u"objectSnapOnSrf", 0x17},
          {u"objectSnapPerp", 0x18},
          {u"objectSnapTan", 0x19},
          {u"objectSnapPerpPerp", 0x1a},
          {u"objectSnapTanTan", 0x1b},
          {u"objectSnapUseApparentIntersections", 0x1c},
          {u"objectSnapRadius", 0x1d},
          {u"objectSnapShowMarkers", 0x1e},
          {u"objectSnapMarkerOpacity", 0x1f},
          {u"objectSnapMarkerDisplayRadius", 0x20},
          {u"snapToPickedPoints", 0x21},
          {u"snapToLockedObjects", 0x22},
          {u"objectSnapProjectInOrthoViews", 0x23},
          {u"constructionLineReposition", 0x24},
          {u"constructionLineReorient", 0x25},
          {u"constructionLineRotate", 0x26},
          {u"constructionLineDivSnap", 0x27},
          {u"constructionLineProject", 0x28},
          {u"drawPlanar", 0x29}}},
    };
    // The comparison runs both ways: first each listed name must resolve to its dispid, then each
    // described member must be among the listed names. Adding, renaming or renumbering a member
    // therefore means changing the table as well.
    for (const Case& c : cases) {
        TypeInfo* info = GetVynTypeLibrary().GetTypeInfoOfGuid(c.iid);
        ASSERT_NE(info, nullptr);
        std::set<WString> listed;
        for (const auto& [name, dispid] : c.members) {
            const OLECHAR* names[] = {name};
            // Set afresh for each name, so a failed lookup cannot pass with the number left over
            // from the previous one.
            DISPID found = DISPID_UNKNOWN;
            EXPECT_EQ(info->GetIDsOfNames(names, 1, &found), S_OK) << platform::ToUtf8(name);
            EXPECT_EQ(found, dispid) << platform::ToUtf8(name);
            listed.insert(name);
        }
        // Nothing described that the table lacks.
        for (const MemberDesc& m : info->Members())
            EXPECT_TRUE(listed.count(m.name))
                << platform::ToUtf8(info->GetName()) << "." << platform::ToUtf8(m.name);
    }
}

TEST(TypeLibraryTest, SettingsPropertiesAreBindableAndOptionalArgumentsHaveDefaults) {
    for (const IID& iid : {IID_IVynUI, IID_IVynSettings, IID_IVynGrid, IID_IVynDrawingAids}) {
        TypeInfo* info = GetVynTypeLibrary().GetTypeInfoOfGuid(iid);
        // Methods and property gets are passed over; the flag is asked for on the put, the half
        // that changes a value and so can send a change notice.
        for (const MemberDesc& m : info->Members())
            if (m.kind == DISPATCH_PROPERTYPUT) {
                EXPECT_TRUE(m.bindable)
                    << platform::ToUtf8(info->GetName()) << "." << platform::ToUtf8(m.name);
            }
    }
    // The index counts parameters from 0, so getOption's 1 is the flag after the name. The -1 for
    // formatNumber is the value that makes it use the decimal places from the settings, so
    // changing this default would change what a script gets when it leaves the argument out.
    struct Case {
        IID iid;
        const char16_t* member;
        std::size_t index;
        Variant value;
    } cases[] = {{IID_IVyn, u"exit", 0, Variant::Bool(false)},
                 {IID_IVynUI, u"formatNumber", 1, Variant::Int(-1)},
                 {IID_IVynSettings, u"restoreDefaults", 0, Variant::String(u"")},
                 {IID_IVynCommandOM, u"getOption", 1, Variant::Bool(false)},
                 {IID_IVynCommandOM, u"setOption", 2, Variant::Bool(false)}};
    for (const Case& c : cases) {
        const MemberDesc* m = GetVynTypeLibrary().GetTypeInfoOfGuid(c.iid)->FindMember(c.member);
        ASSERT_NE(m, nullptr) << platform::ToUtf8(c.member);
        // Ends the test before params is indexed out of range, should a member lose a parameter.
        ASSERT_LT(c.index, m->params.size());
        EXPECT_TRUE(m->params[c.index].optional) << platform::ToUtf8(c.member);
        Variant expected = c.value, actual = m->params[c.index].defaultValue;
        // The type is compared before the value because it decides which part of the variant may
        // be read: text goes through StringView, while the numbers and booleans in this table are
        // compared through lVal. An empty string as default must therefore be a real VT_BSTR, not
        // an empty variant.
        EXPECT_EQ(expected.vt, actual.vt) << platform::ToUtf8(c.member);
        if (expected.vt == VT_BSTR) {
            EXPECT_EQ(expected.StringView(), actual.StringView());
        } else {
            EXPECT_EQ(expected.lVal, actual.lVal) << platform::ToUtf8(c.member);
        }
    }
}

} // namespace
