#include "display/ViewportPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "core/ColorBlend.h"
#include "core/Log.h"
#include "core/StringsTable.h"
#include "core/WindowsUtilities.h"
#include "display/ImageTextures.h"
#include "display/LineStyles.h"
#include "display/SnapPoints.h"
#include "display/Sprite.h"
#include "display/TextRenderer.h"
#include "display/ViewFitting.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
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

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t WithAlpha(std::uint32_t rgb, std::uint32_t alpha) {
    return (rgb & 0xFFFFFFu) | (alpha << 24);
}

// Live paint caches, so that grid invalidation and late repaints reach only viewports that still exist.
std::set<ViewportPaintCache*>& LiveCaches() {
    static std::set<ViewportPaintCache*> caches;
    return caches;
}

std::uint64_t g_nextPaintId = 1;

const GridSettings& Grid() {
    static const GridSettings defaults;
    const GridObject* grid = GetGridObject();
    return grid ? grid->Settings() : defaults;
}
const DrawingAidsSettings& Aids() {
    static const DrawingAidsSettings defaults;
    const DrawingAidsObject* aids = GetDrawingAidsObject();
    return aids ? aids->Settings() : defaults;
}
float UIFontPoints() {
    const UIObject* ui = GetUIObject();
    return ui ? ui->Settings().fontSize : 10.0f;
}
bool ShowPaintTime() {
    const UIObject* ui = GetUIObject();
    return ui && ui->Settings().showViewportDisplayTime;
}
constexpr double kDpi = 96;

PaintPickerProvider& PickerProvider() {
    static PaintPickerProvider provider;
    return provider;
}

Direct3D* Renderer() {
    const ViewportPaintServices& services = GetViewportPaintServices();
    return services.renderer ? services.renderer() : GetDirect3D();
}

bool IsOnTop(const GeomObjectBase* object) {
    return object->GetDisplayMode() == DisplayMode_FaintWireframe;
}

bool BoxOutside(const GeomObjectBase* object, const ViewCamera& camera) {
    BoundingBox3d box;
    if (!object->GetBoundingBox(&box) || !box.valid)
        return false;
    box.UpdateCorners();
    return box.IsOutsideFrustum(camera);
}

// A square sprite image: border and inside colours (A8R8G8B8), a ring leaves the inside clear.
TextureBitmap SquareIcon(std::uint32_t size, std::uint32_t border, std::uint32_t inside) {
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

// ---- Paint cache

ViewportPaintCache::ViewportPaintCache() : id(g_nextPaintId++) {
    LiveCaches().insert(this);
}

ViewportPaintCache::~ViewportPaintCache() {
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

void ViewportPaintCache::InvalidateGrid() {
    gridNormal.clear();
    gridAccented.clear();
    projectedNormal.clear();
    projectedAccented.clear();
    projectedCounter = 0;
}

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
    for (int i = 0; i < 6; ++i)
        if (std::fabs(box[i]) > 2500)
            return true;
    return false;
}

bool MatrixHasScale(const Matrix4d& m) {
    for (int row = 0; row < 3; ++row) {
        const double l = std::sqrt(m[4 * row] * m[4 * row] + m[4 * row + 1] * m[4 * row + 1] +
                                   m[4 * row + 2] * m[4 * row + 2]);
        if (std::fabs(l - 1) > 1e-12)
            return true;
    }
    return false;
}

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
            std::vector<Point3d>& list = frequency != 0 && i % int(frequency) == 0 ? accented : normal;
            list.push_back(a);
            list.push_back(b);
        }
}

double SetOverlayWorldLength(const ViewCamera& camera, const LineOverlayData& overlay) {
    if (!(overlay.lengthPixels > 0) || overlay.segments.empty())
        return 1;
    const LineOverlaySegment& first = overlay.segments.front();
    const double length = PointDistance(first.start, first.end);
    if (!(length > 0))
        return 1;
    return camera.WorldSizeOfPixels(first.start, overlay.lengthPixels) / length;
}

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
    name.replace(name.find(u"ViewLabel"), 9, u"");
    return name;
}

void AxisIconOrigin(bool standardView, const double offsets[3][2], int p, int bottom, int* x, int* y) {
    *x = p + 7;
    *y = bottom - (p + 7);
    if (!standardView)
        return;
    double horizontal = 0, vertical = 0;
    for (int k = 0; k < 3; ++k) {
        const double dx = offsets[k][0], dy = offsets[k][1];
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

std::uint32_t ShadedFaceColor(std::uint32_t c, std::uint8_t face, std::uint8_t brep,
                              const ViewDisplaySettings& view) {
    const std::uint32_t transitionUnselected = WithAlpha(view.surfaceUnselectedTransitionColor, 255);
    const std::uint32_t transitionSelected = WithAlpha(view.surfaceSelectedTransitionColor, 255);
    const std::uint32_t selected = WithAlpha(view.surfaceSelectedColor, 255);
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

bool MakeBuiltinIcon(const std::u16string& name, TextureBitmap& bitmap) {
    if (name == u"Point.png")
        bitmap = SquareIcon(7, 0xFF000000u, 0xFFFFFFFFu);
    else if (name == u"Point_selected.png")
        bitmap = SquareIcon(7, 0xFF000000u, 0xFFFFFF20u);
    else if (name == u"Point_transitiontoselected.png")
        bitmap = SquareIcon(9, 0xFF000000u, 0xFFFFFFB0u);
    else if (name == u"Point_transitionfromselected.png")
        bitmap = SquareIcon(9, 0xFF000000u, 0xFFC0C000u);
    else if (name == u"Point_warning.png")
        bitmap = SquareIcon(11, 0xFFE00000u, 0x00000000u);
    else if (name == u"ActivePoint.png")
        bitmap = SquareIcon(9, 0xFF000000u, 0x40FFFFFFu);
    else if (name == u"SnapMarker.png")
        bitmap = SquareIcon(9, 0xFF000000u, 0x00000000u);
    else if (name == u"PointLabel.png")
        bitmap = SquareIcon(16, 0xFF808080u, 0xFFFFFFF0u);
    else
        return false;
    return true;
}

HRESULT GetPaintIconTexture(DeviceRecord& record, const std::u16string& name, TextureSizeRecord& size,
                            std::shared_ptr<DeviceTexture>& texture) {
    if (SUCCEEDED(Direct3D::GetIconTexture(record, name, size, &texture)) && texture)
        return S_OK;
    TextureBitmap bitmap;
    if (!MakeBuiltinIcon(name, bitmap))
        return E_FAIL;
    return Direct3D::GetBitmapTexture(record, bitmap, false, false, u"$$Builtin$$" + name, size, &texture);
}

void ControlNetSegments(long nu, long nv, long du, long dv, const int kinds[4],
                        std::vector<std::pair<long, long>>& out) {
    const int k0 = kinds[0], k1 = kinds[1], k2 = kinds[2], k3 = kinds[3];
    auto at = [nu](long r, long c) { return r * nu + c; };
    // Along u, row by row: a pole row is not drawn along itself, a periodic direction closes over its
    // first points once, a closed one stops before its repeated last row.
    const long rowEnd = nv - (k3 == 3 ? dv : (k3 == 1 || k3 == 2) ? 1 : 0);
    const long n = k0 == 3 ? nu - du + 1 : nu;
    for (long r = (k2 == 1 ? 1 : 0); r < rowEnd; ++r)
        for (long c = 0; c + 1 < n; ++c)
            out.emplace_back(at(r, c), at(r, c + 1));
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
    GetPaintPickerState(m_picker);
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

void ViewportPainter::SetDeviceTransforms(bool identityView) {
    Matrix4 view = IdentityMatrix4(), projection;
    if (!identityView)
        std::memcpy(view.data(), m_camera.GetFloatMatrix(0), sizeof(float) * 16);
    std::memcpy(projection.data(), m_camera.GetFloatMatrix(1), sizeof(float) * 16);
    m_device.SetTransform(TransformKind::World, IdentityMatrix4());
    m_device.SetTransform(TransformKind::View, view);
    m_device.SetTransform(TransformKind::Projection, projection);
}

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

void ViewportPainter::DrawCurveObject(const Curve& curve, const WideLinePen& pen, RenderBatch& batch,
                                      const Matrix4d* matrix) {
    AddCurvePolylines(curve, m_scratch, 1.0, pen, m_camera, batch, matrix);
}

void ViewportPainter::DrawLineOverlays(int pass, const WideLinePen& pen, RenderBatch& batch, bool* flagged) {
    for (const LineOverlay& overlay : m_document.GetLineOverlays()) {
        if (!overlay)
            continue;
        const double c = SetOverlayWorldLength(m_camera, *overlay);
        for (const LineOverlaySegment& segment : overlay->segments) {
            if (flagged && (segment.flags1 || segment.flags2))
                *flagged = true;
            const bool drawn = pass == 0   ? !segment.flags1
                               : pass == 1 ? segment.flags1 != 0
                                           : segment.flags2 != 0;
            if (!drawn)
                continue;
            const Point3d ends[2] = {segment.start, c == 0 ? segment.start
                                                    : c == 1
                                                        ? segment.end
                                                        : segment.start + (segment.end - segment.start) * c};
            AddClippedSegments(1, ends, pen, m_camera, batch);
        }
    }
}

void ViewportPainter::DrawGrid() {
    ViewportPaintCache& cache = m_viewport.GetPaintCache();
    const GridSettings& grid = Grid();
    const ParamPlane& plane = m_viewport.GetConstructionPlane();
    if ((cache.gridNormal.empty() && cache.gridAccented.empty()) || !(cache.gridPlane == plane)) {
        BuildGridLines(plane, grid.sections, grid.size, grid.accentedLineFrequency, cache.gridNormal,
                       cache.gridAccented);
        cache.gridPlane = plane;
        cache.projectedCounter = 0;
        ++cache.gridBuilds;
    }
    if (cache.projectedCounter != m_camera.GetChangeCounter() || cache.projectedCounter == 0) {
        for (auto [world, projected] : {std::pair{&cache.gridNormal, &cache.projectedNormal},
                                        std::pair{&cache.gridAccented, &cache.projectedAccented}}) {
            projected->resize(world->size() / 2);
            std::size_t n = 0;
            ProjectSegmentsAtDepth(m_camera, 1, world->size() / 2, world->data(), projected->data(), &n);
            projected->resize(n);
        }
        cache.projectedCounter = m_camera.GetChangeCounter();
        ++cache.gridProjections;
    }
    WideLineBatch batch(m_record);
    WideLinePen pen;
    if (grid.display && SelectLines(grid.lineWidth, grid.lineStyle, pen)) {
        pen.color = grid.lineColor;
        AddScreenSegments(cache.projectedNormal.size(), cache.projectedNormal.data(), pen, m_camera, batch);
    }
    std::shared_ptr<DeviceTexture> accentedTexture;
    Direct3D::GetLineTexture(m_record, grid.accentedLineWidth, accentedTexture);
    if (accentedTexture.get() != m_record.currentTexture)
        batch.Flush();
    if (!SelectLines(grid.accentedLineWidth, grid.accentedLineStyle, pen))
        return;
    if (grid.display) {
        pen.color = grid.accentedLineColor;
        AddScreenSegments(cache.projectedAccented.size(), cache.projectedAccented.data(), pen, m_camera,
                          batch);
    }
    if (grid.showXYAxes) {
        const double l = grid.size * grid.sections;
        const Point3d axes[2][2] = {{plane.origin, plane.PointAt(l, 0, 0)},
                                    {plane.origin, plane.PointAt(0, l, 0)}};
        const std::uint32_t colors[2] = {grid.xAxisColor, grid.yAxisColor};
        for (int k = 0; k < 2; ++k) {
            ScreenSegment s;
            std::size_t n = 0;
            ProjectSegmentsAtDepth(m_camera, 1, 1, axes[k], &s, &n);
            pen.color = colors[k];
            if (n)
                AddScreenSegments(1, &s, pen, m_camera, batch);
        }
    }
}

void ViewportPainter::DrawShadedSurfaces(bool* brepShowsPoints, bool* onTop) {
    const auto& proxies = m_document.GetBRepTransformProxies();
    if (m_document.GetBReps().empty() && m_document.GetMeshes().empty() && proxies.empty())
        return;
    BoundingBox3d scene;
    bool large = false;
    if (GetSceneBoundingBox(&scene) && scene.valid) {
        const double box[6] = {scene.min.x, scene.min.y, scene.min.z, scene.max.x, scene.max.y, scene.max.z};
        large = IsBeyondFloatRange(box);
    }
    // Far from the origin the vertices go through the double view matrix on the processor.
    const Matrix4d& viewMatrix = m_camera.GetViewMatrix();
    const Matrix4d* pointTransform = large ? &viewMatrix : nullptr;
    // Light direction: in the camera's frame (right, forward, up) and in the world.
    const Point3d& l = m_view.lightDirection;
    Point3d world = m_camera.GetRight() * l.x + m_camera.GetDirection() * l.y + m_camera.GetUp() * l.z;
    Point3d frame = l;
    if (world.Dot(world) < 1e-24) {
        world = m_camera.GetRight() + m_camera.GetDirection() - m_camera.GetUp();
        frame = {1, 1, -1};
    }
    if (world.Length() > 0)
        world.Normalize();
    if (frame.Length() > 0)
        frame.Normalize();
    if (FAILED(Direct3D::SetRenderMode(m_record, 6, nullptr)))
        return;
    SetDeviceTransforms(large);
    MeshBatch batch(m_record);
    const bool wireframe = m_view.shadeMode == ShadeMode_HiddenLineWireframe;
    if (wireframe) {
        RenderStateRecord r;
        r.colorWriteMask = 0;
        m_device.ApplyStates(r);
    }
    double key = 0.9, fill = 0.4;
    int variant = 0;
    switch (m_view.lightingStyle) {
    case 1:
        key = 0.6, fill = 0.7;
        break;
    case 2:
        key = 1.0, fill = 0.2;
        break;
    case 3:
        key = 1.0, fill = 0.0;
        break;
    case 4:
        key = m_view.customKeyLightLevel, fill = m_view.customFillLightLevel;
        break;
    case 5:
        variant = 1;
        break;
    case 6:
        variant = 2;
        break;
    default:
        break;
    }
    // The cube is looked up by camera-space vectors, so its light is given in the camera's frame, or in the
    // world when the texture transform turns the lookups back into world space.
    const Point3d cubeLight = m_view.fixedLightPositions ? world : frame;
    std::shared_ptr<DeviceTexture> diffuse, specular;
    const Matrix4d* normalTransform = nullptr;
    if (Direct3D::SupportsCubeLighting(m_record) &&
        SUCCEEDED(Direct3D::GetDiffuseLightingCube(m_record, variant, cubeLight, key, fill, diffuse)) &&
        diffuse) {
        m_device.SetTexture(0, diffuse.get());
        m_record.currentTexture = diffuse.get();
        RenderStateRecord r;
        r.texCoordSource = m_view.metallicLighting ? TexCoordSource::CameraSpaceReflection
                                                   : TexCoordSource::CameraSpaceNormal;
        r.colorOp = StageOp::Modulate;
        r.colorArg1 = StageArg::Texture;
        r.colorArg2 = StageArg::Diffuse;
        r.localViewer = m_camera.IsPerspective();
        Matrix4 toWorld = IdentityMatrix4();
        if (m_view.fixedLightPositions) {
            // The transpose of the view's rotation, then the exchange of y and z of the cube's axes.
            const float* v = m_camera.GetFloatMatrix(0);
            Matrix4 t = IdentityMatrix4();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    t[4 * i + j] = v[4 * j + i];
            const Matrix4 swap = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += t[4 * i + k] * swap[4 * k + j];
                    toWorld[4 * i + j] = sum;
                }
            r.textureTransformCount = 3;
            m_device.SetTransform(TransformKind::Texture0, toWorld);
        }
        if (m_view.specularHighlights &&
            SUCCEEDED(Direct3D::GetSpecularLightingCube(m_record, variant, cubeLight, key, fill,
                                                        m_view.specularFocusSize, m_view.specularBrightness,
                                                        specular)) &&
            specular) {
            m_device.SetTexture(1, specular.get());
            r.stage1TexCoordSource = TexCoordSource::CameraSpaceReflection;
            r.stage1ColorArg1 = StageArg::Current;
            r.stage1ColorArg2 = StageArg::Texture;
            r.stage1ColorOp = StageOp::AddSmooth;
            r.stage1AlphaOp = StageOp::SelectArg1;
            r.stage1AlphaArg1 = StageArg::Diffuse;
            if (m_view.fixedLightPositions) {
                r.stage1TextureTransformCount = 3;
                m_device.SetTransform(TransformKind::Texture1, toWorld);
            }
        }
        m_device.ApplyStates(r);
        if (large)
            normalTransform = &viewMatrix;
    } else {
        RenderStateRecord r;
        r.lighting = true;
        m_device.ApplyStates(r);
        DirectionalLight light;
        for (int k = 0; k < 3; ++k)
            light.direction[k] = float(k == 0 ? world.x : k == 1 ? world.y : world.z);
        m_device.SetLight(0, light);
        for (float& d : light.direction)
            d = -d;
        m_device.SetLight(1, light);
        m_device.LightEnable(0, true);
        m_device.LightEnable(1, true);
    }
    for (const auto& object : m_document.GetBReps()) {
        BRep* brep = AsBRep(object.Get());
        if (!brep)
            continue;
        if (brep->GetShowPoints())
            *brepShowsPoints = true;
        if (IsOnTop(brep)) {
            *onTop = true;
            continue;
        }
        if (brep->IsHidden() || BoxOutside(brep, m_camera))
            continue;
        for (Face* face : brep->GetFaces()) {
            if (!face || face->IsHidden() || !face->GetDisplayMeshes())
                continue;
            const std::uint32_t c = std::uint32_t(face->GetSurfaceDisplayColor()) | kOpaque;
            const std::uint32_t color = ShadedFaceColor(c, face->GetFlags(), brep->GetFlags(), m_view);
            AddMeshList(*face->GetDisplayMeshes(), m_camera, color, pointTransform, batch, nullptr,
                        normalTransform);
        }
    }
    for (const auto& object : m_document.GetMeshes())
        if (IsOnTop(object.Get()))
            *onTop = true;
    if (!proxies.empty()) {
        batch.Flush();
        Matrix4d current;
        for (double& v : current.m)
            v = 0;
        bool normalising = false;
        Matrix4d combined, normals;
        for (const TransformProxy& proxy : proxies) {
            BRep* brep = AsBRep(proxy.object.Get());
            if (!brep)
                continue;
            if (std::memcmp(proxy.pointMatrix.m, current.m, sizeof current.m) != 0) {
                batch.Flush();
                current = proxy.pointMatrix;
                if (large) {
                    Matrix4d::Multiply(current, viewMatrix, combined);
                    normals = proxy.normalMatrix;
                } else {
                    Matrix4 world4;
                    for (int k = 0; k < 16; ++k)
                        world4[k] = float(current.m[k]);
                    m_device.SetTransform(TransformKind::World, world4);
                }
                if (!normalising && MatrixHasScale(current)) {
                    RenderStateRecord r;
                    r.normalizeNormals = true;
                    m_device.ApplyStates(r);
                    normalising = true;
                }
            }
            const bool selectedOnly = brep->HasSelectedFaces();
            for (Face* face : brep->GetFaces()) {
                if (!face || !face->GetDisplayMeshes() || (selectedOnly && !face->IsSelected()))
                    continue;
                const std::uint32_t color = proxy.selected
                                                ? WithAlpha(m_view.surfaceSelectedColor, 255)
                                                : std::uint32_t(face->GetSurfaceDisplayColor()) | kOpaque;
                AddMeshList(*face->GetDisplayMeshes(), m_camera, color, large ? &combined : nullptr, batch,
                            &current, large ? &normals : nullptr);
            }
        }
        batch.Flush();
        m_device.SetTransform(TransformKind::World, IdentityMatrix4());
        if (normalising) {
            RenderStateRecord r;
            r.normalizeNormals = false;
            m_device.ApplyStates(r);
        }
    }
    batch.Flush();
    RenderStateRecord restore;
    if (wireframe)
        restore.colorWriteMask = 15;
    restore.lighting = false;
    restore.texCoordSource = TexCoordSource::Vertex;
    restore.textureTransformCount = 0;
    restore.stage1ColorOp = StageOp::Disable;
    restore.stage1AlphaOp = StageOp::Disable;
    restore.stage1TextureTransformCount = 0;
    m_device.ApplyStates(restore);
    m_device.LightEnable(0, false);
    m_device.LightEnable(1, false);
    Direct3D::ResetRenderMode(m_record);
}

void ViewportPainter::DrawEdges(bool* selectedOrHighlighted) {
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, LineStyle_Solid, pen))
        return;
    WideLineBatch batch(m_record);
    std::vector<const BRep*> shown;
    for (const auto& object : m_document.GetBReps()) {
        const BRep* brep = AsBRep(object.Get());
        if (brep && !brep->IsHidden() && !IsOnTop(brep) && !BoxOutside(brep, m_camera))
            shown.push_back(brep);
    }
    auto drawAll = [&](bool hidden) {
        for (const BRep* brep : shown) {
            m_camera.SetDepthBias(brep->GetSizeTolerance());
            for (const Curve* edge : brep->GetEdgeCurves()) {
                if (!edge)
                    continue;
                const std::uint8_t f = edge->GetFlags();
                if (!hidden &&
                    (f & (GeomObjectFlag_Selected | GeomObjectFlag_Highlighted | GeomObjectFlag_Edge)))
                    *selectedOrHighlighted = true;
                if (f & (GeomObjectFlag_Selected | GeomObjectFlag_Hidden | GeomObjectFlag_Edge))
                    continue;
                pen.color = hidden ? HiddenLineColor(m_view) : edge->GetDisplayColor();
                DrawCurveObject(*edge, pen, batch);
            }
        }
    };
    drawAll(false);
    batch.Flush();
    if (m_view.showHiddenLines && !shown.empty() &&
        SUCCEEDED(
            Direct3D::GetLineStyleRecord(m_record, m_view.lineWidth, m_view.hiddenLineStyle, pen.style))) {
        SetZFunc(CompareFunc::Greater);
        drawAll(true);
        batch.Flush();
        SetZFunc(CompareFunc::LessEqual);
    }
    m_camera.SetDepthBias(0);
}

void ViewportPainter::DrawConstructionLines() {
    if (m_document.GetConstructionLines().empty())
        return;
    const DrawingAidsSettings& aids = Aids();
    WideLinePen pen;
    if (!SelectLines(aids.straightSnapLineWidth, aids.straightSnapLineStyle, pen))
        return;
    SetZEnable(false);
    {
        WideLineBatch batch(m_record);
        pen.color = aids.straightSnapLineColor;
        for (const auto& object : m_document.GetConstructionLines()) {
            const ConstructionLine* line = AsConstructionLine(object.Get());
            if (!line || line->IsHidden())
                continue;
            const Point3d ends[2] = {line->GetLine().start, line->GetLine().end};
            AddUnboundedLines(1, ends, pen, m_camera, batch);
        }
    }
    SetZEnable(true);
}

void ViewportPainter::DrawCurves(bool* curveShowsPoints, bool* onTop, bool* selectedOrHighlighted) {
    m_camera.SetDepthBias(m_document.GetMaxObjectTolerance());
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, LineStyle_Solid, pen)) {
        m_camera.SetDepthBias(0);
        return;
    }
    WideLineBatch batch(m_record);
    std::vector<const Curve*> drawn;
    for (const auto& object : m_document.GetCurves()) {
        const Curve* curve = AsCurve(object.Get());
        if (!curve)
            continue;
        const std::uint8_t f = curve->GetFlags();
        if (curve->GetShowPoints())
            *curveShowsPoints = true;
        if (IsOnTop(curve))
            *onTop = true;
        if (f & (GeomObjectFlag_Selected | GeomObjectFlag_Highlighted | GeomObjectFlag_Edge))
            *selectedOrHighlighted = true;
        if (!(f & (GeomObjectFlag_Selected | GeomObjectFlag_Hidden | GeomObjectFlag_Edge)) && !IsOnTop(curve))
            drawn.push_back(curve);
    }
    std::vector<const TransformProxy*> proxies;
    for (const TransformProxy& proxy : m_document.GetCurveTransformProxies()) {
        if (!AsCurve(proxy.object.Get()))
            continue;
        if (proxy.selected)
            *selectedOrHighlighted = true;
        else
            proxies.push_back(&proxy);
    }
    auto drawAll = [&](bool hidden) {
        for (const Curve* curve : drawn) {
            pen.color = hidden ? HiddenLineColor(m_view) : curve->GetDisplayColor();
            DrawCurveObject(*curve, pen, batch);
        }
        for (const TransformProxy* proxy : proxies) {
            const Curve* curve = AsCurve(proxy->object.Get());
            pen.color = hidden ? HiddenLineColor(m_view) : curve->GetDisplayColor();
            DrawCurveObject(*curve, pen, batch, &proxy->pointMatrix);
        }
        pen.color = hidden ? HiddenLineColor(m_view) : GetStyleColor(0) | kOpaque;
        DrawLineOverlays(0, pen, batch, hidden ? nullptr : selectedOrHighlighted);
    };
    drawAll(false);
    batch.Flush();
    if (m_view.showHiddenLines && !m_document.GetBReps().empty() &&
        SUCCEEDED(
            Direct3D::GetLineStyleRecord(m_record, m_view.lineWidth, m_view.hiddenLineStyle, pen.style))) {
        SetZFunc(CompareFunc::Greater);
        drawAll(true);
        batch.Flush();
        SetZFunc(CompareFunc::LessEqual);
    }
    m_camera.SetDepthBias(0);
}

void ViewportPainter::DrawOnTopObjects() {
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, m_view.hiddenLineStyle, pen))
        return;
    pen.color = OnTopLineColor(m_view);
    SetZEnable(false);
    {
        WideLineBatch batch(m_record);
        for (const auto& object : m_document.GetCurves()) {
            const Curve* curve = AsCurve(object.Get());
            if (curve && IsOnTop(curve) && !curve->IsHidden() &&
                !(curve->GetFlags() & (GeomObjectFlag_Selected | GeomObjectFlag_Edge)))
                DrawCurveObject(*curve, pen, batch);
        }
        for (const auto& object : m_document.GetBReps()) {
            const BRep* brep = AsBRep(object.Get());
            if (!brep || !IsOnTop(brep) || brep->IsHidden() || BoxOutside(brep, m_camera))
                continue;
            for (const Curve* edge : brep->GetEdgeCurves())
                if (edge && !(edge->GetFlags() &
                              (GeomObjectFlag_Selected | GeomObjectFlag_Edge | GeomObjectFlag_Hidden)))
                    DrawCurveObject(*edge, pen, batch);
        }
    }
    SetZEnable(true);
}

void ViewportPainter::DrawSelectedLines() {
    std::vector<const Curve*> lines;
    for (const auto& object : m_document.GetCurves())
        if (const Curve* curve = AsCurve(object.Get()); curve && !curve->IsHidden())
            lines.push_back(curve);
    for (const auto& object : m_document.GetBReps()) {
        const BRep* brep = AsBRep(object.Get());
        if (!brep || brep->IsHidden() || BoxOutside(brep, m_camera))
            continue;
        for (const Curve* edge : brep->GetEdgeCurves())
            if (edge && !edge->IsHidden())
                lines.push_back(edge);
    }
    const std::uint32_t selectionColor = WithAlpha(m_view.lineSelectedColor, 255);
    WideLinePen pen;
    if (SelectLines(m_view.lineWidth + 2, LineStyle_Solid, pen)) {
        pen.color = selectionColor;
        SetZEnable(false);
        {
            WideLineBatch batch(m_record);
            for (const Curve* line : lines)
                if (line->GetFlags() & (GeomObjectFlag_Selected | GeomObjectFlag_Edge))
                    DrawCurveObject(*line, pen, batch);
            for (const TransformProxy& proxy : m_document.GetCurveTransformProxies())
                if (const Curve* curve = AsCurve(proxy.object.Get()); curve && proxy.selected)
                    DrawCurveObject(*curve, pen, batch, &proxy.pointMatrix);
            DrawLineOverlays(1, pen, batch, nullptr);
        }
        SetZEnable(true);
    }
    std::shared_ptr<DeviceTexture> highlight;
    if (FAILED(Direct3D::GetHighlightLineTexture(m_record, highlight, pen.style)) || !highlight ||
        FAILED(Direct3D::SetRenderMode(m_record, 1, highlight.get())))
        return;
    pen.width = m_view.lineWidth + 3;
    SetZEnable(false);
    {
        WideLineBatch batch(m_record);
        for (const Curve* line : lines) {
            const std::uint8_t f = line->GetFlags();
            if (!(f & GeomObjectFlag_Highlighted))
                continue;
            pen.color = (f & GeomObjectFlag_Selected) ? 0x50000000u : selectionColor;
            DrawCurveObject(*line, pen, batch);
        }
        pen.color = selectionColor;
        DrawLineOverlays(2, pen, batch, nullptr);
    }
    SetZEnable(true);
}

namespace {

// The top-level objects that show their control points.
template <class F> void ForEachShowingPoints(GeometryDatabase& document, F&& visit) {
    for (const auto& object : document.GetObjectList()) {
        GeomObjectBase* o = object.Get();
        if (o->GetShowPoints() && !o->IsHidden() && o->CanShowPoints())
            visit(o);
    }
}

// Segments of a face's control net as pairs of list positions.
void FaceNetSegments(const Face& face, std::vector<std::pair<int, int>>& out) {
    const IwFace* kernelFace = face.GetIwFace();
    const IwSurface* surface = kernelFace ? kernelFace->GetSurface() : nullptr;
    long nu = 0, nv = 0, du = 0, dv = 0;
    if (surface && surface->IsKindOf(IW_BSPLINE_SURFACE)) {
        const auto* s = static_cast<const IwBSplineSurface*>(surface);
        nu = s->GetNumberControlPoints(IW_SP_U), nv = s->GetNumberControlPoints(IW_SP_V);
        du = s->GetDegree(IW_SP_U), dv = s->GetDegree(IW_SP_V);
    } else if (surface && surface->IsKindOf(IW_PLANE)) {
        nu = nv = 2, du = dv = 1;
    }
    const std::vector<std::int32_t>& map = face.GetControlPointIndices();
    if (nu <= 0 || nv <= 0 || map.size() != std::size_t(nu * nv))
        return;
    const int kinds[4] = {face.GetSideKind(0), face.GetSideKind(1), face.GetSideKind(2), face.GetSideKind(3)};
    std::vector<std::pair<long, long>> net;
    ControlNetSegments(nu, nv, du, dv, kinds, net);
    for (const auto& [a, b] : net)
        out.emplace_back(map[std::size_t(a)], map[std::size_t(b)]);
}

} // namespace

void ViewportPainter::DrawControlPolygons(bool breps, bool curves) {
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(Direct3D::GetSmallLineTexture(m_record, texture)) || !texture ||
        FAILED(Direct3D::SetRenderMode(m_record, 1, texture.get())))
        return;
    WideLinePen dotted, dashed;
    if (FAILED(Direct3D::GetLineStyleRecord(m_record, 1.0f, LineStyle_Dotted, dotted.style)) ||
        FAILED(Direct3D::GetLineStyleRecord(m_record, 1.0f, LineStyle_LongDashed, dashed.style)))
        return;
    WideLineBatch batch(m_record);
    for (int sweep = 0; sweep < 2; ++sweep)
        ForEachShowingPoints(m_document, [&](GeomObjectBase* object) {
            const bool onTop = IsOnTop(object);
            dotted.color = WithAlpha(m_view.lineUnselectedColor, onTop ? 0x22 : 0x44);
            dashed.color = WithAlpha(m_view.lineSelectedColor, onTop ? 0x60 : 0xFF);
            std::vector<std::pair<int, int>> segments;
            const std::vector<ControlPointEntry>* points = &object->GetControlPoints();
            if (const Curve* curve = AsCurve(object)) {
                if (!curves)
                    return;
                for (std::size_t i = 0; i + 1 < points->size(); ++i)
                    segments.emplace_back(int(i), int(i + 1));
                if (curve->IsClosed() && points->size() > 2)
                    segments.emplace_back(int(points->size() - 1), 0);
            } else if (BRep* brep = AsBRep(object)) {
                if (!breps)
                    return;
                BRep* net = brep->GetControlPointProxy() ? brep->GetControlPointProxy() : brep;
                points = &net->GetControlPoints();
                for (const Face* face : net->GetFaces())
                    if (face)
                        FaceNetSegments(*face, segments);
            }
            for (const auto& [a, b] : segments) {
                if (a < 0 || b < 0 || std::size_t(a) >= points->size() || std::size_t(b) >= points->size())
                    continue;
                const ControlPointEntry& pa = (*points)[std::size_t(a)];
                const ControlPointEntry& pb = (*points)[std::size_t(b)];
                const bool selected = ((pa.flags | pb.flags) & kControlPointSelected) != 0;
                if (selected != (sweep == 1))
                    continue;
                const Point3d ends[2] = {pa.point, pb.point};
                if (sweep == 0)
                    AddClippedSegments(1, ends, dotted, m_camera, batch);
                else
                    AddProjectedSegments(0, 1, ends, dashed, m_camera, batch);
            }
        });
}

void ViewportPainter::DrawImageAt(int x, int y, float depth, std::uint32_t color,
                                  const TextureSizeRecord& size, RenderBatch& batch) {
    const int w = int(size.imageWidth), h = int(size.imageHeight);
    const TexelRect destination{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
    AddScreenRectQuad({0, 0, w, h}, destination, depth, size, m_camera, color, batch);
}

void ViewportPainter::DrawImageAtPoint(const Point3d& point, std::uint32_t color,
                                       const TextureSizeRecord& size, RenderBatch& batch, bool withDepth) {
    if (m_camera.IsPerspective() && m_camera.GetCameraPlane(0).Evaluate(point) <= 0)
        return;
    int x = 0, y = 0;
    m_camera.ProjectPointToPixel(point, &x, &y);
    float depth = 0;
    if (withDepth) {
        const Point4d q = TransformPoint4(m_camera.GetDepthBiasedMatrix(), point);
        depth = float(q.w != 0 ? q.z / q.w : q.z);
    }
    DrawImageAt(x, y, depth, color, size, batch);
}

void ViewportPainter::DrawControlPoints(bool selectedPass) {
    m_warnings.clear();
    auto noteCoincident = [&](const GeomObjectBase* object, const std::vector<ControlPointEntry>& points,
                              std::size_t i) {
        const Curve* curve = AsCurve(const_cast<GeomObjectBase*>(object));
        if (!curve || points.size() < 2)
            return;
        const std::size_t n = points.size();
        auto close = [&](std::size_t j) {
            const Point3d d = points[i].point - points[j].point;
            return d.Dot(d) < 1e-24;
        };
        const bool wraps = curve->IsClosed();
        if ((i > 0 && close(i - 1)) || (i == 0 && wraps && close(n - 1)) || (i + 1 < n && close(i + 1)) ||
            (i + 1 == n && wraps && close(0)))
            m_warnings.push_back(points[i].point);
    };
    if (!selectedPass) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (SUCCEEDED(GetPaintIconTexture(m_record, u"Point.png", size, texture)) &&
            SUCCEEDED(Direct3D::SetRenderMode(m_record, 3, texture.get()))) {
            for (int sweep = 0; sweep < 2; ++sweep) {
                SetColorOp(StageOp::Add);
                if (sweep == 0)
                    SetZFunc(CompareFunc::Greater);
                {
                    SpriteBatch batch(m_record);
                    ForEachShowingPoints(m_document, [&](GeomObjectBase* object) {
                        const std::vector<ControlPointEntry>& points = object->GetControlPoints();
                        const bool isCurve = AsCurve(object) != nullptr;
                        const std::uint32_t rgb = object->GetDisplayColor();
                        for (std::size_t i = 0; i < points.size(); ++i) {
                            if (points[i].flags & kControlPointSelected)
                                continue;
                            std::uint32_t alpha = IsOnTop(object) ? 96 : 255;
                            if (sweep == 0 && !(points[i].flags & kControlPointHighlighted))
                                alpha = std::min<std::uint32_t>(alpha, isCurve ? 112 : 32);
                            DrawImageAtPoint(points[i].point, WithAlpha(rgb, alpha), size, batch, true);
                            noteCoincident(object, points, i);
                        }
                    });
                }
                if (sweep == 0)
                    SetZFunc(CompareFunc::LessEqual);
                SetColorOp(StageOp::SelectArg1);
            }
        }
    } else {
        const char16_t* images[3] = {u"Point_selected.png", u"Point_transitiontoselected.png",
                                     u"Point_transitionfromselected.png"};
        for (int sweep = 0; sweep < 3; ++sweep) {
            TextureSizeRecord size;
            std::shared_ptr<DeviceTexture> texture;
            if (FAILED(GetPaintIconTexture(m_record, images[sweep], size, texture)) ||
                FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
                continue;
            SpriteBatch batch(m_record);
            ForEachShowingPoints(m_document, [&](GeomObjectBase* object) {
                const std::vector<ControlPointEntry>& points = object->GetControlPoints();
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const bool s = points[i].flags & kControlPointSelected;
                    const bool h = points[i].flags & kControlPointHighlighted;
                    const bool take = sweep == 0 ? (s && !h) : sweep == 1 ? (h && !s) : (h && s);
                    if (!take)
                        continue;
                    DrawImageAtPoint(points[i].point, (IsOnTop(object) ? 96u : 255u) << 24, size, batch,
                                     false);
                    noteCoincident(object, points, i);
                }
            });
        }
    }
    if (m_warnings.empty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(GetPaintIconTexture(m_record, u"Point_warning.png", size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    SpriteBatch batch(m_record);
    for (const Point3d& point : m_warnings)
        DrawImageAtPoint(point, kOpaque, size, batch, false);
}

void ViewportPainter::DrawPointObjects(bool selectedPass) {
    if (m_document.GetPoints().empty())
        return;
    std::vector<const PointObject*> points;
    for (const auto& object : m_document.GetPoints())
        if (const PointObject* p = AsPointObject(object.Get()); p && !p->IsHidden() && p->GetLabel().empty())
            points.push_back(p);
    if (!selectedPass) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (FAILED(GetPaintIconTexture(m_record, u"Point.png", size, texture)) ||
            FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
            return;
        SetColorOp(StageOp::Add);
        {
            SpriteBatch batch(m_record);
            for (const PointObject* p : points)
                if (!p->IsSelected())
                    DrawImageAtPoint(p->GetPoint(), WithAlpha(p->GetDisplayColor(), IsOnTop(p) ? 64 : 255),
                                     size, batch, false);
        }
        SetColorOp(StageOp::SelectArg1);
        return;
    }
    const char16_t* images[3] = {u"Point_selected.png", u"Point_transitiontoselected.png",
                                 u"Point_transitionfromselected.png"};
    for (int sweep = 0; sweep < 3; ++sweep) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (FAILED(GetPaintIconTexture(m_record, images[sweep], size, texture)) ||
            FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
            continue;
        SpriteBatch batch(m_record);
        for (const PointObject* p : points) {
            const bool s = p->IsSelected(), h = p->TestFlag(GeomObjectFlag_Highlighted);
            if (sweep == 0 ? (s && !h) : sweep == 1 ? (h && !s) : (h && s))
                DrawImageAtPoint(p->GetPoint(), (IsOnTop(p) ? 64u : 255u) << 24, size, batch, false);
        }
    }
}

bool ViewportPainter::MarkerShown(const ViewCamera& camera, const Point3d& point, int cursorX, int cursorY,
                                  int radius, int* x, int* y) {
    if (camera.IsPerspective() && camera.GetCameraPlane(0).Evaluate(point) <= 0)
        return false;
    camera.ProjectPointToPixel(point, x, y);
    const long dx = *x - cursorX, dy = *y - cursorY;
    return dx * dx + dy * dy < long(radius) * radius;
}

void ViewportPainter::DrawObjectSnapMarkers() {
    const DrawingAidsSettings& aids = Aids();
    int cx = 0, cy = 0;
    ViewportGetCursorPos(&cx, &cy);
    m_viewport.ScreenToClient(&cx, &cy);
    if (cx < 0 || cy < 0 || cx >= m_viewport.GetClientWidth() || cy >= m_viewport.GetClientHeight())
        return;
    const int r = int(aids.objectSnapMarkerDisplayRadius);
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (r <= 0 || FAILED(GetPaintIconTexture(m_record, u"SnapMarker.png", size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    const std::uint32_t color = std::uint32_t(aids.objectSnapMarkerOpacity) << 24;
    SpriteBatch batch(m_record);
    auto mark = [&](const Point3d& point) {
        int x = 0, y = 0;
        if (MarkerShown(m_camera, point, cx, cy, r, &x, &y))
            DrawImageAt(x, y, 0, color, size, batch);
    };
    if (aids.objectSnapOrigin)
        mark(m_viewport.GetConstructionPlane().origin);
    ForEachSnapPoint(m_document, aids, [&](std::size_t, const Point3d& point, int, bool enabled) {
        if (enabled)
            mark(point);
    });
    for (const Point3d& point : m_picker.snapCandidates)
        mark(point);
    for (const auto& object : m_document.GetConstructionLines()) {
        const ConstructionLine* line = AsConstructionLine(object.Get());
        if (!line || line->IsHidden() || (!aids.snapToLockedObjects && line->IsLocked()))
            continue;
        const Point3d s = line->GetLine().start, e = line->GetLine().end;
        if (aids.objectSnapEnd)
            for (const Point3d& p : {s, e, s - (e - s), e + (e - s)})
                mark(p);
        if (aids.objectSnapMid)
            mark(MidPoint(s, e));
        const double divisions = line->GetDivisions();
        if (divisions >= 1e-12) {
            Point3d under;
            double t = 0;
            if (m_viewport.ClosestPointOnLine(cx, cy, line->GetLine(), &under, &t)) {
                const double step = 1 / divisions;
                const double base = std::round(t / step) * step;
                for (int k = -5; k <= 5; ++k) {
                    const double u = base + k * step;
                    mark(u == 0 ? s : u == 1 ? e : s + (e - s) * u);
                }
            }
        }
    }
}

void ViewportPainter::DrawPickedPoints() {
    if (m_picker.pickedPoints.empty() && !m_picker.placingConstructionLine)
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(GetPaintIconTexture(m_record, u"Point.png", size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    SpriteBatch batch(m_record);
    for (const Point3d& point : m_picker.pickedPoints)
        DrawImageAtPoint(point, kOpaque, size, batch, false);
}

void ViewportPainter::DrawPointLabels(std::vector<PointLabelRecord>& labels) {
    if (labels.empty())
        return;
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(Direct3D::GetTextRenderer(m_record, text)) || !text ||
        FAILED(Direct3D::GetSprite(m_record, sprite)) || !sprite ||
        FAILED(GetPaintIconTexture(m_record, u"PointLabel.png", size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    {
        SpriteBatch batch(m_record);
        for (PointLabelRecord& label : labels) {
            if (m_camera.IsPerspective() && m_camera.GetCameraPlane(0).Evaluate(label.anchor) <= 0)
                continue;
            int x = 0, y = 0;
            m_camera.ProjectPointToPixel(label.anchor, &x, &y);
            SpriteRect measure;
            text->DrawText(nullptr, label.text, measure, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER, 0);
            const int h = int(size.imageHeight) - 1;
            const int boxHeight = std::max(measure.bottom - measure.top, h);
            const int left = x - h / 2, top = y - h / 2;
            label.textRect[0] = left + h;
            label.textRect[1] = top - (boxHeight - int(size.imageHeight) + 1) / 2;
            label.textRect[2] = label.textRect[0] + (measure.right - measure.left) + 6;
            label.textRect[3] = label.textRect[1] + boxHeight - 2;
            const TexelRect box{left, label.textRect[1], label.textRect[2], label.textRect[1] + boxHeight};
            AddScreenRectQuad({1, 1, int(size.imageWidth) - 1, int(size.imageHeight) - 1}, box, 0, size,
                              m_camera, std::uint32_t(label.boxAlpha) << 24, batch);
        }
    }
    if (FAILED(Direct3D::SetRenderMode(m_record, 5, nullptr)))
        return;
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    for (const PointLabelRecord& label : labels) {
        SpriteRect rect{label.textRect[0], label.textRect[1], label.textRect[2], label.textRect[3]};
        text->DrawText(sprite, label.text, rect, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       WithAlpha(m_view.textColor, label.textAlpha));
    }
    sprite->End();
}

void ViewportPainter::DrawActivePoint() {
    if (!m_picker.active || !(m_picker.hasCurrentPoint || m_picker.placingConstructionLine))
        return;
    if (m_captured && m_picker.pickedPoints.empty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(GetPaintIconTexture(m_record, u"ActivePoint.png", size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    SpriteBatch batch(m_record);
    DrawImageAtPoint(m_picker.currentPoint, kOpaque, size, batch, false);
}

void ViewportPainter::DrawAxisIcon() {
    const double s =
        m_camera.IsPerspective() ? 0.2 * PointDistance(m_camera.GetCameraPoint(), m_viewport.GetTarget()) : 1;
    const Point3d target = m_viewport.GetTarget();
    const Point3d directions[3] = {m_view.axisLabelDirectionX, m_view.axisLabelDirectionY,
                                   m_view.axisLabelDirectionZ};
    Point2d base;
    m_camera.ProjectPoints(1, &target, &base);
    double offsets[3][2];
    double longest = 0;
    for (int k = 0; k < 3; ++k) {
        const Point3d tip = target + directions[k] * s;
        Point2d p;
        m_camera.ProjectPoints(1, &tip, &p);
        offsets[k][0] = p.x - base.x;
        offsets[k][1] = p.y - base.y;
        longest = std::max(longest, std::hypot(offsets[k][0], offsets[k][1]));
    }
    const int pixels = m_view.axisIconPixelSize;
    if (longest > 0)
        for (auto& o : offsets)
            o[0] *= pixels / longest, o[1] *= pixels / longest;
    int ox = 0, oy = 0;
    AxisIconOrigin(m_camera.GetStandardView(), offsets, pixels, m_viewport.GetClientHeight(), &ox, &oy);
    const std::uint32_t colors[3] = {m_view.axisIconXColor, m_view.axisIconYColor, m_view.axisIconZColor};
    std::shared_ptr<DeviceTexture> texture;
    WideLinePen pen;
    if (SUCCEEDED(Direct3D::GetSmallLineTexture(m_record, texture)) && texture &&
        SUCCEEDED(Direct3D::SetRenderMode(m_record, 1, texture.get())) &&
        SUCCEEDED(Direct3D::GetLineStyleRecord(m_record, 1.0f, LineStyle_Solid, pen.style))) {
        WideLineBatch batch(m_record);
        for (int k = 0; k < 3; ++k) {
            const Point2d ends[2] = {{double(ox), double(oy)}, {ox + offsets[k][0], oy + offsets[k][1]}};
            Point3d centred[2];
            m_camera.PixelsToCentered(2, ends, centred);
            pen.color = colors[k] | kOpaque;
            AddScreenPolyline(2, centred, pen, m_camera, batch);
        }
    }
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    if (FAILED(Direct3D::GetTextRenderer(m_record, text)) || !text ||
        FAILED(Direct3D::GetSprite(m_record, sprite)) || !sprite ||
        FAILED(Direct3D::SetRenderMode(m_record, 5, nullptr)))
        return;
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    const double h = UIFontPoints() * kDpi * 0.5 / 72;
    const int bottom = m_viewport.GetClientHeight();
    const char16_t* names[3] = {u"x", u"y", u"z"};
    for (int k = 0; k < 3; ++k) {
        const double length = std::hypot(offsets[k][0], offsets[k][1]);
        if (length < 1e-12)
            continue;
        const double ux = offsets[k][0] / length, uy = offsets[k][1] / length;
        double x = ox + offsets[k][0] + h * ux, y = oy + offsets[k][1] + h * uy;
        if (uy < -0.99) {
            const double more = (m_camera.IsPerspective() ? 1 : 3) + (k == 1 ? 2 : 0);
            x += more * ux, y += more * uy;
        }
        x = std::max(x, h + 1);
        y = std::min(y, k == 1 ? bottom - 1.25 * (h + 1) - 1 : bottom - (h + 1) - 1);
        const int px = int(std::lround(x)), py = int(std::lround(y));
        SpriteRect rect{px, py, px, py};
        text->DrawText(sprite, names[k], rect, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       colors[k] | kOpaque);
    }
    sprite->End();
}

void ViewportPainter::DrawTitle() {
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    if (FAILED(Direct3D::GetTextRenderer(m_record, text)) || !text ||
        FAILED(Direct3D::GetSprite(m_record, sprite)) || !sprite ||
        FAILED(Direct3D::SetRenderMode(m_record, 5, nullptr)))
        return;
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    const std::u16string label = GetViewLabel(m_viewport);
    constexpr std::uint32_t kFormat = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER;
    SpriteRect rect{10, 15, 10, 15};
    text->DrawText(sprite, label, rect, kFormat, 0xFFFFFFFFu);
    rect = {11, 16, 11, 16};
    text->DrawText(sprite, label, rect, kFormat, 0xFF666666u);
    const std::int64_t previous = m_viewport.GetPaintCache().lastPaintMs;
    if (ShowPaintTime() && previous >= 0) {
        const int h = int(std::lround(UIFontPoints() * kDpi / 72));
        const std::string ms = std::to_string(previous) + " ms";
        rect = {10, h + 20, 10, h + 20};
        text->DrawText(sprite, std::u16string(ms.begin(), ms.end()), rect, kFormat, 0xFF444444u);
    }
    sprite->End();
}

void ViewportPainter::DrawRubberBand() {
    if (!m_toScreen || !m_viewport.IsRubberBandShown())
        return;
    const int* r = m_viewport.GetRubberBand();
    const double x0 = std::min(r[0], r[2]), x1 = std::max(r[0], r[2]);
    const double y0 = std::min(r[1], r[3]), y1 = std::max(r[1], r[3]);
    const Point2d corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    Point3d centred[5];
    m_camera.PixelsToCentered(5, corners, centred);
    std::shared_ptr<DeviceTexture> texture;
    WideLinePen pen;
    if (FAILED(Direct3D::GetSmallLineTexture(m_record, texture)) || !texture ||
        FAILED(Direct3D::SetRenderMode(m_record, 1, texture.get())) ||
        FAILED(Direct3D::GetLineStyleRecord(m_record, 1.0f, LineStyle_Dashed, pen.style)))
        return;
    pen.color = WithAlpha(m_view.lineUnselectedColor, 255);
    WideLineBatch batch(m_record);
    AddScreenPolyline(5, centred, pen, m_camera, batch);
}

void ViewportPainter::Paint() {
    const DrawingAidsSettings& aids = Aids();
    const bool markers = !m_captured && m_picker.active && aids.objectSnap && aids.objectSnapShowMarkers &&
                         (!m_picker.suppressesObjectSnaps || m_picker.placingConstructionLine ||
                          m_picker.pickingAlongConstructionLine);
    m_device.Clear(WithAlpha(m_view.backgroundColor, 255), 1.0f);
    NearFarScope depthRange(m_camera);
    DrawGrid();
    bool brepPoints = false, onTop = false, edgesSelected = false;
    bool curvePoints = false, curvesSelected = false;
    DrawShadedSurfaces(&brepPoints, &onTop);
    DrawEdges(&edgesSelected);
    DrawConstructionLines();
    DrawCurves(&curvePoints, &onTop, &curvesSelected);
    if (onTop)
        DrawOnTopObjects();
    if (edgesSelected || curvesSelected)
        DrawSelectedLines();
    const bool points = brepPoints || curvePoints;
    if (points) {
        DrawControlPolygons(brepPoints, curvePoints);
        DrawControlPoints(false);
    }
    DrawPointObjects(false);
    if (points)
        DrawControlPoints(true);
    DrawPointObjects(true);
    // Overlays.
    Direct3D::SetScreenTransforms(m_device);
    if (markers)
        DrawObjectSnapMarkers();
    DrawPickedPoints();
    std::vector<PointLabelRecord> labels;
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
    if (m_view.showAxisIcon)
        DrawAxisIcon();
    DrawTitle();
    DrawRubberBand();
}

// ---- Render and the WM_PAINT body

bool Viewport::Render(bool toScreen, int width, int height, DeviceRecord** out) {
    if (out)
        *out = nullptr;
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
        ViewportPainter painter(*this, *record, toScreen);
        painter.Paint();
    }
    Direct3D::ClearTexture(*record);
    if (toScreen)
        device->Present(swapChain, window.present);
    timer.Stop();
    GetPaintCache().lastPaintMs = timer.GetElapsedMs();
    return true;
}

namespace {

bool g_painting = false;
std::vector<std::uint64_t> g_repaintAfter;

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
    pending.swap(g_repaintAfter);
    for (std::uint64_t id : pending)
        if (Viewport* late = FindViewportByPaintId(id))
            late->Invalidate();
}

void InstallViewportPainter() {
    SetViewportPaintHook(PaintViewport);
    SetViewportGridInvalidator([] {
        for (ViewportPaintCache* cache : LiveCaches())
            cache->InvalidateGrid();
    });
}

HRESULT RenderViewportToClipboard(Viewport& viewport, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    Direct3D* d3d = Renderer();
    if (d3d && d3d->IsCreated() && !d3d->Records().empty()) {
        const DeviceCaps& caps = d3d->Records().front()->caps;
        if (std::uint32_t(width) > caps.maxTextureWidth || std::uint32_t(height) > caps.maxTextureHeight)
            return E_INVALIDARG;
    } else if (width > 16384 || height > 16384) {
        return E_INVALIDARG;
    }
    ViewCamera& camera = viewport.GetCamera();
    const double oldWidth = camera.GetWidth(), oldHeight = camera.GetHeight();
    camera.SetSize(width, height);
    DeviceRecord* record = nullptr;
    if (viewport.Render(false, width, height, &record) && record) {
        TextureBitmap bitmap;
        if (Direct3D::CopyRenderTargetToBitmap(*record, bitmap) &&
            GetViewportPaintServices().copyBitmapToClipboard)
            GetViewportPaintServices().copyBitmapToClipboard(bitmap);
    }
    camera.SetSize(int(oldWidth), int(oldHeight));
    ReleaseIdleAdapterDevices();
    return S_OK;
}
