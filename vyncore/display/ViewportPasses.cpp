// The drawing passes of the viewport paint: background images, grid, shaded surfaces, edges, curves,
// on-top and selected lines, drawing-aid lines, control polygons, control points and point objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/Log.h"
#include "display/LineStyles.h"
#include "display/NinePartImage.h"
#include "display/PaintSupport.h"
#include "display/ShadedFaces.h"
#include "display/SnapPoints.h"
#include "display/Sprite.h"
#include "display/TextRenderer.h"
#include "display/ViewFitting.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportPaint.h"
#include "display/ViewportServices.h"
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

using namespace paintsupport;

namespace {

// The top-level objects that show their control points.
template <class F> void ForEachShowingPoints(GeometryDatabase& document, F&& visit) {
    // The control polygons and both control-point passes pick their objects through this one test,
    // so a net and its points appear and vanish together. The document is walked anew on each
    // call, so several sweeps visit the objects in the same order.
    for (const auto& object : document.GetObjectList()) {
        GeomObjectBase* o = object.Get();
        if (o->GetShowPoints() && !o->IsHidden() && o->CanShowPoints())
            visit(o);
    }
}

// Segments of a face's control net as pairs of list positions.
void FaceNetSegments(const Face& face, std::vector<std::pair<int, int>>& out) {
    // Reads the net's size and degrees from the kernel surface, lets ControlNetSegments pair up
    // net positions, then turns those into positions in the control-point list. Segments are
    // appended to out, so a caller can gather several faces into one list.
    const IwFace* kernelFace = face.GetIwFace();
    const IwSurface* surface = kernelFace ? kernelFace->GetSurface() : nullptr;
    long nu = 0, nv = 0, du = 0, dv = 0;
    if (surface && surface->IsKindOf(IW_BSPLINE_SURFACE)) {
        const auto* s = static_cast<const IwBSplineSurface*>(surface);
        nu = s->GetNumberControlPoints(IW_SP_U), nv = s->GetNumberControlPoints(IW_SP_V);
        du = s->GetDegree(IW_SP_U), dv = s->GetDegree(IW_SP_V);
    } else if (surface && surface->IsKindOf(IW_PLANE)) {
        // A plane has no control points of its own in the kernel, so it counts as a bilinear
        // patch: a 2 × 2 net of degree 1, for which the face's map must hold four entries.
        nu = nv = 2, du = dv = 1;
    }
    const std::vector<std::int32_t>& map = face.GetControlPointIndices();
    // The map must have one entry for each net position, since it is indexed below without a
    // check: a 4 × 3 net needs exactly 12. Surfaces that are neither B-spline nor plane arrive
    // here with nu = 0 and give no segments.
    if (nu <= 0 || nv <= 0 || map.size() != std::size_t(nu * nv))
        return;
    const int kinds[4] = {face.GetSideKind(0), face.GetSideKind(1), face.GetSideKind(2), face.GetSideKind(3)};
    std::vector<std::pair<long, long>> net;
    ControlNetSegments(nu, nv, du, dv, kinds, net);
    // Net positions run with u fastest, so with nu = 4 position 6 is the point u = 2, v = 1. The
    // map gives its place in the list that the polygons are drawn from.
    for (const auto& [a, b] : net)
        out.emplace_back(map[std::size_t(a)], map[std::size_t(b)]);
}

} // namespace

void ViewportPainter::DrawCurveObject(const Curve& curve, const WideLinePen& pen, RenderBatch& batch,
                                      const Matrix4d* matrix) {
    // The scratch buffers are shared by all curves of the frame, which is why this runs on the
    // paint's thread while the edges' worker brings its own. The caller has chosen the texture and
    // the pen's colour beforehand; a null matrix draws the curve where it lies.
    AddCurvePolylines(curve, m_scratch, 1.0, pen, m_camera, batch, matrix);
}

void ViewportPainter::DrawLineOverlays(int pass, const WideLinePen& pen, RenderBatch& batch, bool* flagged) {
    // DrawCurves calls this with pass 0, DrawSelectedLines with 1 and 2. Pass 0 takes segments
    // with flags1 clear, pass 1 those with flags1 set, pass 2 those with flags2 set, so a segment
    // with just flags2 is drawn in pass 0 and again in pass 2.
    for (const LineOverlay& overlay : m_document.GetLineOverlays()) {
        if (!overlay)
            continue;
        // One factor serves the whole overlay and is applied to each segment from that segment's
        // own start. If the overlay's pixels cover 5 units and its first segment is 2 long, c is
        // 2.5 and a segment from x = 0 to x = 2 is drawn to x = 5.
        const double c = SetOverlayWorldLength(m_camera, *overlay);
        for (const LineOverlaySegment& segment : overlay->segments) {
            // Set before the pass test, so that pass 0 also reports the flagged segments it leaves
            // out; the caller learns from it that there are selected or highlighted lines to draw.
            if (flagged && (segment.flags1 || segment.flags2))
                *flagged = true;
            const bool drawn = pass == 0   ? !segment.flags1
                               : pass == 1 ? segment.flags1 != 0
                                           : segment.flags2 != 0;
            if (!drawn)
                continue;
            // A factor of 1 takes the stored end as it is, free of rounding; a factor of 0
            // collapses the segment onto its start.
            const Point3d ends[2] = {segment.start, c == 0 ? segment.start
                                                    : c == 1
                                                        ? segment.end
                                                        : segment.start + (segment.end - segment.start) * c};
            AddClippedSegments(1, ends, pen, m_camera, batch);
        }
    }
}

void ViewportPainter::DrawBackgroundImages() {
    if ((m_viewport.Is3D() && m_view.backgroundImageShowIn == 1) || m_images.images.empty())
        return;
    struct Record {
        const PaintBackgroundImage* image;
        double depth;
    };
    std::vector<Record> records;
    // An image's depth is that of its centre against camera plane 0, one value for the whole
    // picture, so images that cross each other are ordered by their centres.
    for (const PaintBackgroundImage& image : m_images.images)
        if (IsBackgroundImageShown(m_camera, image))
            records.push_back({&image, m_camera.GetCameraPlane(0).Evaluate(
                                           image.frame.PointAtUV(image.width / 2, image.height / 2))});
    if (records.empty())
        return;
    // Farther images go first so that nearer transparent ones blend over them. The sort is stable:
    // depths 5, 12, 5 give 12, then the two fives in list order, so coplanar images keep the same
    // stacking from paint to paint.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.depth > b.depth; });
    // The device clears colour and depth together, so the depth clears around the images become their
    // equivalents: images above the objects are drawn without the depth test, images below them leave the
    // depth buffer alone, and only opaque images drawn with the objects write depth.
    const std::int32_t order = m_view.backgroundImageDrawOrder;
    SetDeviceTransforms(false);
    const bool opaque = m_view.backgroundImageTransparency == 0 && order == BackgroundImageOrder_With;
    // A transparency of 25 gives 191 (191.25 rounded down); 50 gives 127.5, a tie that goes to the
    // even 128.
    const std::uint8_t alpha = BackgroundImageAlpha(m_view.backgroundImageTransparency);
    for (const Record& record : records) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        const HRESULT made =
            record.image->pixels
                ? Direct3D::GetBitmapTexture(m_record, *record.image->pixels, false, false,
                                             record.image->textureKey, size, &texture)
                : Direct3D::GetImageTexture(m_record, record.image->textureKey, size, &texture);
        // A picture that can't be loaded costs just its own image; the remaining ones are still
        // drawn.
        if (FAILED(made) || !texture || FAILED(Direct3D::SetRenderMode(m_record, 4, texture.get())))
            continue;
        // Mode 4 keeps the world transform only; the camera's view and projection stay set.
        SetDeviceTransforms(false);
        if (opaque) {
            RenderStateRecord r;
            r.zWriteEnable = true;
            m_device.ApplyStates(r);
        }
        if (order == BackgroundImageOrder_Above)
            SetZEnable(false);
        {
            // The batch lives in a block of its own so that its quad is sent before the depth
            // states are put back below.
            SpriteBatch batch(m_record);
            AddPlaneQuad(record.image->frame, record.image->width, record.image->height, alpha, size, batch);
        }
        // Depth testing is given back after each image, since the passes that follow rely on it
        // being on.
        if (order == BackgroundImageOrder_Above)
            SetZEnable(true);
        if (opaque) {
            RenderStateRecord r;
            r.zWriteEnable = false;
            m_device.ApplyStates(r);
        }
    }
    Direct3D::ResetRenderMode(m_record);
}

void ViewportPainter::DrawImageOutlines() {
    if (!m_images.imageCommandRunning || m_images.images.empty())
        return;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(Direct3D::GetSmallLineTexture(m_record, texture)) || !texture ||
        FAILED(Direct3D::SetRenderMode(m_record, 1, texture.get())))
        return;
    // The outlines are projected on the processor and handed over in screen coordinates, so the
    // device must not apply the camera again.
    Direct3D::SetScreenTransforms(m_device);
    WideLineBatch batch(m_record);
    for (const PaintBackgroundImage& image : m_images.images) {
        if (image.hidden)
            continue;
        WideLinePen pen;
        pen.width = image.selected ? 2.0f : 1.0f;
        if (FAILED(Direct3D::GetLineStyleRecord(m_record, pen.width, LineStyle_Solid, pen.style)))
            continue;
        // In a perspective view no image counts as edge-on, so there an unselected image gets no
        // outline at all. In a parallel view a visible image is outlined just when selected, while
        // an edge-on one is drawn as a line either way.
        const bool edgeOn = !IsBackgroundImageShown(m_camera, image) && !m_camera.IsPerspective();
        const ParamPlane& f = image.frame;
        if (edgeOn) {
            // Seen edge-on: the line the image makes across the view.
            const Point3d across = CrossProduct(m_camera.GetDirection(), f.zAxis);
            // The cross product vanishes when the view runs along the plane's normal; there is
            // then no line across the view, and the division below would be by zero.
            if (across.Length() == 0)
                continue;
            const Point3d axis = across * (1 / across.Length());
            // The corners are measured along the axis from the frame's origin and the extremes
            // kept. For a 4 × 3 image seen along its y axis the axis is x, the corners give 0, 4,
            // 4 and 0, and the line runs from 0 to 4.
            double lo = 1e300, hi = -1e300;
            for (const Point3d& corner :
                 {f.PointAtUV(0, 0), f.PointAtUV(image.width, 0), f.PointAtUV(image.width, image.height),
                  f.PointAtUV(0, image.height)}) {
                const double t = (corner - f.origin).Dot(axis);
                lo = std::min(lo, t), hi = std::max(hi, t);
            }
            pen.color = image.selected ? WithAlpha(m_view.lineSelectedColor, 255) : kOpaque;
            const Point3d segment[2] = {f.origin + axis * lo, f.origin + axis * hi};
            AddClippedSegments(1, segment, pen, m_camera, batch);
        } else if (image.selected) {
            // The first corner is repeated as the fifth point, which closes the outline.
            const Point3d outline[5] = {f.PointAtUV(0, 0), f.PointAtUV(image.width, 0),
                                        f.PointAtUV(image.width, image.height), f.PointAtUV(0, image.height),
                                        f.PointAtUV(0, 0)};
            Point3d projected[5];
            m_camera.ProjectPointsBiased(outline, 5, projected);
            pen.color = WithAlpha(m_view.lineSelectedColor, 0xD0);
            AddScreenPolyline(5, projected, pen, m_camera, batch);
        }
    }
}

void ViewportPainter::DrawAidLines(const std::vector<Line3d>& lines, const std::uint32_t* color) {
    // Leaving before SelectLines keeps the device's texture and render mode untouched when there
    // is nothing to draw.
    if (lines.empty())
        return;
    const DrawingAidsSettings& aids = Aids();
    WideLinePen pen;
    if (!SelectLines(aids.straightSnapLineWidth, aids.straightSnapLineStyle, pen))
        return;
    pen.color = color ? *color : aids.straightSnapLineColor;
    SetZEnable(false);
    {
        // The batch must end inside this block: its lines have to be sent while the depth test is
        // still off, or surfaces would hide them.
        WideLineBatch batch(m_record);
        for (const Line3d& line : lines) {
            const Point3d ends[2] = {line.start, line.end};
            AddUnboundedLines(1, ends, pen, m_camera, batch);
        }
    }
    SetZEnable(true);
}

void ViewportPainter::DrawStraightSnapLines() {
    if (!m_picker.active)
        return;
    std::vector<Line3d> lines;
    // The line is drawn unbounded, so just the direction of the second point matters and the snap
    // direction's length does not. A straight snap from a base point takes precedence over a line
    // restriction.
    if (m_picker.hasBasePoint && m_picker.hasStraightSnap)
        lines.emplace_back(m_picker.basePoint, m_picker.basePoint + m_picker.straightSnapDirection);
    else if (m_picker.hasLineRestriction)
        lines.push_back(m_picker.restrictionSegment);
    // Construction lines the cursor snapped to are added whichever of the two cases above applied,
    // even when neither did.
    for (const Line3d& line : m_picker.snappedConstructionLines)
        lines.push_back(line);
    DrawAidLines(lines, nullptr);
}

void ViewportPainter::DrawSnapReferenceLine() {
    if (!m_picker.active || !m_picker.showsReferenceLine)
        return;
    // The alpha byte is part of the colour, so this is opaque white; it replaces the straight-snap
    // colour while width and style stay those of the settings.
    const std::uint32_t white = 0xFFFFFFFFu;
    DrawAidLines({m_picker.referenceSegment}, &white);
}

void ViewportPainter::DrawGrid() {
    ViewportPaintCache& cache = m_viewport.GetPaintCache();
    const GridSettings& grid = Grid();
    const ParamPlane& plane = m_viewport.GetConstructionPlane();
    // World segments are rebuilt for an empty cache or a new plane. The grid's settings are not
    // compared here, so whoever changes its size, sections or accent frequency has to empty the
    // lists, or the old lines stay.
    if ((cache.gridNormal.empty() && cache.gridAccented.empty()) || !(cache.gridPlane == plane)) {
        BuildGridLines(plane, grid.sections, grid.size, grid.accentedLineFrequency, cache.gridNormal,
                       cache.gridAccented);
        cache.gridPlane = plane;
        // Zero marks the projections as stale, so new world segments are projected below even if
        // the camera has not moved.
        cache.projectedCounter = 0;
        ++cache.gridBuilds;
    }
    if (cache.projectedCounter != m_camera.GetChangeCounter() || cache.projectedCounter == 0) {
        for (auto [world, projected] : {std::pair{&cache.gridNormal, &cache.projectedNormal},
                                        std::pair{&cache.gridAccented, &cache.projectedAccented}}) {
            // Two world points make one segment, so 82 points need room for 41. The projection
            // reports in n how many it wrote; with n = 36 the list is cut to 36, so that no stale
            // entries are drawn.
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
    // Quads already in the batch belong to the texture selected now, so they must go out before
    // SelectLines below switches to another. When both widths share a texture, normal and accented
    // lines stay in one batch.
    if (accentedTexture.get() != m_record.currentTexture)
        batch.Flush();
    if (!SelectLines(grid.accentedLineWidth, grid.accentedLineStyle, pen))
        return;
    if (grid.display) {
        pen.color = grid.accentedLineColor;
        AddScreenSegments(cache.projectedAccented.size(), cache.projectedAccented.data(), pen, m_camera,
                          batch);
    }
    // The axes have their own switch and are drawn even with the grid's lines turned off. That is
    // why the accented pen is selected before either is tested.
    if (grid.showXYAxes) {
        // The axes reach as far as the grid does: a size of 10 with 20 sections gives 200, from
        // the plane's origin towards positive x and y.
        const double l = grid.size * grid.sections;
        const Point3d axes[2][2] = {{plane.origin, plane.PointAt(l, 0, 0)},
                                    {plane.origin, plane.PointAt(0, l, 0)}};
        const std::uint32_t colors[2] = {grid.xAxisColor, grid.yAxisColor};
        for (int k = 0; k < 2; ++k) {
            ScreenSegment s;
            std::size_t n = 0;
            ProjectSegmentsAtDepth(m_camera, 1, 1, axes[k], &s, &n);
            pen.color = colors[k];
            // A count of zero means the projection left nothing of the axis in this view, and s
            // then holds no usable segment.
            if (n)
                AddScreenSegments(1, &s, pen, m_camera, batch);
        }
    }
}

// Document B-reps are drawn first, then the transform previews with their own matrices, then the
// states are put back for the line passes. Both flags are set to true or left alone, so the caller
// must start them at false.
void ViewportPainter::DrawShadedSurfaces(bool* brepShowsPoints, bool* onTop) {
    const auto& proxies = m_document.GetBRepTransformProxies();
    if (m_document.GetBReps().empty() && m_document.GetMeshes().empty() && proxies.empty())
        return;
    BoundingBox3d scene;
    bool large = false;
    if (GetSceneBoundingBox(&scene) && scene.valid) {
        // A box reaching to x = 3000 counts as large. Between 2048 and 4096 neighbouring floats
        // lie about 0.00024 apart, coarse enough to be seen when zoomed in.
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
    // A light direction shorter than 1e-12 can't be normalised. The stand-by is the same direction
    // in both frames, right, forward and down, about (0.577, 0.577, -0.577) in the camera's frame
    // once normalised.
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
    // For a large scene the vertices arrive already in camera space, so the device's view has to
    // be the identity, or the view would be applied twice. This flag and pointTransform must
    // therefore agree.
    SetDeviceTransforms(large);
    MeshBatch batch(m_record);
    const bool wireframe = m_view.shadeMode == ShadeMode_HiddenLineWireframe;
    // In hidden-line wireframe the surfaces are drawn into the depth buffer alone: nothing of them
    // is seen, yet they hide the edges and curves behind them.
    if (wireframe) {
        RenderStateRecord r;
        r.colorWriteMask = 0;
        m_device.ApplyStates(r);
    }
    // These levels hold for styles the switch doesn't list and for styles 5 and 6, which change
    // the cube's variant and not its levels.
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
    // When the device can't do cube lighting or the diffuse cube can't be made, the branch below
    // lights the surfaces with two plain directional lights instead.
    if (Direct3D::SupportsCubeLighting(m_record) &&
        SUCCEEDED(Direct3D::GetDiffuseLightingCube(m_record, variant, cubeLight, key, fill, diffuse)) &&
        diffuse) {
        m_device.SetTexture(0, diffuse.get());
        // The texture was set on the device directly, so the record has to be told; other passes
        // compare against currentTexture to decide whether a batch must be flushed.
        m_record.currentTexture = diffuse.get();
        RenderStateRecord r;
        // Metallic shading looks the cube up by the reflected view ray, so the shade moves with
        // the eye; the plain look depends on the normal alone.
        r.texCoordSource = m_view.metallicLighting ? TexCoordSource::CameraSpaceReflection
                                                   : TexCoordSource::CameraSpaceNormal;
        r.colorOp = StageOp::Modulate;
        r.colorArg1 = StageArg::Texture;
        r.colorArg2 = StageArg::Diffuse;
        // In perspective the ray from the eye differs from vertex to vertex, which the reflection
        // must follow; in a parallel view it is the same everywhere.
        r.localViewer = m_camera.IsPerspective();
        Matrix4 toWorld = IdentityMatrix4();
        if (m_view.fixedLightPositions) {
            // The transpose of the view's rotation, then the exchange of y and z of the cube's axes.
            const float* v = m_camera.GetFloatMatrix(0);
            Matrix4 t = IdentityMatrix4();
            // A rotation's inverse is its transpose, so this turns camera-space vectors back into
            // the world; for instance v[1] goes to t[4]. The translation is left out because the
            // lookups are directions.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    t[4 * i + j] = v[4 * j + i];
            // The exchange turns (1, 2, 3) into (1, 3, 2). It is applied after the rotation, once
            // the vector is in world space.
            const Matrix4 swap = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
            toWorld = MultiplyMatrix4(t, swap);
            r.textureTransformCount = 3;
            m_device.SetTransform(TransformKind::Texture0, toWorld);
        }
        // Highlights are a second texture stage on top of the diffuse one. If their cube can't be
        // made, the stage is simply not set up and the surfaces keep their diffuse shading.
        if (m_view.specularHighlights &&
            SUCCEEDED(Direct3D::GetSpecularLightingCube(m_record, variant, cubeLight, key, fill,
                                                        m_view.specularFocusSize, m_view.specularBrightness,
                                                        specular)) &&
            specular) {
            m_device.SetTexture(1, specular.get());
            r.stage1TexCoordSource = TexCoordSource::CameraSpaceReflection;
            r.stage1ColorArg1 = StageArg::Current;
            r.stage1ColorArg2 = StageArg::Texture;
            // The smooth sum is a + b - a × b, so 0.8 and 0.5 give 0.9; a plain sum would clip at
            // 1 and flatten bright areas.
            r.stage1ColorOp = StageOp::AddSmooth;
            // Alpha comes from the vertex colour, so a highlight does not change how opaque a face
            // is.
            r.stage1AlphaOp = StageOp::SelectArg1;
            r.stage1AlphaArg1 = StageArg::Diffuse;
            if (m_view.fixedLightPositions) {
                r.stage1TextureTransformCount = 3;
                m_device.SetTransform(TransformKind::Texture1, toWorld);
            }
        }
        m_device.ApplyStates(r);
        // The cube is looked up in camera space, but a large scene has an identity view on the
        // device, so the normals must be turned by the view matrix on the processor. The two-light
        // branch needs none of this, as its lights are given in world space like the normals.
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
        // The second light shines the opposite way, so faces turned from the first are lit as
        // well.
        for (float& d : light.direction)
            d = -d;
        m_device.SetLight(1, light);
        m_device.LightEnable(0, true);
        m_device.LightEnable(1, true);
    }
    std::vector<ShadedFace> faces;
    for (const auto& object : m_document.GetBReps()) {
        BRep* brep = AsBRep(object.Get());
        if (!brep)
            continue;
        // Noted before the on-top and hidden tests below, so it also covers B-reps this pass does
        // not draw; the control-point passes make their own test of what is visible.
        if (brep->GetShowPoints())
            *brepShowsPoints = true;
        // On-top B-reps have no shaded faces here; the flag tells the caller that DrawOnTopObjects
        // has edges to draw.
        if (IsOnTop(brep)) {
            *onTop = true;
            continue;
        }
        // Ghosted B-reps have a pass of their own, and one whose box lies outside the view would
        // cost time for no pixel.
        if (brep->IsHidden() || brep->GetGhosted() || BoxOutside(brep, m_camera))
            continue;
        const bool solid = CullsBackSides(*brep);
        for (Face* face : brep->GetFaces()) {
            if (!face || face->IsHidden() || !face->GetDisplayMeshes())
                continue;
            const std::uint32_t c = std::uint32_t(face->GetSurfaceDisplayColor()) | kOpaque;
            faces.push_back(MakeShadedFace(
                *face, ShadedFaceColor(c, face->GetFlags(), brep->GetFlags(), m_view), solid, m_camera));
        }
    }
    // The depth read half way through serves the edges pass too: what is drawn after it only hides more.
    ViewportPaintCache& paintCache = m_viewport.GetPaintCache();
    m_surfacesDepthRead = false;
    // When the depth can't be read, the callback hands back null in place of an occluder, and
    // m_surfacesDepthRead stays false so that DrawEdges weighs up a reading of its own.
    DrawShadedFaces(faces, m_camera, m_device, batch, pointTransform, normalTransform,
                    Direct3D::GetMeshBufferCache(m_record), [&]() -> const DepthOccluder* {
                        m_surfacesDepthRead = ReadOccludingDepth(paintCache);
                        return m_surfacesDepthRead ? &paintCache.edgeOccluder : nullptr;
                    });
    for (const auto& object : m_document.GetMeshes())
        if (IsOnTop(object.Get()))
            *onTop = true;
    if (!proxies.empty()) {
        // The faces gathered so far belong to the present world transform and must be sent before
        // a proxy changes it.
        batch.Flush();
        Matrix4d current;
        // An all-zero matrix stands for none set yet; a usable transform differs from it, so the
        // first proxy's matrix is put to use below.
        for (double& v : current.m)
            v = 0;
        bool normalising = false;
        Matrix4d combined, normals;
        for (const TransformProxy& proxy : proxies) {
            BRep* brep = AsBRep(proxy.object.Get());
            if (!brep)
                continue;
            // Neighbouring proxies with the same matrix share a batch: ten B-reps dragged together
            // set it once. The comparison is bitwise, so a 0 against a -0 counts as a change,
            // which costs a flush and nothing else.
            if (std::memcmp(proxy.pointMatrix.m, current.m, sizeof current.m) != 0) {
                batch.Flush();
                current = proxy.pointMatrix;
                if (large) {
                    // Far from the origin the proxy's matrix and the view are joined in double
                    // precision and applied on the processor; the device's world transform then
                    // stays the identity.
                    Matrix4d::Multiply(current, viewMatrix, combined);
                    normals = proxy.normalMatrix;
                } else {
                    Matrix4 world4;
                    for (int k = 0; k < 16; ++k)
                        world4[k] = float(current.m[k]);
                    m_device.SetTransform(TransformKind::World, world4);
                }
                // A scaling matrix stretches the normals too and would change the shading: a scale
                // by 2 gives rows of length 2. Once on, normalising stays on for the remaining
                // proxies and is turned off after the last.
                if (!normalising && MatrixHasScale(current)) {
                    RenderStateRecord r;
                    r.normalizeNormals = true;
                    m_device.ApplyStates(r);
                    normalising = true;
                }
            }
            // When just some faces of the B-rep are selected, those alone are previewed; without
            // selected faces the whole B-rep is.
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
        // Later passes expect an identity world transform, so the last proxy's matrix must not
        // linger.
        m_device.SetTransform(TransformKind::World, IdentityMatrix4());
        if (normalising) {
            RenderStateRecord r;
            r.normalizeNormals = false;
            m_device.ApplyStates(r);
        }
    }
    batch.Flush();
    // Puts back the states that any of the branches above may have changed. Without this the
    // following line and sprite passes would inherit generated texture coordinates, the second
    // stage or the lighting, and in wireframe would write no colour.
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

namespace {

// Reading back the depth costs in proportion to the pixels, leaving out hidden quads saves in proportion to
// the edges' polyline points: it pays from a point for every this many pixels.
constexpr double kPixelsPerOccludedEdgePoint = 40;

} // namespace

// StartEdgePolylines and DrawEdges both take their list from here, in document order. They must
// agree, since the worker's polylines are accepted just when both made the same key.
std::vector<const BRep*> ViewportPainter::EdgeBReps() const {
    std::vector<const BRep*> shown;
    for (const auto& object : m_document.GetBReps()) {
        const BRep* brep = AsBRep(object.Get());
        if (brep && !brep->IsHidden() && !brep->GetGhosted() && !IsOnTop(brep) && !BoxOutside(brep, m_camera))
            shown.push_back(brep);
    }
    return shown;
}

// Gathers what the quads depend on: camera, document revision, pen, and for each edge its colour
// and depth bias. The depth field is left to the caller, as the surfaces' depth may not be known
// yet.
CapturedLinePass::Key ViewportPainter::EdgePassKey(bool hidden, const WideLinePen& pen,
                                                   const std::vector<const BRep*>& shown,
                                                   std::size_t expectedLines,
                                                   bool* selectedOrHighlighted) const {
    CapturedLinePass::Key key;
    key.cameraCounter = m_camera.GetChangeCounter();
    key.camera = CapturedLinePass::CameraValues(m_camera);
    key.revision = GetDatabaseRevision();
    key.penWidth = pen.width;
    key.style = pen.style;
    key.lines.reserve(expectedLines);
    for (const BRep* brep : shown) {
        // All edges of a B-rep share its tolerance as depth bias, so equal biases lie next to each
        // other in the key and the camera is switched seldom.
        const double bias = brep->GetSizeTolerance();
        for (const Curve* edge : brep->GetEdgeCurves()) {
            if (!edge)
                continue;
            const std::uint8_t f = edge->GetFlags();
            // This comes before the skip below because selected edges never enter the key; the
            // flag is how the caller learns of them.
            if (!hidden && selectedOrHighlighted &&
                (f & (GeomObjectFlag_Selected | GeomObjectFlag_Highlighted | GeomObjectFlag_Edge)))
                *selectedOrHighlighted = true;
            // Selected edges are left to DrawSelectedLines. Highlighted ones stay in the list and
            // are drawn here too, with the highlight going over them later.
            if (f & (GeomObjectFlag_Selected | GeomObjectFlag_Hidden | GeomObjectFlag_Edge))
                continue;
            key.lines.push_back({edge, hidden ? HiddenLineColor(m_view) : edge->GetDisplayColor(), bias});
        }
    }
    return key;
}

namespace {

bool g_edgeWorker = true;

// The lines' polylines as the edges pass makes them, each with the camera at its depth bias; returns the
// bias the camera was left at (-1 when no line was made).
double LineariseEdges(const std::vector<CapturedLinePass::Line>& lines, ViewCamera& camera,
                      CurveScratch& scratch, CurvePolylineSet& polylines) {
    polylines.Clear();
    double bias = -1;
    for (const CapturedLinePass::Line& line : lines) {
        // Starting from -1, the first line sets its bias, as a tolerance is not negative. After
        // that the camera is touched just when the bias changes, usually from one B-rep to the
        // next.
        if (line.depthBias != bias)
            camera.SetDepthBias(bias = line.depthBias);
        // One entry is added per line in the key's order, so polyline k belongs to lines[k];
        // DrawEdges pairs colour and polyline by that index.
        polylines.Add(*static_cast<const Curve*>(line.object), scratch, 1.0, camera);
    }
    return bias;
}

} // namespace

void SetEdgePolylineWorker(bool on) {
    g_edgeWorker = on;
}

// Must run before the surfaces are drawn, to use the time they take. The pen is needed here
// although nothing is drawn, because its width and style are part of the key that DrawEdges will
// compare.
void ViewportPainter::StartEdgePolylines() {
    WideLinePen pen;
    if (!g_edgeWorker || !SelectLines(m_view.lineWidth, LineStyle_Solid, pen))
        return;
    const std::vector<const BRep*> shown = EdgeBReps();
    if (shown.empty())
        return;
    ViewportPaintCache& cache = m_viewport.GetPaintCache();
    const CapturedLinePass& pass = cache.edges[0];
    CapturedLinePass::Key key = EdgePassKey(false, pen, shown, pass.key.lines.size(), nullptr);
    // The surfaces' depth of this frame isn't known yet, so the last one is borrowed. The
    // comparison then asks whether anything else changed; if not, the kept quads or polylines will
    // probably do and no worker is started.
    key.depth = pass.key.depth;
    if (pass.valid && pass.key == key)
        return;
    // The curves' Bezier pieces are made here, on the paint's thread, so that the worker only reads.
    for (const CapturedLinePass::Line& line : key.lines)
        for (const auto& segment : static_cast<const Curve*>(line.object)->GetSegments())
            segment->GetBezierSegments();
    // Polylines don't depend on the depth, so the job's key carries 0 there and DrawEdges zeroes
    // its own before comparing.
    key.depth = 0;
    m_edgeJobKey = std::move(key);
    try {
        // The worker gets a copy of the camera, because it changes the depth bias, and its own
        // scratch. It reads m_edgeJobKey through this and writes the viewport's polylines by
        // reference, so neither may be touched until FinishEdgePolylines or get() has waited for
        // it; the destructor waits too.
        m_edgeJob = std::async(std::launch::async,
                               [this, camera = m_camera, &polylines = cache.edgePolylines]() mutable {
                                   CurveScratch scratch;
                                   return LineariseEdges(m_edgeJobKey.lines, camera, scratch, polylines);
                               });
    } catch (const std::system_error& e) {
        // No thread to be had: the edges pass makes them itself.
        VYN_LOG("The edges' polylines are made on the paint's thread: " << e.what());
    }
}

void ViewportPainter::DrawEdges(bool* selectedOrHighlighted) {
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, LineStyle_Solid, pen)) {
        // Even with nothing to draw the worker must be waited for, since it is still writing into
        // the viewport's cache.
        FinishEdgePolylines();
        return;
    }
    WideLineBatch batch(m_record);
    const std::vector<const BRep*> shown = EdgeBReps();
    // The quads are built again only when something they are made from changed; else the pass's capture
    // of the previous paint is drawn as it is.
    ViewportPaintCache& cache = m_viewport.GetPaintCache();
    CapturedLinePass* passes = cache.edges;
    // Both passes draw the same edges; their polylines are made once a paint, when a pass is built (by the
    // worker started before the surfaces when it made them for the same key).
    CurvePolylineSet& polylines = cache.edgePolylines;
    bool linearised = false;
    auto linearise = [&](const CapturedLinePass::Key& key) {
        // The hidden pass draws the same curves in another colour, so the second call finds the
        // polylines ready.
        if (linearised)
            return;
        linearised = true;
        if (m_edgeJob.valid()) {
            // Waits for the worker and empties the future, so later calls of FinishEdgePolylines
            // return at once.
            const double bias = m_edgeJob.get();
            CapturedLinePass::Key plain = key;
            plain.depth = 0;
            // The worker's result counts just when its key matches in everything but the depth;
            // otherwise the polylines are made again below.
            if (plain == m_edgeJobKey) {
                // The worker moved the bias of its own copy of the camera. This camera is brought
                // to the same value, so it stands as if the polylines had been made here.
                if (bias != -1)
                    m_camera.SetDepthBias(bias);
                ++cache.edgePolylinesFromWorker;
                return;
            }
        }
        LineariseEdges(key.lines, m_camera, m_scratch, polylines);
    };
    auto drawAll = [&](bool hidden) {
        CapturedLinePass& pass = passes[hidden ? 1 : 0];
        CapturedLinePass::Key key =
            EdgePassKey(hidden, pen, shown, pass.key.lines.size(), hidden ? nullptr : selectedOrHighlighted);
        // The visible lines are drawn nearer-or-equal without writing depth: what the surfaces before them
        // hide everywhere would draw no pixel, so it is left out. Reading the depth waits for the surfaces;
        // when the quads are to be built anyway, the polylines are made first, while they are drawn.
        // Reading the depth takes a time of its own, paid back only by many lines: the count decides,
        // that of the kept quads' polylines when nothing else changed.
        const double pixels = m_camera.GetWidth() * m_camera.GetHeight();
        // Cleared at the start of each pass, because hidden lines are the very ones the occluder
        // would leave out.
        pen.occluder = nullptr;
        if (!hidden && !shown.empty()) {
            // With the previous depth filled in, a mismatch means that something other than the
            // depth changed and the quads must be built in any case.
            key.depth = pass.key.depth;
            if (!pass.valid || !(pass.key == key)) {
                m_device.Submit(); // the surfaces are drawn while the polylines are made
                linearise(key);
            }
            FinishEdgePolylines(); // their count is read below
            key.depth = 0;
            // A 1920 × 1080 view has 2,073,600 pixels, so at 40 pixels a point the reading pays
            // from 51,840 polyline points. A depth already read during the surfaces costs nothing
            // more and is used whatever the count.
            if (m_surfacesDepthRead ||
                (double(polylines.points.size()) * kPixelsPerOccludedEdgePoint >= pixels &&
                 ReadOccludingDepth(cache))) {
                pen.occluder = &cache.edgeOccluder;
                // The fingerprint ties the kept quads to the depth that thinned them: if surfaces
                // change what they cover, the key differs and the quads are built anew. Zero means
                // that no occluder was used.
                key.depth = cache.edgeOccluder.GetFingerprint();
            }
        }
        if (pass.valid && pass.key == key) {
            batch.Replay(pass.capture);
            return;
        }
        ++pass.builds;
        linearise(key);
        // The key is moved into the pass, so from here on the lines are read from pass.key and no
        // longer from key.
        pass.key = std::move(key);
        batch.SetCapture(&pass.capture);
        for (std::size_t k = 0; k < pass.key.lines.size(); ++k) {
            pen.color = pass.key.lines[k].color;
            polylines.Draw(k, pen, m_camera, batch);
        }
        // Ended by the flush after the pass, so that its last buffer is in.
        pass.valid = true;
        pen.occluder = nullptr;
    };
    auto endCapture = [&] {
        // Detaching the capture comes after the pass's flush. A capture that failed is incomplete,
        // so its pass is marked invalid and built again on the next paint instead of being
        // replayed.
        batch.SetCapture(nullptr);
        for (int k = 0; k < 2; ++k)
            if (passes[k].capture.failed)
                passes[k].valid = false;
    };
    DrawVisibleThenHidden(!shown.empty(), pen, batch, [&](bool hidden) {
        // The visible pass's capture is closed before the hidden pass starts its own, or hidden
        // quads would be recorded into the visible ones.
        if (hidden)
            endCapture();
        drawAll(hidden);
    });
    endCapture();
    // A job that no pass asked for is still waited for here, before the cache can be used again.
    FinishEdgePolylines();
    m_camera.SetDepthBias(0);
}

bool ViewportPainter::ReadOccludingDepth(ViewportPaintCache& cache) {
    const std::shared_ptr<DeviceSurface> target = m_device.GetRenderTarget();
    // The occluder is looked up by the camera's pixels, so a target of another size would hide the
    // wrong lines.
    if (!target || target->Width() != std::uint32_t(m_camera.GetWidth()) ||
        target->Height() != std::uint32_t(m_camera.GetHeight()))
        return false;
    // As the buffer stores it when the device can: no conversion and no turning of the rows.
    if (SUCCEEDED(m_device.ReadPackedDepth(cache.edgePackedDepth)))
        cache.edgeOccluder.BuildFromPacked(cache.edgePackedDepth, target->Width(), target->Height());
    else if (SUCCEEDED(m_device.ReadDepth(cache.edgeDepth)))
        cache.edgeOccluder.Build(cache.edgeDepth, target->Width(), target->Height());
    else
        return false;
    // A fingerprint of zero is kept for no depth in the edges' key, so such a result counts as not
    // read.
    return cache.edgeOccluder.GetFingerprint() != 0;
}

void ViewportPainter::DrawConstructionLines() {
    const bool placing = m_picker.active && m_picker.placingConstructionLine;
    if (m_document.GetConstructionLines().empty() && !placing)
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
        // The line being placed is taken from the picker and drawn with the same pen, so it shows
        // even while the document has no construction line.
        if (placing) {
            const Point3d ends[2] = {m_picker.temporaryConstructionLine.start,
                                     m_picker.temporaryConstructionLine.end};
            AddUnboundedLines(1, ends, pen, m_camera, batch);
        }
    }
    SetZEnable(true);
}

void ViewportPainter::DrawCurves(bool* curveShowsPoints, bool* onTop, bool* selectedOrHighlighted) {
    // All curves share the largest object tolerance as depth bias. It is a state of the camera, so
    // each way out of this method has to set it back to 0 or later passes would be shifted.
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
        // Selected curves are left to DrawSelectedLines, on-top ones to DrawOnTopObjects and
        // ghosted ones to DrawGhostedObjects; a highlighted curve is still drawn here, under its
        // highlight.
        if (!(f & (GeomObjectFlag_Selected | GeomObjectFlag_Hidden | GeomObjectFlag_Edge)) &&
            !IsOnTop(curve) && !curve->GetGhosted())
            drawn.push_back(curve);
    }
    std::vector<const TransformProxy*> proxies;
    for (const TransformProxy& proxy : m_document.GetCurveTransformProxies()) {
        if (!AsCurve(proxy.object.Get()))
            continue;
        // A selected proxy is left to DrawSelectedLines, which draws it moved in the selection
        // colour; the flag makes its presence known to the caller.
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
        // The flags were gathered in the visible pass, so the hidden one passes null.
        DrawLineOverlays(0, pen, batch, hidden ? nullptr : selectedOrHighlighted);
    };
    // Without B-reps there are no surfaces for curves to be behind, so the hidden pass is not
    // asked for.
    DrawVisibleThenHidden(!m_document.GetBReps().empty(), pen, batch, drawAll);
    m_camera.SetDepthBias(0);
}

void ViewportPainter::DrawOnTopObjects() {
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, m_view.hiddenLineStyle, pen))
        return;
    pen.color = OnTopLineColor(m_view);
    // With the depth test off, these lines show through any surface in front of them.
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
            // Being on top is decided for the B-rep as a whole, while selection and hiding are
            // tested edge by edge.
            for (const Curve* edge : brep->GetEdgeCurves())
                if (edge && !(edge->GetFlags() &
                              (GeomObjectFlag_Selected | GeomObjectFlag_Edge | GeomObjectFlag_Hidden)))
                    DrawCurveObject(*edge, pen, batch);
        }
    }
    SetZEnable(true);
}

void ViewportPainter::DrawSelectedLines() {
    // Gathered once for the selected and the highlighted part below. On-top and ghosted objects
    // are included, so their selection shows as well.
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
    // The widths are stepped so that each layer shows around the one below: a view line width of 1
    // gives 3 for selected and 4 for highlighted lines. If this pen can't be had, the highlights
    // below are still tried.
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
            // A line both selected and highlighted already carries the selection colour, so it is
            // darkened with black at alpha 80 of 255; a line just highlighted gets the selection
            // colour itself.
            pen.color = (f & GeomObjectFlag_Selected) ? 0x50000000u : selectionColor;
            DrawCurveObject(*line, pen, batch);
        }
        pen.color = selectionColor;
        DrawLineOverlays(2, pen, batch, nullptr);
    }
    SetZEnable(true);
}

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
    // Two sweeps over the objects put the dashed selected segments over all dotted ones, across
    // objects as well as within one.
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
                // Four points give 0-1, 1-2 and 2-3, and a closed curve adds 3-0. With two points
                // the closing segment would repeat the first, hence the test for more than 2.
                for (std::size_t i = 0; i + 1 < points->size(); ++i)
                    segments.emplace_back(int(i), int(i + 1));
                if (curve->IsClosed() && points->size() > 2)
                    segments.emplace_back(int(points->size() - 1), 0);
            } else if (BRep* brep = AsBRep(object)) {
                if (!breps)
                    return;
                // Face segments are positions in the list of the B-rep that owns the faces, so net
                // and points must be switched together.
                BRep* net = brep->GetControlPointProxy() ? brep->GetControlPointProxy() : brep;
                points = &net->GetControlPoints();
                for (const Face* face : net->GetFaces())
                    if (face)
                        FaceNetSegments(*face, segments);
            }
            for (const auto& [a, b] : segments) {
                // The positions come from the faces' maps, so a pair pointing outside the list is
                // dropped before it is used as an index.
                if (a < 0 || b < 0 || std::size_t(a) >= points->size() || std::size_t(b) >= points->size())
                    continue;
                const ControlPointEntry& pa = (*points)[std::size_t(a)];
                const ControlPointEntry& pb = (*points)[std::size_t(b)];
                // One selected end is enough for the segment to count as selected.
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

void ViewportPainter::DrawControlPoints(bool selectedPass) {
    // The list is filled anew by each pass, so GetWarningCount speaks for the last call alone.
    m_warnings.clear();
    auto noteCoincident = [&](const GeomObjectBase* object, const std::vector<ControlPointEntry>& points,
                              std::size_t i) {
        const Curve* curve = AsCurve(const_cast<GeomObjectBase*>(object));
        if (!curve || points.size() < 2)
            return;
        const std::size_t n = points.size();
        auto close = [&](std::size_t j) {
            // The squared distance is compared, so points closer than 1e-12 count as coincident.
            const Point3d d = points[i].point - points[j].point;
            return d.Dot(d) < 1e-24;
        };
        const bool wraps = curve->IsClosed();
        // A point is compared with its direct neighbours in the list. On a closed curve the ends
        // are neighbours too: of five points, point 0 is checked against 4 and 1. Both points of a
        // coincident pair are noted, each at its own turn.
        if ((i > 0 && close(i - 1)) || (i == 0 && wraps && close(n - 1)) || (i + 1 < n && close(i + 1)) ||
            (i + 1 == n && wraps && close(0)))
            m_warnings.push_back(points[i].point);
    };
    if (!selectedPass) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (SelectIcon(u"Point.png", size, texture)) {
            // The first sweep draws points lying behind surfaces, the second those in front, both
            // with the same picture; the depth comparison decides which pixels each one fills.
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
                            std::uint32_t alpha = ControlPointAlpha(object);
                            // Points behind surfaces are faint unless highlighted: at most 112 for
                            // a curve and 32 for other objects. A dimmed object's 96 thus stays 96
                            // on a curve and drops to 32 on a B-rep.
                            if (sweep == 0 && !(points[i].flags & kControlPointHighlighted))
                                alpha = std::min<std::uint32_t>(alpha, isCurve ? 112 : 32);
                            DrawImageAtPoint(points[i].point, WithAlpha(rgb, alpha), size, batch, true);
                            noteCoincident(object, points, i);
                        }
                    });
                }
                // The usual comparison comes back after the batch has ended, both for the second
                // sweep and for the passes that follow.
                if (sweep == 0)
                    SetZFunc(CompareFunc::LessEqual);
                SetColorOp(StageOp::SelectArg1);
            }
        }
    } else {
        // Each sweep has its own picture and so its own batch; going through all objects once per
        // picture spares a texture change at every point.
        for (int sweep = 0; sweep < 3; ++sweep) {
            TextureSizeRecord size;
            std::shared_ptr<DeviceTexture> texture;
            if (!SelectIcon(kSelectionImages[sweep], size, texture))
                continue;
            SpriteBatch batch(m_record);
            ForEachShowingPoints(m_document, [&](GeomObjectBase* object) {
                const std::vector<ControlPointEntry>& points = object->GetControlPoints();
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const bool s = points[i].flags & kControlPointSelected;
                    const bool h = points[i].flags & kControlPointHighlighted;
                    if (!InSelectionSweep(sweep, s, h))
                        continue;
                    // Just the opacity is passed on, with the colour bits left at zero: 255
                    // becomes 0xFF000000 and 96 becomes 0x60000000.
                    DrawImageAtPoint(points[i].point, ControlPointAlpha(object) << 24, size, batch, false);
                    noteCoincident(object, points, i);
                }
            });
        }
    }
    if (m_warnings.empty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (!SelectIcon(u"Point_warning.png", size, texture))
        return;
    // The warnings are drawn after all points, without their depth, so that neither surfaces nor
    // neighbouring points cover them.
    SpriteBatch batch(m_record);
    for (const Point3d& point : m_warnings)
        DrawImageAtPoint(point, kOpaque, size, batch, false);
}

void ViewportPainter::DrawPointObjects(bool selectedPass) {
    if (m_document.GetPoints().empty())
        return;
    std::vector<const PointObject*> points;
    // Points with a label are left out of both passes, the selected one included.
    for (const auto& object : m_document.GetPoints())
        if (const PointObject* p = AsPointObject(object.Get()); p && !p->IsHidden() && p->GetLabel().empty())
            points.push_back(p);
    if (!selectedPass) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (!SelectIcon(u"Point.png", size, texture))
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
    for (int sweep = 0; sweep < 3; ++sweep) {
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        // A selection picture that can't be had skips its own sweep; the other sweeps still mark
        // the points.
        if (!SelectIcon(kSelectionImages[sweep], size, texture))
            continue;
        SpriteBatch batch(m_record);
        for (const PointObject* p : points) {
            const bool s = p->IsSelected(), h = p->TestFlag(GeomObjectFlag_Highlighted);
            if (InSelectionSweep(sweep, s, h))
                DrawImageAtPoint(p->GetPoint(), (IsOnTop(p) ? 64u : 255u) << 24, size, batch, false);
        }
    }
}
