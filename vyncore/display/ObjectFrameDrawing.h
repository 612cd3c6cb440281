// Drawing of the object frame into one viewport, over the model: the grips of the frame and of every
// background image being edited, the marker at the origin of scaling or rotation, the rotation wheel's
// circles, and the snap markers of a running corner drag. The rectangle itself has no outline.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "display/ObjectFrame.h"

class RenderBatch;
class Viewport;
struct DeviceRecord;
struct TextureSizeRecord;

// The viewport's paint: draws the given curves (the wheel's circles) as it draws on-top objects, then as
// selected lines. Installed by the paint.
struct FrameCircleDrawer {
    std::function<void(const std::vector<const Curve*>& curves)> drawOnTop;
    std::function<void(const std::vector<const Curve*>& curves)> drawSelected;
};

void DrawObjectFrame(Viewport& viewport, DeviceRecord& record, const FrameCircleDrawer* circles = nullptr);
// Where the origin marker goes: the centre of a rectangle with a highlighted grip, or the corner a
// from-corner drag scales about; the drag's anchor while a drag runs; the wheel's centre while it is shown.
bool FrameOriginMarkerPlane(const std::vector<FrameRect>& rects, const Viewport& viewport, ParamPlane& plane);
// Adds the present corner grips (corner set) or the rotation grip whose highlight equals the pass.
void DrawFrameGrips(const ViewCamera& camera, RenderBatch& batch, const TextureSizeRecord& size,
                    const FrameRect& rect, bool highlightedPass, bool corner);

// The rectangles of background images being edited, for a viewport (empty until background images
// install their provider).
using EditedImageFrameProvider = std::function<void(const Viewport& viewport, std::vector<FrameRect>& rects)>;
void SetEditedImageFrameProvider(EditedImageFrameProvider provider);
void CollectEditedImageFrames(const Viewport& viewport, std::vector<FrameRect>& rects);

// The grip and marker images.
inline constexpr const char16_t* kGripCornerImage = u"GripFrameCorner.png";
inline constexpr const char16_t* kGripCornerHighlightedImage = u"GripFrameCorner_highlighted.png";
inline constexpr const char16_t* kGripRotationImage = u"GripRotation.png";
inline constexpr const char16_t* kGripRotationHighlightedImage = u"GripRotation_highlighted.png";
inline constexpr const char16_t* kFrameOriginImage = u"FrameOrigin.png";
inline constexpr const char16_t* kFrameOriginHighlightedImage = u"FrameOrigin_highlighted.png";
inline constexpr const char16_t* kOsnapMarkerImage = u"OsnapMarker.png";
