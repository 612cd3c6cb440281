/*
 * Hosts command scripts under test and plays both the page and the user for them. SetUp gives the
 * script host a root object, through which a script reaches the command object, the geometry
 * database, the vector maths and a test UI. When a script makes a picker there, a task is queued
 * that re-queues itself until that picker is the active one, then answers the wait from g_picks.
 * The file-level state links these script-made objects to the fixture, so SetUp must come before a
 * script runs, and SetPicks and SetPageValue before the run they are for.
 */
#include "ScriptRunner.h"

#include "core/FileUtilities.h"
#include "core/VectorMath.h"
#include "display/Viewport.h"
#include "display/ViewportServices.h"
#include "document/SelectionNotices.h"
#include "factory/ActiveFactories.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/Window.h"

namespace {

struct ITestUI : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b1e33c2-7f0a-4e55-9a35-0c6f1d7e2a02}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT createPointPicker(IDispatch** picker) = 0;
    virtual HRESULT bindUIToInput(BSTR id, BSTR property, IDispatch* input) = 0;
};

struct ITestRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b1e33c2-7f0a-4e55-9a35-0c6f1d7e2a03}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT get_command(IDispatch** command) = 0;
    virtual HRESULT get_ui(ITestUI** ui) = 0;
    virtual HRESULT get_geometryDatabase(IDispatch** database) = 0;
    virtual HRESULT get_vectorMath(IDispatch** math) = 0;
};

// Both interfaces must report the same library, so it is a local static, built at the first call
// and shared from then on.
TypeLib& TestLibrary() {
    static TypeLib lib(
        TypeLibAttributes{u"CommandScriptsTestLib", GUID_NULL, 1, 0, 0x409, u"test"},
        {{u"ITestUI", ITestUI::kIid, nullptr, true}, {u"ITestRoot", ITestRoot::kIid, nullptr, true}}, {});
    return lib;
}
TypeLib& ITestUI::TypeLibrary() {
    return TestLibrary();
}
TypeLib& ITestRoot::TypeLibrary() {
    return TestLibrary();
}

std::deque<ScriptPick> g_picks;
// Keyed by control id; an id that is missing here leaves the bound input with the value it already
// has.
std::map<std::u16string, Variant> g_pageValues;
// Counts the waits answered since SetUp or the last SetPicks, including one that found no pick
// left.
int g_waits = 0;
TaskWindow* g_tasks = nullptr;
Viewport* g_top = nullptr;
Viewport* g_front = nullptr;

// The message is queued, not handled before the return, and the point is rounded to whole pixels:
// 10.4 becomes 10 and 10.5 becomes 11.
void PostTo(Viewport* view, std::uint32_t message, const Point2d& at) {
    platform::PostMessage(view->GetHwnd(), message, 0,
                          vynmsg::MakePointParam(int(std::lround(at.x)), int(std::lround(at.y))));
}

// Acts for the user once the picker's wait runs (the script may make a picker well before it waits).
void DrivePicker(ComPtr<PointPickerObject> picker) {
    // TearDown sets the pointer to null, so a task that still runs after it ends here.
    if (!g_tasks)
        return;
    // Another picker, or none, is waiting. No pick is used up; the captured pointer keeps this
    // picker alive until its turn comes.
    if (GetActivePointPicker() != picker.Get()) {
        g_tasks->Post([picker] { DrivePicker(picker); });
        return;
    }
    // Counted before the list is checked, so a script that asks once too often shows up: two picks
    // and three waits give 3.
    ++g_waits;
    // With the list used up, the wait is cancelled, since no later pick would ever end it.
    if (g_picks.empty()) {
        GetEventWaitManager()->Cancel(CancelReason_Escape);
        return;
    }
    // Copied, because pop_front destroys the entry.
    const ScriptPick pick = g_picks.front();
    g_picks.pop_front();
    const Point3d point{pick.x, pick.y, pick.z};
    switch (pick.kind) {
    case ScriptPick::Done:
        RunUICommand(u"done");
        break;
    case ScriptPick::Escape:
        GetEventWaitManager()->Cancel(CancelReason_Escape);
        break;
    case ScriptPick::Typed:
        // A typed point skips the projection and the pixel rounding, so its coordinates reach the
        // picker as the test wrote them.
        picker->Picker().SetTypedPoint(point);
        break;
    case ScriptPick::Click:
    case ScriptPick::Hover: {
        // Through the viewport's window, as the mouse's messages come.
        Viewport* view = pick.front ? g_front : g_top;
        Point2d at;
        view->GetCamera().ProjectPoints(1, &point, &at);
        PostTo(view, vynmsg::WM_MOUSEMOVE, at);
        // A hover answers nothing, so its count is taken back and the next pick is used in the
        // same wait: a hover followed by Done counts as 1, not 2.
        if (pick.kind == ScriptPick::Hover) {
            --g_waits; // the same wait goes on
            g_tasks->Post([picker] { DrivePicker(picker); });
            break;
        }
        PostTo(view, vynmsg::WM_LBUTTONDOWN, at);
        PostTo(view, vynmsg::WM_LBUTTONUP, at);
        break;
    }
    }
}

class TestUI final : public VynIDispatchImpl<ITestUI> {
public:
    // The queued task and the caller each hold a reference of their own to the picker, so either
    // may let go first.
    HRESULT createPointPicker(IDispatch** picker) override {
        if (!picker)
            return E_POINTER;
        ComPtr<PointPickerObject> made = NewPointPicker();
        if (!made)
            return E_OUTOFMEMORY;
        g_tasks->Post([made] { DrivePicker(made); });
        return made->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(picker));
    }
    // The property name is ignored. A target that is no factory input is an error, while an id
    // without a page value still succeeds.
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
    // Each read makes a new object, which does no harm because TestUI keeps no state of its own;
    // Detach hands the one reference to the caller.
    HRESULT get_ui(ITestUI** ui) override {
        if (!ui)
            return E_POINTER;
        *ui = MakeCom<TestUI>().Detach();
        return S_OK;
    }
    HRESULT get_geometryDatabase(IDispatch** database) override {
        if (!database)
            return E_POINTER;
        return static_cast<IVynGeometryDatabase*>(GetGeometryDatabase())
            ->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(database));
    }
    HRESULT get_vectorMath(IDispatch** math) override {
        if (!math)
            return E_POINTER;
        // The temporary pointer lets go at the end of the statement; the reference taken by
        // QueryInterface is what keeps the object alive for the caller.
        return MakeCom<VectorMathObject>()->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(math));
    }
};

} // namespace

VYN_DESCRIBE_INTERFACE(ITestUI) {
    b.Method<&ITestUI::createPointPicker>(u"createPointPicker")
        .Method<&ITestUI::bindUIToInput>(u"bindUIToInput");
}
VYN_DESCRIBE_INTERFACE(ITestRoot) {
    b.PropertyGet<&ITestRoot::get_command>(u"command")
        .PropertyGet<&ITestRoot::get_ui>(u"ui")
        .PropertyGet<&ITestRoot::get_geometryDatabase>(u"geometryDatabase")
        .PropertyGet<&ITestRoot::get_vectorMath>(u"vectorMath");
}

void ScriptRunnerTest::SetUp() {
    g_tasks = tasks.get();
    GetGeometryDatabase()->BeginNewDocument();
    GetPickedPointHistory() = PickedPointHistory();
    PointPickerSettings& settings = GetPointPickerSettings();
    settings = PointPickerSettings();
    // Returns the fixture's own settings by reference, so a test can change aids between runs. The
    // function holds this fixture's address and must be taken out again in TearDown.
    settings.drawingAids = [this]() -> const DrawingAidsSettings& { return aids; };
    settings.gridSnapSize = [] { return 1.0; };
    settings.showHiddenLines = [] { return false; };
    panel = std::make_unique<ViewPanel>();
    ASSERT_TRUE(panel->Create(nullptr));
    panel->Place({0, 0, 801, 601});
    top = g_top = panel->GetViewport(ViewportKind_Top);
    ASSERT_NE(top, nullptr);
    g_front = panel->GetViewport(ViewportKind_Front);
    ASSERT_NE(g_front, nullptr);
    // As the program reads it: selections made since the running command started are the command's own.
    GetFactoryEngineServices().selectionStampAtStart = [] {
        CommandManager* manager = FindCommandManager();
        return manager ? manager->selectionStampAtStart : 0u;
    };
    m_root = MakeCom<TestRoot>();
    host.SetShowErrors(false);
    host.SetObjectModel(m_root.Get(), nullptr);
    g_picks.clear();
    g_pageValues.clear();
    g_waits = 0;
}

// The script engine goes first, while the document and the views its objects may refer to still
// exist. The settings and services are put back to their defaults because the functions set in
// SetUp must not outlive the fixture.
void ScriptRunnerTest::TearDown() {
    host.ShutdownScriptEngine();
    CancelActiveFactories();
    g_tasks = nullptr;
    g_top = nullptr;
    g_front = nullptr;
    m_held.clear();
    GetGeometryDatabase()->BeginNewDocument();
    panel.reset();
    GetPointPickerSettings() = PointPickerSettings();
    GetViewportServices() = ViewportServices();
    GetFactoryEngineServices() = FactoryEngineServices();
    ReleaseObjectModel();
    CommandTest::TearDown();
}

// An empty file counts as missing, since running it would succeed without doing anything.
bool ScriptRunnerTest::RunShipped(const char16_t* name) {
    platform::WString text;
    if (FAILED(core::LoadTextFile(core::GetCommandsDir() + name + u".js", text)) || text.empty()) {
        ADD_FAILURE() << "missing script " << platform::ToUtf8(name);
        return false;
    }
    return RunScript(text, name);
}

// The picks and page values are left as they are, so they have to be set before the call.
bool ScriptRunnerTest::RunScript(platform::WStringView text, platform::WStringView name) {
    // As each command starts: no picked points, and what is selected now was selected before it.
    GetPickedPointHistory() = PickedPointHistory();
    GetCommandManager()->selectionStampAtStart = PeekSelectionStamp();
    Variant result;
    const HRESULT hr = host.ExecScript(text, &result, false, name);
    // EXPECT, as the ASSERT macros return without a value and cannot be used in a function that
    // returns bool.
    EXPECT_TRUE(SUCCEEDED(hr)) << platform::ToUtf8(host.LastError().description) << " line "
                               << host.LastError().line;
    return SUCCEEDED(hr);
}

// Replaces whatever an earlier run left unused and restarts the count, so Waits() can be compared
// with the length of this list.
void ScriptRunnerTest::SetPicks(std::vector<ScriptPick> picks) {
    g_picks.assign(picks.begin(), picks.end());
    g_waits = 0;
}

void ScriptRunnerTest::SetPageValue(const char16_t* id, Variant value) {
    g_pageValues[id] = std::move(value);
}

int ScriptRunnerTest::Waits() const {
    return g_waits;
}

// The extra reference keeps a replaced object's address from being reused, so a test can still
// compare the old pointer with the new object's.
void ScriptRunnerTest::AddObject(GeomObjectBase* object, bool select) {
    m_held.emplace_back(object);
    GetGeometryDatabase()->AddObject(object);
    if (select)
        object->SetSelected(true);
}

// Page values go too, so a test sets them after this call; the picks stay.
void ScriptRunnerTest::NewDocument() {
    GetGeometryDatabase()->BeginNewDocument();
    m_held.clear();
    g_pageValues.clear();
}
