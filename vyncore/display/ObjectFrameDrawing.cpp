/*
 * Draws the edit frame into one viewport: textured grips lying in the frame's plane, an origin
 * marker, the rotation wheel's circles and the snap markers of a corner drag. DrawObjectFrame
 * gathers rectangles from the shared ObjectFrame and from the edited images, then hands them to
 * the helpers, which only read them. Grips, marker and circles are drawn under the camera's
 * transforms; the snap markers come last because they need the screen transforms set after those.
 * A texture has to be selected before its batch is filled and released only after the batch's
 * scope has ended.
 */
#include "display/ObjectFrameDrawing.h"

#include <cmath>
#include <cstring>

#include "display/BatchWriters.h"
#include "display/Direct3D.h"
#include "display/RenderBatch.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "display/ViewportPaint.h"
#include "display/ViewportServices.h"
#include "geometry/Curve.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/ObjectModel.h"

namespace {

// Being a local static, the provider is constructed on first use, so it can be set during static
// initialisation elsewhere. It starts empty, which is why callers test it before calling.
EditedImageFrameProvider& ImageFrames() {
    static EditedImageFrameProvider provider;
    return provider;
}

const DrawingAidsSettings& Aids() {
    static const DrawingAidsSettings defaults;
    const DrawingAidsObject* aids = GetDrawingAidsObject();
    return aids ? aids->Settings() : defaults;
}

// The image's texture (mip-mapped), or the program's own square when the UI folder has no such file.
bool GetGripTexture(DeviceRecord& record, const char16_t* name, bool mipMapped, TextureSizeRecord& size,
                    std::shared_ptr<DeviceTexture>& texture) {
    const platform::WString key(name);
    const HRESULT hr = mipMapped ? Direct3D::GetIconTextureMipmapped(record, key, size, &texture)
                                 : Direct3D::GetIconTexture(record, key, size, &texture);
    // A success code with a null texture also falls through to the built-in image.
    if (SUCCEEDED(hr) && texture)
        return true;
    TextureBitmap bitmap;
    if (!MakeBuiltinIcon(name, bitmap))
        return false;
    // The prefix keeps the built-in bitmap's key apart from the plain file name used as the key
    // above.
    return SUCCEEDED(Direct3D::GetBitmapTexture(record, bitmap, false, mipMapped, u"$$Builtin$$" + key, size,
                                                &texture)) &&
           texture;
}

// Holds a reference to the selected texture so that it stays alive while the device uses it.
class FrameSprites {
public:
    FrameSprites(DeviceRecord& record) : m_record(record) {}
    // Selects the image in render mode 4 with the depth test off; false when either fails.
    bool Select(const char16_t* name, TextureSizeRecord& size) {
        if (!GetGripTexture(m_record, name, true, size, m_texture) ||
            FAILED(Direct3D::SetRenderMode(m_record, 4, m_texture.get())))
            return false;
        // Applied after the render mode so that this setting has the last word on the depth test;
        // grips then show through geometry in front of them.
        RenderStateRecord r;
        r.zEnable = false;
        m_record.device->ApplyStates(r);
        return true;
    }
    // Unbinds the texture from the device before dropping the reference to it.
    void Release() {
        Direct3D::ClearTexture(m_record);
        m_texture.reset();
    }

private:
    DeviceRecord& m_record;
    std::shared_ptr<DeviceTexture> m_texture;
};

} // namespace

// Replaces the previous provider; an empty one turns the image frames off.
void SetEditedImageFrameProvider(EditedImageFrameProvider provider) {
    ImageFrames() = std::move(provider);
}

void CollectEditedImageFrames(const Viewport& viewport, std::vector<FrameRect>& rects) {
    if (ImageFrames())
        ImageFrames()(viewport, rects);
}

// Adds only the grips matching both flags, since each combination has its own image. With only
// highlight[2] set, the plain corner pass adds grips 0, 1 and 3 at the configured opacity, and the
// highlighted corner pass adds grip 2 at 255.
void DrawFrameGrips(const ViewCamera& camera, RenderBatch& batch, const TextureSizeRecord& size,
                    const FrameRect& rect, bool highlightedPass, bool corner) {
    FrameGrip grips[kFrameGripCount];
    bool present[kFrameGripCount];
    ComputeFrameGrips(rect, camera, grips, present);
    const std::uint8_t alpha = highlightedPass ? 255 : GetViewDisplaySettings().editFrameOpacity;
    for (int i = corner ? 0 : kRotationGrip; i < (corner ? kRotationGrip : kFrameGripCount); ++i)
        if (present[i] && rect.highlight[i] == highlightedPass)
            AddPlaneQuad(grips[i].plane, grips[i].size, grips[i].size, alpha, size, batch);
}

// Later choices override earlier ones: the last rectangle with a highlighted grip, then a running
// drag or else the wheel, then the plan view's choice of wheel plane. When it returns false,
// markerPlane is untouched.
bool FrameOriginMarkerPlane(const std::vector<FrameRect>& rects, const Viewport& viewport,
                            ParamPlane& markerPlane) {
    const ObjectFrame& frame = GetObjectFrame();
    const ViewCamera& camera = viewport.GetCamera();
    // The centre, or the corner a from-corner drag scales about.
    bool marker = false;
    for (const FrameRect& rect : rects) {
        int highlightedCorner = -1;
        bool any = false;
        for (int i = 0; i < kFrameGripCount; ++i) {
            any |= rect.highlight[i];
            if (i < kRotationGrip && rect.highlight[i] && highlightedCorner < 0)
                highlightedCorner = i;
        }
        if (!any)
            continue;
        markerPlane = rect.plane;
        // Corner k faces corner 3 − k, so with corner 1 highlighted the marker sits on corner 2. A
        // highlighted rotation grip leaves highlightedCorner at −1 and gives the centre.
        markerPlane.origin = rect.fromCorner == 1 && highlightedCorner >= 0
                                 ? rect.PointAt(3 - highlightedCorner)
                                 : rect.Center();
        marker = true;
    }
    if (frame.dragging) {
        markerPlane = frame.dragRect.plane;
        markerPlane.origin = frame.dragAnchor;
        marker = true;
    } else if (frame.wheelShown) {
        markerPlane = frame.wheelPlane;
        marker = true;
    }
    // A plan view may see the wheel's plane edge-on, so the marker takes whichever of the three
    // axis planes faces the camera most. Looking along w.yAxis, the dot products are 0, 1 and 0,
    // which picks the X-Z plane; a tie keeps the earlier plane.
    if (frame.wheelShown && viewport.IsPlanView()) {
        const ParamPlane& w = frame.wheelPlane;
        const ParamPlane planes[3] = {ParamPlane(w.origin, w.xAxis, w.yAxis),
                                      ParamPlane(w.origin, w.xAxis, w.zAxis),
                                      ParamPlane(w.origin, w.yAxis, w.zAxis)};
        double best = -1;
        for (const ParamPlane& p : planes) {
            const double d = std::fabs(p.zAxis.Dot(camera.GetDirection()));
            if (d > best) {
                best = d;
                markerPlane = p;
            }
        }
    }
    return marker;
}

// With nothing to show it returns before touching the device; otherwise it leaves the screen
// transforms set. A null circles pointer just omits the wheel's circles.
void DrawObjectFrame(Viewport& viewport, DeviceRecord& record, const FrameCircleDrawer* circles) {
    ObjectFrame& frame = GetObjectFrame();
    std::vector<FrameRect> rects;
    if (IsEditFrameShown()) {
        // Must precede GetFrameRect, or a changed selection would still show its old rectangle.
        frame.Update();
        FrameRect rect;
        if (frame.valid && frame.GetFrameRect(&viewport, rect))
            rects.push_back(rect);
    }
    CollectEditedImageFrames(viewport, rects);
    if (rects.empty() && !frame.wheelShown)
        return;
    RenderDevice& device = *record.device;
    const ViewCamera& camera = viewport.GetCamera();
    Matrix4 view, projection;
    // The 16 floats are copied without transposing, so the camera and Matrix4 must use the same
    // element order.
    std::memcpy(view.data(), camera.GetFloatMatrix(0), sizeof(float) * 16);
    std::memcpy(projection.data(), camera.GetFloatMatrix(1), sizeof(float) * 16);
    device.SetTransform(TransformKind::World, IdentityMatrix4());
    device.SetTransform(TransformKind::View, view);
    device.SetTransform(TransformKind::Projection, projection);

    FrameSprites sprites(record);
    bool anyHighlighted = false;
    if (!frame.wheelShown) {
        // Highlighted grips go second: with the depth test off, drawing order alone decides which
        // overlapping grip is on top.
        for (int pass = 0; pass < 2; ++pass) {
            const bool highlighted = pass == 1;
            for (int kind = 0; kind < 2; ++kind) {
                const bool corner = kind == 0;
                const char16_t* image =
                    corner ? (highlighted ? kGripCornerHighlightedImage : kGripCornerImage)
                           : (highlighted ? kGripRotationHighlightedImage : kGripRotationImage);
                TextureSizeRecord size;
                if (!sprites.Select(image, size))
                    continue;
                SpriteBatch batch(record);
                for (const FrameRect& rect : rects) {
                    DrawFrameGrips(camera, batch, size, rect, highlighted, corner);
                    for (bool h : rect.highlight)
                        anyHighlighted |= h;
                }
            }
            sprites.Release();
        }
    }
    if (anyHighlighted || frame.dragging || frame.wheelShown) {
        ParamPlane markerPlane;
        const bool marker = FrameOriginMarkerPlane(rects, viewport, markerPlane);
        const bool hot = frame.wheelShown && frame.wheelCentreHot;
        double s = 0;
        // The size is measured at the plane's origin, so this must run before the origin is
        // shifted. For s = 2 the shift is (−1, −1), which centres the quad on the marker point.
        if (marker && PixelsToWorldAtFrame(hot ? 31.200000000000003 : 24, s, markerPlane, camera)) {
            markerPlane.origin = markerPlane.PointAtUV(-s / 2, -s / 2);
            TextureSizeRecord size;
            if (sprites.Select(hot ? kFrameOriginHighlightedImage : kFrameOriginImage, size)) {
                SpriteBatch batch(record);
                AddPlaneQuad(markerPlane, s, s, 255, size, batch);
            }
            sprites.Release();
        }
        if (frame.wheelShown && circles) {
            // Top, Front and Right views show one circle, using the viewport kind's value directly
            // as its index; other views show circles 3 to 5.
            int first = 3, end = 6;
            if (viewport.GetKind() == ViewportKind_Top || viewport.GetKind() == ViewportKind_Front ||
                viewport.GetKind() == ViewportKind_Right)
                first = int(viewport.GetKind()), end = first + 1;
            const Curve* highlighted = nullptr;
            for (int i = first; i < end; ++i) {
                const Curve* circle = frame.wheelCircles[i].Get();
                if (!circle)
                    continue;
                if (circles->drawOnTop)
                    circles->drawOnTop({circle});
                if (circle->TestFlag(GeomObjectFlag_Highlighted))
                    highlighted = circle;
            }
            // Drawn again after the loop so that the highlighted circle lies over the others.
            if (highlighted && circles->drawSelected)
                circles->drawSelected({highlighted});
        }
    }
    Direct3D::SetScreenTransforms(device);
    if (!frame.dragging || frame.dragGrip == kRotationGrip)
        return;
    // Snap markers of the corner drag near the cursor, only in the viewport under it.
    int cx = 0, cy = 0;
    ViewportGetCursorPos(&cx, &cy);
    viewport.ScreenToClient(&cx, &cy);
    // The client area is half-open: a width of 800 accepts cx from 0 to 799.
    if (cx < 0 || cy < 0 || cx >= viewport.GetClientWidth() || cy >= viewport.GetClientHeight())
        return;
    const DrawingAidsSettings& aids = Aids();
    const int radius = int(aids.objectSnapMarkerDisplayRadius);
    std::shared_ptr<DeviceTexture> texture;
    TextureSizeRecord size;
    if (radius <= 0 || !GetGripTexture(record, kOsnapMarkerImage, false, size, texture) ||
        FAILED(Direct3D::SetRenderMode(record, 3, texture.get())))
        return;
    std::vector<Point3d> points;
    const FrameRect& rect = frame.dragRect;
    if (frame.dragIncludesWholeObjects) {
        Point3d x, y;
        bool xu = false, yu = false;
        GetMirrorSnapPoints(rect.plane, rect.width, rect.height, frame.dragGrip, x, y, xu, yu);
        if (xu)
            points.push_back(x);
        if (yu)
            points.push_back(y);
    }
    // Other corners that coincide with the dragged one, within 1e-12, get no marker. At zero
    // width, dragging corner 0 skips corner 1 this way.
    if (rect.fromCorner == 0) {
        const Point3d dragged = rect.PointAt(frame.dragGrip);
        for (int j = 0; j < kRotationGrip; ++j)
            if (j != frame.dragGrip && PointDistanceSquared(rect.PointAt(j), dragged) > 1e-24)
                points.push_back(rect.PointAt(j));
    }
    if (frame.flatSnapXActive)
        points.push_back(frame.flatSnapX);
    if (frame.flatSnapYActive)
        points.push_back(frame.flatSnapY);
    // The opacity fills the top byte and the other bits stay zero: 128 gives 0x80000000.
    const std::uint32_t colour = std::uint32_t(aids.objectSnapMarkerOpacity) << 24;
    SpriteBatch batch(record);
    const TexelRect source{0, 0, std::int32_t(size.imageWidth), std::int32_t(size.imageHeight)};
    for (const Point3d& point : points) {
        int x = 0, y = 0;
        if (!ViewportPainter::MarkerShown(camera, point, cx, cy, radius, &x, &y))
            continue;
        // The image keeps its pixel size, centred on the point: 16 pixels wide at x = 100 spans 92
        // to 108.
        const float hw = float(size.imageWidth) / 2, hh = float(size.imageHeight) / 2;
        AddScreenQuad(source, float(x) - hw, float(y) - hh, float(x) + hw, float(y) + hh, 0, size, camera,
                      colour, batch);
    }
    // This batch lives until the function returns, so it is flushed explicitly while its texture
    // is still bound.
    batch.Flush();
    Direct3D::ClearTexture(record);
}
