// Tracking the cursor over a large model with every snap kind on and a base point set: 10 000 curves and
// 1 000 B-reps (boxes, filleted boxes, cylinders) in the 3D view, the cursor walking 2 000 positions. The
// time per move of TrackMouse is measured with the hit-test map current, and the snaps of the walk are
// checked against the same walk with every cache dropped before each move.
//
// The limit is an eighth of a 60 Hz frame (2 ms), which the redraw needs; the goal is under 1 ms.
#include <benchmark/benchmark.h>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "input/PointPicker.h"
#include "input/SnapHitMap.h"
#include "kernel/IwContext.h"
#include "kernel/exchange/HwShapeDelivery.h"
#include "objectmodel/DrawingAidsObject.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace {

// Times cursor tracking with snapping and proves that the snap caches do not change its results.
// GetScene builds the document, the view and the cursor walk once, and both the benchmark and main
// use them. After the benchmark main times the walk with a picker that keeps its caches and
// records a Step per move, then repeats it with a second picker whose caches are cleared before
// each move. A move that differs in tracked flag, snap kinds or point counts as a mismatch, and
// one mismatch makes the exit code 1.
constexpr int kCurves = 10000;
constexpr int kBReps = 1000;
constexpr int kMoves = 2000;

// The drawingAids callback returns a reference to this, so it must not become a local of GetScene.
DrawingAidsSettings g_aids;

// panel also serves as the mark that the scene is built; view is a plain pointer obtained from the
// panel and does not own the viewport.
struct Scene {
    std::unique_ptr<ViewPanel> panel;
    Viewport* view = nullptr;
    std::vector<std::pair<double, double>> walk;
};

void AddObject(GeomObjectBase* object) {
    CComClassPtr<GeomObjectBase> held(object);
    GetGeometryDatabase()->AddObject(held.Get());
}

// Built on the first call and returned as it is afterwards. main calls it before the benchmarks
// run, which keeps the building out of the measured time. The fixed seed repeats the same draws in
// each run.
Scene& GetScene() {
    static Scene scene;
    if (scene.panel)
        return scene;
    GetPointPickerSettings().drawingAids = []() -> const DrawingAidsSettings& { return g_aids; };
    GetPointPickerSettings().gridSnapSize = [] { return 1.0; };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    // Curves on a 100 x 100 grid of cells 4 units wide: lines, circles, arcs and closed cubics.
    for (int i = 0; i < kCurves; ++i) {
        // For i = 1234 the column is 34 and the row 12, so the centre is (138, 50). z stays within
        // 0 to 2.
        const double cx = (i % 100) * 4.0 + 2, cy = (i / 100) * 4.0 + 2, z = u(rng) * 2;
        Curve* curve = nullptr;
        switch (i % 4) {
        case 0:
            curve = CreateLineObject({cx - 1.5 * u(rng), cy - 1.5, z}, {cx + 1.5, cy + 1.5 * u(rng), z});
            break;
        case 1:
            curve = CreateCircleObject(ParamPlane({cx, cy, z}, {1, 0, 0}, {0, 1, 0}), 0.5 + u(rng), nullptr);
            break;
        case 2:
            curve = CreateArcObject(ParamPlane({cx, cy, z}, {1, 0, 0}, {0, 1, 0}), 1.2, 360 * u(rng),
                                    360 * u(rng) + 60, nullptr);
            break;
        default: {
            // Five points a fifth of a turn apart. x and y draw their factors separately, so each
            // offset is scaled by 0.8 to 2.4 and a curve can reach a little into the next cell.
            Point3d polygon[5];
            for (int k = 0; k < 5; ++k)
                polygon[k] = {cx + 1.6 * std::cos(k * 1.2566) * (0.5 + u(rng)),
                              cy + 1.6 * std::sin(k * 1.2566) * (0.5 + u(rng)), z};
            curve = CreateClosedCurveFromControlPoints(polygon, 5, 3);
        }
        }
        if (curve)
            AddObject(curve);
    }
    // B-reps below the curves on a 40 x 25 grid of cells 10 units wide.
    TopoDS_Shape filleted = BRepPrimAPI_MakeBox(3, 3, 3).Shape();
    {
        BRepFilletAPI_MakeFillet fillet(filleted);
        // The explorer goes face by face and meets each edge of the box twice, so Add is called 24
        // times for 12 edges.
        for (TopExp_Explorer x(filleted, TopAbs_EDGE); x.More(); x.Next())
            fillet.Add(0.5, TopoDS::Edge(x.Current()));
        filleted = fillet.Shape();
    }
    // Filleted once at the origin; the loop below only makes moved copies of it.
    CComClassPtr<GeomObjectBase> filletedBox(
        CreateBRepObject(HwBrepFromShape(GetKernelContext(), filleted), nullptr, nullptr, false));
    for (int i = 0; i < kBReps; ++i) {
        // Rows are 16 apart, so 40 × 25 bodies spread over about the same field as the curves: i =
        // 999 sits at (390, 384). With a height of 3 from z = -6 they end at -3, clear of the
        // curves.
        const Point3d corner((i % 40) * 10.0, (i / 40) * 16.0, -6);
        const ParamPlane frame(corner, {1, 0, 0}, {0, 1, 0});
        GeomObjectBase* object = nullptr;
        if (i % 3 == 0) {
            object = CreateBoxObject(frame, 3, 3, 3);
        } else if (i % 3 == 1) {
            object = CreateCylinderObject(frame, 1.5, 3);
        } else if (filletedBox) {
            CComClassPtr<GeomObjectBase> copy;
            const Matrix4d move = Matrix4d::Translation(corner);
            filletedBox->CreateTransformedCopy(move, Matrix4d::Identity(), &copy);
            object = copy.Detach();
        }
        if (object)
            AddObject(object);
    }
    // The panel is placed before the fit, so the fit works with the final window size and the
    // complete document.
    scene.panel = std::make_unique<ViewPanel>();
    scene.panel->Create(nullptr);
    scene.panel->Place({0, 0, 1201, 801});
    scene.view = scene.panel->GetViewport(ViewportKind_3D);
    scene.view->ResetOrFit(ResetMode_FitAllOrReset);
    // A walk over the window: a slow sweep in rows with some jitter.
    for (int i = 0; i < kMoves; ++i) {
        const double t = double(i) / kMoves;
        // Eight sweeps of 250 moves each: i = 125 gives t = 0.0625, hence x = 300 and y = 42.5,
        // plus a jitter below 2.
        const double x = 20 + std::fmod(t * 8, 1.0) * 560 + 2 * u(rng);
        const double y = 20 + t * 360 + 2 * u(rng);
        scene.walk.emplace_back(x, y);
    }
    return scene;
}

struct Step {
    bool tracked = false;
    Point3d point;
    std::vector<int> kinds;
};

// The caches are cleared before the move, so an uncached step has to find its snaps anew. Point
// and kinds are copied out because the next move changes the picker.
Step Track(PointPicker& picker, Viewport* view, double x, double y, bool uncached) {
    if (uncached)
        picker.ClearSnapCaches();
    Step step;
    step.tracked = picker.TrackMouse(view, x, y);
    step.point = picker.GetCurrentPoint();
    for (const ObjectSnapInfo& s : picker.GetCurrentSnaps())
        step.kinds.push_back(s.type);
    return step;
}

// Both walks need the same base point, otherwise their snaps could not be compared.
void MakePicker(PointPicker& picker) {
    picker.SetBasePoint({150, 150, 0});
}

void BM_TrackMouse(benchmark::State& state) {
    Scene& scene = GetScene();
    PointPicker picker;
    MakePicker(picker);
    // Brings the map up to date before the loop, so its building is not charged to the first move.
    GetSnapHitTester().Ensure(scene.view);
    std::size_t i = 0;
    for (auto _ : state) {
        // The library chooses the iteration count, so the index wraps round to the start of the
        // walk.
        const auto& [x, y] = scene.walk[i++ % scene.walk.size()];
        benchmark::DoNotOptimize(picker.TrackMouse(scene.view, x, y));
    }
}
BENCHMARK(BM_TrackMouse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    platform::ManualClock clock{1000};
    platform::EventLoop loop{clock};
    GetScene();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Scene& scene = GetScene();
    // Two pickers, so that nothing cached in the timed walk reaches the reference walk.
    PointPicker cached, uncached;
    MakePicker(cached);
    MakePicker(uncached);
    GetSnapHitTester().Ensure(scene.view);
    std::vector<Step> steps;
    // Keeps the growth of the vector out of the timed loop.
    steps.reserve(scene.walk.size());
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [x, y] : scene.walk)
        steps.push_back(Track(cached, scene.view, x, y, false));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int mismatches = 0, snapped = 0;
    for (std::size_t i = 0; i < scene.walk.size(); ++i) {
        const Step reference = Track(uncached, scene.view, scene.walk[i].first, scene.walk[i].second, true);
        snapped += !steps[i].kinds.empty();
        // kinds are compared in order, so the same snaps in another sequence also count as a
        // difference.
        if (reference.tracked != steps[i].tracked || reference.kinds != steps[i].kinds ||
            PointDistance(reference.point, steps[i].point) > 1e-9)
            ++mismatches;
    }
    std::printf("moves %d, with object snaps %d, differing from the uncached walk %d\n", kMoves, snapped,
                mismatches);
    // A walk of 1.5 s gives 750 us per move. The limit is only printed; the exit code depends on
    // the mismatches alone.
    std::printf("snap track us per move: %.1f (limit 2000)\n", seconds * 1e6 / kMoves);
    return mismatches == 0 ? 0 : 1;
}
