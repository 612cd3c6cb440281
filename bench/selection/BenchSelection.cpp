// Selection on a large model in the top view (800 × 600): 10 000 lines and 1 000 boxes. A crossing
// window over the left half of the view collects and selects what it touches (the hit-test map current,
// the 50 ms edge flash of the window's end left out: it is a pause for the eye, not work); a click pick
// under 400 scattered points. Name selection: 100 000 names matched against patterns with '*' and '?' by
// our matcher and by glibc's fnmatch (FNM_CASEFOLD) on the same names, answers compared, and one
// SelectObjectsByName over a document of those names. The last line: the window select in ms and the
// name match time ratio against fnmatch.
#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/DirectoryWalker.h"
#include "display/Direct3D.h"
#include "display/HitTestMap.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/CComClassPtr.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/PointObject.h"
#include "input/BulkSelection.h"
#include "input/ClickSelection.h"
#include "input/WindowSelection.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/Text.h"

namespace {

using bench::Median;

// Times selection by window, by click and by name, and checks the name results against fnmatch.
// main builds a Model, draws it in a top view and uses that view's hit-test map for the window and
// click rounds; it then releases the model and goes on to plain name matching and a document of
// named points. The phases share the global geometry database and the selection state, so each one
// clears or replaces what the last one left. The exit code is 1 when the matchers disagree or the
// number of selected points is not the expected one.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kRounds = 7;
constexpr int kClicks = 400;
constexpr int kNames = 100000;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Members are destroyed in reverse order, so the viewport goes before the objects; main keeps to
// the same order when it releases them by hand.
struct Model {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::unique_ptr<Viewport> viewport;

    void Add(GeomObjectBase* object) {
        objects.emplace_back(object);
        GetGeometryDatabase()->AddObject(object);
    }
    void Make() {
        GetGeometryDatabase()->BeginNewDocument();
        // 100 × 100 short lines over [0, 200] × [0, 100], and 40 × 25 small boxes over [0, 200] × [100, 150].
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) {
                // A line covers 1.2 by 0.6 of its 2 by 1 cell, so neighbours do not touch: i = 3,
                // j = 4 runs from (6, 4) to (7.2, 4.6).
                const double x = 2.0 * i, y = 1.0 * j;
                Add(CreateLineObject({x, y, 0}, {x + 1.2, y + 0.6, 0}));
            }
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 25; ++j)
                Add(CreateBoxObject(ParamPlane({5.0 * i, 100 + 2.0 * j, 0}, {1, 0, 0}, {0, 1, 0}), 2, 1, 1));
        // The view comes after the objects and is sized before the fit, so the fit has both the
        // full model and the final 800 by 600 to work with.
        viewport = std::make_unique<Viewport>();
        viewport->Create(nullptr, nullptr, ViewportKind_Top);
        viewport->OnSize(kWidth, kHeight);
        viewport->ResetView(true);
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
        viewport->Render(false, kWidth, kHeight);
    }
};

// Makes names such as Wall_07, partk3, myDoor5 or Rail420. Every shape adds at least one digit, so
// a bare stem never comes out.
std::string RandomName(std::mt19937& random) {
    // Wall/wall and Part/part differ only in case, so a matcher that respected case would give
    // other counts.
    static const char* stems[] = {"Wall", "wall",  "Part", "part",  "Beam",
                                  "Door", "Frame", "Rail", "Panel", "Cap"};
    // Both bounds are inclusive: stem(0, 9) needs exactly the ten entries above.
    std::uniform_int_distribution<int> stem(0, 9), digit(0, 9), letter(0, 25), shape(0, 3);
    std::string name = stems[stem(random)];
    switch (shape(random)) {
    case 0:
        name += "_" + std::to_string(digit(random)) + std::to_string(digit(random));
        break;
    case 1:
        name += char('a' + letter(random));
        name += std::to_string(digit(random));
        break;
    case 2:
        name = "my" + name + std::to_string(digit(random));
        break;
    default:
        // The sum drops leading zeros: digits 0, 4, 2 give "42", not "042".
        name += std::to_string(digit(random) * 100 + digit(random) * 10 + digit(random));
        break;
    }
    return name;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A missing display ends the run with 0 and no figures, while a failed device below ends it
    // with 1.
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: the hit-test map cannot be drawn; run under xvfb-run\n");
        return 0;
    }
    GetViewDisplaySettings().showHiddenLines = false;
    GetViewDisplaySettings().showEditFrame = false;
    if (GridObject* grid = GetGridObject()) {
        grid->put_display(VARIANT_FALSE);
        grid->put_showXYAxes(VARIANT_FALSE);
    }
    if (!GetDirect3D()->Create()) {
        std::printf("no OpenGL device\n");
        return 1;
    }
    Model model;
    model.Make();
    Viewport* viewport = model.viewport.get();

    // Crossing window over the left half.
    std::vector<double> windows;
    std::size_t selected = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Clearing and rebuilding stay outside the timed part, so each round starts with nothing
        // selected and a map built for that state.
        ClearSelectionAndHighlights();
        viewport->GetHitTestMap().Build(*viewport, HitTestMode_Selection);
        std::vector<PickHit> hits;
        windows.push_back(Seconds([&] {
            // A new cache and an empty hit list each round keep one round from profiting from the
            // one before.
            WindowSelectionCache cache;
            CollectWindowHits(viewport, Point2d(0, 0), Point2d(kWidth / 2, kHeight - 1), true, 0, cache,
                              hits);
            for (const PickHit& hit : hits)
                SetHitSelected(hit, true, true);
        }));
        selected = hits.size();
    }
    ClearSelectionAndHighlights();
    // The last window round left its hits selected, so the state is reset once more before the
    // picks.
    viewport->GetHitTestMap().Build(*viewport, HitTestMode_Selection);

    // Click picks with the map current.
    std::mt19937 random(42);
    // The same generator later feeds RandomName, so a change to kClicks also changes the names.
    std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1);
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < kClicks; ++i)
        points.emplace_back(px(random), py(random));
    std::vector<double> clicks;
    // Adds up over all rounds, so it can reach 7 × 400 = 2800, while each entry in clicks is the
    // time of a single pick.
    std::size_t picked = 0;
    for (int round = 0; round < kRounds; ++round)
        clicks.push_back(Seconds([&] {
                             for (const auto& [x, y] : points) {
                                 PickHit hit;
                                 PickObjectsAtPoint(viewport, x, y, hit, false, nullptr, nullptr);
                                 picked += hit.object != nullptr;
                             }
                         }) /
                         kClicks);
    std::printf("%zu objects; crossing window took %zu, click pick %.4f ms (%zu hits)\n",
                model.objects.size(), selected, Median(clicks) * 1e3, picked);
    model.viewport.reset();
    model.objects.clear();

    // Names.
    std::vector<std::string> names;
    std::vector<platform::WString> wide;
    for (int i = 0; i < kNames; ++i) {
        names.push_back(RandomName(random));
        wide.push_back(platform::FromUtf8(names.back()));
    }
    // "*a?1" matches "Cap1", "p*t*9" matches "Part_49". "Frame" has no wildcard and matches none
    // of the generated names, and "*" matches all of them.
    const char* patterns[] = {"wall*", "w?ll_1*", "*door*", "*a?1", "my*3", "p*t*9", "Frame", "*"};
    // Each gets one entry per pattern and round, 8 × 7 = 56, and an entry is the time of one pass
    // over all names.
    std::vector<double> ours, theirs;
    bool agree = true;
    std::size_t matches = 0;
    for (const char* pattern : patterns) {
        const platform::WString widePattern = platform::FromUtf8(pattern);
        // Allocated before the timing, one byte per name; each round overwrites the last, so the
        // comparison below sees the final round.
        std::vector<char> a(names.size()), b(names.size());
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(Seconds([&] {
                for (std::size_t i = 0; i < wide.size(); ++i)
                    a[i] = core::MatchesNamePattern(widePattern, wide[i]);
            }));
            theirs.push_back(Seconds([&] {
                for (std::size_t i = 0; i < names.size(); ++i)
                    b[i] = fnmatch(pattern, names[i].c_str(), FNM_CASEFOLD) == 0;
            }));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            agree &= a[i] == b[i];
            matches += a[i] != 0;
        }
    }
    if (!agree)
        std::printf("our matcher and fnmatch disagree\n");

    // One selection by name over a document holding the names.
    GetGeometryDatabase()->BeginNewDocument();
    std::vector<CComClassPtr<GeomObjectBase>> points3;
    for (int i = 0; i < kNames; ++i) {
        // Points lie in rows of 300: i = 1234 goes to (34, 4).
        PointObject* point = CreatePointObject({double(i % 300), double(i / 300), 0});
        point->SetName(wide[std::size_t(i)]);
        points3.emplace_back(point);
        GetGeometryDatabase()->AddObject(point);
    }
    std::size_t byName = 0;
    // Timed once only, because a repeat would find the points already selected.
    const double selectByName = Seconds([&] { SelectObjectsByName(u"wall*"); });
    for (const auto& object : points3)
        byName += object->IsSelected();
    // fnmatch supplies the expected count, independent of our matcher.
    std::size_t expected = 0;
    for (const std::string& name : names)
        expected += fnmatch("wall*", name.c_str(), FNM_CASEFOLD) == 0;
    std::printf(
        "%zu name matches over %zu patterns; SelectObjectsByName(\"wall*\") %.1f ms selected %zu of %zu\n",
        matches, std::size(patterns), selectByName * 1e3, byName, expected);
    points3.clear();
    GetGeometryDatabase()->BeginNewDocument();
    benchmark::Shutdown();
    // Below 1 means that our matcher is the faster one.
    const double ratio = Median(ours) / Median(theirs);
    std::printf("window select ms: %.2f, name match ratio vs fnmatch: %.3f\n", Median(windows) * 1e3, ratio);
    // Parsed as (agree && byName == expected) ? 0 : 1.
    return agree && byName == expected ? 0 : 1;
}
