// The overlays of the viewport paint, drawn over the model: snap markers, picked and active points,
// labels, tags, the view-controls picture, the axis icon, the title and paint time, the foreground frame
// and the rubber band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/HitTestMap.h"
#include "display/ImageOverlay.h"
#include "display/LineStyles.h"
#include "display/NinePartImage.h"
#include "display/PaintSupport.h"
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

// Each tag's picture is centred on the tag's own pixel position at depth 0. A non-zero state draws
// it opaque with alpha 0xFF, state zero about half opaque with 0x80. The icon has to be selected
// before the batch is filled, since the quads are drawn with the texture and render mode set
// there.
void ViewportPainter::DrawTags() {
    if (m_viewport.GetTags().empty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (!SelectIcon(u"MenuLauncherTag.png", size, texture))
        return;
    SpriteBatch batch(m_record);
    for (const ViewportTag& tag : m_viewport.GetTags())
        DrawImageAt(tag.x, tag.y, 0, (tag.state != 0 ? 0xFFu : 0x80u) << 24, size, batch);
}

// Looks the picture up in the record's texture cache and captures it anew only when it is missing
// or its recorded size differs from the rectangle. The output arguments are written only on
// success, so a caller must check the result before using them.
HRESULT ViewportPainter::GetViewControlsTexture(TextureSizeRecord& size,
                                                std::shared_ptr<DeviceTexture>& texture) {
    ViewportPaintCache& cache = m_viewport.GetPaintCache();
    const PixelRect& rect = m_viewport.GetViewControlsRect();
    const std::u16string key = cache.ViewControlsKey();
    // The key holds the cache's id but not the size, so after a resize the lookup below would
    // still find the old picture. With 200 by 40 recorded and a rectangle of 240 by 40, the entry
    // is erased and a new capture follows.
    if (cache.viewControlsWidth != rect.Width() || cache.viewControlsHeight != rect.Height()) {
        m_record.textureCache.erase(key);
        cache.viewControlsWidth = cache.viewControlsHeight = 0;
    }
    auto found = m_record.textureCache.find(key);
    if (found == m_record.textureCache.end()) {
        const ViewportPaintServices& services = GetViewportPaintServices();
        TextureBitmap picture;
        if (!services.captureViewControls ||
            !services.captureViewControls(&m_viewport, picture, cache.viewControlsOpacity) ||
            picture.IsEmpty())
            return E_FAIL;
        std::shared_ptr<DeviceTexture> made;
        TextureSizeRecord madeSize;
        if (FAILED(Direct3D::GetBitmapTexture(m_record, picture, false, false, key, madeSize, &made)) ||
            !made)
            return E_FAIL;
        // Tells the destructor of the paint cache that there is a texture to remove from the
        // renderer.
        cache.viewControlsTextureMade = true;
        cache.viewControlsWidth = std::int32_t(picture.width);
        cache.viewControlsHeight = std::int32_t(picture.height);
        // The first lookup ended without an entry, so the cache is asked again now that the
        // texture was made under this key; if it is still absent, the call fails rather than using
        // an end iterator.
        found = m_record.textureCache.find(key);
        if (found == m_record.textureCache.end())
            return E_FAIL;
    }
    texture = found->second;
    // Texture size and picture size are separate values: the first pair comes from the texture
    // itself, the second from the rectangle that is to be filled.
    size = {texture->Width(), texture->Height(), std::uint32_t(rect.Width()), std::uint32_t(rect.Height())};
    return S_OK;
}

// Draws a picture of the view controls while they are active but not shown themselves. It is
// limited to the screen, so a clipboard rendering goes without it, and a panel that hides its view
// controls suppresses it too.
void ViewportPainter::DrawViewControlsImage() {
    const PixelRect& rect = m_viewport.GetViewControlsRect();
    const ViewPanel* panel = m_viewport.GetPanel();
    if (!m_toScreen || !m_viewport.IsViewControlsActive() || (panel && panel->GetHideViewControls()) ||
        m_viewport.IsViewControlsShown() || rect.IsEmpty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (FAILED(GetViewControlsTexture(size, texture)) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    // The opacity comes from the capture callback and is shifted into the alpha byte, so it has to
    // fit in eight bits: 300 becomes 255 and gives alpha 0xFF, while a negative value becomes 0.
    const int opacity = std::clamp(m_viewport.GetPaintCache().viewControlsOpacity, 0, 255);
    SpriteBatch batch(m_record);
    AddScreenRectQuad({0, 0, rect.Width(), rect.Height()}, {rect.left, rect.top, rect.right, rect.bottom}, 0,
                      size, m_camera, std::uint32_t(opacity) << 24, batch);
}

// Centres the image on the pixel without scaling it. The half size is rounded down and the far
// edge is derived from the near one, so odd sizes keep their full width: 9 pixels at x = 100 run
// from 96 to 105, the right edge being exclusive.
void ViewportPainter::DrawImageAt(int x, int y, float depth, std::uint32_t color,
                                  const TextureSizeRecord& size, RenderBatch& batch) {
    const int w = int(size.imageWidth), h = int(size.imageHeight);
    const TexelRect destination{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
    AddScreenRectQuad({0, 0, w, h}, destination, depth, size, m_camera, color, batch);
}

// In perspective a point that is not in front of camera plane 0 is dropped before projection,
// because the perspective divide would mirror a point behind the eye back into the picture. A
// parallel camera has no such divide and skips the test.
void ViewportPainter::DrawImageAtPoint(const Point3d& point, std::uint32_t color,
                                       const TextureSizeRecord& size, RenderBatch& batch, bool withDepth) {
    if (m_camera.IsPerspective() && m_camera.GetCameraPlane(0).Evaluate(point) <= 0)
        return;
    int x = 0, y = 0;
    m_camera.ProjectPointToPixel(point, &x, &y);
    float depth = 0;
    // Without depth the image stays at 0, the near end of the range. With it, the depth is z / w
    // from the depth-biased matrix; a w of zero falls back to plain z to avoid the division.
    if (withDepth) {
        const Point4d q = TransformPoint4(m_camera.GetDepthBiasedMatrix(), point);
        depth = float(q.w != 0 ? q.z / q.w : q.z);
    }
    DrawImageAt(x, y, depth, color, size, batch);
}

// Compares squared distances, which saves the root, and the limit itself is excluded. With radius
// 10, an offset of (6, 8) gives 100 and is not shown, while (6, 7) gives 85 and is. When the
// camera plane rejects the point, x and y are left unwritten.
bool ViewportPainter::MarkerShown(const ViewCamera& camera, const Point3d& point, int cursorX, int cursorY,
                                  int radius, int* x, int* y) {
    if (camera.IsPerspective() && camera.GetCameraPlane(0).Evaluate(point) <= 0)
        return false;
    camera.ProjectPointToPixel(point, x, y);
    const long dx = *x - cursorX, dy = *y - cursorY;
    return dx * dx + dy * dy < long(radius) * radius;
}

// Offers all snap positions to the local function mark, which draws only those within the marker
// radius of the cursor. Positions come from the construction plane, the document's snap points,
// the picker's candidates and the construction lines.
void ViewportPainter::DrawObjectSnapMarkers() {
    const DrawingAidsSettings& aids = Aids();
    int cx = 0, cy = 0;
    ViewportGetCursorPos(&cx, &cy);
    m_viewport.ScreenToClient(&cx, &cy);
    // With the cursor outside the client area there is nothing to mark, and the costly visibility
    // map is not built.
    if (cx < 0 || cy < 0 || cx >= m_viewport.GetClientWidth() || cy >= m_viewport.GetClientHeight())
        return;
    const int r = int(aids.objectSnapMarkerDisplayRadius);
    // Behind surfaces snap points are left out, as the hit-test map tells, unless hidden lines are shown.
    const auto& services = GetViewportPaintServices();
    // Null means that no visibility is known or wanted; enabled points are then marked without
    // that test.
    const std::vector<std::uint8_t>* visible = nullptr;
    if (!m_view.showHiddenLines && r > 0) {
        if (services.snapPointVisibility) {
            visible = services.snapPointVisibility(&m_viewport);
        } else {
            HitTestMap& map = m_viewport.GetHitTestMap();
            // An empty list must not be taken over: an index past its end counts as hidden, so
            // every document snap point would vanish instead of going untested.
            if (SUCCEEDED(map.Build(m_viewport, HitTestMode_Snapping)) &&
                map.IsValidFor(m_viewport, HitTestMode_Snapping) && !map.GetSnapPointVisibility().empty())
                visible = &map.GetSnapPointVisibility();
            // Building the map may leave other transforms on the device, and the markers below are
            // placed in screen pixels.
            Direct3D::SetScreenTransforms(m_device);
        }
    }
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (r <= 0 || !SelectIcon(u"SnapMarker.png", size, texture))
        return;
    const std::uint32_t color = std::uint32_t(aids.objectSnapMarkerOpacity) << 24;
    SpriteBatch batch(m_record);
    auto mark = [&](const Point3d& point) {
        int x = 0, y = 0;
        if (MarkerShown(m_camera, point, cx, cy, r, &x, &y))
            DrawImageAt(x, y, 0, color, size, batch);
    };
    // The plane's origin, the picker's candidates and the construction-line points bypass the
    // visibility list, which is indexed by the document's snap points alone.
    if (aids.objectSnapOrigin)
        mark(m_viewport.GetConstructionPlane().origin);
    const ParamPlane cplane = m_viewport.GetConstructionPlane();
    ForEachSnapPoint(
        m_document, aids,
        [&](std::size_t index, const Point3d& point, int, bool enabled) {
            // The index has to number the points in the same way as the list was filled; if the
            // enumeration changes on one side only, the wrong points are hidden.
            if (enabled && (!visible || (index < visible->size() && (*visible)[index] != 0)))
                mark(point);
        },
        &cplane);
    for (const Point3d& point : m_picker.snapCandidates)
        mark(point);
    for (const auto& object : m_document.GetConstructionLines()) {
        const ConstructionLine* line = AsConstructionLine(object.Get());
        if (!line || line->IsHidden() || (!aids.snapToLockedObjects && line->IsLocked()))
            continue;
        const Point3d s = line->GetLine().start, e = line->GetLine().end;
        // Besides both ends, the points one line length beyond each end are marked. A line from 0
        // to 10 gives 0, 10, -10 and 20.
        if (aids.objectSnapEnd)
            for (const Point3d& p : {s, e, s - (e - s), e + (e - s)})
                mark(p);
        if (aids.objectSnapMid)
            mark(MidPoint(s, e));
        const double divisions = line->GetDivisions();
        // Also keeps the step below finite, since a count of zero or next to zero would divide by
        // nothing.
        if (divisions >= 1e-12) {
            Point3d under;
            double t = 0;
            if (m_viewport.ClosestPointOnLine(cx, cy, line->GetLine(), &under, &t)) {
                const double step = 1 / divisions;
                // Snaps the parameter under the cursor to the nearest division, then walks five
                // steps to either side. With 4 divisions and t = 0.6, the step is 0.25, 0.6 / 0.25
                // = 2.4 rounds to 2, and the base is 0.5; the marks run from -0.75 to 1.75, so
                // they also go past the ends.
                const double base = std::round(t / step) * step;
                for (int k = -5; k <= 5; ++k) {
                    const double u = base + k * step;
                    // At 0 and 1 the stored end points are used as they are, so rounding cannot
                    // shift a mark off the end.
                    mark(u == 0 ? s : u == 1 ? e : s + (e - s) * u);
                }
            }
        }
    }
}

// Also runs with no picked points while a construction line is being placed or picked along, since
// those modes have points of their own to show.
void ViewportPainter::DrawPickedPoints() {
    const PaintPickerState& p = m_picker;
    if (p.pickedPoints.empty() && !p.placingConstructionLine && !p.pickingAlongConstructionLine)
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (!SelectIcon(u"Point.png", size, texture))
        return;
    SpriteBatch batch(m_record);
    // In this mode the current point replaces the list of picked points. Placing a construction
    // line takes precedence and goes to the other branch, which adds the start of the temporary
    // line; its far end is left to DrawActivePoint.
    if (p.singleTwoWaySnap && !p.placingConstructionLine) {
        if (p.hasCurrentPoint)
            DrawImageAtPoint(p.currentPoint, kOpaque, size, batch, false);
    } else {
        for (const Point3d& point : p.pickedPoints)
            DrawImageAtPoint(point, kOpaque, size, batch, false);
        if (p.placingConstructionLine)
            DrawImageAtPoint(p.temporaryConstructionLine.start, kOpaque, size, batch, false);
    }
    // The end of the active line is drawn in either case. Its start appears only when both ends
    // are asked for; otherwise the base point, if there is one, is drawn instead.
    if (p.pickingAlongConstructionLine && p.hasActiveConstructionLine) {
        if (p.showsBothEnds)
            DrawImageAtPoint(p.activeConstructionLine.start, kOpaque, size, batch, false);
        DrawImageAtPoint(p.activeConstructionLine.end, kOpaque, size, batch, false);
        if (!p.showsBothEnds && p.hasBasePoint)
            DrawImageAtPoint(p.basePoint, kOpaque, size, batch, false);
    }
}

// Every overlay can name a different image, so each selects its icon and gets a batch of its own.
// One that is of another kind, has no image or whose icon fails is skipped without stopping the
// rest.
void ViewportPainter::DrawImageOverlays() {
    for (const std::shared_ptr<ShapeOverlay>& shape : m_document.GetShapeOverlays()) {
        const auto* overlay = dynamic_cast<const ImageOverlay*>(shape.get());
        TextureSizeRecord size;
        std::shared_ptr<DeviceTexture> texture;
        if (!overlay || overlay->image.empty() || !SelectIcon(overlay->image.c_str(), size, texture))
            continue;
        Point3d at = overlay->anchor;
        const double length = PointDistance(Point3d(), overlay->direction);
        // Moves the image along the direction by a fixed number of pixels whatever the zoom. If 30
        // pixels are 6 units at the anchor and the direction is 2 long, the factor is 3 and the
        // shift 6 units. A zero direction would divide by zero, so the image then stays at the
        // anchor.
        if (overlay->lengthPixels > 0 && length > 0)
            at = at + overlay->direction * (m_camera.WorldSizeOfPixels(at, overlay->lengthPixels) / length);
        SpriteBatch batch(m_record);
        DrawImageAtPoint(at, kOpaque, size, batch, false);
    }
}

// Works in two passes, all boxes first and all texts after, because boxes and text need different
// render modes. The first pass fills each label's textRect, which the second one reads, and this
// is why the list is passed as non-const.
void ViewportPainter::DrawPointLabels(std::vector<PointLabelRecord>& labels) {
    if (labels.empty())
        return;
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    const TextureBitmap* image = nullptr;
    if (FAILED(Direct3D::GetTextRenderer(m_record, text)) || !text ||
        FAILED(Direct3D::GetSprite(m_record, sprite)) || !sprite ||
        !GetFrameImage(m_record, u"PointLabel.png", &image, size, texture) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    // Holds pointers into the caller's vector, so that vector must not grow or shrink until the
    // texts are drawn. Labels whose box was not drawn are missing here and get no text either.
    std::vector<const PointLabelRecord*> drawn;
    {
        // The inner scope ends the life of the batch before the render mode is switched to text.
        SpriteBatch batch(m_record);
        for (PointLabelRecord& label : labels)
            if (DrawPointLabel(label.anchor, text, label.text, *image, size, m_camera, label.boxAlpha, batch,
                               label.textRect))
                drawn.push_back(&label);
    }
    // Has to be set before Begin, as D3DXSPRITE_DONOTMODIFY_RENDERSTATE makes the sprite rely on
    // the states already on the device.
    if (FAILED(Direct3D::SetRenderMode(m_record, 5, nullptr)))
        return;
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    for (const PointLabelRecord* label : drawn) {
        SpriteRect rect{label->textRect[0], label->textRect[1], label->textRect[2], label->textRect[3]};
        text->DrawText(sprite, label->text, rect, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       WithAlpha(m_view.textColor, label->textAlpha));
    }
    sprite->End();
}

// Fits the nine-part frame image to the whole client area. Only a screen paint gets it, so the
// clipboard picture has no frame.
void ViewportPainter::DrawForegroundFrame() {
    if (!m_toScreen)
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    const TextureBitmap* image = nullptr;
    if (!GetFrameImage(m_record, u"ViewportForeground.png", &image, size, texture) ||
        FAILED(Direct3D::SetRenderMode(m_record, 3, texture.get())))
        return;
    SpriteBatch batch(m_record);
    DrawNinePartFrame(*image, {0, 0, m_viewport.GetClientWidth(), m_viewport.GetClientHeight()}, size,
                      m_camera, 255, false, batch);
}

void ViewportPainter::DrawActivePoint() {
    if (!m_picker.active || !(m_picker.hasCurrentPoint || m_picker.placingConstructionLine))
        return;
    // While the mouse is captured, the point appears only once something has been picked.
    if (m_captured && m_picker.pickedPoints.empty())
        return;
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> texture;
    if (!SelectIcon(u"ActivePoint.png", size, texture))
        return;
    SpriteBatch batch(m_record);
    // When a construction line is being placed, its moving end is the active point, even if there
    // is a current point as well.
    DrawImageAtPoint(m_picker.placingConstructionLine ? m_picker.temporaryConstructionLine.end
                                                      : m_picker.currentPoint,
                     kOpaque, size, batch, false);
}

// Projects a short step along each axis direction from the view target and keeps only the pixel
// offsets, which are then scaled to the icon size and moved to a corner. Axes thus appear
// foreshortened as the camera sees them.
void ViewportPainter::DrawAxisIcon() {
    // In perspective the step grows with the distance to the target, so that the projected offsets
    // neither shrink to nothing far away nor reach past the eye close up.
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
    // One factor serves all axes, which keeps their proportions. Offsets of 30, 40 and 20 pixels
    // with an icon size of 32 are multiplied by 0.8 and become 24, 32 and 16. If nothing has any
    // length, the division is skipped.
    if (longest > 0)
        for (auto& o : offsets)
            o[0] *= pixels / longest, o[1] *= pixels / longest;
    int ox = 0, oy = 0;
    AxisIconOrigin(m_camera.GetStandardView(), offsets, pixels, m_viewport.GetClientHeight(), &ox, &oy);
    const std::uint32_t colors[3] = {m_view.axisIconXColor, m_view.axisIconYColor, m_view.axisIconZColor};
    std::shared_ptr<DeviceTexture> texture;
    WideLinePen pen;
    // A failure here loses only the axis lines; the letters are still attempted below.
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
    if (!BeginText(text, sprite))
        return;
    // Half the font height in pixels, used as the distance from an axis tip to the centre of its
    // letter. For 9 points at 96 dots per inch this is 6.
    const double h = UIFontPoints() * kDpi * 0.5 / 72;
    const int bottom = m_viewport.GetClientHeight();
    const char16_t* names[3] = {u"x", u"y", u"z"};
    for (int k = 0; k < 3; ++k) {
        const double length = std::hypot(offsets[k][0], offsets[k][1]);
        // An axis seen end-on has no direction on screen to place a letter along. It is passed
        // over with continue, so End below is still reached.
        if (length < 1e-12)
            continue;
        const double ux = offsets[k][0] / length, uy = offsets[k][1] / length;
        double x = ox + offsets[k][0] + h * ux, y = oy + offsets[k][1] + h * uy;
        // Pixel y grows downwards, so this is an axis pointing almost straight up. Its letter is
        // pushed out a little further, and the y by two more pixels.
        if (uy < -0.99) {
            const double more = (m_camera.IsPerspective() ? 1 : 3) + (k == 1 ? 2 : 0);
            x += more * ux, y += more * uy;
        }
        // Keeps the letters inside the left and bottom edges of the client area. The y gets a
        // larger bottom margin, having a tail below the line.
        x = std::max(x, h + 1);
        y = std::min(y, k == 1 ? bottom - 1.25 * (h + 1) - 1 : bottom - (h + 1) - 1);
        const int px = int(std::lround(x)), py = int(std::lround(y));
        SpriteRect rect{px, py, px, py};
        text->DrawText(sprite, names[k], rect, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       colors[k] | kOpaque);
    }
    sprite->End();
}

// Writes the view's label in the top left corner and, if asked for, the paint time below it.
void ViewportPainter::DrawTitle() {
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    if (!BeginText(text, sprite))
        return;
    const std::u16string label = GetViewLabel(m_viewport);
    constexpr std::uint32_t kFormat = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER;
    // The rectangle has no size: with no clipping and vertical centring it acts as an anchor, so
    // the text starts at x = 10 and is centred on y = 15. The white copy goes first, and the grey
    // one, a pixel further right and down, lies over it.
    SpriteRect rect{10, 15, 10, 15};
    text->DrawText(sprite, label, rect, kFormat, 0xFFFFFFFFu);
    rect = {11, 16, 11, 16};
    text->DrawText(sprite, label, rect, kFormat, 0xFF666666u);
    // The running paint is not finished yet, so this is the time of the one before. A negative
    // value is not shown.
    const std::int64_t previous = m_viewport.GetPaintCache().lastPaintMs;
    if (ShowPaintTime() && previous >= 0) {
        // One line height in pixels, which places the time under the label: 9 points at 96 dots
        // per inch give 12, hence y = 32.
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
    // The band may be dragged in any direction, so the corners are put in order first. The outline
    // repeats its first corner as a fifth point to close the rectangle.
    const double x0 = std::min(r[0], r[2]), x1 = std::max(r[0], r[2]);
    const double y0 = std::min(r[1], r[3]), y1 = std::max(r[1], r[3]);
    const Point2d corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    Point3d centred[5];
    m_camera.PixelsToCentered(5, corners, centred);
    std::shared_ptr<DeviceTexture> texture;
    WideLinePen pen;
    // Texture, render mode and line style must all be in place before the batch is filled; if one
    // fails, no band is drawn. Any band style other than solid is drawn dashed.
    if (FAILED(Direct3D::GetSmallLineTexture(m_record, texture)) || !texture ||
        FAILED(Direct3D::SetRenderMode(m_record, 1, texture.get())) ||
        FAILED(Direct3D::GetLineStyleRecord(
            m_record, 1.0f,
            m_viewport.GetRubberBandStyle() == LineStyle_Solid ? LineStyle_Solid : LineStyle_Dashed,
            pen.style)))
        return;
    pen.color = WithAlpha(m_view.lineUnselectedColor, 255);
    WideLineBatch batch(m_record);
    AddScreenPolyline(5, centred, pen, m_camera, batch);
}
