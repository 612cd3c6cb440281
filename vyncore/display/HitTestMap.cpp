/*
 * Draws the document's faces, construction lines, edges and curves into an off-screen target, with
 * each item's number as its colour, and reads the pixels back as images of IDs that tell which
 * object lies under the cursor. Build numbers the items, runs the drawing passes through Pass,
 * fills the images and the ID table, and stamps them with the camera's change counter and the
 * database revision. Query and CollectVisibleObjects only look up those images, so Build has to
 * run first, and again once IsValidFor turns false. In snapping mode the same targets also decide
 * which snap points are visible. PickPointOrCurveAt at the end works without the images, by
 * projecting candidate geometry to the screen.
 */
#include "display/HitTestMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "core/Log.h"
#include "display/BatchWriters.h"
#include "display/Direct3D.h"
#include "display/ReadBack.h"
#include "display/RenderBatch.h"
#include "display/ShadedFaces.h"
#include "display/SnapPoints.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewFitting.h"
#include "display/Viewport.h"
#include "display/ViewportPaint.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/ObjectModel.h"

namespace {

// Counts only builds that reach the drawing stage; an empty document, a zero-sized view or a
// device failure returns earlier.
std::atomic<std::uint64_t> g_builds{0};
// Items numbered at or above this are neither drawn nor entered in the table, though they still
// use up a number.
std::uint32_t g_idLimit = kMaxHitTestIds;
int g_pickSize = 12;

// The program's snap-point list of the last snapping build, kept between builds.
std::vector<Point3d>& SnapPointList() {
    // Allocated once and never freed, so the list stays usable even while other statics are being
    // destroyed at exit. Clearing it keeps its capacity for the next build.
    static std::vector<Point3d>* list = [] {
        auto* made = new std::vector<Point3d>;
        made->reserve(5000);
        return made;
    }();
    return *list;
}

Direct3D* MapRenderer() {
    const ViewportPaintServices& services = GetViewportPaintServices();
    return services.renderer ? services.renderer() : GetDirect3D();
}

const DrawingAidsSettings& AidsSettings() {
    static const DrawingAidsSettings defaults;
    const DrawingAidsObject* aids = GetDrawingAidsObject();
    return aids ? aids->Settings() : defaults;
}

// An object with the edge flag counts as selected too, which sends it to the passes drawn without
// a depth test.
bool Selected(const GeomObjectBase* object) {
    return (object->GetFlags() & (GeomObjectFlag_Selected | GeomObjectFlag_Edge)) != 0;
}

bool Excluded(const GeomObjectBase* object) {
    return !object->IsHitTestOn() || object->IsHidden();
}

} // namespace

// The drawing state of one build.
struct HitTestMap::Pass {
    HitTestMap& map;
    Viewport& viewport;
    DeviceRecord& record;
    RenderDevice& device;
    ViewCamera& camera;
    GeometryDatabase& document;
    bool excludeLocked;
    bool selectionMode;
    // Set when the scene's box is too large for float coordinates. Faces are then moved into view
    // space in double precision before they reach the device, and the device's view matrix must be
    // identity, or the view would be applied twice.
    bool large = false;
    ParamPlane cplane; // the viewport's, for the quadrant points of the snap-point walk
    CurveScratch scratch;
    // The next free ID. It advances for skipped items as well, so an item's number depends only on
    // its place in the document and stays the same in every pass of a build.
    std::uint32_t next = 0;

    bool Usable(std::uint32_t id) const { return id < g_idLimit; }
    // The ID fills the low 24 bits under an opaque alpha: ID 0x12 becomes 0xFF000012. The readers
    // mask the alpha off again.
    static std::uint32_t Colour(std::uint32_t id) { return 0xFF000000u | id; }
    // The table is sized before drawing starts, so an ID beyond it is dropped here instead of
    // growing it.
    void Record(std::uint32_t id, GeomObjectBase* object) {
        if (id < map.m_table.size())
            map.m_table[id] = CComClassPtr<GeomObjectBase>(object);
    }

    void SetDeviceTransforms() {
        Matrix4 view = IdentityMatrix4(), projection;
        if (!large)
            std::memcpy(view.data(), camera.GetFloatMatrix(0), sizeof(float) * 16);
        std::memcpy(projection.data(), camera.GetFloatMatrix(1), sizeof(float) * 16);
        device.SetTransform(TransformKind::World, IdentityMatrix4());
        device.SetTransform(TransformKind::View, view);
        device.SetTransform(TransformKind::Projection, projection);
    }

    // Runs first in a build, because the depth it leaves behind is what later lines and snap
    // points are tested against. Each entry of a B-rep's face list takes one ID, null entries
    // included, matching the count made in Build.
    void DrawFaces() {
        if (FAILED(Direct3D::SetRenderMode(record, 6, nullptr)))
            return;
        SetDeviceTransforms();
        const Matrix4d& viewMatrix = camera.GetViewMatrix();
        const Matrix4d* pointTransform = large ? &viewMatrix : nullptr;
        // Drawn as the shaded pass draws its faces: in its order and with its culling.
        std::vector<ShadedFace> faces;
        for (const auto& object : document.GetBReps()) {
            BRep* brep = AsBRep(object.Get());
            if (!brep)
                continue;
            const bool brepShown = !Excluded(brep) && brep->GetDisplayMode() == DisplayMode_Normal;
            const bool solid = CullsBackSides(*brep);
            for (Face* face : brep->GetFaces()) {
                const std::uint32_t id = next++;
                if (!face || !brepShown || Excluded(face) || !Usable(id) || !face->GetDisplayMeshes())
                    continue;
                Record(id, face);
                // Locked surfaces still hide what lies behind them, but answer nothing.
                const bool locked = excludeLocked && (brep->IsLocked() || face->IsLocked());
                // A locked face gets the same white the target is cleared to, so its pixels read
                // back as background.
                faces.push_back(MakeShadedFace(*face, locked ? 0xFFFFFFFFu : Colour(id), solid, camera));
            }
        }
        MeshBatch batch(record);
        DrawShadedFaces(faces, camera, device, batch, pointTransform, nullptr);
        batch.Flush();
    }

    void DrawConstructionLines() {
        if (document.GetConstructionLines().empty())
            return;
        if (FAILED(Direct3D::SetRenderMode(record, 2, nullptr))) {
            return;
        }
        LineListBatch batch(record);
        for (const auto& object : document.GetConstructionLines()) {
            // The number is taken before the tests below, so hiding or locking one line does not
            // shift the IDs of those after it.
            const std::uint32_t id = next++;
            const ConstructionLine* line = AsConstructionLine(object.Get());
            if (!line || Excluded(line) || (excludeLocked && line->IsLocked()) || !Usable(id))
                continue;
            AddLineSegment(line->GetLine().start, line->GetLine().end, Colour(id), camera, batch);
            Record(id, object.Get());
        }
        batch.Flush();
    }

    // Ordinary passes draw what is at or in front of the stored depth and write their own. The
    // hidden pass keeps only what lies behind that depth and writes nothing, so hidden lines do
    // not hide each other. The selected pass turns the depth test off, which puts selected lines
    // on top of everything drawn before.
    void SetLineStates(bool hiddenTest, bool selectedPass) {
        RenderStateRecord r;
        r.zFunc = hiddenTest ? CompareFunc::Greater : CompareFunc::LessEqual;
        r.zWriteEnable = !hiddenTest && !selectedPass;
        r.zEnable = !selectedPass;
        r.alphaBlendEnable = false;
        device.ApplyStates(r);
    }
    // Leaves a depth test that lets everything pass and writes nothing, so drawing that follows
    // does not inherit the line passes' comparison.
    void RestoreLineStates() {
        RenderStateRecord r;
        r.zFunc = CompareFunc::Always;
        r.zWriteEnable = false;
        r.zEnable = true;
        device.ApplyStates(r);
    }

    // One curve or edge: a reserved ID, then one per segment.
    void DrawCurveSegments(const Curve& curve, const GeomObjectBase* owner, bool skip, RenderBatch& batch) {
        // A curve with three segments met at next = 10 reserves 10, gives its segments 11, 12 and
        // 13, and leaves next at 14. Build counts the same 1 + 3. The reserved ID has no table
        // entry and is not drawn.
        ++next;
        for (const auto& held : curve.GetSegments()) {
            const std::uint32_t id = next++;
            CurveSegment* segment = held.Get();
            // A skipped segment has already used its ID, so passes that skip different curves
            // still agree on every number.
            if (skip || !segment || !Usable(id) || Excluded(segment) || Excluded(&curve) ||
                (owner && Excluded(owner)))
                continue;
            if (excludeLocked && (segment->IsLocked() || curve.IsLocked() || (owner && owner->IsLocked())))
                continue;
            Record(id, segment);
            AddCurveLineStrips(*segment, scratch, 2.0, Colour(id), camera, batch);
        }
    }

    // filter: 0 all B-reps, 1 selected ones only, 2 unselected ones only.
    void DrawEdges(bool hiddenTest, bool selectedPass, int filter, std::uint32_t first) {
        if (FAILED(Direct3D::SetRenderMode(record, 2, nullptr)))
            return;
        // Every edge pass restarts at the same ID. The selected, unselected and hidden passes
        // therefore draw a given segment in one and the same colour, and recording it again stores
        // the same object.
        next = first;
        SetLineStates(hiddenTest, selectedPass);
        LineListBatch batch(record);
        for (const auto& object : document.GetBReps()) {
            BRep* brep = AsBRep(object.Get());
            if (!brep)
                continue;
            const bool brepSelected = brep->IsSelected();
            // Lines already queued go out before the bias changes, so one B-rep's lines are not
            // mixed with the bias of the next.
            batch.Flush();
            // In the pass for selected B-reps the bias is a fifth larger: a tolerance of 0.01
            // gives 0.012 instead of 0.01.
            camera.SetDepthBias(brep->GetSizeTolerance() * (filter == 1 && brepSelected ? 1.2 : 1.0));
            // Outside snapping, a B-rep that is neither selected nor has selected faces offers
            // only its edges without active faces. Its other edges are left out, so their pixels
            // stay with whatever else was drawn there.
            const bool onlyLoose = selectionMode && !brepSelected && !brep->HasSelectedFaces();
            for (Curve* edge : brep->GetEdgeCurves()) {
                if (!edge) {
                    // A null edge still takes its reserved ID, as in Build's count; without this
                    // every later edge would be off by one.
                    ++next;
                    continue;
                }
                const bool skip = (onlyLoose && !IsEdgeWithoutActiveFaces(edge)) ||
                                  Selected(edge) != selectedPass || (filter == 1 && !brepSelected) ||
                                  (filter == 2 && brepSelected);
                DrawCurveSegments(*edge, brep, skip, batch);
            }
        }
        batch.Flush();
        RestoreLineStates();
        camera.SetDepthBias(0);
    }

    void DrawCurves(bool hiddenTest, bool selectedPass, std::uint32_t first) {
        // Free curves share one bias, taken from the largest object tolerance in the document.
        // Each way out of this method sets it back to 0, so the camera does not carry it into
        // later drawing.
        camera.SetDepthBias(document.GetMaxObjectTolerance());
        if (FAILED(Direct3D::SetRenderMode(record, 2, nullptr))) {
            camera.SetDepthBias(0);
            return;
        }
        next = first;
        SetLineStates(hiddenTest, selectedPass);
        LineListBatch batch(record);
        for (const auto& object : document.GetCurves()) {
            const Curve* curve = AsCurve(object.Get());
            if (!curve)
                continue;
            DrawCurveSegments(*curve, nullptr, Selected(curve) != selectedPass, batch);
        }
        batch.Flush();
        RestoreLineStates();
        camera.SetDepthBias(0);
    }

    // Every cached snap point as one pixel in the colour of its index; the list keeps the points.
    std::size_t DrawSnapPoints() {
        // The pixel colour is the index passed by the walk, and ReadSnapPointVisibility uses that
        // index to look up this list. The walk must therefore number its points consecutively from
        // 0, in the order they are appended here.
        std::vector<Point3d>& list = SnapPointList();
        list.clear();
        Direct3D::SetScreenTransforms(device);
        if (FAILED(Direct3D::SetRenderMode(record, 7, nullptr)))
            return 0;
        PointListBatch batch(record);
        Matrix4d matrix;
        // NaN equals nothing, so the first point always computes the matrix. After that it is
        // recomputed only when the tolerance differs from the previous point's.
        double bias = std::numeric_limits<double>::quiet_NaN();
        ForEachSnapPointOfObjects(
            document, AidsSettings(),
            [&](std::size_t index, const Point3d& point, int, bool, const Curve*, const BRep* brep) {
                const double wanted = brep ? brep->GetSizeTolerance() : document.GetMaxObjectTolerance();
                if (!(wanted == bias)) {
                    bias = wanted;
                    camera.GetDepthBiasedMatrix(bias, &matrix);
                }
                list.push_back(point);
                // A point past the ID limit stays in the list without being drawn. It can still
                // become visible through a coincident point or a selected curve.
                if (index < g_idLimit)
                    AddPoint(point, matrix, Colour(std::uint32_t(index)), batch);
            },
            &cplane);
        batch.Flush();
        return list.size();
    }

    // Fills one flag per snap point in three steps: points whose own colour survived on the
    // target, points covered by a coincident one, and points of selected curves. It has to run
    // while the target still holds the snap-point picture. If the surface cannot be locked, all
    // flags stay 0.
    void ReadSnapPointVisibility(std::size_t count) {
        std::vector<std::uint8_t>& visible = map.m_snapVisibility;
        visible.assign(count, 0);
        LockableSurface surface;
        std::int32_t pitch = 0;
        const std::uint8_t* pixels = nullptr;
        const std::uint32_t w = std::uint32_t(map.m_width), h = std::uint32_t(map.m_height);
        if (FAILED(surface.Lock(record, w, h, pitch, pixels)))
            return;
        auto pixel = [&](std::uint32_t x, std::uint32_t y) {
            std::uint32_t v = 0;
            std::memcpy(&v, pixels + std::ptrdiff_t(y) * pitch + x * 4, 4);
            return v & 0xFFFFFFu;
        };
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (const std::uint32_t v = pixel(x, y); v < count)
                    visible[v] = 1;
        // A point whose pixel a coincident point took counts as visible.
        const std::vector<Point3d>& list = SnapPointList();
        // The projected position rarely falls on a whole pixel, so up to four pixels around it are
        // tried. For (10.4, 20.7) these are (10,20), (10,21), (11,20) and (11,21). The point
        // passes if one of them shows a point within 1e-6 model units; the limit 1e-12 is that
        // distance squared.
        for (std::size_t i = 0; i < count; ++i) {
            if (visible[i])
                continue;
            Point2d s;
            if (!camera.ProjectPointInFront(list[i], &s))
                continue;
            const double xs[2] = {std::floor(s.x), std::ceil(s.x)};
            const double ys[2] = {std::floor(s.y), std::ceil(s.y)};
            for (int k = 0; k < 4 && !visible[i]; ++k) {
                const double px = xs[k / 2], py = ys[k % 2];
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                const std::uint32_t v = pixel(std::uint32_t(px), std::uint32_t(py));
                if (v < list.size() && PointDistanceSquared(list[v], list[i]) <= 1e-12)
                    visible[i] = 1;
            }
        }
        surface.Unlock();
        // Snap points of selected curves and edges are always offered.
        ForEachSnapPointOfObjects(
            document, AidsSettings(),
            [&](std::size_t index, const Point3d&, int, bool, const Curve* curve, const BRep*) {
                // The second walk uses the same document, settings and plane as the drawing walk,
                // so its indices refer to the same points.
                if (index < count && curve && curve->IsSelected())
                    visible[index] = 1;
            },
            &cplane);
    }
};

HitTestMap::HitTestMap() = default;
HitTestMap::~HitTestMap() = default;

std::uint64_t HitTestMap::GetBuildCount() {
    return g_builds.load();
}

// Takes effect at the next real build; a map already built keeps the table it was sized with.
void HitTestMap::SetIdLimit(std::uint32_t limit) {
    g_idLimit = std::min(limit, kMaxHitTestIds);
}

// A revision stamp of 0 marks a map that was never finished or was invalidated. Missing images are
// accepted only for a view without pixels, and a map that has IDs must also have its table. Any
// camera change or database revision since the stamp makes the map stale.
bool HitTestMap::IsValid(const Viewport& viewport) const {
    const bool images = !m_visible.empty() || m_width * m_height == 0;
    return m_stampRevision != 0 && images && (m_idCount == 0 || !m_table.empty()) &&
           m_stampCamera == viewport.GetCamera().GetChangeCounter() &&
           m_stampRevision == GetDatabaseRevision();
}

// The mode matters because it decides whether locked objects and ordinary B-rep edges were drawn,
// so a map built for one mode cannot answer for another.
bool HitTestMap::IsValidFor(const Viewport& viewport, std::int32_t mode) const {
    return IsValid(viewport) && m_mode == mode;
}

// Clears only the stamps and the mode. The images and the table stay, and Query does not look at
// the stamps, so callers have to check validity or call Build before asking.
void HitTestMap::Invalidate() {
    m_stampCamera = m_stampRevision = 0;
    m_mode = HitTestMode_None;
}

// Carries a still current map over database changes that do not affect it. With a stamp of 40 and
// the database at 45, a key of 38 moves the stamp to 45, while a key of 41 leaves it at 40 and the
// map stale. An invalidated map is not revived, and the camera stamp is untouched.
void HitTestMap::Restamp(std::uint64_t key) {
    if (m_stampRevision != 0 && m_stampRevision >= key)
        m_stampRevision = GetDatabaseRevision();
}

// Null for an ID out of range and also for one that was reserved or skipped during the build.
GeomObjectBase* HitTestMap::GetObjectForId(std::uint32_t id) const {
    return id < m_table.size() ? m_table[id].Get() : nullptr;
}

// Copies only pixels that carry an ID and leaves the rest of the image as it was, so a second read
// lays new items over an earlier one. The image must already hold width times height entries. The
// argument must point to a DeviceRecord, since it is cast unchecked. Rows are stepped by the
// surface's pitch, which need not be width times 4.
HRESULT HitTestMap::ReadImage(void* recordPointer, std::vector<std::uint32_t>& image) {
    DeviceRecord& record = *static_cast<DeviceRecord*>(recordPointer);
    LockableSurface surface;
    std::int32_t pitch = 0;
    const std::uint8_t* pixels = nullptr;
    const HRESULT hr = surface.Lock(record, std::uint32_t(m_width), std::uint32_t(m_height), pitch, pixels);
    if (FAILED(hr))
        return hr;
    for (std::int32_t y = 0; y < m_height; ++y) {
        const std::uint8_t* row = pixels + std::ptrdiff_t(y) * pitch;
        std::uint32_t* out = image.data() + std::size_t(y) * std::size_t(m_width);
        for (std::int32_t x = 0; x < m_width; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, row + x * 4, 4);
            v &= 0xFFFFFFu;
            if (v != kNoHitTestId)
                out[x] = v;
        }
    }
    return S_OK;
}

HRESULT HitTestMap::Build(Viewport& viewport, std::int32_t mode) {
    if (IsValidFor(viewport, mode))
        return S_OK;
    // Cleared before any work, so every early return with an error leaves a map that reports
    // itself invalid.
    m_stampCamera = m_stampRevision = 0;
    m_mode = mode;
    ViewCamera& camera = viewport.GetCamera();
    const std::int32_t w = std::max(0, std::int32_t(camera.GetWidth()));
    const std::int32_t h = std::max(0, std::int32_t(camera.GetHeight()));
    // At an unchanged size the targets are reused. After a size change the images are emptied
    // first, because resize would otherwise keep old pixels at positions that belong to another
    // row.
    if (w != m_width || h != m_height) {
        m_visible.clear();
        m_hidden.clear();
        m_target.reset();
        m_depth.reset();
    }
    m_width = w;
    m_height = h;
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    m_visible.resize(pixels, kNoHitTestId);
    m_hidden.resize(pixels, kNoHitTestId);
    m_table.clear();
    m_snapVisibility.clear();
    m_idCount = 0;

    GeometryDatabase& document = *GetGeometryDatabase();
    auto stamp = [&] {
        m_stampCamera = camera.GetChangeCounter();
        m_stampRevision = GetDatabaseRevision();
    };
    // With nothing to pick, the map is complete without touching the device: all background, no
    // IDs, and stamped as valid.
    if (document.GetCurves().empty() && document.GetConstructionLines().empty() &&
        document.GetBReps().empty()) {
        std::fill(m_visible.begin(), m_visible.end(), kNoHitTestId);
        std::fill(m_hidden.begin(), m_hidden.end(), kNoHitTestId);
        stamp();
        return S_OK;
    }

    // IDs: faces, construction lines, then per edge and per curve one reserved ID and one per segment.
    std::uint64_t count = document.GetConstructionLines().size();
    for (const auto& object : document.GetBReps())
        if (const BRep* brep = AsBRep(object.Get())) {
            count += brep->GetFaces().size();
            for (const Curve* edge : brep->GetEdgeCurves())
                count += 1 + (edge ? edge->GetSegmentCount() : 0);
        }
    for (const auto& object : document.GetCurves())
        if (const Curve* curve = AsCurve(object.Get()))
            count += 1 + curve->GetSegmentCount();
    if (count > g_idLimit)
        VYN_LOG("Hit-test map: " << count << " items, only the first " << g_idLimit << " can be picked");
    m_idCount = std::uint32_t(std::min<std::uint64_t>(count, 0xFFFFFFFFu));
    // Holds at most as many entries as there are usable IDs, so a huge document does not enlarge
    // it past the limit.
    m_table.resize(std::min<std::uint64_t>(m_idCount, g_idLimit));

    Direct3D* d3d = MapRenderer();
    if (!d3d || (!d3d->IsCreated() && !d3d->Create()))
        return E_FAIL;
    DeviceRecord* record = nullptr;
    RenderDevice* device = nullptr;
    std::shared_ptr<DeviceSurface> swapChain;
    RenderWindow window{0, viewport.GetClientWidth(), viewport.GetClientHeight(), {}};
    HRESULT hr = d3d->GetDeviceForWindow(window, record, device, swapChain);
    if (FAILED(hr) || !record || !device)
        return FAILED(hr) ? hr : E_FAIL;
    // A view without pixels needs no targets; it is stamped so that it is not rebuilt on every
    // request.
    if (w == 0 || h == 0) {
        stamp();
        return S_OK;
    }
    // The map draws into targets of its own, so that a build never disturbs a picture being drawn.
    if (m_targetDevice != device || !m_target || !m_depth) {
        m_target.reset();
        m_depth.reset();
        if (FAILED(hr = device->CreateColorTarget(std::uint32_t(w), std::uint32_t(h), m_target)) ||
            FAILED(hr = device->CreateDepthStencil(std::uint32_t(w), std::uint32_t(h), m_depth))) {
            m_target.reset();
            m_depth.reset();
            return hr;
        }
        m_targetDevice = device;
    }
    // The previous target and depth buffer are remembered so they can be put back after drawing.
    // The depth buffer comes from the swap chain marked current and stays null if there is none.
    std::shared_ptr<DeviceSurface> oldTarget = device->GetRenderTarget(), oldDepth;
    for (const SwapChainEntry& entry : record->swapChains)
        if (entry.current)
            oldDepth = entry.depthStencil;
    device->SetRenderTarget(m_target);
    device->SetDepthStencil(m_depth);
    ++g_builds;

    const ViewDisplaySettings& view = GetViewDisplaySettings();
    const bool snapping = mode == HitTestMode_Snapping;
    Pass pass{*this,
              viewport,
              *record,
              *device,
              camera,
              document,
              !(snapping && AidsSettings().snapToLockedObjects),
              !snapping,
              false,
              viewport.GetConstructionPlane(),
              CurveScratch{},
              0};
    {
        // The depth range is adjusted for this block only. The block ends before stamp() runs, so
        // the stamp takes the camera's counter as it stands after all drawing.
        BoundingBox3d scene;
        NearFarScope depthRange(camera, &scene);
        if (scene.valid) {
            const double box[6] = {scene.min.x, scene.min.y, scene.min.z,
                                   scene.max.x, scene.max.y, scene.max.z};
            pass.large = IsBeyondFloatRange(box);
        }
        // Colours must reach the target unmixed. Blending IDs 4 and 8 at an antialiased border
        // would give 6, the number of an unrelated object.
        RenderStateRecord exact;
        exact.multisampleAntialias = false;
        exact.idColors = true;
        device->ApplyStates(exact);
        // Needed even at an unchanged size: ReadImage skips background pixels, so the last build's
        // IDs would otherwise show through.
        std::fill(m_visible.begin(), m_visible.end(), kNoHitTestId);
        std::fill(m_hidden.begin(), m_hidden.end(), kNoHitTestId);
        device->Clear(0xFFFFFFFFu, 1.0f);

        pass.next = 0;
        pass.DrawFaces();
        if (snapping && !view.showHiddenLines) {
            Direct3D::ClearTexture(*record);
            // The faces are saved now because the snap points need the colour buffer. The lines
            // read later are laid over this image.
            ReadImage(record, m_visible);
            // Only the colour: the faces' depth stays to hide the snap points behind them.
            device->ClearColor(0xFFFFFFFFu);
            const std::size_t points = pass.DrawSnapPoints();
            Direct3D::ClearTexture(*record);
            pass.ReadSnapPointVisibility(points);
            // Removes the snap points' indices, which the final read would otherwise take for
            // object IDs.
            device->ClearColor(0xFFFFFFFFu);
        }
        pass.DrawConstructionLines();
        const std::uint32_t e0 = pass.next;
        // Later drawing wins on equal depth, so unselected B-reps go first, then selected ones,
        // then free curves, and finally selected edges and curves on top of all. This first edge
        // pass also fixes c0, the ID where the curves begin.
        pass.DrawEdges(false, false, 2, e0);
        const std::uint32_t c0 = pass.next;
        pass.DrawEdges(false, false, 1, e0);
        pass.DrawCurves(false, false, c0);
        pass.DrawEdges(false, true, 0, e0);
        pass.DrawCurves(false, true, c0);
        Direct3D::ClearTexture(*record);
        ReadImage(record, m_visible);
        if (view.showHiddenLines) {
            // The depth stays: only what lies behind the drawn surfaces and lines passes.
            device->ClearColor(0xFFFFFFFFu);
            // Selected lines are not repeated here, since their pass ignored depth and already put
            // them into the visible image.
            pass.DrawEdges(true, false, 0, e0);
            pass.DrawCurves(true, false, c0);
            Direct3D::ClearTexture(*record);
            ReadImage(record, m_hidden);
        }
        RenderStateRecord normal;
        normal.multisampleAntialias = true;
        normal.idColors = false;
        device->ApplyStates(normal);
    }
    Direct3D::ClearTexture(*record);
    if (oldTarget)
        device->SetRenderTarget(oldTarget);
    device->SetDepthStencil(oldDepth);
    stamp();
    return S_OK;
}

// Collects the objects with a pixel within r of the cursor, nearest first, each listed once. The
// search square is clipped to the image, and a circle test on the squared distance trims its
// corners.
void HitTestMap::Query(int x, int y, int r, std::vector<HitTestHit>& out) const {
    out.clear();
    if (m_width <= 0 || m_height <= 0 || m_visible.size() < std::size_t(m_width) * std::size_t(m_height))
        return;
    const int x0 = std::max(0, x - r), x1 = std::min(m_width - 1, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(m_height - 1, y + r);
    if (m_width - 1 < x0 || m_height - 1 < y0 || x1 < 0 || y1 < 0 || x1 < x0 || y1 < y0)
        return;
    struct Found {
        std::int32_t distance;
        bool hidden;
    };
    std::unordered_map<GeomObjectBase*, Found> found;
    // Keeps the order in which objects were first met. Together with the stable sort, this makes
    // the result for equal distances independent of the hash map's order.
    std::vector<GeomObjectBase*> order;
    const std::int64_t r2 = std::int64_t(r) * r;
    for (int yy = y0; yy <= y1; ++yy) {
        for (int image = 0; image < 2; ++image) {
            const bool hiddenImage = image == 0;
            const std::vector<std::uint32_t>& source = hiddenImage ? m_hidden : m_visible;
            if (source.empty())
                continue;
            const std::uint32_t* row = source.data() + std::size_t(yy) * std::size_t(m_width);
            for (int xx = x0; xx <= x1; ++xx) {
                const std::uint32_t v = row[xx];
                if (v == kNoHitTestId || v >= m_idCount || v >= m_table.size())
                    continue;
                GeomObjectBase* object = m_table[v].Get();
                if (!object)
                    continue;
                std::int64_t dx = std::abs(xx - x), dy = std::abs(yy - y);
                // Hidden pixels are moved away artificially so that visible objects win. One right
                // under the cursor counts as 3 * 3 + 2 * 2 = 13, so a visible pixel 3 away, at 9,
                // comes before it, and with r = 3 hidden lines are not found at all.
                if (hiddenImage) {
                    dx += 3;
                    dy += 2;
                }
                const std::int64_t d = dx * dx + dy * dy;
                if (d > r2)
                    continue;
                auto [it, added] = found.try_emplace(object, Found{std::int32_t(d), hiddenImage});
                if (added) {
                    order.push_back(object);
                } else if (it->second.distance >= d) {
                    // The smaller distance is kept, and on a tie a visible pixel still clears the
                    // hidden flag. Once cleared, the flag stays so, even if a nearer hidden pixel
                    // follows.
                    it->second.distance = std::int32_t(d);
                    if (!hiddenImage)
                        it->second.hidden = false;
                }
            }
        }
    }
    for (GeomObjectBase* object : order) {
        // The table is as old as the build, so an object deleted since then can still be found in
        // the pixels and is dropped here.
        if (GetDatabaseState(object) == ObjectDatabaseState_Deleted)
            continue;
        const Found& f = found[object];
        out.push_back({object, f.distance, f.hidden});
    }
    std::stable_sort(out.begin(), out.end(), [](const HitTestHit& a, const HitTestHit& b) {
        return a.squaredDistance < b.squaredDistance;
    });
}

// Reads the visible image alone; an object seen only as a hidden line is not reported.
void HitTestMap::CollectVisibleObjects(std::set<GeomObjectBase*>& objects) const {
    for (std::uint32_t v : m_visible)
        if (v != kNoHitTestId && v < m_idCount && v < m_table.size() && m_table[v])
            objects.insert(m_table[v].Get());
}

std::int32_t GetDatabaseState(const GeomObjectBase* object) {
    return object ? std::int32_t(object->GetReportedDatabaseState()) : 0;
}

// Moves the end to distance 1 from the start: (0,0,0) to (0,0,5) becomes (0,0,0) to (0,0,1). A
// zero-length line has no direction and is left unchanged, which avoids a division by zero.
void NormalizeLineDirection(Line3d& line) {
    const Point3d d = line.end - line.start;
    if (IsZeroVector(d))
        return;
    line.end = line.start + d * (1.0 / d.Length());
}

int GetSelectionPickSize() {
    return g_pickSize;
}

void SetSelectionPickSize(int pixels) {
    if (pixels > 0)
        g_pickSize = pixels;
}

// Points take precedence: a point within the pick size is returned even if a curve runs closer to
// the cursor. Distances are squared screen distances, and the first of equally near candidates
// wins. The parameter is written only when a curve is returned.
GeomObjectBase* PickPointOrCurveAt(Viewport& viewport, double x, double y, const std::vector<Curve*>& curves,
                                   const std::vector<GeomObjectBase*>& points, double* parameter) {
    const ViewCamera& camera = viewport.GetCamera();
    const bool perspective = camera.IsPerspective();
    GeomObjectBase* bestPoint = nullptr;
    double bestPointDistance = std::numeric_limits<double>::max();
    for (GeomObjectBase* object : points) {
        const PointObject* point = object ? AsPointObject(object) : nullptr;
        if (!point)
            continue;
        const Point3d location = point->GetPoint();
        // In perspective, a location on or behind the camera plane has no meaningful projection
        // and could land near the cursor by accident.
        if (perspective && camera.GetCameraPlane().Evaluate(location) <= 0)
            continue;
        Point2d s;
        camera.ProjectPoints(1, &location, &s);
        const double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
        if (d < bestPointDistance) {
            bestPointDistance = d;
            bestPoint = object;
        }
    }
    const double r = GetSelectionPickSize();
    // The bound is strict. With a size of 12 the limit is 144: an offset of (7, 9) gives 130 and
    // hits, while (12, 0) gives exactly 144 and misses.
    if (bestPoint && bestPointDistance < r * r)
        return bestPoint;
    if (curves.empty())
        return nullptr;
    Line3d line = camera.ScreenToWorldLine(x, y);
    NormalizeLineDirection(line);
    const Point3d direction = line.end - line.start;
    Curve* bestCurve = nullptr;
    double bestDistance = std::numeric_limits<double>::max(), bestParameter = 0;
    for (Curve* curve : curves) {
        if (!curve)
            continue;
        double t = 0;
        Point3d closest;
        // The nearest point to the view ray is found in model space and then projected, so curves
        // at different depths are compared by how far they appear from the cursor.
        if (!ClosestCurvePointToRay(curve->GetIwCurve(), line.start, direction, t, closest))
            continue;
        if (perspective && camera.GetCameraPlane().Evaluate(closest) <= 0)
            continue;
        Point2d s;
        camera.ProjectPoints(1, &closest, &s);
        const double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
        if (d < bestDistance) {
            bestDistance = d;
            bestCurve = curve;
            bestParameter = t;
        }
    }
    if (!bestCurve || !(bestDistance < r * r))
        return nullptr;
    if (parameter)
        *parameter = bestParameter;
    return bestCurve;
}
