// The size edit of the properties panel: a typed width, depth, height, radius, diameter or length becomes a
// non-uniform scale of the selection about an anchor, made by the "scalenonuniform" factory as one undo
// step "Edit size" (or as part of the running command's step).
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/CoordinateInput.h"
#include "core/ExpressionEvaluator.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "core/Tolerances.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factory/CommandManager.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "ui/PropertiesPanel.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

constexpr double kTiny = 1e-12;
constexpr const char16_t* kEditSizeRecordName = u"Edit size";

enum class SizeKey { X, Y, Z, Radius, Diameter, Length, Unknown };

SizeKey ParseSizeKey(platform::WStringView which) {
    platform::WString key;
    for (char16_t c : which)
        key.push_back(platform::FoldCase(c));
    if (key == u"x")
        return SizeKey::X;
    if (key == u"y")
        return SizeKey::Y;
    if (key == u"z")
        return SizeKey::Z;
    if (key == u"radius")
        return SizeKey::Radius;
    if (key == u"diameter")
        return SizeKey::Diameter;
    if (key == u"len")
        return SizeKey::Length;
    return SizeKey::Unknown;
}

double Coordinate(const Point3d& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The objects the scale moves: the top-level object of everything selected or with a selected control
// point, each once, in document order.
std::vector<GeomObjectBase*> ObjectsToScale() {
    std::vector<GeomObjectBase*> objects;
    std::set<GeomObjectBase*> seen;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!object || !(object->IsSelected() || object->IsAnyControlPointSelected()))
            continue;
        GeomObjectBase* top = GetTopLevelObject(object);
        if (top && seen.insert(top).second)
            objects.push_back(top);
    }
    return objects;
}

// Whether a box side lies on the construction plane. Exact boxes of B-reps carry the kernel's padding (some
// 1e-7 after a transform), so a side within the document's tolerance counts: with 1e-12 a box standing on
// the plane was found off it after its first edit, and the next edit moved it through the plane.
bool SideOnPlane(double z) {
    return std::abs(z) < std::max(kTiny, GetGeometryTolerance());
}

// Whether the B-reps that own selected faces or edges (each once) have the lower or upper side of their
// box on the construction plane.
bool OwnersRestOnPlane(const ParamPlane& plane) {
    std::set<GeomObjectBase*> owners;
    BoundingBox3d box;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!object || !object->IsSelected() || !IsBRepSubObject(object))
            continue;
        GeomObjectBase* owner = GetOwnerBRep(object);
        BoundingBox3d ownerBox;
        if (owner && owners.insert(owner).second && owner->GetBoundingBoxInFrame(&ownerBox, plane))
            box.AddBox(ownerBox);
    }
    return box.valid && (SideOnPlane(box.min.z) || SideOnPlane(box.max.z));
}

// A factor that would squash a selected B-rep flat along an axis in which it has extent: the result would
// be a B-rep without thickness, so the edit is refused.
bool FlattensABRep(const std::vector<GeomObjectBase*>& objects, const ParamPlane& frame,
                   const double factors[3]) {
    for (GeomObjectBase* object : objects) {
        if (object->GetKind() != GeomObject_BRep)
            continue;
        BoundingBox3d box;
        if (!object->GetBoundingBoxInFrame(&box, frame))
            continue;
        const double tol = std::max(ToleranceForObject(object), kTiny);
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(factors[axis]) < kTiny &&
                Coordinate(box.max, axis) - Coordinate(box.min, axis) > tol)
                return true;
    }
    return false;
}

Variant DoubleVariant(double value) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

} // namespace

HRESULT EditSelectionSize(platform::WStringView which, platform::WStringView value, bool uniform) {
    if (which.empty() || value.empty())
        return S_OK;
    const SizeKey key = ParseSizeKey(which);
    if (key == SizeKey::Unknown)
        return E_INVALIDARG;
    const platform::WString text = platform::Trim(value);
    if (text.empty())
        return S_OK;

    PropertiesPanel& panel = GetPropertiesPanel();
    panel.Recompute();
    const BoundingBox3d box = panel.ComputeAccurateBox();
    if (!box.valid)
        return S_OK;
    const Point3d extents = box.max - box.min;
    const bool boxEdit = key == SizeKey::X || key == SizeKey::Y || key == SizeKey::Z;
    const int axis = key == SizeKey::X ? 0 : key == SizeKey::Y ? 1 : 2;

    double current = 0;
    if (boxEdit) {
        current = Coordinate(extents, axis);
    } else if (key == SizeKey::Radius || key == SizeKey::Diameter) {
        if (!panel.hasRadius)
            return S_OK;
        current = key == SizeKey::Diameter ? 2 * panel.radius : panel.radius;
    } else {
        if (!panel.hasLength || VectorLengthSquared(panel.lengthLine.end - panel.lengthLine.start) == 0)
            return S_OK;
        current = PointDistance(panel.lengthLine.start, panel.lengthLine.end);
    }
    if (current < kTiny)
        return S_OK;

    double wanted = current;
    if (HasOperatorPrefix(text) || !ParseDistance(text, wanted)) {
        std::vector<NamedValue> names = {{u"x", extents.x}, {u"y", extents.y}, {u"z", extents.z}};
        if (panel.hasLength) {
            const double length = PointDistance(panel.lengthLine.start, panel.lengthLine.end);
            names.push_back({u"l", length});
            names.push_back({u"h", length});
        }
        if (panel.hasRadius) {
            names.push_back({u"r", panel.radius});
            names.push_back({u"d", 2 * panel.radius});
        }
        wanted = current;
        if (!EvaluateExpression(text, wanted, names))
            return S_OK;
    }
    if (!(wanted >= 0) || !std::isfinite(wanted))
        return S_OK;

    const ParamPlane& cplane = GetConstructionPlane();
    ParamPlane frame = cplane;
    Point3d anchor;
    if (boxEdit) {
        anchor = cplane.PointAtVector((box.min + box.max) * 0.5);
    } else if (key == SizeKey::Radius || key == SizeKey::Diameter) {
        frame = panel.radiusPlane;
        anchor = frame.origin;
    } else {
        frame.SetOriginAndNormal(panel.lengthLine.start, panel.lengthLine.end - panel.lengthLine.start);
        anchor = (panel.lengthLine.start + panel.lengthLine.end) * 0.5;
    }
    if (panel.hasJoinedEnd)
        anchor = panel.joinedEnd;
    const bool resting = SideOnPlane(box.min.z) || SideOnPlane(box.max.z) || OwnersRestOnPlane(cplane);
    if (resting)
        anchor = cplane.ProjectPoint(anchor);
    frame.origin = anchor;

    const double factor = wanted < kTiny ? 0 : wanted / current;
    double factors[3] = {1, 1, 1};
    if (uniform)
        factors[0] = factors[1] = factors[2] = factor;
    else if (boxEdit)
        factors[axis] = factor;
    else if (key == SizeKey::Length)
        factors[2] = factor;
    else
        factors[0] = factors[1] = factor;
    if (std::abs(factors[0]) < kTiny && std::abs(factors[1]) < kTiny && std::abs(factors[2]) < kTiny)
        return S_OK;

    BoundingBox3d predicted;
    if (boxEdit) {
        const Point3d a = cplane.ToLocal(anchor);
        const Point3d lo{a.x + factors[0] * (box.min.x - a.x), a.y + factors[1] * (box.min.y - a.y),
                         a.z + factors[2] * (box.min.z - a.z)};
        const Point3d hi{a.x + factors[0] * (box.max.x - a.x), a.y + factors[1] * (box.max.y - a.y),
                         a.z + factors[2] * (box.max.z - a.z)};
        if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z)
            return S_OK;
        const Point3d size = hi - lo;
        if (size.x < kTiny && size.y < kTiny && size.z < kTiny)
            return S_OK;
        predicted = BoundingBox3d(lo, hi);
    }

    const std::vector<GeomObjectBase*> objects = ObjectsToScale();
    if (objects.empty())
        return S_OK;
    if (FlattensABRep(objects, frame, factors)) {
        VYN_LOG("Edit size refused: it would flatten a surface or solid");
        return E_INVALIDARG;
    }

    CommandManager* manager = GetCommandManager();
    const bool ownRecord = !(manager && manager->IsCommandRunning());
    UndoManager& undo = GetUndoManager();
    if (ownRecord)
        undo.BeginCommandRecord();
    const bool counterUnmoved = GetSelectionCounter() == panel.seenSelectionCounter;

    ComPtr<IVynGeometryFactory> factory;
    if (SUCCEEDED(CreateFactory(u"scalenonuniform", nullptr, &factory)) && factory) {
        if (auto* base = dynamic_cast<GeometryFactoryBase*>(factory.Get())) {
            ComPtr<ObjectList> list = CreateObjectList();
            for (GeomObjectBase* object : objects) {
                IVynGeomObject* script = nullptr;
                if (SUCCEEDED(object->GetIVynGeomObject(&script)) && script)
                    list->Add(script);
            }
            base->SetObjectListInput(0, list.Get());
            base->SetCoordinateFrameInput(1, frame);
            for (int i = 0; i < 3; ++i)
                base->setInput(2 + i, DoubleVariant(factors[i]));
            base->commit();
        }
    }
    if (ownRecord)
        undo.EndCommandRecord(kEditSizeRecordName);

    if (!boxEdit || panel.hasRadius || panel.hasLength) {
        panel.seenSelectionCounter = 0;
        panel.Recompute();
    } else {
        panel.quickBox = predicted;
        panel.accurateBox = predicted;
        if (counterUnmoved)
            panel.seenSelectionCounter = GetSelectionCounter();
    }
    panel.CallPageCallback();
    return S_OK;
}
