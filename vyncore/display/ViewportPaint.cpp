/*
 * Paints a viewport through Direct3D, on screen or off-screen for the clipboard. PaintViewport,
 * installed as a hook, holds back nested paints and calls Viewport::Render, which obtains a device
 * record, runs a ViewportPainter over it and presents the result. The painter draws the model
 * first and the screen-space overlays last, and its steps depend on the depth buffer and device
 * states left by those before. What has to outlast a paint, such as grid lines and the last paint
 * time, sits in a ViewportPaintCache per viewport; the live caches are registered so that
 * invalidation can reach them.
 */
#include "display/ViewportPaint.h"
#include "display/ObjectFrameDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "core/ColorBlend.h"
#include "core/Log.h"
#include "core/StringsTable.h"
#include "core/WindowsUtilities.h"
#include "display/ClipboardBitmap.h"
#include "display/ImageTextures.h"
#include "display/LineStyles.h"
#include "display/NinePartImage.h"
#include "display/PaintSupport.h"
#include "display/SnapPoints.h"
#include "display/Sprite.h"
#include "display/TextRenderer.h"
#include "display/ViewFitting.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportScript.h"
#include "document/GeometryDatabase.h"
#include "document/StyleList.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/topo/IwFace.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"

namespace {

// Live paint caches, so that grid invalidation and late repaints reach only viewports that still exist.
std::set<ViewportPaintCache*>& LiveCaches() {
    // A local static is built on first use, so a cache created during the start-up of another
    // source file still finds the set ready.
    static std::set<ViewportPaintCache*> caches;
    return caches;
}

// Ids only count up and are not handed out again, so neither a texture key nor a queued repaint of
// a destroyed viewport can match a later one.
std::uint64_t g_nextPaintId = 1;

PaintPickerProvider& PickerProvider() {
    static PaintPickerProvider provider;
    return provider;
}

PaintBackgroundImageProvider& ImageProvider() {
    static PaintBackgroundImageProvider provider;
    return provider;
}

// A renderer set in the services takes the place of the shared one. Callers have to test the
// result for null.
Direct3D* Renderer() {
    const ViewportPaintServices& services = GetViewportPaintServices();
    return services.renderer ? services.renderer() : GetDirect3D();
}

// A square sprite image: border and inside colours (A8R8G8B8), a ring leaves the inside clear.
TextureBitmap SquareIcon(std::uint32_t size, std::uint32_t border, std::uint32_t inside) {
    // Each pixel takes four bytes, and the buffer starts out as transparent black. At size 7 the
    // border covers rows and columns 0 and 6 and leaves 5 by 5 inside pixels.
    TextureBitmap bitmap;
    bitmap.width = bitmap.height = size;
    bitmap.pixels.assign(std::size_t(size) * size * 4, 0);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const bool edge = x == 0 || y == 0 || x + 1 == size || y + 1 == size;
            bitmap.Row(y)[x] = edge ? border : inside;
        }
    return bitmap;
}

} // namespace

using namespace paintsupport;

// ---- Paint cache

ViewportPaintCache::ViewportPaintCache() : id(g_nextPaintId++) {
    LiveCaches().insert(this);
}

ViewportPaintCache::~ViewportPaintCache() {
    // Unregistering comes first, so the grid invalidator cannot meet a cache that is being torn
    // down.
    LiveCaches().erase(this);
    // The view-controls picture goes with its viewport; a later viewport never shows it.
    if (viewControlsTextureMade)
        if (Direct3D* d3d = Renderer())
            d3d->RemoveCachedTexture(ViewControlsKey());
}

std::u16string ViewportPaintCache::ViewControlsKey() const {
    const std::string digits = std::to_string(id);
    return u"$$ViewControls__" + std::u16string(digits.begin(), digits.end());
}

// The projected lines are derived from the grid lines, so both are emptied together; keeping
// either would mix an old grid with a new one.
void ViewportPaintCache::InvalidateGrid() {
    gridNormal.clear();
    gridAccented.clear();
    projectedNormal.clear();
    projectedAccented.clear();
    projectedCounter = 0;
}

// The cache is made on first request, so even a viewport that was not painted yet has an id once
// somebody asks for it.
ViewportPaintCache& Viewport::GetPaintCache() {
    if (!m_paintCache)
        m_paintCache = std::make_shared<ViewportPaintCache>();
    return *m_paintCache;
}

ViewportPaintServices& GetViewportPaintServices() {
    static ViewportPaintServices services;
    return services;
}

void SetPaintPickerProvider(PaintPickerProvider provider) {
    PickerProvider() = std::move(provider);
}

// A provider that fails may have filled in part of the state, so it is reset to defaults before
// returning false. The result is also false when the provider succeeds but the picker is not
// active; the state then keeps what was provided.
bool GetPaintPickerState(PaintPickerState& state) {
    state = PaintPickerState();
    if (!PickerProvider() || !PickerProvider()(state)) {
        state = PaintPickerState();
        return false;
    }
    return state.active;
}

// ---- Small pieces

bool IsBeyondFloatRange(const double box[6]) {
    // Tests the absolute size of every box value, and one is enough. 2500 itself is still within
    // the limit, -2501 is not.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(box[i]) > 2500)
            return true;
    return false;
}

// Checks whether the first three entries of each of the upper three rows have length 1 within
// 1e-12. A pure rotation therefore reports no scale, and neither does a mirroring, because signs
// do not change the lengths.
bool MatrixHasScale(const Matrix4d& m) {
    for (int row = 0; row < 3; ++row) {
        const double l = std::sqrt(m[4 * row] * m[4 * row] + m[4 * row + 1] * m[4 * row + 1] +
                                   m[4 * row + 2] * m[4 * row + 2]);
        if (std::fabs(l - 1) > 1e-12)
            return true;
    }
    return false;
}

// Writes the lines as pairs of points, one family for each plane direction, reaching equally far
// to both sides of the origin. With 2 sections of size 5, lines lie at -10, -5, 0, 5 and 10 in
// each direction and run from -10 to 10, which makes 10 lines. Both lists are cleared first, so
// old content is lost.
void BuildGridLines(const ParamPlane& plane, std::uint32_t sections, double size, std::uint32_t frequency,
                    std::vector<Point3d>& normal, std::vector<Point3d>& accented) {
    normal.clear();
    accented.clear();
    const int n = int(sections);
    const double e = n * size;
    for (int direction = 0; direction < 2; ++direction)
        for (int i = -n; i <= n; ++i) {
            const double c = i * size;
            const Point3d a = direction == 0 ? plane.PointAtUV(-e, c) : plane.PointAtUV(c, -e);
            const Point3d b = direction == 0 ? plane.PointAtUV(e, c) : plane.PointAtUV(c, e);
            // The zero test comes first, as it also prevents a remainder by zero; frequency 0
            // means no accented lines. With frequency 2 and i from -2 to 2, the lines at -2, 0 and
            // 2 are accented, negative multiples included.
            std::vector<Point3d>& list = frequency != 0 && i % int(frequency) == 0 ? accented : normal;
            list.push_back(a);
            list.push_back(b);
        }
}

// Returns the factor that brings the first segment to the wanted pixel length, without changing
// the overlay. If 50 pixels are 2 units at its start and the segment is 4 long, the result is 0.5.
// The comparisons are negated so that NaN is caught too and gives 1, as do an empty overlay and a
// segment of zero length.
double SetOverlayWorldLength(const ViewCamera& camera, const LineOverlayData& overlay) {
    if (!(overlay.lengthPixels > 0) || overlay.segments.empty())
        return 1;
    const LineOverlaySegment& first = overlay.segments.front();
    const double length = PointDistance(first.start, first.end);
    if (!(length > 0))
        return 1;
    return camera.WorldSizeOfPixels(first.start, overlay.lengthPixels) / length;
}

// Builds the key for the strings table. A 3D view, or a standard number outside 0 to 5, uses the
// 3D name. A flat view gets the CPlane suffix only if the construction plane applies to all views
// and is not the world frame, as in "TopViewLabel CPlane".
std::u16string GetViewLabelId(const Viewport& viewport) {
    static const char16_t* const kNames[] = {u"Top", u"Bottom", u"Left", u"Right", u"Front", u"Back"};
    int standard = viewport.GetStandardViewNumber(const_cast<Viewport&>(viewport).IsReversed());
    std::u16string id = viewport.Is3D() || standard < 0 || standard > 5 ? u"3D" : kNames[standard];
    id += u"ViewLabel";
    if (!viewport.Is3D()) {
        const ViewportServices& services = GetViewportServices();
        const bool all = services.constructionPlaneForAllViews && services.constructionPlaneForAllViews();
        const bool world =
            !services.getConstructionPlane || services.getConstructionPlane() == MakeWorldFrame();
        if (all && !world)
            id += u" CPlane";
    }
    return id;
}

std::u16string GetViewLabel(const Viewport& viewport) {
    const std::u16string id = GetViewLabelId(viewport);
    const platform::WString& text = core::GetStringsTable().GetText(id);
    if (!text.empty())
        return text;
    // Without a strings table entry the view's name stands in (with the suffix's word).
    std::u16string name = id;
    // The part being cut is nine characters long and is present in every id made by
    // GetViewLabelId; without it, replace would throw. "TopViewLabel CPlane" becomes "Top CPlane".
    name.replace(name.find(u"ViewLabel"), 9, u"");
    return name;
}

// Chooses the icon's origin in pixels, with y growing downwards. The general position leaves room
// for an axis of length p in any direction; a standard view can move closer to the corner,
// depending on where its axes point.
void AxisIconOrigin(bool standardView, const double offsets[3][2], int p, int bottom, int* x, int* y) {
    *x = p + 7;
    *y = bottom - (p + 7);
    if (!standardView)
        return;
    double horizontal = 0, vertical = 0;
    for (int k = 0; k < 3; ++k) {
        const double dx = offsets[k][0], dy = offsets[k][1];
        // An axis counts as horizontal if it is longer than 5 pixels and strays less than 1 from
        // the level, and the vertical test mirrors this. The axis seen end-on passes neither. With
        // p = 32, an axis to the right puts the origin at x = 23, one to the left at 57, leaving
        // space for it.
        if (std::fabs(dx) > 5 && std::fabs(dy) < 1)
            horizontal = dx;
        if (std::fabs(dy) > 5 && std::fabs(dx) < 1)
            vertical = dy;
    }
    *x = horizontal > 0 ? 23 : p + 25;
    *y = vertical < 0 ? bottom - 23 : bottom - (p + 25);
}

std::uint32_t HiddenLineColor(const ViewDisplaySettings& view) {
    return WithAlpha(view.lineUnselectedColor, view.hiddenLineOpacity);
}

std::uint32_t OnTopLineColor(const ViewDisplaySettings& view) {
    const double o = view.hiddenLineOpacity;
    return WithAlpha(view.lineUnselectedColor, std::uint32_t(std::nearbyint(o + (255 - o) * 0.3)));
}

// Picks the colour from the highlight and selection flags of the face and its brep. The order of
// the tests is the rule: the face's own flags come before those of the brep, and combinations
// before single flags, so moving a test changes the result.
std::uint32_t ShadedFaceColor(std::uint32_t c, std::uint8_t face, std::uint8_t brep,
                              const ViewDisplaySettings& view) {
    const std::uint32_t transitionUnselected = WithAlpha(view.surfaceUnselectedTransitionColor, 255);
    const std::uint32_t transitionSelected = WithAlpha(view.surfaceSelectedTransitionColor, 255);
    const std::uint32_t selected = WithAlpha(view.surfaceSelectedColor, 255);
    // One channel below 208 is enough to count as dark, so pure yellow does, its blue being 0.
    // Such a colour is highlighted by blending it with white; a lighter one would hardly change
    // and takes the transition colour instead.
    const bool dark = ((c >> 16) & 0xFF) < 208 || ((c >> 8) & 0xFF) < 208 || (c & 0xFF) < 208;
    const std::uint32_t h = dark ? LerpColor(0.4, c, 0xFFFFFFFFu) : transitionUnselected;
    const bool fh = face & GeomObjectFlag_Highlighted, fs = face & GeomObjectFlag_Selected;
    const bool bh = brep & GeomObjectFlag_Highlighted, bs = brep & GeomObjectFlag_Selected;
    if (fh && fs)
        return transitionSelected;
    if (fh && bs)
        return selected;
    if (fh)
        return h;
    if (fs)
        return selected;
    if (bh && bs)
        return transitionSelected;
    if (bh)
        return h;
    if (bs)
        return selected;
    return c;
}

// Supplies simple square pictures for known icon names. The name must match exactly, including
// case; for an unknown one the bitmap is left untouched and the result is false.
bool MakeBuiltinIcon(const std::u16string& name, TextureBitmap& bitmap) {
    struct Icon {
        const char16_t* name;
        std::uint32_t size, border, inside;
    };
    static constexpr Icon kIcons[] = {
        {u"Point.png", 7, 0xFF000000u, 0xFFFFFFFFu},
        {u"Point_selected.png", 7, 0xFF000000u, 0xFFFFFF20u},
        {u"Point_transitiontoselected.png", 9, 0xFF000000u, 0xFFFFFFB0u},
        {u"Point_transitionfromselected.png", 9, 0xFF000000u, 0xFFC0C000u},
        {u"Point_warning.png", 11, 0xFFE00000u, 0x00000000u},
        {u"ActivePoint.png", 9, 0xFF000000u, 0x40FFFFFFu},
        {u"SnapMarker.png", 9, 0xFF000000u, 0x00000000u},
        {u"MenuLauncherTag.png", 13, 0xFF404040u, 0xFFF0F0F0u},
        {u"GripFrameCorner.png", 24, 0xFF303030u, 0xFFFFFFFFu},
        {u"GripFrameCorner_highlighted.png", 24, 0xFF303030u, 0xFFFFC830u},
        {u"GripRotation.png", 24, 0xFF303030u, 0xFFB8DCFFu},
        {u"GripRotation_highlighted.png", 24, 0xFF303030u, 0xFFFFC830u},
        {u"FrameOrigin.png", 24, 0xFF303030u, 0x00000000u},
        {u"FrameOrigin_highlighted.png", 24, 0xFFFF8000u, 0x00000000u},
        {u"OsnapMarker.png", 9, 0xFF000000u, 0x00000000u},
    };
    for (const Icon& icon : kIcons)
        if (name == icon.name) {
            bitmap = SquareIcon(icon.size, icon.border, icon.inside);
            return true;
        }
    return false;
}

// Tries the regular icon first and falls back to the built-in square. Success without a texture
// counts as a miss as well.
HRESULT GetPaintIconTexture(DeviceRecord& record, const std::u16string& name, TextureSizeRecord& size,
                            std::shared_ptr<DeviceTexture>& texture) {
    if (SUCCEEDED(Direct3D::GetIconTexture(record, name, size, &texture)) && texture)
        return S_OK;
    TextureBitmap bitmap;
    if (!MakeBuiltinIcon(name, bitmap))
        return E_FAIL;
    // The prefix keeps the fallback under a key of its own, apart from the plain icon name.
    return Direct3D::GetBitmapTexture(record, bitmap, false, false, u"$$Builtin$$" + name, size, &texture);
}

void SetPaintBackgroundImageProvider(PaintBackgroundImageProvider provider) {
    ImageProvider() = std::move(provider);
}

// A parallel view hides an image seen nearly edge-on, within one degree of its plane. For unit
// vectors the product of normal and view direction is the sine of that angle, and its sign is
// dropped so both sides count. In perspective this test does not apply.
bool IsBackgroundImageShown(const ViewCamera& camera, const PaintBackgroundImage& image) {
    if (image.hidden)
        return false;
    constexpr double kSinOneDegree = 0.01745240643728351;
    return camera.IsPerspective() || std::fabs(image.frame.zAxis.Dot(camera.GetDirection())) >= kSinOneDegree;
}

// Turns a transparency in percent into an alpha value, clamping it first: 0 gives 255, 100 gives
// 0, and 50 gives 127.5, which rounds to 128 under the default rounding to even.
std::uint8_t BackgroundImageAlpha(std::int32_t transparency) {
    const double t = std::clamp(transparency, 0, 100);
    return std::uint8_t(std::nearbyint((100 - t) * 0.01 * 255));
}

// Decides whether a mesh edge faces away. Entries 0 and 1 of the edge are its end vertices;
// normals are read for these and for entries 2 and 3, two per end. The edge is dropped only if all
// four normals point away from the eye, so an outline edge with one side in view stays. Without
// culling, faces or normals every edge is shown.
bool IsMeshEdgeShown(const ViewCamera& camera, const PaintMeshEdges& mesh,
                     const std::array<std::uint32_t, 4>& edge) {
    if (!mesh.cullBackEdges || !mesh.showFaces || !mesh.normals)
        return true;
    // In perspective the direction to the eye differs from vertex to vertex; in a parallel view it
    // is the reversed camera direction everywhere.
    auto towardsEye = [&](std::uint32_t vertex) {
        return camera.IsPerspective() ? camera.GetCameraPoint() - mesh.positions[vertex]
                                      : -camera.GetDirection();
    };
    const Point3d ea = towardsEye(edge[0]), eb = towardsEye(edge[1]);
    return !(ea.Dot(mesh.normals[edge[0]]) < 0 && ea.Dot(mesh.normals[edge[2]]) < 0 &&
             eb.Dot(mesh.normals[edge[1]]) < 0 && eb.Dot(mesh.normals[edge[3]]) < 0);
}

// Appends index pairs for the lines of a control net whose points are stored row by row, nu to a
// row. An open net of 4 by 3 points yields 3 * 3 = 9 segments along u and 4 * 2 = 8 along v. The
// output is not cleared, so several nets can share one list.
void ControlNetSegments(long nu, long nv, long du, long dv, const int kinds[4],
                        std::vector<std::pair<long, long>>& out) {
    const int k0 = kinds[0], k1 = kinds[1], k2 = kinds[2], k3 = kinds[3];
    auto at = [nu](long r, long c) { return r * nu + c; };
    // Along u, row by row: a pole row is not drawn along itself, a periodic direction closes over its
    // first points once, a closed one stops before its repeated last row.
    const long rowEnd = nv - (k3 == 3 ? dv : (k3 == 1 || k3 == 2) ? 1 : 0);
    // With 6 points, of which the last 3 repeat the first in a periodic direction, this gives 4:
    // points 0 to 3 are joined, and since point 3 equals point 0 the loop closes once.
    const long n = k0 == 3 ? nu - du + 1 : nu;
    for (long r = (k2 == 1 ? 1 : 0); r < rowEnd; ++r)
        for (long c = 0; c + 1 < n; ++c)
            out.emplace_back(at(r, c), at(r, c + 1));
    // Columns that would repeat the first one are left out, as is a last column that shrinks to a
    // pole.
    const long columnEnd = k0 == 3 ? nu - du : (k1 == 1 || k0 == 2) ? nu - 1 : nu;
    const long k = k3 == 3 ? nv - dv + 1 : nv;
    for (long c = (k0 == 1 ? 1 : 0); c < columnEnd; ++c)
        for (long r = 0; r + 1 < k; ++r)
            out.emplace_back(at(r, c), at(r + 1, c));
}

// ---- The painter

ViewportPainter::ViewportPainter(Viewport& viewport, DeviceRecord& record, bool toScreen)
    : m_viewport(viewport), m_record(record), m_device(*record.device), m_camera(viewport.GetCamera()),
      m_document(*GetGeometryDatabase()), m_view(GetViewDisplaySettings()), m_toScreen(toScreen) {
    // Picker state and background images are fetched once here, so that all steps of one paint
    // work from the same snapshot. The record must already have a device, as the initialisers
    // dereference it.
    GetPaintPickerState(m_picker);
    if (ImageProvider())
        ImageProvider()(m_images);
    m_captured = ViewportGetCapture() != nullptr;
}

void ViewportPainter::SetZFunc(CompareFunc func) {
    RenderStateRecord r;
    r.zFunc = func;
    m_device.ApplyStates(r);
}

void ViewportPainter::SetZEnable(bool on) {
    RenderStateRecord r;
    r.zEnable = on;
    m_device.ApplyStates(r);
}

void ViewportPainter::SetColorOp(StageOp op) {
    RenderStateRecord r;
    r.colorOp = op;
    r.colorArg1 = StageArg::Texture;
    r.colorArg2 = StageArg::Diffuse;
    m_device.ApplyStates(r);
}

// Gets the icon, built-in fallback included, and makes its texture current for sprite quads.
// Callers should fill their batch only after it returns true.
bool ViewportPainter::SelectIcon(const char16_t* name, TextureSizeRecord& size,
                                 std::shared_ptr<DeviceTexture>& texture) {
    return SUCCEEDED(GetPaintIconTexture(m_record, name, size, texture)) &&
           SUCCEEDED(Direct3D::SetRenderMode(m_record, 3, texture.get()));
}

// On true the sprite has been begun, and the caller must reach End on every path. On false nothing
// was begun and End must not be called.
bool ViewportPainter::BeginText(TextRenderer*& text, Sprite*& sprite) {
    if (FAILED(Direct3D::GetTextRenderer(m_record, text)) || !text ||
        FAILED(Direct3D::GetSprite(m_record, sprite)) || !sprite ||
        FAILED(Direct3D::SetRenderMode(m_record, 5, nullptr)))
        return false;
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    return true;
}

// Calls draw once for the visible parts and, if hidden lines are wanted, again with the depth test
// reversed. The callback has to read the pen by reference, because its style is replaced between
// the calls and stays replaced afterwards.
void ViewportPainter::DrawVisibleThenHidden(bool hiddenWanted, WideLinePen& pen, RenderBatch& batch,
                                            const std::function<void(bool hidden)>& draw) {
    draw(false);
    // Lines still waiting in the batch must go out under the current depth test, before it is
    // changed below.
    batch.Flush();
    if (hiddenWanted && m_view.showHiddenLines &&
        SUCCEEDED(
            Direct3D::GetLineStyleRecord(m_record, m_view.lineWidth, m_view.hiddenLineStyle, pen.style))) {
        // The parts behind surfaces, in the hidden-line style.
        SetZFunc(CompareFunc::Greater);
        draw(true);
        batch.Flush();
        // The other steps expect this depth test, so it is put back only after the hidden lines
        // have been flushed.
        SetZFunc(CompareFunc::LessEqual);
    }
}

// An identity view serves points that are already in camera space; the projection is the camera's
// in both cases.
void ViewportPainter::SetDeviceTransforms(bool identityView) {
    Matrix4 view = IdentityMatrix4(), projection;
    if (!identityView)
        std::memcpy(view.data(), m_camera.GetFloatMatrix(0), sizeof(float) * 16);
    std::memcpy(projection.data(), m_camera.GetFloatMatrix(1), sizeof(float) * 16);
    m_device.SetTransform(TransformKind::World, IdentityMatrix4());
    m_device.SetTransform(TransformKind::View, view);
    m_device.SetTransform(TransformKind::Projection, projection);
}

// Sets up texture, render mode and line style for one width. The colour is left to the caller, and
// after a failure the pen must not be used.
bool ViewportPainter::SelectLines(float width, std::uint32_t style, WideLinePen& pen) {
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(Direct3D::GetLineTexture(m_record, width, texture)) || !texture)
        return false;
    if (FAILED(Direct3D::SetRenderMode(m_record, 1, texture.get())))
        return false;
    if (FAILED(Direct3D::GetLineStyleRecord(m_record, width, style, pen.style)))
        return false;
    pen.width = width;
    return true;
}

void ViewportPainter::Paint() {
    const DrawingAidsSettings& aids = Aids();
    // Markers need an active picker and an uncaptured mouse. A picker that suppresses object snaps
    // still gets them while a construction line is being placed or picked along.
    const bool markers = !m_captured && m_picker.active && aids.objectSnap && aids.objectSnapShowMarkers &&
                         (!m_picker.suppressesObjectSnaps || m_picker.placingConstructionLine ||
                          m_picker.pickingAlongConstructionLine);
    m_device.Clear(WithAlpha(m_view.backgroundColor, 255), 1.0f);
    NearFarScope depthRange(m_camera);
    StartEdgePolylines();
    const std::int32_t order = m_view.backgroundImageDrawOrder;
    if (order == BackgroundImageOrder_Below)
        DrawBackgroundImages();
    DrawGrid();
    bool brepPoints = false, onTop = false, edgesSelected = false;
    bool curvePoints = false, curvesSelected = false;
    // Surfaces come before the lines, which are tested against their depth. The flags collect what
    // was met on the way, so that the later passes for points, on-top objects and selected lines
    // run only when there is something for them.
    DrawShadedSurfaces(&brepPoints, &onTop);
    if (order == BackgroundImageOrder_With)
        DrawBackgroundImages();
    DrawImageOutlines();
    DrawEdges(&edgesSelected);
    DrawConstructionLines();
    DrawStraightSnapLines();
    DrawSnapReferenceLine();
    DrawCurves(&curvePoints, &onTop, &curvesSelected);
    DrawGhostedObjects();
    if (order == BackgroundImageOrder_Above)
        DrawBackgroundImages();
    if (onTop)
        DrawOnTopObjects();
    // Selected lines are drawn again after the other lines, so those cannot cover them.
    if (edgesSelected || curvesSelected)
        DrawSelectedLines();
    const bool points = brepPoints || curvePoints;
    if (points) {
        DrawControlPolygons(brepPoints, curvePoints);
        // Control points and point objects each take two passes, and both first passes run before
        // either second one. Whatever the second passes draw thus follows all of the first,
        // whichever kind it is.
        DrawControlPoints(false);
    }
    DrawPointObjects(false);
    if (points)
        DrawControlPoints(true);
    DrawPointObjects(true);
    // The object frame's grips, its origin marker and the rotation wheel.
    FrameCircleDrawer circles;
    auto drawCircles = [&](const std::vector<const Curve*>& list, bool selected) {
        WideLinePen pen;
        if (!SelectLines(m_view.lineWidth, LineStyle_Solid, pen))
            return;
        // The circles ignore depth so that surfaces cannot cover them. The explicit flush matters:
        // the batch must be emptied while the test is still off.
        SetZEnable(false);
        pen.color = selected ? WithAlpha(m_view.lineSelectedColor, 255) : OnTopLineColor(m_view);
        WideLineBatch batch(m_record);
        for (const Curve* curve : list)
            DrawCurveObject(*curve, pen, batch);
        batch.Flush();
        SetZEnable(true);
    };
    circles.drawOnTop = [&](const std::vector<const Curve*>& list) { drawCircles(list, false); };
    circles.drawSelected = [&](const std::vector<const Curve*>& list) { drawCircles(list, true); };
    DrawObjectFrame(m_viewport, m_record, &circles);
    // Overlays.
    Direct3D::SetScreenTransforms(m_device);
    if (markers)
        DrawObjectSnapMarkers();
    DrawPickedPoints();
    DrawImageOverlays();
    std::vector<PointLabelRecord> labels;
    // The picker's labels disappear while the mouse is captured; those of the document's points
    // are added in either case.
    if (!m_captured && m_picker.active)
        labels = m_picker.labels;
    for (const auto& object : m_document.GetPoints())
        if (const PointObject* p = AsPointObject(object.Get());
            p && !p->IsHidden() && !p->GetLabel().empty()) {
            PointLabelRecord label;
            label.text = p->GetLabel();
            label.anchor = p->GetPoint();
            label.boxAlpha = p->GetLabelBoxAlpha();
            label.textAlpha = p->GetLabelTextAlpha();
            labels.push_back(std::move(label));
        }
    DrawPointLabels(labels);
    DrawActivePoint();
    DrawTags();
    if (m_view.showAxisIcon)
        DrawAxisIcon();
    DrawViewControlsImage();
    DrawTitle();
    DrawForegroundFrame();
    DrawRubberBand();
}

// ---- Render and the WM_PAINT body

bool Viewport::Render(bool toScreen, int width, int height, DeviceRecord** out) {
    if (out)
        *out = nullptr;
    // Called before the timer starts, so any work it does is not counted as paint time.
    GetGeometryDatabase();
    core::HighResTimer timer;
    timer.Start();
    Direct3D* d3d = Renderer();
    if (!d3d || (!d3d->IsCreated() && !d3d->Create()))
        return false;
    DeviceRecord* record = nullptr;
    RenderDevice* device = nullptr;
    std::shared_ptr<DeviceSurface> swapChain;
    RenderWindow window{0, m_clientWidth, m_clientHeight, {}};
    if (toScreen && GetViewportPaintServices().presentWindow)
        window.present = GetViewportPaintServices().presentWindow(this);
    const HRESULT hr = toScreen ? d3d->GetDeviceForWindow(window, record, device, swapChain)
                                : d3d->GetDevice(0, width, height, record, device, swapChain);
    if (FAILED(hr) || !record || !device)
        return false;
    if (out)
        *out = record;
    {
        // The inner scope destroys the painter, and with it whatever it holds, before the texture
        // is cleared and the image presented.
        ViewportPainter painter(*this, *record, toScreen);
        painter.Paint();
    }
    Direct3D::ClearTexture(*record);
    if (toScreen)
        device->Present(swapChain, window.present);
    timer.Stop();
    // Includes the present and is read by DrawTitle at the next paint. An off-screen rendering
    // overwrites it as well.
    GetPaintCache().lastPaintMs = timer.GetElapsedMs();
    return true;
}

namespace {

bool g_painting = false;
// Stores ids instead of pointers, since a viewport may be destroyed before its turn comes.
std::vector<std::uint64_t> g_repaintAfter;

// Searches the visible viewports only; one that was closed or hidden in the meantime gives null
// and is simply not repainted.
Viewport* FindViewportByPaintId(std::uint64_t id) {
    std::vector<Viewport*> viewports;
    CollectVisibleViewports(viewports);
    for (Viewport* viewport : viewports)
        if (viewport->GetPaintCache().id == id)
            return viewport;
    return nullptr;
}

} // namespace

std::u16string_view GetPaintFailureText() {
    return u"Unable to create Direct3D9 device.\nPossibly an unsupported older video card, or hardware "
           u"acceleration is disabled.\nCheck Control Panel / Display / Settings / Advanced / Troubleshoot";
}

// A call that arrives while another paint is running is only noted down, because the flag is
// shared by all viewports and not kept for each.
void PaintViewport(Viewport* viewport) {
    if (!viewport)
        return;
    if (g_painting) {
        // Painted again once the running paint ends, so this one is not left stale.
        g_repaintAfter.push_back(viewport->GetPaintCache().id);
        return;
    }
    g_painting = true;
    const bool drawn = viewport->Render(true, 0, 0);
    g_painting = false;
    if (!drawn) {
        const ViewportPaintServices& services = GetViewportPaintServices();
        if (services.showFailurePage)
            services.showFailurePage(viewport, GetPaintFailureText());
        else
            VYN_LOG("viewport paint failed: no device");
    }
    std::vector<std::uint64_t> pending;
    // The list is taken over before the loop, so a request queued while invalidating goes into a
    // fresh list and does not disturb the one being walked.
    pending.swap(g_repaintAfter);
    for (std::uint64_t id : pending)
        if (Viewport* late = FindViewportByPaintId(id))
            late->Invalidate();
}

// Connects the painter to the viewport code through hooks. The grid hook walks all registered
// caches, so one call drops the grid lines of every viewport that has a cache.
void InstallViewportPainter() {
    SetViewportPaintHook(PaintViewport);
    SetRenderToClipboardHook([](Viewport* viewport, int width, int height) {
        return viewport ? RenderViewportToClipboard(*viewport, width, height) : E_FAIL;
    });
    SetViewportGridInvalidator([] {
        for (ViewportPaintCache* cache : LiveCaches())
            cache->InvalidateGrid();
    });
}

HRESULT RenderViewportToClipboard(Viewport& viewport, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    Direct3D* d3d = Renderer();
    // With a device at hand its texture limits decide; before that a fixed limit of 16384 a side
    // applies, and that value itself is still accepted.
    if (d3d && d3d->IsCreated() && !d3d->Records().empty()) {
        const DeviceCaps& caps = d3d->Records().front()->caps;
        if (std::uint32_t(width) > caps.maxTextureWidth || std::uint32_t(height) > caps.maxTextureHeight)
            return E_INVALIDARG;
    } else if (width > 16384 || height > 16384) {
        return E_INVALIDARG;
    }
    ViewCamera& camera = viewport.GetCamera();
    const double oldWidth = camera.GetWidth(), oldHeight = camera.GetHeight();
    // The camera takes the size of the picture for this rendering, so the projection fits the
    // bitmap instead of the window. The old size is put back below whether or not the rendering
    // succeeded.
    camera.SetSize(width, height);
    DeviceRecord* record = nullptr;
    if (viewport.Render(false, width, height, &record) && record) {
        TextureBitmap bitmap;
        if (Direct3D::CopyRenderTargetToBitmap(*record, bitmap))
            CopyBitmapToClipboard(bitmap);
    }
    camera.SetSize(int(oldWidth), int(oldHeight));
    ReleaseIdleAdapterDevices();
    return S_OK;
}
