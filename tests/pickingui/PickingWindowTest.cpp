// Point picking in the main window under Xvfb: real pointer and key input (XTest) over the top viewport
// of the layout's view panel, on a small model (a line, a circle, two crossing lines, a box over a lower
// line). Each snap kind ends a wait exactly at its point; the snap radius, Alt, hidden points, straight-
// snap activation, the distance constraint and the press timing that tells a click from a construction-
// line drag are checked while the wait runs; two waits feed the line factory from end to end. Screenshots
// of the view with its markers and labels are taken while the picker waits.
#include "../picking/CreatedLine.h"
#include "InputScript.h"
#include "MainWindowViews.h"
#include "UiTestHarness.h"

#include "core/Init.h"
#include "core/SettingsFile.h"
#include "display/ObjectFrame.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factories/curves/MoveFactories.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "geometry/BRep.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/CComClassPtr.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/ScriptValueObjects.h"
#include "input/ObjectFrameDrags.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "objectmodel/DocumentListInterfaces.h"
#include "objectmodel/DrawingAidsObject.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Step = InputScript::Step;

// A PNG of what the screen shows in the rectangle (viewports present into X windows of their own).
bool SaveScreen(const PixelRect& r, const std::string& name) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.Width(), r.Height());
    if (!pixbuf)
        return false;
    const std::string path = uitest::TestOutputDir() + "/" + name + ".png";
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

// A key held down or let go through XTest (the harness presses keys only as whole strokes).
void HoldKey(const char* keysym, bool down) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysym)), down, CurrentTime);
    XSync(display, False);
}

ComPtr<IVynPoint> ScriptPoint(const Point3d& p) {
    ComPtr<IVynPoint> point;
    CreateScriptPoint(p, &point);
    return point;
}

int CountConstructionLines() {
    int n = 0;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        n += AsConstructionLine(object.Get()) != nullptr;
    return n;
}

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The model: a line, a circle, two lines crossing, and a box over the far end of a line below it.
const Point3d kLineStart(0, 0, 0), kLineEnd(6, 2, 0);
const Point3d kCircleCentre(-5, 5, 0);
constexpr double kCircleRadius = 2;
const Point3d kCross1a(2, 6, 0), kCross1b(7, 9, 0), kCross2a(2, 9, 0), kCross2b(7, 6, 0);
const Point3d kCrossing(4.5, 7.5, 0);
const Point3d kLowStart(-7, -4, -5), kLowEnd(-3, -4, -5); // the end lies below the box
const Point3d kBoxCorner(-4, -6, -2);

class PickingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = UseFreshSettingsFile("picking");
        GetGeometryDatabase()->BeginNewDocument();
        // A command starts with no picked points (so no base point either).
        GetPickedPointHistory().Clear();
        aids.objectSnapRadius = 10;
        aids.objectSnapMarkerDisplayRadius = 10;
        aids.straightSnapActivateDistance = 5;
        aids.straightSnapKeepActiveDistance = 12;
        PointPickerSettings& s = GetPointPickerSettings();
        s = PointPickerSettings();
        s.drawingAids = [this]() -> const DrawingAidsSettings& { return aids; };
        s.gridSnapSize = [] { return 1.0; };
        s.showHiddenLines = [this] { return showHiddenLines; };
        panel = OpenMainWindowWithViews(main);
        ASSERT_NE(panel, nullptr);
        top = panel->GetViewport(ViewportKind_Top);
        AddModel();
        top->ResetOrFit(ResetMode_FitAllOrReset);
        Repaint();
    }
    void TearDown() override {
        HoldKey("Alt_L", false);
        CloseMainWindow(main);
        GetPointPickerSettings() = PointPickerSettings();
        objects.clear();
        GetGeometryDatabase()->BeginNewDocument();
        std::filesystem::remove(ini);
    }

    void Add(GeomObjectBase* object) {
        CComClassPtr<GeomObjectBase> held(object);
        GetGeometryDatabase()->AddObject(held.Get());
        objects.push_back(held);
    }
    void AddModel() {
        Add(CreateLineObject(kLineStart, kLineEnd));
        Add(CreateCircleObject(ParamPlane(kCircleCentre, {1, 0, 0}, {0, 1, 0}), kCircleRadius, nullptr));
        Add(CreateLineObject(kCross1a, kCross1b));
        Add(CreateLineObject(kCross2a, kCross2b));
        Add(CreateLineObject(kLowStart, kLowEnd));
        Add(CreateBoxObject(ParamPlane(kBoxCorner, {1, 0, 0}, {0, 1, 0}), 3, 4, 2));
    }
    // Until the top view painted again (so its hit-test map and meshes are current).
    void Repaint() {
        const std::uint64_t painted = top->GetPaintCount();
        top->Invalidate();
        ASSERT_TRUE(uitest::WaitFor([&] { return top->GetPaintCount() > painted; }));
        uitest::Settle();
    }

    // The client position of a model point in the top view, moved by whole pixels; and on the screen.
    struct Pixel {
        int x = 0, y = 0;   // client
        int sx = 0, sy = 0; // screen
    };
    Pixel At(const Point3d& p, int dx = 0, int dy = 0) const {
        Point2d s;
        top->GetCamera().ProjectPoints(1, &p, &s);
        Pixel px;
        px.x = int(std::lround(s.x)) + dx;
        px.y = int(std::lround(s.y)) + dy;
        px.sx = px.x;
        px.sy = px.y;
        top->ClientToScreen(&px.sx, &px.sy);
        return px;
    }
    Point2d Projected(const Point3d& p) const {
        Point2d s;
        top->GetCamera().ProjectPoints(1, &p, &s);
        return s;
    }

    // A client pixel of the top view with its screen position.
    Pixel Client(int x, int y) const {
        Pixel px;
        px.x = px.sx = x;
        px.y = px.sy = y;
        top->ClientToScreen(&px.sx, &px.sy);
        return px;
    }
    // Where a step aims, worked out when the step runs: the panes beside the view panel may still change
    // the viewports' places while a test runs.
    using Aim = std::function<Pixel()>;
    Aim Aimed(const Point3d& p, int dx = 0, int dy = 0) const {
        return [this, p, dx, dy] { return At(p, dx, dy); };
    }

    // Steps: the pointer to a pixel (done when the picker tracked it), a click there, a screenshot once
    // the view painted what the picker shows.
    static Step MoveTo(PointPicker& picker, Aim aim) {
        auto px = std::make_shared<Pixel>();
        // By way of the pixel beside it: a pointer already there (a viewport moved under it) would give
        // no move at all.
        auto move = [px] {
            uitest::MoveMouse(px->sx + 1, px->sy);
            uitest::MoveMouse(px->sx, px->sy);
        };
        return {[px, aim, move] {
                    *px = aim();
                    move();
                },
                [&picker, px, aim, move] {
                    if (picker.GetCursorX() == px->x && picker.GetCursorY() == px->y)
                        return true;
                    // The viewport moved before the pointer came: aim again.
                    const Pixel now = aim();
                    if (now.x != px->x || now.y != px->y || now.sx != px->sx || now.sy != px->sy) {
                        *px = now;
                        move();
                    }
                    return false;
                }};
    }
    static Step ClickAt(Aim aim) {
        return {[aim] {
                    const Pixel px = aim();
                    uitest::MoveMouse(px.sx, px.sy);
                    uitest::PressButton(1, true);
                    uitest::PressButton(1, false);
                },
                {}};
    }
    Step Screenshot(const std::string& name) {
        auto painted = std::make_shared<std::uint64_t>(0);
        return {[this, painted] {
                    *painted = top->GetPaintCount();
                    top->Invalidate();
                },
                [this, painted, name] {
                    if (top->GetPaintCount() <= *painted)
                        return false;
                    EXPECT_TRUE(SaveScreen(top->GetScreenRect(), name)) << name;
                    return true;
                }};
    }
    static Step Check(std::function<void()> check) {
        return {std::move(check), [] { return true; }};
    }
    static Step CancelWait(PointPickerObject* picker) {
        return {[picker] { picker->cancel(); }, [] { return true; }};
    }

    // Runs a wait with the steps; answers the wait's result.
    VARIANT_BOOL Wait(PointPickerObject* picker, std::vector<Step> steps, bool* completed) {
        InputScript input(picker, std::move(steps));
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(picker->waitForEvent(&result), S_OK);
        *completed = input.Completed();
        return result;
    }

    std::filesystem::path ini;
    DrawingAidsSettings aids;
    bool showHiddenLines = false;
    std::unique_ptr<CMainWindow> main;
    ViewPanel* panel = nullptr;
    Viewport* top = nullptr;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
};

TEST_F(PickingWindowTest, EachSnapKindFinishesExactlyAtItsPoint) {
    // Tangent points from the base point (d from the centre) lie acos(r / d) off the line to it.
    const Point3d tanBase(0, 5, 0);
    const double a = std::acos(kCircleRadius / 5.0);
    const Point3d tangent(kCircleCentre.x + kCircleRadius * std::cos(a),
                          kCircleCentre.y + kCircleRadius * std::sin(a), 0);
    // The foot of the perpendicular from (1, 3) on the line from the origin to (6, 2): t = 0.3.
    const Point3d perpBase(1, 3, 0), foot(1.8, 0.6, 0);
    struct Case {
        const char* name;
        Point3d at;
        ObjectSnap_Type kind;
        const Point3d* base;
        double tolerance;
    };
    const Case cases[] = {
        {"end", kLineEnd, ObjectSnap_End, nullptr, 0},
        {"int", kCrossing, ObjectSnap_Int, nullptr, 1e-9},
        {"quad", {kCircleCentre.x, kCircleCentre.y - kCircleRadius, 0}, ObjectSnap_Quad, nullptr, 1e-12},
        {"tan", tangent, ObjectSnap_Tan, &tanBase, 1e-7},
        {"perp", foot, ObjectSnap_Perp, &perpBase, 1e-9},
    };
    for (const Case& c : cases) {
        GetPickedPointHistory().Clear();
        ComPtr<PointPickerObject> picker = NewPointPicker();
        if (c.base) {
            ASSERT_EQ(picker->setBasePt(ScriptPoint(*c.base).Get()), S_OK);
        }
        PointPicker& p = picker->Picker();
        bool completed = false;
        const VARIANT_BOOL result =
            Wait(picker.Get(),
                 {MoveTo(p, Aimed(c.at, 4, -2)), MoveTo(p, Aimed(c.at, 3, -2)),
                  Screenshot(std::string("picking_snap_") + c.name), ClickAt(Aimed(c.at, 3, -2))},
                 &completed);
        EXPECT_TRUE(completed) << c.name;
        EXPECT_EQ(result, VARIANT_TRUE) << c.name;
        ASSERT_TRUE(p.HasPoint()) << c.name;
        ExpectNear(p.GetCurrentPoint(), c.at, c.tolerance, c.name);
        ASSERT_FALSE(p.GetCurrentSnaps().empty()) << c.name;
        bool found = false;
        for (const ObjectSnapInfo& s : p.GetCurrentSnaps())
            found |= s.type == c.kind;
        EXPECT_TRUE(found) << c.name;
    }
}

TEST_F(PickingWindowTest, AnEndElevenPixelsAwayDoesNotSnapWithRadiusTen) {
    aids.objectSnapOn = aids.objectSnapOnSrf = false;
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    // Straight down from the end, so nothing else of the model is near.
    double offset11 = 0;
    const Aim near = [this] {
        const Point2d end = Projected(kLineEnd);
        return Client(int(std::lround(end.x)), int(std::floor(end.y + 9.5)));
    };
    const Aim far = [this, &offset11] {
        const Point2d end = Projected(kLineEnd);
        const Pixel px = Client(int(std::lround(end.x)), int(std::ceil(end.y + 11)));
        offset11 = std::hypot(px.x - end.x, px.y - end.y);
        return px;
    };
    std::vector<int> kinds9, kinds11;
    auto kinds = [&p](std::vector<int>& out) {
        out.clear();
        for (const ObjectSnapInfo& s : p.GetCurrentSnaps())
            out.push_back(s.type);
    };
    bool completed = false;
    const VARIANT_BOOL result = Wait(picker.Get(),
                                     {MoveTo(p, near), Check([&] { kinds(kinds9); }), MoveTo(p, far),
                                      Check([&] { kinds(kinds11); }), ClickAt(far)},
                                     &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(kinds9, std::vector<int>{ObjectSnap_End}) << "within the radius";
    EXPECT_GE(offset11, 11);
    EXPECT_TRUE(kinds11.empty()) << "from " << offset11 << " pixels";
    EXPECT_TRUE(p.GetCurrentSnaps().empty());
    EXPECT_EQ(p.GetCurrentPoint().z, 0) << "on the construction plane";
    EXPECT_GT(PointDistance(p.GetCurrentPoint(), kLineEnd), 0.01);
}

TEST_F(PickingWindowTest, HoldingAltTurnsOffStraightAndGridSnaps) {
    aids.objectSnap = false;
    aids.gridSnap = true;
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    const Point3d base(-1, 3, 0);
    ASSERT_EQ(picker->setBasePt(ScriptPoint(base).Get()), S_OK);
    // Along +x from the base, 2 pixels off the straight-snap line, between grid lines.
    const Point2d b = Projected(base);
    const Point2d unit = Projected({base.x + 1, base.y, 0});
    const double pixelsPerUnit = unit.x - b.x;
    ASSERT_GT(pixelsPerUnit, 8);
    const Aim first = Aimed({base.x + 2.4, base.y, 0}, 0, -2),
              second = Aimed({base.x + 3.4, base.y, 0}, 0, -2);
    Point3d snapped, loose;
    bool snappedStraight = false, looseStraight = true;
    bool completed = false;
    Wait(picker.Get(),
         {MoveTo(p, first),
          Screenshot("picking_straight_snap_grid"),
          Check([&] {
              snapped = p.GetCurrentPoint();
              snappedStraight = !p.DisplayStraightSnaps().empty();
          }),
          {[] { HoldKey("Alt_L", true); }, [] { return true; }},
          MoveTo(p, second),
          Check([&] {
              loose = p.GetCurrentPoint();
              looseStraight = !p.DisplayStraightSnaps().empty();
          }),
          {[] { HoldKey("Alt_L", false); }, [] { return true; }},
          CancelWait(picker.Get())},
         &completed);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(snappedStraight);
    ExpectNear(snapped, {base.x + 2, base.y, 0}, 1e-9, "on the straight snap, at a grid step");
    EXPECT_FALSE(looseStraight) << "Alt held";
    EXPECT_GT(std::fabs(loose.y - base.y), 0.5 / pixelsPerUnit) << "off the straight-snap line";
    EXPECT_GT(std::fabs(loose.x - std::round(loose.x)), 0.05) << "between grid lines";
}

TEST_F(PickingWindowTest, AnEndBehindTheBoxSnapsOnlyWithHiddenLinesShown) {
    aids.objectSnapOn = aids.objectSnapOnSrf = false;
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    auto hasEnd = [&p] {
        for (const ObjectSnapInfo& s : p.GetCurrentSnaps())
            if (s.type == ObjectSnap_End)
                return true;
        return false;
    };
    bool hidden = true, open = false, shown = false;
    Point3d shownPoint;
    bool completed = false;
    Wait(picker.Get(),
         {MoveTo(p, Aimed(kLowEnd, 2, 2)), Check([&] { hidden = hasEnd(); }),
          MoveTo(p, Aimed(kLowStart, 2, 2)), Check([&] { open = hasEnd(); }),
          Check([&] { showHiddenLines = true; }), MoveTo(p, Aimed(kLowEnd, 3, 2)),
          Screenshot("picking_hidden_end_shown"), Check([&] {
              shown = hasEnd();
              shownPoint = p.GetCurrentPoint();
          }),
          CancelWait(picker.Get())},
         &completed);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(hidden) << "the end is behind the box";
    EXPECT_TRUE(open) << "the other end is in the open";
    EXPECT_TRUE(shown) << "hidden lines shown";
    ExpectNear(shownPoint, kLowEnd, 0);
}

TEST_F(PickingWindowTest, StraightSnapActivatesWithinFivePixelsAndHoldsToTheKeepDistance) {
    aids.objectSnap = false;
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    const Point3d base(-1, 3, 0);
    ASSERT_EQ(picker->setBasePt(ScriptPoint(base).Get()), S_OK);
    // Whole pixels above the line y = b.y, 100 pixels along: the distance is the offset plus the
    // fraction of b.y.
    struct Case {
        int offset;
        bool active;
    };
    const Case cases[] = {{6, false}, {4, true}, {8, true}, {11, true}, {13, false}, {6, false}};
    std::vector<Step> steps;
    std::vector<int> seen(std::size(cases), -1);
    std::vector<double> distance(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int offset = cases[i].offset;
        double& d = distance[i];
        steps.push_back(MoveTo(p, [this, base, offset, &d] {
            const Point2d b = Projected(base);
            const Pixel px = Client(int(std::lround(b.x)) + 100, int(std::floor(b.y)) - offset);
            d = b.y - px.y;
            return px;
        }));
        if (i == 2)
            steps.push_back(Screenshot("picking_straight_snap_kept"));
        steps.push_back(Check([&p, &seen, i] { seen[i] = !p.DisplayStraightSnaps().empty(); }));
    }
    steps.push_back(CancelWait(picker.Get()));
    bool completed = false;
    Wait(picker.Get(), std::move(steps), &completed);
    EXPECT_TRUE(completed);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[i], int(cases[i].active)) << distance[i] << " pixels off the line, step " << i;
}

TEST_F(PickingWindowTest, DistanceConstraintKeepsEveryTrackedPointAtTheDistance) {
    aids.objectSnap = false;
    aids.straightSnap = false;
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    const Point3d base(1, 4, 0);
    ASSERT_EQ(picker->setBasePt(ScriptPoint(base).Get()), S_OK);
    ASSERT_EQ(picker->setDistanceConstraint(5), S_OK);
    std::vector<Point3d> tracked;
    int calls = 0;
    p.BindCallback([&](PointPicker* picker) {
        ++calls;
        tracked.push_back(picker->GetCurrentPoint());
    });
    std::vector<Step> steps;
    for (const Point3d& to : {Point3d(6, 6, 0), Point3d(-2, 8, 0), Point3d(1.5, 3.5, 0), Point3d(-4, 0, 0)})
        steps.push_back(MoveTo(p, Aimed(to)));
    // The pointer put on the pixel it is on gives no new move, and a press there tracks the same pixel:
    // the bound functions are not called again for it.
    int callsBefore = -1;
    steps.push_back(Check([&] { callsBefore = calls; }));
    steps.push_back({[this, &p] {
                         const Pixel px = Client(int(p.GetCursorX()), int(p.GetCursorY()));
                         uitest::MoveMouse(px.sx, px.sy);
                     },
                     [] { return true; }});
    steps.push_back(Screenshot("picking_distance_constraint"));
    steps.push_back(ClickAt(Aimed({-4, 0, 0})));
    bool completed = false;
    const VARIANT_BOOL result = Wait(picker.Get(), std::move(steps), &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(result, VARIANT_TRUE);
    ASSERT_GE(tracked.size(), 4u);
    for (const Point3d& t : tracked)
        EXPECT_NEAR(PointDistance(t, base), 5, 1e-9);
    EXPECT_NEAR(PointDistance(p.GetCurrentPoint(), base), 5, 1e-9);
    EXPECT_EQ(calls, callsBefore) << "the same pixel fires nothing again";
}

TEST_F(PickingWindowTest, AQuickPressPicksAndAHeldPressDrawsAConstructionLine) {
    aids.objectSnap = false;
    aids.straightSnap = false;
    const Point3d at(-1, 3, 0);
    {
        // Press, a move of 20 pixels and the release, given at once: well within 220 ms.
        ComPtr<PointPickerObject> picker = NewPointPicker();
        PointPicker& p = picker->Picker();
        bool completed = false;
        const VARIANT_BOOL result = Wait(picker.Get(),
                                         {MoveTo(p, Aimed(at)),
                                          MoveTo(p, Aimed(at, 1, 0)),
                                          {[] {
                                               int x = 0, y = 0;
                                               platform::gtk::GetCursorPos(x, y);
                                               uitest::PressButton(1, true);
                                               uitest::MoveMouse(x + 21, y);
                                               uitest::PressButton(1, false);
                                           },
                                           {}}},
                                         &completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(result, VARIANT_TRUE) << "a quick press picks";
        EXPECT_EQ(CountConstructionLines(), 0);
        EXPECT_FALSE(p.IsCreatingLine());
    }
    {
        // Press, held past the delay (the wait ends at the condition, not after a fixed time), then
        // moved 20 pixels and released: a construction line, and the wait goes on.
        ComPtr<PointPickerObject> picker = NewPointPicker();
        PointPicker& p = picker->Picker();
        auto pressedAt = std::make_shared<std::uint64_t>(0);
        bool creating = false;
        Point3d start, end, pressPoint, endPoint;
        bool pressPicked = false, endPicked = false;
        int pressX = 0, pressY = 0;
        bool completed = false;
        const VARIANT_BOOL result =
            Wait(picker.Get(),
                 {MoveTo(p, Aimed(at)),
                  MoveTo(p, Aimed(at, 1, 0)),
                  MoveTo(p, Aimed(at)),
                  Check([&] {
                      pressX = int(p.GetCursorX());
                      pressY = int(p.GetCursorY());
                      pressPicked =
                          top->PickPointOnPlane(p.GetCursorX(), p.GetCursorY(), ParamPlane(), &pressPoint);
                  }),
                  {[pressedAt] {
                       *pressedAt = platform::GetTickCount64();
                       uitest::PressButton(1, true);
                   },
                   [pressedAt] { return platform::GetTickCount64() >= *pressedAt + 300; }},
                  // 20 pixels from the press, wherever the viewport is by now.
                  {[this, &pressX, &pressY] {
                       const Pixel to = Client(pressX + 20, pressY);
                       uitest::MoveMouse(to.sx, to.sy);
                   },
                   [&p] { return p.IsCreatingLine(); }},
                  MoveTo(p, [this, &pressX, &pressY] { return Client(pressX + 21, pressY); }),
                  Check([&] {
                      creating = p.IsCreatingLine();
                      endPicked =
                          top->PickPointOnPlane(p.GetCursorX(), p.GetCursorY(), ParamPlane(), &endPoint);
                  }),
                  Screenshot("picking_construction_line_drag"),
                  {[] { uitest::PressButton(1, false); }, [] { return CountConstructionLines() == 1; }},
                  Check([&] {
                      for (const auto& object : GetGeometryDatabase()->GetObjects())
                          if (ConstructionLine* line = AsConstructionLine(object.Get())) {
                              start = line->GetLine().start;
                              end = line->GetLine().end;
                          }
                  }),
                  CancelWait(picker.Get())},
                 &completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(result, VARIANT_FALSE) << "the wait went on until it was cancelled";
        EXPECT_TRUE(creating);
        EXPECT_EQ(CountConstructionLines(), 1);
        ASSERT_TRUE(pressPicked && endPicked);
        ExpectNear(start, pressPoint, 1e-9, "the line starts where the press was");
        ExpectNear(end, endPoint, 1e-9, "and ends where the button came up");
    }
}

TEST_F(PickingWindowTest, TwoWaitsDrawALineFromAnEndToAGridPoint) {
    aids.gridSnap = true;
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"line", nullptr, &factory), S_OK);
    AddActiveFactory(factory.Get());
    ComPtr<IVynGeometryFactoryInput> first, second;
    ASSERT_EQ(factory->getInput(0, &first), S_OK);
    ASSERT_EQ(factory->getInput(1, &second), S_OK);

    // First wait: a click 3 pixels from the line's end.
    ComPtr<PointPickerObject> a = NewPointPicker();
    ASSERT_EQ(a->bindResultPt(first.Get()), S_OK);
    bool completed = false;
    EXPECT_EQ(Wait(a.Get(),
                   {MoveTo(a->Picker(), Aimed(kLineEnd, 4, 3)), MoveTo(a->Picker(), Aimed(kLineEnd, 3, 3)),
                    ClickAt(Aimed(kLineEnd, 3, 3))},
                   &completed),
              VARIANT_TRUE);
    EXPECT_TRUE(completed);
    ExpectNear(a->Picker().GetCurrentPoint(), kLineEnd, 0, "the first point is the end");

    // Second wait: the preview follows the grid-snapped cursor, and the click ends it on a grid point.
    // Points away from the base's straight-snap lines and from the model.
    ComPtr<PointPickerObject> b = NewPointPicker();
    ASSERT_EQ(b->bindResultPt(second.Get()), S_OK);
    PointPicker& p = b->Picker();
    const Point3d targets[] = {{3.4, 4.6, 0}, {2.3, -2.6, 0}};
    std::vector<Point3d> previewEnds;
    std::vector<bool> previewStarts;
    std::vector<Step> steps;
    for (const Point3d& t : targets) {
        steps.push_back(MoveTo(p, Aimed(t)));
        steps.push_back(Check([&] {
            Point3d s, e;
            if (CreatedLine(factory.Get(), &s, &e)) {
                previewStarts.push_back(s == kLineEnd);
                previewEnds.push_back(e);
            }
        }));
    }
    steps.push_back(Screenshot("picking_line_preview"));
    steps.push_back(ClickAt(Aimed(targets[1])));
    EXPECT_EQ(Wait(b.Get(), std::move(steps), &completed), VARIANT_TRUE);
    EXPECT_TRUE(completed);
    ASSERT_EQ(previewEnds.size(), std::size(targets)) << "a preview after every move";
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        EXPECT_TRUE(previewStarts[i]);
        const Point3d grid(std::round(targets[i].x), std::round(targets[i].y), 0);
        ExpectNear(previewEnds[i], grid, 0, "the preview ends on the grid point under the cursor");
    }
    Point3d s, e;
    ASSERT_TRUE(CreatedLine(factory.Get(), &s, &e));
    ASSERT_EQ(factory->commit(), S_OK);
    Curve* committed = nullptr;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (Curve* c = AsKind<Curve>(object.Get()); c && c->GetStartPoint() == kLineEnd)
            committed = c;
    ASSERT_NE(committed, nullptr);
    EXPECT_TRUE(committed->IsHitTestOn()) << "committed";
    EXPECT_EQ(committed->GetStartPoint(), kLineEnd) << "exactly at the end";
    ExpectNear(committed->GetEndPoint(), {std::round(targets[1].x), std::round(targets[1].y), 0}, 0);
    RemoveActiveFactory(factory.Get());
    Repaint();
    EXPECT_TRUE(SaveScreen(top->GetScreenRect(), "picking_line_committed"));
}

TEST_F(PickingWindowTest, OnlySnapFunctionsWithoutAPointGiveNoPointAndNoPick) {
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    ASSERT_EQ(picker->put_onlyUseSnapFunc(VARIANT_TRUE), S_OK);
    // Over the line's end: an object snap would hold there, but only snap functions may give a point.
    bool hadPoint = true, pickedByClick = true;
    const Point3d offered(2, -3, 0);
    bool completed = false;
    const VARIANT_BOOL result =
        Wait(picker.Get(),
             {MoveTo(p, Aimed(kLineEnd, 3, 2)), Check([&] { hadPoint = p.HasPoint(); }),
              ClickAt(Aimed(kLineEnd, 3, 2)), Check([&] { pickedByClick = p.HasPicked(); }),
              // A script snap point is one a click may pick.
              Check([&] { EXPECT_EQ(picker->addSnapPoint(ScriptPoint(offered).Get(), nullptr), S_OK); }),
              MoveTo(p, Aimed(offered, 4, 1)), MoveTo(p, Aimed(offered, 3, 1)),
              Screenshot("picking_only_snap_func"), ClickAt(Aimed(offered, 3, 1))},
             &completed);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(hadPoint) << "no current point over an object snap";
    EXPECT_FALSE(pickedByClick) << "a click without a point picks nothing";
    EXPECT_EQ(result, VARIANT_TRUE) << "the offered point is picked";
    ExpectNear(p.GetCurrentPoint(), offered, 0);
}

TEST_F(PickingWindowTest, TypedCoordinatesFinishOnTheThirdWhileTheMouseMoves) {
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    bool pickedEarly = true;
    Point3d afterX, afterY;
    bool completed = false;
    const VARIANT_BOOL result =
        Wait(picker.Get(),
             {MoveTo(p, Aimed({-1, 3, 0})), Check([&] { EXPECT_EQ(picker->setX(1.5), S_OK); }),
              MoveTo(p, Aimed({3, -1, 0})), Check([&] { afterX = p.GetCurrentPoint(); }),
              Check([&] { EXPECT_EQ(picker->setY(-2), S_OK); }), MoveTo(p, Aimed({-3, 4, 0})), Check([&] {
                  afterY = p.GetCurrentPoint();
                  pickedEarly = p.HasPicked();
              }),
              Check([&] { EXPECT_EQ(picker->setZ(4), S_OK); })},
             &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(result, VARIANT_TRUE) << "the third coordinate finishes";
    EXPECT_EQ(afterX.x, 1.5) << "x stays locked while the mouse moves";
    EXPECT_EQ(afterY.x, 1.5);
    EXPECT_EQ(afterY.y, -2);
    EXPECT_FALSE(pickedEarly);
    ExpectNear(p.GetCurrentPoint(), {1.5, -2, 4}, 0);
    ASSERT_FALSE(GetPickedPointHistory().points.empty());
    ExpectNear(GetPickedPointHistory().points.back(), {1.5, -2, 4}, 0);
}

TEST_F(PickingWindowTest, DivisionSnapFourOffersEveryQuarter) {
    for (bool* kind : {&aids.objectSnapEnd, &aids.objectSnapMid, &aids.objectSnapOn, &aids.objectSnapOnSrf,
                       &aids.objectSnapPerp, &aids.objectSnapTan})
        *kind = false;
    const Point3d from(1, -5, 0), to(7, -5, 0);
    ConstructionLine* line = CreateConstructionLine(Line3d(from, to), true);
    Add(line);
    line->SetDivisionSnap(true, 4);
    Repaint();
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    const double quarters[] = {0, 0.25, 0.5, 0.75, 1};
    std::vector<Point3d> seen(std::size(quarters));
    std::vector<bool> div(std::size(quarters), false);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < std::size(quarters); ++i) {
        const Point3d at = from + (to - from) * quarters[i];
        steps.push_back(MoveTo(p, Aimed(at, 3, -2)));
        if (i == 3)
            steps.push_back(Screenshot("picking_division_snap"));
        steps.push_back(Check([&p, &seen, &div, i] {
            seen[i] = p.GetCurrentPoint();
            for (const ObjectSnapInfo& s : p.GetCurrentSnaps())
                div[i] = div[i] || s.type == ObjectSnap_Div;
        }));
    }
    steps.push_back(ClickAt(Aimed(from + (to - from) * 0.75, 3, -2)));
    bool completed = false;
    EXPECT_EQ(Wait(picker.Get(), std::move(steps), &completed), VARIANT_TRUE);
    EXPECT_TRUE(completed);
    for (std::size_t i = 0; i < std::size(quarters); ++i) {
        EXPECT_TRUE(div[i]) << quarters[i];
        ExpectNear(seen[i], from + (to - from) * quarters[i], 1e-9, "a division");
    }
    ExpectNear(p.GetCurrentPoint(), {5.5, -5, 0}, 1e-9, "picked at three quarters");
}

TEST_F(PickingWindowTest, ANestedWaitLeavesTheOuterHistoryAsItWas) {
    // One point in the history, picked by a click on the line's end.
    {
        ComPtr<PointPickerObject> first = NewPointPicker();
        bool completed = false;
        ASSERT_EQ(Wait(first.Get(),
                       {MoveTo(first->Picker(), Aimed(kLineEnd, 3, 2)), ClickAt(Aimed(kLineEnd, 3, 2))},
                       &completed),
                  VARIANT_TRUE);
    }
    ASSERT_EQ(GetPickedPointHistory().points.size(), 1u);
    ComPtr<PointPickerObject> outer = NewPointPicker();
    ComPtr<PointPickerObject> inner = NewPointPicker();
    bool innerHadBase = true, innerCompleted = false;
    VARIANT_BOOL innerResult = VARIANT_FALSE;
    std::vector<Point3d> afterInner;
    bool outerBase = false;
    Point3d base;
    bool completed = false;
    Wait(outer.Get(),
         {MoveTo(outer->Picker(), Aimed({-1, 3, 0})),
          // The nested wait runs inside the outer one, with mouse input of its own.
          Check([&] {
              PointPicker& p = inner->Picker();
              innerResult = Wait(inner.Get(),
                                 {MoveTo(p, Aimed(kCrossing, 3, 2)), Check([&] {
                                      Point3d b;
                                      innerHadBase = p.GetBasePoint(&b);
                                  }),
                                  ClickAt(Aimed(kCrossing, 3, 2))},
                                 &innerCompleted);
              afterInner = GetPickedPointHistory().points;
              outerBase = outer->Picker().GetBasePoint(&base);
          }),
          CancelWait(outer.Get())},
         &completed);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(innerCompleted);
    EXPECT_EQ(innerResult, VARIANT_TRUE);
    EXPECT_FALSE(innerHadBase) << "the nested wait starts with an empty history";
    ExpectNear(inner->Picker().GetCurrentPoint(), kCrossing, 1e-9, "its own pick");
    ASSERT_EQ(afterInner.size(), 1u);
    ExpectNear(afterInner[0], kLineEnd, 0, "the outer history as it was");
    EXPECT_TRUE(outerBase);
    ExpectNear(base, kLineEnd, 0);
}

TEST_F(PickingWindowTest, TheThreePointRectangleOffersItsSquareCorner) {
    const Point3d a(1, -5, 0), b(4, -5, 0), square(4, -8, 0), otherSquare(4, -2, 0);
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"rect3pts", nullptr, &factory), S_OK);
    Variant va, vb;
    ASSERT_EQ(PointToVariant(a, &va), S_OK);
    ASSERT_EQ(PointToVariant(b, &vb), S_OK);
    ASSERT_EQ(factory->setInput(0, va), S_OK);
    ASSERT_EQ(factory->setInput(1, vb), S_OK);
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    BSTR member = SysAllocString(u"customSnap");
    ASSERT_EQ(picker->addSnapFunc(factory.Get(), member), S_OK);
    SysFreeString(member);
    // Of the two square corners, the one above the edge: the other lies near the viewport's bottom edge,
    // where the view-controls page takes the pointer.
    const Point3d corner = otherSquare;
    ASSERT_GT(
        std::hypot(Projected(square).x - Projected(corner).x, Projected(square).y - Projected(corner).y), 20)
        << "the corners lie apart on screen";
    bool offered = false, offeredAway = true, offeredWithHeight = true;
    platform::WString label;
    bool completed = false;
    const VARIANT_BOOL result =
        Wait(picker.Get(),
             {MoveTo(p, Aimed({-1, 3, 0})), Check([&] { offeredAway = p.GetSnapFuncPoint(nullptr); }),
              MoveTo(p, Aimed(corner, 4, -2)), MoveTo(p, Aimed(corner, 3, -2)), Check([&] {
                  offered = p.GetSnapFuncPoint(nullptr, &label);
                  EXPECT_EQ(p.DisplaySnapLabel(), label);
              }),
              Screenshot("picking_square_snap"),
              // With a height given there is no square to offer.
              Check([&] { factory->setInput(4, Variant::Double(2)); }), MoveTo(p, Aimed(corner, 4, -2)),
              Check([&] { offeredWithHeight = p.GetSnapFuncPoint(nullptr); }),
              Check([&] { factory->setInput(4, Variant()); }), MoveTo(p, Aimed(corner, 3, -2)),
              ClickAt(Aimed(corner, 3, -2))},
             &completed);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(offeredAway) << "nothing far from the corner";
    EXPECT_TRUE(offered);
    EXPECT_EQ(label, u"Square");
    EXPECT_FALSE(offeredWithHeight);
    EXPECT_EQ(result, VARIANT_TRUE);
    ExpectNear(p.GetCurrentPoint(), corner, 1e-12, "picked exactly at the square corner");
}

TEST_F(PickingWindowTest, TheConicOffersTheApexTangentToBothCurves) {
    // Start on a horizontal line, end on a vertical one: the tangent lines meet at (6, -4).
    Curve* horizontal = CreateLineObject({1, -4, 0}, {3, -4, 0});
    Curve* vertical = CreateLineObject({6, -7, 0}, {6, -5, 0});
    Add(horizontal);
    Add(vertical);
    Repaint();
    const Point3d apex(6, -4, 0);
    auto snappedOn = [](Curve* curve, const Point3d& at) {
        double t = 0;
        EXPECT_TRUE(curve->GetSegment(0)->GetClosestParameter(at, t));
        std::vector<ObjectSnapInfo> snaps{
            ObjectSnapInfo(0, ToIVynGeomObject(curve->GetSegment(0)), t, ObjectSnap_On, at)};
        ComPtr<PickedPoint> picked = NewPickedPoint(at, 0, 0, snaps, nullptr);
        return Variant::Dispatch(picked.Get());
    };
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"conic", nullptr, &factory), S_OK);
    ComPtr<PointPickerObject> picker = NewPointPicker();
    PointPicker& p = picker->Picker();
    const Variant argument = Variant::Dispatch(static_cast<IVynPointPicker*>(picker.Get()));
    Variant ignored;
    // Plain points at the ends: no tangents, nothing offered.
    Variant plain;
    ASSERT_EQ(PointToVariant({2, -4, 0}, &plain), S_OK);
    ASSERT_EQ(factory->setInput(0, plain), S_OK);
    ASSERT_EQ(factory->setInput(1, snappedOn(vertical, {6, -6, 0})), S_OK);
    ASSERT_EQ(InvokeByName(factory.Get(), u"setTanTanSnapPt", DISPATCH_METHOD, &argument, 1, &ignored), S_OK);
    EXPECT_EQ(p.GetCustomSnapPointCount(), 0u);
    ASSERT_EQ(factory->setInput(0, snappedOn(horizontal, {2, -4, 0})), S_OK);
    ASSERT_EQ(InvokeByName(factory.Get(), u"setTanTanSnapPt", DISPATCH_METHOD, &argument, 1, &ignored), S_OK);
    ASSERT_EQ(p.GetCustomSnapPointCount(), 1u);
    Point3d offered;
    platform::WString label;
    ASSERT_TRUE(p.GetCustomSnapPoint(0, &offered, &label));
    ExpectNear(offered, apex, 1e-9, "the tangent lines' meeting point");
    EXPECT_EQ(label, u"Tan/Tan");
    platform::WString shown;
    bool completed = false;
    const VARIANT_BOOL result = Wait(picker.Get(),
                                     {MoveTo(p, Aimed(apex, 4, 3)), MoveTo(p, Aimed(apex, 3, 3)),
                                      Check([&] { shown = p.DisplaySnapLabel(); }),
                                      Screenshot("picking_conic_tan_tan"), ClickAt(Aimed(apex, 3, 3))},
                                     &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(shown, u"Tan/Tan");
    ExpectNear(p.GetCurrentPoint(), offered, 0, "picked at the apex");
}

} // namespace

// Selection with the mouse while no command runs: clicks, Ctrl, windows and drags in the top view.
class SelectionWindowTest : public PickingWindowTest {
protected:
    void TearDown() override {
        HoldKey("Control_L", false);
        PickingWindowTest::TearDown();
    }
    static bool NothingSelected() {
        for (const auto& object : GetGeometryDatabase()->GetObjects()) {
            if (object->IsSelected())
                return false;
            if (const BRep* brep = AsBRep(object.Get()); brep && brep->HasSelectedSubObjects())
                return false;
        }
        return true;
    }
    void ClickOn(const Pixel& px) {
        // Each press lands far enough from the last for the toolkit not to see a double click.
        uitest::MoveMouse(px.sx, px.sy);
        uitest::Click(px.sx, px.sy);
    }
    // A press, moves by steps and a release, once the viewport is idle.
    void DragFromTo(const Pixel& from, const Pixel& to) {
        WaitForIdleViewport();
        uitest::DragInSteps(from.sx, from.sy, to.sx, to.sy);
    }
    // Idle once what was sent so far is handled: the toolkit took it in and the posted messages ran (the
    // check alone holds before a queued press is handled too).
    bool WaitForIdleViewport() {
        uitest::Settle();
        int passes = 0;
        return uitest::WaitFor(
            [this, &passes] { return ++passes > 2 && !ViewportGetCapture() && !top->IsRubberBandShown(); });
    }
    void Snapshot(const std::string& name) {
        Repaint();
        EXPECT_TRUE(SaveScreen(top->GetScreenRect(), name)) << name;
    }
    // The free curves whose bounding box is the one given (within the tolerance).
    int CountLinesWithBox(const Point3d& a, const Point3d& b, double tolerance) {
        int n = 0;
        for (const auto& object : GetGeometryDatabase()->GetObjects()) {
            BoundingBox3d box;
            if (!AsCurve(object.Get()) || !object->GetBoundingBox(&box) || !box.valid)
                continue;
            const Point3d lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
            const Point3d hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
            n += PointDistance(box.min, lo) < tolerance && PointDistance(box.max, hi) < tolerance;
        }
        return n;
    }
};

TEST_F(SelectionWindowTest, AFaceSelectsItsSolidThenItselfAndAnEmptyClickClears) {
    BRep* box = nullptr;
    for (const auto& object : objects)
        if (BRep* b = AsBRep(object.Get()))
            box = b;
    ASSERT_NE(box, nullptr);
    const Point3d onTop = kBoxCorner + Point3d(2.2, 3.3, 2);
    ClickOn(At(onTop));
    ASSERT_TRUE(uitest::WaitFor([&] { return box->IsSelected(); }));
    Snapshot("selection_solid");
    ClickOn(At(onTop, -10, 8));
    ASSERT_TRUE(uitest::WaitFor([&] { return box->HasSelectedFaces(); }));
    EXPECT_FALSE(box->IsSelected());
    Snapshot("selection_face");
    // Empty space, well away from the model.
    ClickOn(At({4, -6, 0}));
    ASSERT_TRUE(uitest::WaitFor(NothingSelected));
    EXPECT_TRUE(GetUndoManager().GetCommandServices().selectionChangedSinceDocumentChange());
}

TEST_F(SelectionWindowTest, CtrlClickNearASelectedCurveDeselectsItThoughTheBoxIsNearer) {
    Curve* low = AsCurve(objects[4].Get());
    ASSERT_NE(low, nullptr);
    low->SetSelected(true);
    Repaint();
    // Above the end that lies under the box, four pixels off the line.
    HoldKey("Control_L", true);
    ClickOn(At(kLowEnd + Point3d(-0.3, 0, 0), 0, 4));
    ASSERT_TRUE(uitest::WaitFor([&] { return !low->IsSelected(); }));
    HoldKey("Control_L", false);
    EXPECT_TRUE(NothingSelected()) << "the box was not taken";
}

TEST_F(SelectionWindowTest, ACrossingWindowTakesWhatItTouchesAPlainOneWhatLiesInside) {
    Curve* line = AsCurve(objects[0].Get());
    ASSERT_NE(line, nullptr);
    // Left to right over the line's upper half only: nothing.
    DragFromTo(At({3, -1, 0}), At({7, 3, 0}));
    ASSERT_TRUE(WaitForIdleViewport());
    uitest::Settle();
    EXPECT_FALSE(line->IsSelected());
    // The same rectangle from right to left touches the line (pressed a little aside from the last release,
    // which the toolkit would otherwise pair with it as a double click).
    DragFromTo(At({7, 3, 0}, 9, -9), At({3, -1, 0}));
    ASSERT_TRUE(uitest::WaitFor([&] { return line->IsSelected(); }));
    EXPECT_EQ(line->GetSelectionBlock().method, SelectionMethod_Window);
    Snapshot("selection_crossing_window");
    ClickOn(At({4, -6, 0}));
    ASSERT_TRUE(uitest::WaitFor(NothingSelected));
    // Left to right round the whole line.
    DragFromTo(At({-1, -1, 0}), At({6.5, 3, 0}));
    ASSERT_TRUE(uitest::WaitFor([&] { return line->IsSelected(); }));
}

TEST_F(SelectionWindowTest, WindowsPassByTheOriginalsAMoveGhostsWhileItPreviews) {
    Curve* line = AsCurve(objects[0].Get());
    ASSERT_NE(line, nullptr);
    ComPtr<ObjectList> list = CreateObjectList();
    list->Add(ToIVynGeomObject(line));
    // The preview lies far off to the side, outside the view.
    ComPtr<MoveFactory> move = MakeCom<MoveFactory>();
    move->Initialize(nullptr);
    move->SetObjectListInput(0, list.Get());
    move->SetPointInput(1, {0, 0, 0});
    move->SetPointInput(2, {500, 0, 0});
    ASSERT_EQ(move->update(), S_OK);
    ASSERT_EQ(line->GetGhosted(), 1);
    Repaint();
    Snapshot("selection_ghosted_line");
    // Left to right round the whole line, then right to left over its upper half.
    const std::pair<Pixel, Pixel> windows[] = {{At({-1, -1, 0}), At({6.5, 3, 0})},
                                               {At({7, 3, 0}, 9, -9), At({3, -1, 0})}};
    for (const auto& [from, to] : windows) {
        DragFromTo(from, to);
        ASSERT_TRUE(WaitForIdleViewport());
        uitest::Settle();
        EXPECT_TRUE(NothingSelected());
    }
    // Without the preview the crossing window takes the line again.
    ASSERT_EQ(move->cancel(), S_OK);
    ASSERT_EQ(line->GetGhosted(), 0);
    Repaint();
    DragFromTo(At({7, 3, 0}, -9, 9), At({3, -1, 0}, 2, 2));
    ASSERT_TRUE(uitest::WaitFor([&] { return line->IsSelected(); }));
}

TEST_F(SelectionWindowTest, DraggingAnUnselectedLineMovesItAloneAndCtrlDragCopies) {
    Curve* circle = AsCurve(objects[1].Get());
    circle->SetSelected(true);
    Repaint();
    const std::size_t count = GetGeometryDatabase()->GetObjects().size();
    const Point3d mid = (kLineStart + kLineEnd) * 0.5;
    const Point3d offset(0, -3, 0);
    DragFromTo(At(mid), At(mid + offset));
    ASSERT_TRUE(
        uitest::WaitFor([&] { return CountLinesWithBox(kLineStart + offset, kLineEnd + offset, 0.3) == 1; }));
    ASSERT_TRUE(WaitForIdleViewport());
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), count);
    EXPECT_EQ(CountLinesWithBox(kLineStart, kLineEnd, 1e-9), 0) << "the line moved";
    EXPECT_FALSE(circle->IsSelected()) << "a fresh selection moves alone";
    ASSERT_TRUE(GetUndoManager().CanUndo());
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), u"Drag");
    Snapshot("selection_dragged");
    // The moved line is selected: Ctrl-dragging it copies it back up.
    HoldKey("Control_L", true);
    DragFromTo(At(mid + offset), At(mid));
    ASSERT_TRUE(uitest::WaitFor([&] { return GetGeometryDatabase()->GetObjects().size() == count + 1; }));
    HoldKey("Control_L", false);
    ASSERT_TRUE(WaitForIdleViewport());
    EXPECT_EQ(CountLinesWithBox(kLineStart + offset, kLineEnd + offset, 0.3), 1) << "the original stays";
    EXPECT_EQ(CountLinesWithBox(kLineStart, kLineEnd, 0.6), 1) << "the copy";
}

TEST_F(SelectionWindowTest, DraggingAPointOfACurveShowingItsPointsReshapesItInOneStep) {
    // An arch in the empty lower right, its control points well away from its middle.
    const Point3d poles[] = {{1, -8, 0}, {3, -5, 0}, {6, -5, 0}, {8, -8, 0}};
    Curve* arch = CreateCurveObjectFromIwCurve(CurveFromControlPoints(poles, 4, 3), nullptr, false, true);
    ASSERT_NE(arch, nullptr);
    Add(arch);
    arch->SetShowPoints(true);
    Repaint();
    const std::size_t count = GetGeometryDatabase()->GetObjects().size();
    const std::size_t undos = GetUndoManager().GetUndoCount();
    const IwExtent1d domain = arch->GetDomain();
    const Point3d pressed = arch->EvaluatePoint(0.5 * (domain.GetMin() + domain.GetMax()));
    const Point3d target = pressed + Point3d(0, -1.5, 0);
    DragFromTo(At(pressed), At(target));
    ASSERT_TRUE(uitest::WaitFor([&] { return GetUndoManager().GetUndoCount() > undos; }));
    ASSERT_TRUE(WaitForIdleViewport());
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), u"DragCurve");
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), count);
    Curve* reshaped = AsCurve(GetGeometryDatabase()->GetObjects().back().Get());
    ASSERT_NE(reshaped, nullptr);
    ASSERT_NE(reshaped, arch);
    const IwExtent1d made = reshaped->GetDomain();
    double nearest = 1e300;
    for (int i = 0; i <= 400; ++i) {
        const double t = made.GetMin() + (made.GetMax() - made.GetMin()) * i / 400.0;
        nearest = std::min(nearest, PointDistance(reshaped->EvaluatePoint(t), target));
    }
    EXPECT_LT(nearest, 0.2) << "the pressed point followed the pointer";
    EXPECT_LT(PointDistance(reshaped->GetStartPoint(), poles[0]), 1e-12) << "the ends stay";
    EXPECT_LT(PointDistance(reshaped->GetEndPoint(), poles[3]), 1e-12);
    EXPECT_TRUE(reshaped->GetShowPoints());
    Snapshot("selection_curve_point_drag");
}

namespace {

// The edit frame in the real window: a corner grip dragged in the top view scales the selected box in one
// undo step that undo takes back; a click on the rotation grip opens the wheel, a drag along its circle
// through a quarter turn and a click outside turn the box, again in one step.
class ObjectFrameWindowTest : public SelectionWindowTest {
protected:
    void SetUp() override {
        SelectionWindowTest::SetUp();
        GetViewDisplaySettings().showEditFrame = true;
    }
    // The box as the document holds it now (a drag or an undo puts another object in its place).
    static BRep* TheBox() {
        for (GeomObjectBase* object : AllDocumentObjects())
            if (BRep* brep = AsBRep(object))
                return brep;
        return nullptr;
    }
    static BoundingBox3d BoxOf(GeomObjectBase* object) {
        BoundingBox3d box;
        if (object)
            object->GetBoundingBox(&box);
        return box;
    }
    // The screen pixel of a grip's hot point in the top view, from the frame as it stands.
    bool GripPixel(int grip, Pixel& px, FrameRect* rectOut = nullptr) {
        ObjectFrame& frame = GetObjectFrame();
        frame.Update();
        FrameRect rect;
        if (!frame.GetFrameRect(top, rect))
            return false;
        FrameGrip grips[kFrameGripCount];
        bool present[kFrameGripCount];
        ComputeFrameGrips(rect, top->GetCamera(), grips, present);
        if (!present[grip])
            return false;
        px = At(FrameGripHotPoint(grips[grip], grip));
        if (rectOut)
            *rectOut = rect;
        return true;
    }
    void SelectBox() {
        BRep* box = TheBox();
        ASSERT_NE(box, nullptr);
        box->SetSelected(true);
        NotifySelectionChanged();
        ASSERT_TRUE(uitest::WaitFor([] { return GetObjectFrame().Update(), GetObjectFrame().valid; }));
        Repaint();
    }
};

TEST_F(ObjectFrameWindowTest, ACornerGripScalesTheBoxAndTheWheelTurnsItEachInOneUndoStep) {
    SelectBox();
    const BoundingBox3d before = BoxOf(TheBox());
    ASSERT_TRUE(before.valid);
    Snapshot("object_frame_grips");

    // The upper right corner, dragged two units right and one up.
    Pixel corner;
    ASSERT_TRUE(GripPixel(3, corner));
    const std::size_t undos = GetUndoManager().GetUndoCount();
    const Point3d far = Point3d(before.max.x, before.max.y, 0) + Point3d(2, 1, 0);
    ASSERT_TRUE(WaitForIdleViewport());
    uitest::DragInSteps(corner.sx, corner.sy, At(far).sx, At(far).sy);
    ASSERT_TRUE(uitest::WaitFor([&] { return GetUndoManager().GetUndoCount() > undos; }))
        << "the corner drag recorded nothing";
    ASSERT_TRUE(WaitForIdleViewport());
    EXPECT_EQ(GetUndoManager().GetUndoCount(), undos + 1) << "one step";
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), kCornerDragRecordName);
    const BoundingBox3d scaled = BoxOf(TheBox());
    ASSERT_TRUE(scaled.valid);
    EXPECT_GT(scaled.max.x - scaled.min.x, before.max.x - before.min.x + 1) << "wider";
    EXPECT_GT(scaled.max.y - scaled.min.y, before.max.y - before.min.y + 0.5) << "deeper";
    Snapshot("object_frame_corner_dragged");
    // Undo runs as a command, from the program's idle step.
    GetUndoManager().UndoCommand();
    EXPECT_TRUE(uitest::WaitFor([&] {
        core::IdleStep();
        const BoundingBox3d box = BoxOf(TheBox());
        return box.valid && PointDistance(box.min, before.min) < 1e-9 &&
               PointDistance(box.max, before.max) < 1e-9;
    })) << "undo restores the box";

    // The rotation grip clicked opens the wheel; circle 0 of the top view dragged from angle 0 along the
    // rim through a quarter turn; a click well outside closes the wheel and commits. The wheel runs loops of
    // its own inside the handling of the click, so the steps are given from a timer those loops run, each
    // once the program took in the one before.
    SelectBox();
    Pixel rotation;
    FrameRect rect;
    ASSERT_TRUE(GripPixel(kRotationGrip, rotation, &rect));
    const Point3d centre = rect.Center();
    const double radius = ComputeWheelRadius(top, rect);
    ASSERT_GT(radius, 0);
    auto rim = [this, centre, radius, rect](double angle) {
        return At(centre +
                  (rect.plane.xAxis * std::cos(angle) + rect.plane.yAxis * std::sin(angle)) * radius);
    };
    // Beside the wheel, on nothing, inside the view.
    const Pixel outside = At(centre + rect.plane.xAxis * (radius * 1.6) - rect.plane.yAxis * (radius * 0.3));
    const std::size_t undosBeforeWheel = GetUndoManager().GetUndoCount();
    ASSERT_TRUE(WaitForIdleViewport());
    // The active picker (the wheel's, then the drag's) saw the pointer at the pixel.
    auto tracked = [](const Pixel& px) {
        return [px] {
            const PointPicker* picker = PointPicker::GetActive();
            return picker && int(std::lround(picker->GetCursorX())) == px.x &&
                   int(std::lround(picker->GetCursorY())) == px.y;
        };
    };
    auto moveTo = [](const Pixel& px) {
        return [px] {
            uitest::MoveMouse(px.sx + 1, px.sy);
            uitest::MoveMouse(px.sx, px.sy);
        };
    };
    std::vector<Step> steps;
    steps.push_back({[rotation] { uitest::Click(rotation.sx, rotation.sy); },
                     [] { return GetObjectFrame().wheelShown && PointPicker::GetActive(); }});
    steps.push_back({moveTo(rim(0)), tracked(rim(0))});
    steps.push_back({[] { uitest::PressButton(1, true); }, {}});
    for (int i = 1; i <= 12; ++i) {
        const Pixel px = rim(1.5707963267948966 * i / 12);
        steps.push_back({moveTo(px), tracked(px)});
    }
    steps.push_back({[] { uitest::PressButton(1, false); }, {}});
    steps.push_back({moveTo(outside), tracked(outside)});
    steps.push_back(
        {[outside] { uitest::Click(outside.sx, outside.sy); }, [] { return !GetObjectFrame().wheelShown; }});
    InputScript script(nullptr, std::move(steps));
    ASSERT_TRUE(uitest::WaitFor([&] { return script.Finished(); }, 60000)) << "the steps did not run";
    EXPECT_TRUE(script.Completed()) << "step " << script.StepsRun() << " never came";
    ASSERT_TRUE(uitest::WaitFor([&] { return GetUndoManager().GetUndoCount() > undosBeforeWheel; }))
        << "the wheel recorded nothing";
    ASSERT_TRUE(uitest::WaitFor([] { return !GetObjectFrame().wheelShown; })) << "the wheel stayed";
    ASSERT_TRUE(WaitForIdleViewport());
    EXPECT_EQ(GetUndoManager().GetUndoCount(), undosBeforeWheel + 1) << "one step";
    EXPECT_EQ(GetUndoManager().GetUndoRecords().back()->GetName(), kRotationWheelRecordName);
    const BoundingBox3d turned = BoxOf(TheBox());
    ASSERT_TRUE(turned.valid);
    // 3 wide and 4 deep before; a quarter turn about the centre swaps them.
    EXPECT_NEAR(turned.max.x - turned.min.x, before.max.y - before.min.y, 0.15);
    EXPECT_NEAR(turned.max.y - turned.min.y, before.max.x - before.min.x, 0.15);
    EXPECT_NEAR(turned.min.x + turned.max.x, before.min.x + before.max.x, 0.2) << "about the frame's centre";
    EXPECT_NEAR(turned.min.y + turned.max.y, before.min.y + before.max.y, 0.2);
    Snapshot("object_frame_wheel_turned");
}

} // namespace
