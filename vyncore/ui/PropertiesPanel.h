// The properties panel of the side pane: what the current selection is (how many objects of which kind,
// their common name and style, their box in construction-plane coordinates, the length or radius of a
// single line, arc, circle or round face). One process-wide PropertiesPanel holds the state; it is
// recomputed when the selection counter moved, and the page learns of a change through the function it
// registered. The page reads and edits through the script object IVynPropertiesPanel
// (PropertiesPanelObject.h); the size edit is in PropertiesPanelSizeEdit.cpp.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BoundingBox3d.h"
#include "platform/Text.h"

class GeomObjectBase;

// The kind codes of the panel; 8 for anything else, for nothing and for a mixed selection.
enum PropertiesObjectKind : std::int32_t {
    PropertiesObjectKind_Curve = 0,
    PropertiesObjectKind_ClosedCurve = 1,
    PropertiesObjectKind_Edge = 2,
    PropertiesObjectKind_Face = 3,
    PropertiesObjectKind_Surface = 4,
    PropertiesObjectKind_JoinedSurface = 5,
    PropertiesObjectKind_Solid = 6,
    PropertiesObjectKind_Point = 7,
    PropertiesObjectKind_Objects = 8,
};
std::int32_t GetPropertiesObjectKind(const GeomObjectBase* object);
// The interface text ids of a kind's singular and plural names.
const char16_t* PropertiesKindSingularTextId(std::int32_t kind);
const char16_t* PropertiesKindPluralTextId(std::int32_t kind);

class PropertiesPanel {
public:
    ComPtr<IDispatch> updateCallback;
    std::uint64_t seenSelectionCounter = 0;
    bool shown = true;
    bool keepVisible = false;
    platform::WString commonName;
    bool nameVaries = false;
    std::int32_t objectKind = PropertiesObjectKind_Objects;
    bool kindVaries = false;
    std::int32_t styleIndex = -1;
    bool styleVaries = false;
    BoundingBox3d quickBox;
    BoundingBox3d accurateBox;
    std::uint32_t numSelectedObjects = 0;
    std::uint32_t numSelectedPoints = 0;
    bool hasLength = false;
    bool hasRadius = false;
    bool showMaintainProportions = true;
    bool hasJoinedEnd = false;
    bool useDiameter = false;
    Line3d lengthLine;
    ParamPlane radiusPlane;
    double radius = 0;
    Point3d joinedEnd;

    // False when the selection counter equals the one seen at the last recompute.
    bool Recompute();
    // True when the panel need not follow the selection now (hidden, or a command or wait under way).
    bool IsInactive(bool force) const;
    // Recomputes and tells the page, unless inactive or unchanged; redrawNow repaints the pages at once.
    void Update(bool redrawNow);
    // The exact box of the selection in construction-plane coordinates (built when not valid).
    const BoundingBox3d& ComputeAccurateBox();
    // Calls the page's registered function, when there is one.
    void CallPageCallback();
};

// The singleton (made on first use, destroyed with the singletons).
PropertiesPanel& GetPropertiesPanel();

// A command page went away or a command finished: the panel shows again (unless kept visible).
void ShowPropertiesPanel();
// A command page is being shown: the panel hides (unless kept visible).
void HidePropertiesPanel();
void UpdatePropertiesPanel(bool redrawNow);
// The selection changed: the page hears of it when the panel is active, else the next update recomputes.
void UpdatePropertiesPanelForSelection();
// The construction plane changed: the boxes are recomputed in the new plane.
void InvalidatePropertiesPanel();

// Sets name and/or style on the selected objects (a B-rep's faces and edges take the style too), recorded
// for undo; false when nothing was set.
bool SetSelectedAttributes(const platform::WString* name, const std::int32_t* style);
// The style goes to the selected B-reps themselves, not to their faces and edges.
bool SetParentStyleOfSelection(std::uint32_t style);

// The size edit: E_INVALIDARG for a key that is not "x", "y", "z", "radius", "diameter" or "len" (any
// case), S_OK otherwise, also when nothing changed.
HRESULT EditSelectionSize(platform::WStringView which, platform::WStringView value, bool uniform);

// Fills the document's, the command panel's and the object-frame drags' entries for the panel.
void InstallPropertiesPanel();
