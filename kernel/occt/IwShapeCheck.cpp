#include "kernel/occt/IwShapeCheck.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <BRepCheck_Edge.hxx>
#include <BRepCheck_Face.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepCheck_Solid.hxx>
#include <BRepCheck_Vertex.hxx>
#include <BRepCheck_Wire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <NCollection_IndexedDataMap.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_OrientedShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

namespace {

// Below this many wires a face's wires are checked all together, as BRepCheck does.
constexpr size_t kGroupedWires = 16;
// Wires of one group beside the outer one, clusters of overlapping boxes kept whole.
constexpr size_t kWiresPerGroup = 8;

// By shape and orientation, as BRepCheck_Analyzer keeps them: each orientation met is checked.
using ResultMap =
    NCollection_IndexedDataMap<TopoDS_Shape, Handle(BRepCheck_Result), TopTools_OrientedShapeMapHasher>;

bool AllNoError(const BRepCheck_ListOfStatus& crList) {
    for (BRepCheck_ListOfStatus::Iterator it(crList); it.More(); it.Next())
        if (it.Value() != BRepCheck_NoError)
            return false;
    return true;
}

// The (u, v) box of the wire's curves on F, as BRepCheck bounds them, widened by margin; void when an
// edge has no curve on F.
Bnd_Box2d WireBox(const TopoDS_Wire& W, const TopoDS_Face& F) {
    Bnd_Box2d box;
    double tolerance = 0;
    for (TopExp_Explorer e(W, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& E = TopoDS::Edge(e.Current());
        double first = 0, last = 0;
        Handle(Geom2d_Curve) hCurve = BRep_Tool::CurveOnSurface(E, F, first, last);
        if (hCurve.IsNull())
            return Bnd_Box2d();
        Geom2dAdaptor_Curve curve(hCurve);
        first = std::max(first, curve.FirstParameter());
        last = std::min(last, curve.LastParameter());
        Bnd_Box2d edgeBox;
        BndLib_Add2dCurve::Add(curve, first, last, 0., edgeBox);
        if (edgeBox.IsVoid())
            return Bnd_Box2d();
        box.Add(edgeBox);
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(E));
        for (TopExp_Explorer v(E, TopAbs_VERTEX); v.More(); v.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(v.Current())));
    }
    // Far beyond every tolerance the classification of a point near a wire could take.
    if (!box.IsVoid())
        box.Enlarge(10 * tolerance + 1e-6);
    return box;
}

bool Holds(const Bnd_Box2d& crOuter, const Bnd_Box2d& crInner) {
    double a[4], b[4];
    crOuter.Get(a[0], a[1], a[2], a[3]);
    crInner.Get(b[0], b[1], b[2], b[3]);
    return a[0] <= b[0] && a[1] <= b[1] && a[2] >= b[2] && a[3] >= b[3];
}

// Groups of the wires other than outer whose boxes overlap (one wire is in the group of every wire whose
// box meets its own), then packed into groups of about perGroup.
std::vector<std::vector<size_t>> OverlapGroups(const std::vector<Bnd_Box2d>& crBoxes, size_t outer,
                                               size_t perGroup) {
    std::vector<size_t> parent(crBoxes.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    auto root = [&parent](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<size_t> order;
    std::vector<double> umin(crBoxes.size()), umax(crBoxes.size());
    for (size_t i = 0; i < crBoxes.size(); ++i) {
        double v0 = 0, v1 = 0;
        crBoxes[i].Get(umin[i], v0, umax[i], v1);
        if (i != outer)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&umin](size_t a, size_t b) { return umin[a] < umin[b]; });
    // Sweep along u: the boxes still open at each start are the only ones it can meet.
    std::vector<size_t> open;
    for (size_t i : order) {
        open.erase(std::remove_if(open.begin(), open.end(), [&](size_t j) { return umax[j] < umin[i]; }),
                   open.end());
        for (size_t j : open)
            if (!crBoxes[i].IsOut(crBoxes[j]))
                parent[root(i)] = root(j);
        open.push_back(i);
    }
    std::vector<std::vector<size_t>> clusters(crBoxes.size());
    for (size_t i : order)
        clusters[root(i)].push_back(i);
    std::vector<std::vector<size_t>> groups;
    for (std::vector<size_t>& cluster : clusters) {
        if (cluster.empty())
            continue;
        if (groups.empty() || groups.back().size() + cluster.size() > perGroup)
            groups.emplace_back();
        groups.back().insert(groups.back().end(), cluster.begin(), cluster.end());
    }
    return groups;
}

// The parts a planar face with many wires is checked as: faces on its surface, at its location and in its
// orientation, each with its outer wire and one group of the others. Empty when F is not such a face.
std::vector<TopoDS_Face> GroupedParts(const TopoDS_Face& F) {
    if (F.Infinite() || BRep_Tool::Surface(F).IsNull() ||
        !BRep_Tool::Surface(F)->IsKind(STANDARD_TYPE(Geom_Plane)))
        return {};
    std::vector<TopoDS_Wire> wires;
    for (TopoDS_Iterator it(F); it.More(); it.Next()) {
        const TopoDS_Shape& child = it.Value();
        if (child.ShapeType() != TopAbs_WIRE ||
            (child.Orientation() != TopAbs_FORWARD && child.Orientation() != TopAbs_REVERSED))
            return {};
        wires.push_back(TopoDS::Wire(child));
    }
    if (wires.size() < kGroupedWires)
        return {};
    std::vector<Bnd_Box2d> boxes;
    boxes.reserve(wires.size());
    for (const TopoDS_Wire& W : wires) {
        boxes.push_back(WireBox(W, F));
        if (boxes.back().IsVoid())
            return {};
    }
    // The outer wire: the one box that holds every other.
    size_t outer = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
        if (Holds(boxes[i], boxes[outer]))
            outer = i;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (i != outer && (!Holds(boxes[outer], boxes[i]) || Holds(boxes[i], boxes[outer])))
            return {};
    // The outer wire is checked again in every part: the more edges it has, the larger the groups.
    size_t outerEdges = 0;
    for (TopExp_Explorer e(wires[outer], TopAbs_EDGE); e.More(); e.Next())
        ++outerEdges;
    const std::vector<std::vector<size_t>> groups =
        OverlapGroups(boxes, outer, std::max(kWiresPerGroup, outerEdges));
    if (groups.size() < 2)
        return {};
    BRep_Builder B;
    std::vector<TopoDS_Face> parts;
    for (const std::vector<size_t>& group : groups) {
        TopoDS_Face part = TopoDS::Face(F.EmptyCopied());
        B.Add(part, wires[outer]);
        for (size_t i : group)
            B.Add(part, wires[i]);
        parts.push_back(part);
    }
    return parts;
}

class ShapeCheck {
public:
    explicit ShapeCheck(const TopoDS_Shape& S) { Put(S); }

    bool Run() {
        for (int i = 1; i <= m_map.Extent(); ++i)
            Perform(m_map.FindKey(i), m_map.FindFromIndex(i));
        for (int i = 1; i <= m_map.Extent(); ++i) {
            const Handle(BRepCheck_Result)& hResult = m_map.FindFromIndex(i);
            if (hResult.IsNull())
                continue;
            if (!AllNoError(hResult->Status()))
                return false;
            for (hResult->InitContextIterator(); hResult->MoreShapeInContext(); hResult->NextShapeInContext())
                if (!AllNoError(hResult->StatusOnShape()))
                    return false;
        }
        return true;
    }

private:
    ResultMap m_map;

    // The results of S and all its sub-shapes, each once; making one runs its own checks.
    void Put(const TopoDS_Shape& S) {
        if (m_map.Contains(S))
            return;
        Handle(BRepCheck_Result) hResult;
        switch (S.ShapeType()) {
        case TopAbs_VERTEX:
            hResult = new BRepCheck_Vertex(TopoDS::Vertex(S));
            break;
        case TopAbs_EDGE: {
            Handle(BRepCheck_Edge) hEdge = new BRepCheck_Edge(TopoDS::Edge(S));
            hEdge->GeometricControls(Standard_True);
            hResult = hEdge;
            break;
        }
        case TopAbs_WIRE: {
            Handle(BRepCheck_Wire) hWire = new BRepCheck_Wire(TopoDS::Wire(S));
            hWire->GeometricControls(Standard_True);
            hResult = hWire;
            break;
        }
        case TopAbs_FACE: {
            Handle(BRepCheck_Face) hFace = new BRepCheck_Face(TopoDS::Face(S));
            hFace->GeometricControls(Standard_True);
            hResult = hFace;
            break;
        }
        case TopAbs_SHELL:
            hResult = new BRepCheck_Shell(TopoDS::Shell(S));
            break;
        case TopAbs_SOLID:
            hResult = new BRepCheck_Solid(TopoDS::Solid(S));
            break;
        default:
            break;
        }
        m_map.Add(S, hResult);
        for (TopoDS_Iterator it(S); it.More(); it.Next())
            Put(it.Value());
    }

    const Handle(BRepCheck_Result) & Of(const TopoDS_Shape& S) const { return m_map.FindFromKey(S); }

    // The vertices, edges and wires of F checked on F, then its wires against each other, each failure put
    // on hFace (the result of F, or of the face F is a part of); false after a failure.
    bool CheckOnFace(const TopoDS_Face& F, const Handle(BRepCheck_Face) & hOnF,
                     const Handle(BRepCheck_Face) & hFace) {
        TopTools_MapOfShape seen;
        for (TopExp_Explorer v(F, TopAbs_VERTEX); v.More(); v.Next())
            if (seen.Add(v.Current()))
                Of(v.Current())->InContext(F);
        // Wires are checked on the face only when its edges have their curves on it.
        bool wiresChecked = true;
        seen.Clear();
        for (TopExp_Explorer e(F, TopAbs_EDGE); e.More(); e.Next()) {
            if (!seen.Add(e.Current()))
                continue;
            const Handle(BRepCheck_Result)& hEdge = Of(e.Current());
            hEdge->InContext(F);
            if (wiresChecked && hEdge->IsStatusOnShape(F) && !AllNoError(hEdge->StatusOnShape(F)))
                wiresChecked = false;
        }
        bool wiresValid = wiresChecked;
        if (wiresChecked)
            for (TopExp_Explorer w(F, TopAbs_WIRE); w.More(); w.Next()) {
                const Handle(BRepCheck_Result)& hWire = Of(w.Current());
                hWire->InContext(F);
                if (wiresValid && hWire->IsStatusOnShape(F) && !AllNoError(hWire->StatusOnShape(F)))
                    wiresValid = false;
            }
        if (!wiresValid) {
            hFace->SetUnorientable();
            return false;
        }
        const BRepCheck_Status status = hOnF->OrientationOfWires(Standard_True);
        if (hOnF == hFace)
            return status == BRepCheck_NoError;
        if (status != BRepCheck_NoError || !AllNoError(hOnF->Status())) {
            hFace->SetStatus(status != BRepCheck_NoError ? status : hOnF->Status().First());
            return false;
        }
        return true;
    }

    // The checks of S in the shapes it holds, as BRepCheck_Analyzer runs them.
    void Perform(const TopoDS_Shape& S, const Handle(BRepCheck_Result) & hResult) {
        switch (S.ShapeType()) {
        case TopAbs_EDGE: {
            Handle(BRepCheck_Edge) hEdge = Handle(BRepCheck_Edge)::DownCast(hResult);
            const BRepCheck_Status status = hEdge->CheckPolygonOnTriangulation(TopoDS::Edge(S));
            if (status != BRepCheck_NoError)
                hEdge->SetStatus(status);
            TopTools_MapOfShape seen;
            for (TopExp_Explorer v(S, TopAbs_VERTEX); v.More(); v.Next())
                if (seen.Add(v.Current()))
                    Of(v.Current())->InContext(S);
            break;
        }
        case TopAbs_FACE: {
            const TopoDS_Face& F = TopoDS::Face(S);
            Handle(BRepCheck_Face) hFace = Handle(BRepCheck_Face)::DownCast(hResult);
            const std::vector<TopoDS_Face> parts = GroupedParts(F);
            if (parts.empty())
                CheckOnFace(F, hFace, hFace);
            for (const TopoDS_Face& part : parts) {
                Handle(BRepCheck_Face) hPart = new BRepCheck_Face(part);
                hPart->GeometricControls(hFace->GeometricControls());
                if (!CheckOnFace(part, hPart, hFace))
                    break;
            }
            break;
        }
        case TopAbs_SOLID:
            for (TopExp_Explorer s(S, TopAbs_SHELL); s.More(); s.Next())
                Of(s.Current())->InContext(S);
            break;
        default:
            break;
        }
    }
};

} // namespace

bool IsValidShape(const TopoDS_Shape& S) {
    if (S.IsNull())
        return false;
    try {
        ShapeCheck check(S);
        return check.Run();
    } catch (const Standard_Failure&) {
        return false;
    }
}
