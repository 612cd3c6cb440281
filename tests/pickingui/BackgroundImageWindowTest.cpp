// Background images end to end in the main window under Xvfb: a script run through the script host places
// a picture with "backgroundimage" and waits on the image editor; real pointer drags (XTest) move the
// image by its centre snap and resize it from a corner; when the wait ends with "done" the handles go, and
// the editor's "undo" puts the image back where it was placed. Then the view of the image below a box at
// transparency 50 is compared with a golden picture (written to the test output; VYN_BLESS_GOLDENS=1 writes
// the golden afresh).
#include "InputScript.h"
#include "MainWindowViews.h"
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/Direct3D.h"
#include "display/ObjectFrame.h"
#include "display/PngImage.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageEditor.h"
#include "document/BackgroundImageList.h"
#include "document/GeometryDatabase.h"
#include "factory/ScriptHost.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Step = InputScript::Step;

constexpr const char16_t* kScript = uR"(
function run(editor, file) {
    var m = vyn.vectorMath;
    var f = vyn.command.createFactory('backgroundimage');
    f.setInput(0, file);
    f.setInput(1, m.createFrame(m.createPoint(0, 0, 0), m.createPoint(1, 0, 0), m.createPoint(0, 1, 0)));
    f.setInput(2, m.createPoint(8, 2, 0));
    f.update();
    f.commit();
    var waited = editor.waitForEvent();
    var text = (waited ? 'waited ' : 'cancelled ') + editor.event;
    editor.undo();
    editor.undo();
    return text;
}
)";

class BackgroundImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = UseFreshSettingsFile("bgimage");
        GetGeometryDatabase()->BeginNewDocument();
        InstallBackgroundImageServices();
        GetPickedPointHistory().Clear();
        // Picked points land on the unit grid; nothing else snaps them.
        aids.gridSnap = true;
        aids.straightSnap = false;
        aids.objectSnap = false;
        PointPickerSettings& s = GetPointPickerSettings();
        s = PointPickerSettings();
        s.drawingAids = [this]() -> const DrawingAidsSettings& { return aids; };
        s.gridSnapSize = [] { return 1.0; };
        GetObjectModel();
        ViewPanel* panel = OpenMainWindowWithViews(main);
        ASSERT_NE(panel, nullptr);
        top = panel->GetViewport(ViewportKind_Top);
        box = CComClassPtr<GeomObjectBase>(
            CreateBoxObject(ParamPlane({1, 1, 0}, {1, 0, 0}, {0, 1, 0}), 3, 2, 1));
        GetGeometryDatabase()->AddObject(box.Get());
        // Two small boxes far apart make the fitted view hold every spot the drags reach.
        for (const Point3d& corner : {Point3d(-10, -8, 0), Point3d(11, 5, 0)}) {
            markers.emplace_back(CreateBoxObject(ParamPlane(corner, {1, 0, 0}, {0, 1, 0}), 1, 1, 1));
            GetGeometryDatabase()->AddObject(markers.back().Get());
        }
        picture = uitest::TestOutputDir() + "/bgimage_picture.png";
        TextureBitmap bitmap;
        bitmap.width = 64, bitmap.height = 16;
        bitmap.pixels.resize(std::size_t(64) * 16 * 4);
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 64; ++x)
                bitmap.Row(y)[x] = ((x / 8 + y / 8) % 2) ? 0xFF2050C0u : 0xFFF0B030u;
        ASSERT_TRUE(WritePngFile(picture, bitmap));
    }
    void TearDown() override {
        CloseMainWindow(main);
        GetPointPickerSettings() = PointPickerSettings();
        box = CComClassPtr<GeomObjectBase>();
        markers.clear();
        GetGeometryDatabase()->BeginNewDocument();
        GetViewDisplaySettings() = ViewDisplaySettings();
        std::filesystem::remove(ini);
    }

    // The screen pixel of a model point in the top view, worked out when a step runs.
    struct Pixel {
        int x = 0, y = 0, sx = 0, sy = 0;
    };
    Pixel At(const Point3d& p) const {
        Point2d s;
        top->GetCamera().ProjectPoints(1, &p, &s);
        Pixel px;
        px.x = px.sx = int(std::lround(s.x));
        px.y = px.sy = int(std::lround(s.y));
        top->ClientToScreen(&px.sx, &px.sy);
        return px;
    }
    static BackgroundImage* Image() {
        const auto& images = GetBackgroundImageList().images;
        return images.empty() ? nullptr : images.front().Get();
    }
    // The hot point of an image handle.
    static Point3d HandlePoint(const Viewport& viewport, int handle) {
        const BackgroundImage* image = Image();
        FrameRect rect;
        rect.plane = image->GetFrame();
        rect.width = image->GetWidth();
        rect.height = image->GetHeight();
        FrameGrip grips[kFrameGripCount];
        bool present[kFrameGripCount];
        ComputeFrameGrips(rect, viewport.GetCamera(), grips, present);
        return FrameGripHotPoint(grips[handle], handle);
    }
    static bool PickerAt(const Pixel& px) {
        PointPickerObject* picker = GetActivePointPicker();
        return picker && picker->Picker().GetCursorX() == px.x && picker->Picker().GetCursorY() == px.y;
    }

    // One drag: the pointer over the spot until the editor hovers it, the press, a move away until the
    // drag's picker runs, the move to the target until the picker tracked it, the release until the drag
    // ended.
    std::vector<Step> Drag(std::function<Point3d()> from, std::function<bool()> hovered, Point3d to) {
        auto start = std::make_shared<Pixel>();
        auto target = std::make_shared<Pixel>();
        // By way of the pixel beside it, so that a pointer already there still moves.
        auto moveTo = [](const Pixel& px) {
            uitest::MoveMouse(px.sx + 1, px.sy);
            uitest::MoveMouse(px.sx, px.sy);
        };
        // The viewport may still move while the panes beside it settle: aim again when it did.
        auto aimAgain = [moveTo](Pixel& px, const Pixel& now) {
            if (now.sx == px.sx && now.sy == px.sy && now.x == px.x && now.y == px.y)
                return;
            px = now;
            moveTo(px);
        };
        return {
            {[this, start, from, moveTo] {
                 *start = At(from());
                 moveTo(*start);
             },
             [this, start, from, hovered, aimAgain] {
                 if (hovered())
                     return true;
                 aimAgain(*start, At(from()));
                 return false;
             }},
            {[] { uitest::PressButton(1, true); }, [] { return true; }},
            {[start] { uitest::MoveMouse(start->sx + 30, start->sy + 30); },
             [] { return GetActivePointPicker() != nullptr; }},
            {[this, target, to, moveTo] {
                 *target = At(to);
                 moveTo(*target);
             },
             [this, target, to, aimAgain] {
                 if (PickerAt(*target))
                     return true;
                 aimAgain(*target, At(to));
                 return false;
             }},
            {[] { uitest::PressButton(1, false); }, [] { return GetActivePointPicker() == nullptr; }},
        };
    }

    // A click on the handle: the pointer over it until the editor hovers it, then the press and release
    // together, until done.
    std::vector<Step> Click(int handle, std::function<bool()> done) {
        auto at = std::make_shared<Pixel>();
        return std::vector<Step>{
            {[this, at, handle] {
                 *at = At(HandlePoint(*top, handle));
                 uitest::MoveMouse(at->sx + 1, at->sy);
                 uitest::MoveMouse(at->sx, at->sy);
             },
             [this, at, handle] {
                 if (Image()->handleHovered[handle])
                     return true;
                 const Pixel now = At(HandlePoint(*top, handle));
                 if (now.sx != at->sx || now.sy != at->sy) {
                     *at = now;
                     uitest::MoveMouse(at->sx, at->sy);
                 }
                 return false;
             }},
            {[] {
                 uitest::PressButton(1, true);
                 uitest::PressButton(1, false);
             },
             std::move(done)},
        };
    }

    // The 8 × 2 image of the picture at the origin, first in the list.
    ComPtr<BackgroundImage> PlaceImage() const {
        ComPtr<BackgroundImage> image;
        EXPECT_EQ(CreateBackgroundImageFromFile(platform::FromUtf8(picture), u"", &image), S_OK);
        if (!image)
            return image;
        image->SetPlacement(ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 8, 2);
        GetBackgroundImageList().Insert(image.Get(), 0);
        return image;
    }
    // The top view fitted to the model and the images.
    Step FitView() {
        return {[this] {
                    top->ResetOrFit(ResetMode_FitAllOrReset);
                    top->Invalidate();
                },
                [] { return true; }};
    }
    // The editor's wait with the steps; the wait's result.
    static VARIANT_BOOL Wait(BackgroundImageEditor* editor, std::vector<Step> steps, bool* completed) {
        InputScript input(editor, std::move(steps), 60000);
        VARIANT_BOOL waited = VARIANT_FALSE;
        EXPECT_EQ(editor->waitForEvent(&waited), S_OK);
        *completed = input.Completed();
        return waited;
    }

    std::filesystem::path ini;
    DrawingAidsSettings aids;
    std::unique_ptr<CMainWindow> main;
    Viewport* top = nullptr;
    CComClassPtr<GeomObjectBase> box;
    std::vector<CComClassPtr<GeomObjectBase>> markers;
    std::string picture;
};

void ExpectPoint(const Point3d& a, const Point3d& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

TEST_F(BackgroundImageWindowTest, AScriptPlacesAnImageTheUserMovesAndResizesItAndUndoPutsItBack) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ScriptHost host;
    host.SetShowErrors(false);
    ASSERT_EQ(host.ExecScript(kScript, nullptr, true, u"bgimage.js"), S_OK)
        << platform::ToUtf8(host.LastError().description);
    ComPtr<IDispatch> script;
    ASSERT_EQ(host.GetScriptDispatch(&script), S_OK);
    DISPID run = 0;
    const OLECHAR* name = u"run";
    ASSERT_EQ(script->GetIDsOfNames(GUID_NULL, &name, 1, 0, &run), S_OK);

    // The 4 × 1 picture from (0, 0) to (8, 2): 8 × 2. Its centre (4, 1) goes to (-1, -2): origin (-5, -3).
    // Then corner 3, now at (3, -1), goes to (7, 0): 12 × 3 from the fixed corner 0.
    Point3d movedOrigin, resized;
    double movedWidth = 0, resizedWidth = 0, resizedHeight = 0;
    std::vector<Step> steps;
    steps.push_back(FitView());
    for (Step& s : Drag([] { return Image()->Center(); }, [] { return Image()->bodyHovered; }, {-1, -2, 0}))
        steps.push_back(std::move(s));
    steps.push_back({[&] {
                         movedOrigin = Image()->GetFrame().origin;
                         movedWidth = Image()->GetWidth();
                     },
                     [] { return true; }});
    for (Step& s :
         Drag([this] { return HandlePoint(*top, 3); }, [] { return Image()->handleHovered[3]; }, {7, 0, 0}))
        steps.push_back(std::move(s));
    steps.push_back({[&] {
                         resized = Image()->GetFrame().origin;
                         resizedWidth = Image()->GetWidth();
                         resizedHeight = Image()->GetHeight();
                         editor->SetEventResult(u"done");
                     },
                     [] { return true; }});

    Variant args[2] = {Variant::String(platform::FromUtf8(picture)), Variant::Dispatch(editor.Get())};
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant result;
    bool completed = false;
    {
        InputScript input(editor.Get(), std::move(steps), 60000);
        ASSERT_EQ(script->Invoke(run, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
                  S_OK)
            << platform::ToUtf8(host.LastError().description);
        completed = input.Completed();
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(result.StringView(), u"waited done");
    ExpectPoint(movedOrigin, {-5, -3, 0}, "moved by the centre");
    EXPECT_NEAR(movedWidth, 8, 1e-12);
    ExpectPoint(resized, {-5, -3, 0}, "corner 0 stays");
    EXPECT_NEAR(resizedWidth, 12, 1e-12);
    EXPECT_NEAR(resizedHeight, 3, 1e-12);

    // The wait ended with "done": no handles; the two undos put the image back.
    ASSERT_NE(Image(), nullptr);
    EXPECT_FALSE(Image()->handlesShown);
    ExpectPoint(Image()->GetFrame().origin, {0, 0, 0}, "undone");
    EXPECT_NEAR(Image()->GetWidth(), 8, 1e-12);
    EXPECT_NEAR(Image()->GetHeight(), 2, 1e-12);

    // The view of the image below the box, half transparent, in a viewport of fixed size.
    GetViewDisplaySettings().backgroundImageDrawOrder = BackgroundImageOrder_Below;
    GetViewDisplaySettings().backgroundImageTransparency = 50;
    Viewport view;
    ASSERT_TRUE(view.Create(nullptr, nullptr, ViewportKind_Top));
    view.OnSize(320, 200);
    view.ResetOrFit(ResetMode_FitAllOrReset);
    DeviceRecord* record = nullptr;
    TextureBitmap frame;
    ASSERT_TRUE(view.Render(false, 320, 200, &record) && record);
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*record, frame));
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    ASSERT_TRUE(WritePngFile(uitest::TestOutputDir() + "/bgimage_below_box.png", frame));
    const std::string golden = std::string(VYN_PICKINGUI_GOLDENS) + "/bgimage_below_box.png";
    if (const char* bless = std::getenv("VYN_BLESS_GOLDENS"); bless && std::string(bless) == "1") {
        ASSERT_TRUE(WritePngFile(golden, frame));
        return;
    }
    TextureBitmap expected;
    ASSERT_TRUE(ReadPngFile(golden, expected));
    ASSERT_EQ(expected.width, frame.width);
    ASSERT_EQ(expected.height, frame.height);
    std::size_t beyond = 0;
    for (std::size_t p = 0; p + 3 < frame.pixels.size(); p += 4) {
        bool far = false;
        for (int c = 0; c < 3; ++c)
            far |= std::abs(int(frame.pixels[p + c]) - int(expected.pixels[p + c])) > 6;
        beyond += far;
    }
    EXPECT_LE(double(beyond) / double(frame.width * frame.height), 0.004);
}

TEST_F(BackgroundImageWindowTest, CornerClicksSwitchTheModeAndEscapeEndsADragWithNothingRecorded) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> placed = PlaceImage();
    ASSERT_TRUE(placed);
    BackgroundImageList& list = GetBackgroundImageList();
    const bool mode = list.resizeFromOppositeCorner;

    std::vector<Step> steps;
    auto append = [&steps](std::vector<Step> more) {
        for (Step& s : more)
            steps.push_back(std::move(s));
    };
    steps.push_back(FitView());
    append(Click(0, [&] { return list.resizeFromOppositeCorner != mode; }));
    append(Click(0, [&] { return list.resizeFromOppositeCorner == mode; }));
    // A finished move, then a move that Escape ends while the button is still down.
    append(Drag([] { return Image()->Center(); }, [] { return Image()->bodyHovered; }, {-1, -2, 0}));
    Point3d afterMove;
    steps.push_back({[&] { afterMove = Image()->GetFrame().origin; }, [] { return true; }});
    std::vector<Step> cancelled =
        Drag([] { return Image()->Center(); }, [] { return Image()->bodyHovered; }, {6, 3, 0});
    cancelled.back() = {[] { uitest::PressKey("Escape"); }, [] { return GetActivePointPicker() == nullptr; }};
    append(std::move(cancelled));
    Point3d afterEscape;
    bool editing = true;
    steps.push_back({[&] {
                         afterEscape = Image()->GetFrame().origin;
                         editing = Image()->beingEdited;
                         uitest::PressButton(1, false);
                     },
                     [] { return true; }});
    // "undo" right after the cancelled drag undoes the finished move.
    Point3d afterUndo;
    steps.push_back(
        {[&] {
             DISPID undo = 0;
             const OLECHAR* name = u"undo";
             ASSERT_EQ(editor->GetIDsOfNames(GUID_NULL, &name, 1, 0, &undo), S_OK);
             DISPPARAMS none{nullptr, nullptr, 0, 0};
             EXPECT_EQ(editor->Invoke(undo, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                       S_OK);
             afterUndo = Image()->GetFrame().origin;
             editor->SetEventResult(u"done");
         },
         [] { return true; }});
    bool completed = false;
    const VARIANT_BOOL waited = Wait(editor.Get(), std::move(steps), &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(waited, VARIANT_TRUE);
    EXPECT_EQ(list.resizeFromOppositeCorner, mode) << "two clicks give the mode back";
    ExpectPoint(afterMove, {-5, -3, 0}, "moved");
    ExpectPoint(afterEscape, {-5, -3, 0}, "Escape leaves the image where it was");
    EXPECT_FALSE(editing);
    ExpectPoint(afterUndo, {0, 0, 0}, "undo after the cancelled drag");
    EXPECT_FALSE(Image()->handlesShown);
}

TEST_F(BackgroundImageWindowTest, DraggingTheTurnHandleTurnsTheImageAboutItsCentre) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> placed = PlaceImage();
    ASSERT_TRUE(placed);
    // The handle acts at the top edge's middle (4, 2) about the centre (4, 1); to (1, 1) is a quarter turn.
    std::vector<Step> steps;
    steps.push_back(FitView());
    for (Step& s :
         Drag([this] { return HandlePoint(*top, 4); }, [] { return Image()->handleHovered[4]; }, {1, 1, 0}))
        steps.push_back(std::move(s));
    steps.push_back({[&] { editor->SetEventResult(u"done"); }, [] { return true; }});
    bool completed = false;
    const VARIANT_BOOL waited = Wait(editor.Get(), std::move(steps), &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(waited, VARIANT_TRUE);
    const ParamPlane& frame = placed->GetFrame();
    ExpectPoint(frame.xAxis, {0, 1, 0}, "x axis turned");
    ExpectPoint(frame.yAxis, {-1, 0, 0}, "y axis turned");
    ExpectPoint(frame.origin, {5, -3, 0}, "turned about the centre");
    ExpectPoint(placed->Center(), {4, 1, 0}, "the centre stays");
    EXPECT_EQ(placed->GetWidth(), 8);
    editor->GetUndoStack().Undo();
    ExpectPoint(placed->GetFrame().origin, {0, 0, 0}, "undone");
}

TEST_F(BackgroundImageWindowTest, AClickOnTheTurnHandleOpensTheWheelAndAClickBesideItClosesItUnturned) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> placed = PlaceImage();
    ASSERT_TRUE(placed);
    const ParamPlane before = placed->GetFrame();
    bool wheelSeen = false;
    std::vector<Step> steps;
    steps.push_back(FitView());
    for (Step& s : Click(4, [&] { return wheelSeen = GetObjectFrame().wheelShown; }))
        steps.push_back(std::move(s));
    // The open wheel as the viewport draws it (drawn off the screen: the wait must not run the loop).
    steps.push_back({[this] {
                         DeviceRecord* record = nullptr;
                         TextureBitmap frame;
                         if (top->Render(false, 400, 300, &record) && record &&
                             Direct3D::CopyRenderTargetToBitmap(*record, frame)) {
                             for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
                                 frame.pixels[i] = 255;
                             EXPECT_TRUE(WritePngFile(uitest::TestOutputDir() + "/bgimage_wheel.png", frame));
                         }
                     },
                     [] { return true; }});
    // In the view but far from the wheel and the image: the wheel's pick ends without a turn.
    steps.push_back({[this] {
                         const Pixel away = At({-9, 5, 0});
                         uitest::MoveMouse(away.sx + 1, away.sy);
                         uitest::MoveMouse(away.sx, away.sy);
                         uitest::PressButton(1, true);
                         uitest::PressButton(1, false);
                     },
                     [] { return !GetObjectFrame().wheelShown; }});
    steps.push_back({[&] { editor->SetEventResult(u"done"); }, [] { return true; }});
    bool completed = false;
    const VARIANT_BOOL waited = Wait(editor.Get(), std::move(steps), &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(waited, VARIANT_TRUE);
    EXPECT_TRUE(wheelSeen) << "the click opened the rotation wheel";
    ExpectPoint(placed->GetFrame().origin, before.origin, "not moved");
    ExpectPoint(placed->GetFrame().xAxis, before.xAxis, "not turned");
    EXPECT_FALSE(editor->GetUndoStack().CanUndo()) << "an unchanged frame records no step";
}

} // namespace
