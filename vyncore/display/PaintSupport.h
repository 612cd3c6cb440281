// What the viewport paint's three files share: colours, the settings the passes read (the defaults until
// the objects that hold them exist), and the object tests of every pass.
#pragma once

#include <cstdint>

#include "display/ViewCamera.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"

namespace paintsupport {

inline constexpr std::uint32_t kOpaque = 0xFF000000u;
// The screen's DPI.
inline constexpr double kDpi = 96;

// The images of the selected pass's three sweeps: selected, highlighted, both.
inline constexpr const char16_t* kSelectionImages[3] = {
    u"Point_selected.png", u"Point_transitiontoselected.png", u"Point_transitionfromselected.png"};
inline bool InSelectionSweep(int sweep, bool selected, bool highlighted) {
    return sweep == 0   ? selected && !highlighted
           : sweep == 1 ? highlighted && !selected
                        : highlighted && selected;
}

inline std::uint32_t WithAlpha(std::uint32_t rgb, std::uint32_t alpha) {
    return (rgb & 0xFFFFFFu) | (alpha << 24);
}

inline const GridSettings& Grid() {
    static const GridSettings defaults;
    const GridObject* grid = GetGridObject();
    return grid ? grid->Settings() : defaults;
}
inline const DrawingAidsSettings& Aids() {
    static const DrawingAidsSettings defaults;
    const DrawingAidsObject* aids = GetDrawingAidsObject();
    return aids ? aids->Settings() : defaults;
}
inline float UIFontPoints() {
    const UIObject* ui = GetUIObject();
    return ui ? ui->Settings().fontSize : 10.0f;
}
inline bool ShowPaintTime() {
    const UIObject* ui = GetUIObject();
    return ui && ui->Settings().showViewportDisplayTime;
}

// The on-top display state.
inline bool IsOnTop(const GeomObjectBase* object) {
    return object->GetDisplayMode() == DisplayMode_FaintWireframe;
}

inline bool BoxOutside(const GeomObjectBase* object, const ViewCamera& camera) {
    BoundingBox3d box;
    if (!object->GetBoundingBox(&box) || !box.valid)
        return false;
    box.UpdateCorners();
    return box.IsOutsideFrustum(camera);
}

} // namespace paintsupport
