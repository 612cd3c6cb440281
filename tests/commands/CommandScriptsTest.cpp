// The command scripts and command sets the program ships (the commands folder beside the test program),
// run against a test object model: the real command object and factories, and point pickers that wait in
// the real modal wait and hand out the picks each case scripts (a point, Done, or a cancel).
#include "CommandTestSupport.h"

#include "core/FileUtilities.h"
#include "core/VectorMath.h"
#include "document/GeometryDatabase.h"
#include "factories/curves/FontOutlineSource.h"
#include "factory/ActiveFactories.h"
#include "factory/ScriptHost.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "objectmodel/FactoryInterfaces.h"
#include "objectmodel/ObjectModel.h"

#include <deque>
#include <map>

namespace {

struct ITestPicker : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b1e33c2-7f0a-4e55-9a35-0c6f1d7e2a01}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT waitForEvent(VARIANT_BOOL* result) = 0;
    virtual HRESULT get_event(BSTR* text) = 0;
    virtual HRESULT bindResultPt(IDispatch* target) = 0;
    virtual HRESULT bindResultFrame(IDispatch* target) = 0;
};

struct ITestUI : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b1e33c2-7f0a-4e55-9a35-0c6f1d7e2a02}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT createPointPicker(ITestPicker** picker) = 0;
    virtual HRESULT bindUIToInput(BSTR id, BSTR property, IDispatch* input) = 0;
};

struct ITestRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b1e33c2-7f0a-4e55-9a35-0c6f1d7e2a03}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT get_command(IDispatch** command) = 0;
    virtual HRESULT get_ui(ITestUI** ui) = 0;
};

TypeLib& TestLibrary() {
    static TypeLib lib(TypeLibAttributes{u"CommandScriptsTestLib", GUID_NULL, 1, 0, 0x409, u"test"},
                       {{u"ITestPicker", ITestPicker::kIid, nullptr, true},
                        {u"ITestUI", ITestUI::kIid, nullptr, true},
                        {u"ITestRoot", ITestRoot::kIid, nullptr, true}},
                       {});
    return lib;
}
TypeLib& ITestPicker::TypeLibrary() {
    return TestLibrary();
}
TypeLib& ITestUI::TypeLibrary() {
    return TestLibrary();
}
TypeLib& ITestRoot::TypeLibrary() {
    return TestLibrary();
}

// What the user does at each wait of a picker, in order.
struct Pick {
    enum Kind { Point, Done, Escape } kind = Point;
    double x = 0, y = 0, z = 0;
};
std::deque<Pick> g_picks;
std::map<std::u16string, Variant> g_pageValues; // the page's controls
int g_waits = 0;

class TestPicker final : public VynIDispatchImpl<ITestPicker>, public WaitableObject {
public:
    HRESULT waitForEvent(VARIANT_BOOL* out) override {
        if (!out)
            return E_POINTER;
        *out = WaitForEvent() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_event(BSTR* text) override { return GetEventText(text); }
    HRESULT bindResultPt(IDispatch* target) override {
        ComPtr<IVynGeometryFactoryInput> input;
        if (!target ||
            target->QueryInterface(IVynGeometryFactoryInput::kIid, reinterpret_cast<void**>(&input)))
            return E_INVALIDARG;
        m_targets.push_back(input);
        return S_OK;
    }
    // The picked point as the origin of a world-aligned frame.
    HRESULT bindResultFrame(IDispatch* target) override {
        ComPtr<IVynGeometryFactoryInput> input;
        if (!target ||
            target->QueryInterface(IVynGeometryFactoryInput::kIid, reinterpret_cast<void**>(&input)))
            return E_INVALIDARG;
        m_frameTargets.push_back(input);
        return S_OK;
    }
    void AddRefOwner() override { AddRef(); }
    void ReleaseOwner() override { Release(); }
    // The user acts once the wait runs.
    void OnWaitStart() override {
        ++g_waits;
        GetTaskWindow()->Post([self = ComPtr<TestPicker>(this)] { self->Act(); });
    }
    static TaskWindow*& GetTaskWindow() {
        static TaskWindow* window = nullptr;
        return window;
    }

private:
    void Act() {
        if (g_picks.empty()) {
            GetEventWaitManager()->Cancel(CancelReason_Escape);
            return;
        }
        Pick pick = g_picks.front();
        g_picks.pop_front();
        if (pick.kind == Pick::Done) {
            RunUICommand(u"done");
        } else if (pick.kind == Pick::Escape) {
            GetEventWaitManager()->Cancel(CancelReason_Escape);
        } else {
            ComPtr<IVynPoint> point;
            MakeCom<VectorMathObject>()->createPoint(pick.x, pick.y, pick.z, &point);
            for (auto& input : m_targets)
                input->setValue(Variant::Dispatch(point.Get()));
            ParamPlane frame = MakeWorldFrame();
            frame.origin = {pick.x, pick.y, pick.z};
            for (auto& input : m_frameTargets)
                input->setValue(Variant::Dispatch(NewScriptCoordinateFrame(frame).Get()));
            UpdateActiveFactories();
            Finish();
        }
    }
    std::vector<ComPtr<IVynGeometryFactoryInput>> m_targets;
    std::vector<ComPtr<IVynGeometryFactoryInput>> m_frameTargets;
};

class TestUI final : public VynIDispatchImpl<ITestUI> {
public:
    HRESULT createPointPicker(ITestPicker** picker) override {
        if (!picker)
            return E_POINTER;
        *picker = MakeCom<TestPicker>().Detach();
        return S_OK;
    }
    HRESULT bindUIToInput(BSTR id, BSTR, IDispatch* target) override {
        ComPtr<IVynGeometryFactoryInput> input;
        if (!target ||
            target->QueryInterface(IVynGeometryFactoryInput::kIid, reinterpret_cast<void**>(&input)))
            return E_INVALIDARG;
        auto value = g_pageValues.find(std::u16string(BStrView(id)));
        if (value != g_pageValues.end())
            input->setValue(value->second);
        return S_OK;
    }
};

class TestRoot final : public VynIDispatchImpl<ITestRoot> {
public:
    HRESULT get_command(IDispatch** command) override {
        if (!command)
            return E_POINTER;
        return GetCommandObject()->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(command));
    }
    HRESULT get_ui(ITestUI** ui) override {
        if (!ui)
            return E_POINTER;
        *ui = MakeCom<TestUI>().Detach();
        return S_OK;
    }
};

VYN_DESCRIBE_INTERFACE(ITestPicker) {
    b.Method<&ITestPicker::waitForEvent>(u"waitForEvent")
        .PropertyGet<&ITestPicker::get_event>(u"event")
        .Method<&ITestPicker::bindResultPt>(u"bindResultPt")
        .Method<&ITestPicker::bindResultFrame>(u"bindResultFrame");
}
VYN_DESCRIBE_INTERFACE(ITestUI) {
    b.Method<&ITestUI::createPointPicker>(u"createPointPicker")
        .Method<&ITestUI::bindUIToInput>(u"bindUIToInput");
}
VYN_DESCRIBE_INTERFACE(ITestRoot) {
    b.PropertyGet<&ITestRoot::get_command>(u"command").PropertyGet<&ITestRoot::get_ui>(u"ui");
}

class CommandScriptsTest : public CommandTest {
protected:
    void SetUp() override {
        TestPicker::GetTaskWindow() = tasks.get();
        GetGeometryDatabase()->BeginNewDocument();
        root = MakeCom<TestRoot>();
        host.SetShowErrors(false);
        host.SetObjectModel(root.Get(), nullptr);
        g_picks.clear();
        g_pageValues.clear();
        g_waits = 0;
    }
    void TearDown() override {
        host.ShutdownScriptEngine();
        CancelActiveFactories();
        TestPicker::GetTaskWindow() = nullptr;
        ReleaseObjectModel();
        CommandTest::TearDown();
    }
    // Runs a shipped command script; false when it failed.
    bool RunShipped(const char16_t* name) {
        WString text;
        if (FAILED(core::LoadTextFile(core::GetCommandsDir() + name + u".js", text)) || text.empty()) {
            ADD_FAILURE() << "missing script " << platform::ToUtf8(name);
            return false;
        }
        Variant result;
        const HRESULT hr = host.ExecScript(text, &result, false, name);
        EXPECT_TRUE(SUCCEEDED(hr)) << platform::ToUtf8(host.LastError().description) << " line "
                                   << host.LastError().line;
        return SUCCEEDED(hr);
    }
    using WString = platform::WString;
    static Pick At(double x, double y, double z = 0) { return Pick{Pick::Point, x, y, z}; }
    std::vector<CComClassPtr<GeomObjectBase>> Objects() { return GetGeometryDatabase()->GetObjects(); }

    ComPtr<TestRoot> root;
    ScriptHost host;
};

TEST_F(CommandScriptsTest, PointAndLabelCommitOnePickedPoint) {
    g_picks = {At(1, 2, 3)};
    ASSERT_TRUE(RunShipped(u"point"));
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_TRUE(AsKind<PointObject>(Objects()[0].Get()));

    g_pageValues[u"LabelText"] = Variant::String(u"A1");
    g_picks = {At(4, 5, 6)};
    ASSERT_TRUE(RunShipped(u"label"));
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_FALSE(HasActiveFactories());

    g_picks = {Pick{Pick::Escape}};
    ASSERT_TRUE(RunShipped(u"point"));
    EXPECT_EQ(Objects().size(), 2u); // the cancelled pick made nothing
}

TEST_F(CommandScriptsTest, LineCommitsAfterTwoPicksAndCancelsOtherwise) {
    struct Case {
        std::vector<Pick> picks;
        std::size_t curves;
        int waits;
    } cases[] = {
        {{At(0, 0), At(3, 4)}, 1, 2},
        {{At(0, 0), Pick{Pick::Escape}}, 0, 2},
        {{At(0, 0), Pick{Pick::Done}}, 0, 2},
        {{Pick{Pick::Escape}}, 0, 1},
    };
    for (const Case& c : cases) {
        GetGeometryDatabase()->BeginNewDocument();
        g_picks.assign(c.picks.begin(), c.picks.end());
        g_waits = 0;
        ASSERT_TRUE(RunShipped(u"line"));
        EXPECT_EQ(Objects().size(), c.curves);
        EXPECT_EQ(g_waits, c.waits);
        EXPECT_FALSE(HasActiveFactories());
        if (c.curves == 1) {
            Curve* curve = AsKind<Curve>(Objects()[0].Get());
            ASSERT_TRUE(curve);
            EXPECT_NEAR(curve->GetLength(), 5.0, 1e-9);
        }
    }
}

TEST_F(CommandScriptsTest, PolylineKeepsItsPointsOnDoneAndDropsThemOnCancel) {
    g_picks = {At(0, 0), At(1, 0), At(1, 1), Pick{Pick::Done}};
    ASSERT_TRUE(RunShipped(u"polyline"));
    EXPECT_FALSE(Objects().empty());
    EXPECT_FALSE(HasActiveFactories());
    double length = 0;
    for (auto& object : Objects())
        if (Curve* curve = AsKind<Curve>(object.Get()))
            length += curve->GetLength();
    EXPECT_NEAR(length, 2.0, 1e-9);

    GetGeometryDatabase()->BeginNewDocument();
    g_picks = {At(0, 0), At(1, 0), At(1, 1), Pick{Pick::Escape}};
    ASSERT_TRUE(RunShipped(u"polyline"));
    EXPECT_TRUE(Objects().empty());

    g_picks = {At(0, 0), Pick{Pick::Done}}; // one point is no polyline
    ASSERT_TRUE(RunShipped(u"polyline"));
    EXPECT_TRUE(Objects().empty());
}

TEST_F(CommandScriptsTest, CurveCommandsCommitWhatThePicksMake) {
    struct Case {
        const char16_t* command;
        std::vector<Pick> picks;
        std::size_t segments; // 0: nothing kept
    } cases[] = {
        {u"curve", {At(0, 0), At(1, 0), At(1, 1), Pick{Pick::Done}}, 1},
        {u"interpcurve", {At(0, 0), At(1, 0), At(1, 1), At(0, 2), Pick{Pick::Done}}, 1},
        {u"curve", {At(0, 0), Pick{Pick::Done}}, 0},
        {u"curve", {At(0, 0), At(1, 0), Pick{Pick::Escape}}, 0},
        {u"circle3pt", {At(1, 0), At(0, 1), At(-1, 0)}, 1},
        {u"circle3pt", {At(1, 0), Pick{Pick::Escape}}, 0},
        {u"ellipse", {At(0, 0), At(3, 0), At(1, 2)}, 1},
        {u"ellipse", {At(0, 0), At(3, 0), Pick{Pick::Escape}}, 0},
        {u"ellipsediameter", {At(-3, 0), At(3, 0), At(1, 2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.command));
        GetGeometryDatabase()->BeginNewDocument();
        g_picks.assign(c.picks.begin(), c.picks.end());
        ASSERT_TRUE(RunShipped(c.command));
        std::size_t segments = 0;
        for (const auto& object : Objects())
            if (Curve* curve = AsKind<Curve>(object.Get()))
                segments += curve->GetSegmentCount();
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(Objects().size(), c.segments ? 1u : 0u);
    }
}

TEST_F(CommandScriptsTest, TextAndHelixCommitWhatThePicksMake) {
    struct Case {
        const char16_t* command;
        std::vector<Pick> picks;
        bool solids; // B-reps (the text's default) rather than curves
        std::size_t objects;
    } cases[] = {
        // "Text" in the default font as solids, one per outer loop: T, e, x, t.
        {u"text", {At(0, 0)}, true, 4},
        {u"text", {Pick{Pick::Escape}}, false, 0},
        // Five turns about a vertical axis, starting on a circle of radius 2.
        {u"helix", {At(0, 0), At(0, 0, 10), At(2, 0)}, false, 1},
        {u"helix", {At(0, 0), At(0, 0, 10), Pick{Pick::Escape}}, false, 0},
    };
    const bool haveFont = !ListScalableFontFamilies().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.command));
        if (c.solids && !haveFont)
            continue;
        GetGeometryDatabase()->BeginNewDocument();
        g_picks.assign(c.picks.begin(), c.picks.end());
        ASSERT_TRUE(RunShipped(c.command));
        EXPECT_FALSE(HasActiveFactories());
        ASSERT_EQ(Objects().size(), c.objects);
        for (const auto& object : Objects())
            EXPECT_EQ(AsKind<BRep>(object.Get()) != nullptr, c.solids);
    }
}

TEST_F(CommandScriptsTest, ShippedCommandSetsNameShippedCommands) {
    manager().SetCommandsDir(core::GetCommandsDir());
    for (const char16_t* name : {u"curves", u"surfaces", u"solids", u"transforms", u"editing"}) {
        EXPECT_TRUE(core::FileExists(core::GetCommandsDir() + name + u".htm")) << platform::ToUtf8(name);
        CommandSet* set = manager().GetCommandSet(name);
        for (CommandInfo* command : set->commands)
            EXPECT_TRUE(command->IsRunnable()) << platform::ToUtf8(command->fullText);
    }
    CommandSet* curves = manager().GetCommandSet(u"curves");
    ASSERT_GE(curves->commands.size(), 4u);
    EXPECT_EQ(curves->commands[0]->uiFile, u"line.htm");
    EXPECT_EQ(manager().GetCommandInfo(u"point")->uiFile, u""); // no options, no page
}

} // namespace
