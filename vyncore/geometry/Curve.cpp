/*
 * Assembles curve objects from kernel B-spline curves and answers geometry, picking, sub-object
 * and script queries about them. CreateCurveObject is the central path: it takes or borrows the
 * kernel curves, splits and chains them where allowed, wraps each in a segment, then calls
 * UpdateDerivedData for the box and closed flag before properties or history are applied. Copies
 * and polylines prepare their own kernel curves and go through the same function. Queries on the
 * whole curve use GetIwCurve, which joins several segments on first need, so the segment list has
 * to be complete before such a query is made.
 */
#include "geometry/Curve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/KernelContext.h"
#include "core/ObjectStream.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveControlPointEditing.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveHistory.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"

Curve::Curve() : GeomObjectImpl(GeomObject_Curve) {}

// Segments are counted and can outlive the curve when someone else holds a reference, so each
// one's link to its parent is cut before the list lets go of them.
Curve::~Curve() {
    for (CComClassPtr<CurveSegment>& segment : m_segments)
        segment->ClearParent();
    m_controlPoints.reset();
    m_controlPolygon.reset();
    m_joinedCurve.reset();
    m_ownerBRepHolder.reset();
    m_snaps.reset();
    m_segments.clear();
}

// The index is the segment's position in the list, and GetNextSubObject relies on it to step
// forward. The list takes its own reference to the segment.
void Curve::AppendSegment(CurveSegment* segment) {
    segment->SetIndex(static_cast<int>(m_segments.size()));
    m_segments.emplace_back(segment);
}

// The B-rep, the faces and the kernel edge are stored as plain pointers with no reference added
// here; only the holder is shared and counted.
void Curve::SetEdgeData(GeomObjectBase* ownerBRep, const std::shared_ptr<void>& holder, int edgeIndex,
                        GeomObjectBase* face1, GeomObjectBase* face2, IwEdge* edge) {
    m_ownerBRep = ownerBRep;
    // The same holder again (each face of the edge sets it) costs no count change.
    if (m_ownerBRepHolder != holder)
        m_ownerBRepHolder = holder;
    m_edgeIndex = edgeIndex;
    m_face1 = face1;
    m_face2 = face2;
    m_edge = edge;
    SetOwnerObject(ownerBRep);
}

Point3d Curve::GetStartPoint() const {
    return m_segments.empty() ? Point3d() : m_segments.front()->GetStartPoint();
}

Point3d Curve::GetEndPoint() const {
    return m_segments.empty() ? Point3d() : m_segments.back()->GetEndPoint();
}

Point3d Curve::GetStartTangent() const {
    return m_segments.empty() ? Point3d() : m_segments.front()->GetStartTangent();
}

Point3d Curve::GetEndTangent() const {
    return m_segments.empty() ? Point3d() : m_segments.back()->GetEndTangent();
}

// Reads just the outer limits, so it depends on the segments' intervals following one another.
// Segments over [0, 2] and [2, 5] give [0, 5]; an empty curve gives [0, 0].
IwExtent1d Curve::GetDomain() const {
    if (m_segments.empty())
        return IwExtent1d(0, 0);
    return IwExtent1d(m_segments.front()->GetDomain().GetMin(), m_segments.back()->GetDomain().GetMax());
}

// This and the shape queries below answer only for a curve of one segment. Two collinear line
// segments in a row therefore do not count as a line.
bool Curve::IsLine() const {
    return m_segments.size() == 1 && m_segments[0]->IsLine();
}

bool Curve::GetLine(Line3d& line) const {
    return m_segments.size() == 1 && m_segments[0]->GetLine(line);
}

bool Curve::GetCircle(ParamPlane& frame, double& radius) const {
    return m_segments.size() == 1 && m_segments[0]->GetCircle(frame, radius);
}

bool Curve::GetEllipse(ParamPlane& frame, double& radius1, double& radius2) const {
    return m_segments.size() == 1 && m_segments[0]->GetEllipse(frame, radius1, radius2);
}

bool Curve::GetArcData(ParamPlane& frame, double& radius, double& sweep) const {
    return m_segments.size() == 1 && m_segments[0]->GetArcData(frame, radius, sweep);
}

// A full circle is tried first, then an arc. The sweep is dropped, so callers cannot tell from the
// result which of the two matched.
bool Curve::GetArc(ParamPlane& frame, double& radius) const {
    double sweep = 0;
    return GetCircle(frame, radius) || GetArcData(frame, radius, sweep);
}

bool Curve::IsSingleSmoothClosed() const {
    return m_segments.size() == 1 && m_isClosed && IsCurvePeriodicSmooth(m_segments[0]->GetIwCurve());
}

void Curve::CopySegmentCurves(IwTArray<IwBSplineCurve*>& out) const {
    for (const CComClassPtr<CurveSegment>& segment : m_segments)
        if (IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve()))
            out.Add(copy);
}

// The result stays owned by the segment or by this curve, so callers must not delete it. The
// joined curve is kept until the curve is destroyed, and adding segments does not refresh it. A
// failed join is not remembered, so the next call tries again.
IwBSplineCurve* Curve::GetIwCurve() const {
    if (m_segments.size() == 1)
        return m_segments[0]->GetIwCurve();
    if (m_segments.empty())
        return nullptr;
    if (!m_joinedCurve) {
        IwTArray<IwCurve*> curves;
        for (const CComClassPtr<CurveSegment>& segment : m_segments)
            curves.Add(segment->GetIwCurve());
        IwBSplineCurve* joined = nullptr;
        // A join can report failure and still have set the pointer, hence the delete on this path;
        // deleting null does nothing.
        if (IwBSplineCurve::CreateByJoining(GetKernelContext(), curves, joined) != IW_SUCCESS || !joined) {
            delete joined;
            return nullptr;
        }
        m_joinedCurve.reset(joined);
    }
    return m_joinedCurve.get();
}

// Both ends of each interval are included and the first match wins, so a shared joint belongs to
// the earlier segment. With [0, 2] and [2, 5], t = 2 gives 0, t = 3 gives 1 and t = 6 gives -1.
int Curve::FindSegmentAt(double t) const {
    for (size_t i = 0; i < m_segments.size(); ++i) {
        IwExtent1d d = m_segments[i]->GetDomain();
        if (t >= d.GetMin() && t <= d.GetMax())
            return static_cast<int>(i);
    }
    return -1;
}

CurveSegment* Curve::GetSegmentAt(double t) const {
    int i = FindSegmentAt(t);
    return i < 0 ? nullptr : m_segments[static_cast<size_t>(i)].Get();
}

Point3d Curve::EvaluatePoint(double t) const {
    IwPoint3d p;
    if (IwBSplineCurve* c = GetIwCurve())
        c->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

Point3d Curve::EvaluateTangent(double t, int side) const {
    return EvaluateCurveTangent(GetIwCurve(), t, side);
}

void Curve::EvaluatePointAndTangent(double t, int side, Point3d& point, Point3d& tangent) const {
    EvaluateCurvePointAndTangent(GetIwCurve(), t, side, point, tangent);
}

bool Curve::GetClosestParameter(const Point3d& p, double& t) const {
    return FindClosestCurveParameter(GetIwCurve(), p, t);
}

bool Curve::GetParameterOfPoint(const Point3d& p, double& t) const {
    return FindCurveParameterOfPoint(GetIwCurve(), p, t);
}

bool Curve::ClosestPointToRay(const Point3d& rayPoint, const Point3d& direction, double& t,
                              Point3d& point) const {
    return ClosestCurvePointToRay(GetIwCurve(), rayPoint, direction, t, point);
}

// Only a selection made by a click has a pick ray to work from. The ray is matched against the
// whole curve, so t is a parameter in the curve's full domain.
bool Curve::GetPickPoint(Point3d& point, double& t) const {
    SelectionBlock block = GetSelectionBlock();
    if (block.method != SelectionMethod_Click)
        return false;
    return ClosestPointToRay(block.pickPoint, block.pickDirection, t, point);
}

// The exact middle counts as the end half: over [0, 10], t = 5 gives 1. A curve that was not
// clicked gives 0, the same answer as a click on the start half.
int Curve::GetPickedEnd() const {
    Point3d p;
    double t = 0;
    if (!GetPickPoint(p, t))
        return 0;
    return t >= GetDomain().GetMid() ? 1 : 0;
}

bool Curve::IsPickedNearEnd() const {
    return !m_isClosed && GetPickedEnd() == 1;
}

double Curve::GetLength() const {
    return ApproximateCurveLength(GetIwCurve());
}

// Measures each segment's tessellation afresh rather than using the stored m_box. Segments without
// a valid box are passed over, and the result is invalid only when none has one.
BoundingBox3d Curve::GetHighAccuracyBoundingBox() const {
    BoundingBox3d box;
    for (const CComClassPtr<CurveSegment>& segment : m_segments) {
        BoundingBox3d b = TessellatedCurveBoundingBox(segment->GetIwCurve());
        if (!b.valid)
            continue;
        if (box.valid)
            box.AddBox(b);
        else
            box = b;
    }
    box.UpdateCorners();
    return box;
}

bool Curve::IsPeriodic() const {
    return m_segments.size() == 1 && m_segments[0]->IsPeriodic();
}

// Has to run after the last AppendSegment, because the box, the closed flag and the snap state are
// all taken from the segments present at that moment.
void Curve::UpdateDerivedData() {
    // The union of the segments' boxes as they keep them, grown as BoundingBox3d::AddBox grows a box.
    CompactBox3d box;
    auto grow = [&box](const Point3d& p) {
        box.min = Point3d(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = Point3d(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    };
    for (const CComClassPtr<CurveSegment>& segment : m_segments) {
        const CompactBox3d& b = segment->GetCompactBox();
        if (!b.valid)
            continue;
        // The first valid box is copied whole; growing from the default box instead would mix its
        // initial corner values into the union.
        if (box.valid) {
            grow(b.min);
            grow(b.max);
        } else {
            box = b;
        }
    }
    m_box = box;
    m_isClosed = false;
    if (!m_segments.empty()) {
        Point3d s = GetStartPoint(), e = GetEndPoint();
        // The closing tolerance grows with the start point's largest coordinate, as rounding error
        // does. A start at (999, 0, 0) allows a gap below 1000 * 1e-12 = 1e-9, while one at the
        // origin allows 1e-12.
        double m = std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
        // A curve shrunk to a single point has coinciding ends too, but must not pass as closed.
        bool collapsed = m_box.valid && m_box.min == m_box.max;
        m_isClosed = PointDistance(s, e) < (m + 1) * 1e-12 && !collapsed;
    }
    // Old snap candidates describe the previous segments, so they are dropped and the flag asks
    // for a new set.
    m_snaps.reset();
    m_snapsPending = true;
}

// The segments carry the lock flag themselves, so it is passed on to keep them in step with the
// curve.
void Curve::SetSelectionLocked(bool locked) {
    GeomObjectBase::SetSelectionLocked(locked);
    for (const CComClassPtr<CurveSegment>& segment : m_segments)
        segment->SetFlag(GeomObjectFlag_SelectionLock, locked);
}

GeomObjectBase* Curve::GetFirstSubObject() const {
    return m_segments.empty() ? nullptr : m_segments.front().Get();
}

// The parent check comes before the index is used: an index from another curve's segment would
// point to an unrelated place in this list. Null ends the walk, both after the last segment and
// for an object that is not a segment of this curve.
GeomObjectBase* Curve::GetNextSubObject(const GeomObjectBase* previous) const {
    if (!previous || previous->GetKind() != GeomObject_CurveSegment)
        return nullptr;
    const auto* segment = static_cast<const CurveSegment*>(previous);
    if (segment->GetParent() != this)
        return nullptr;
    size_t next = static_cast<size_t>(segment->GetIndex()) + 1;
    return next < m_segments.size() ? m_segments[next].Get() : nullptr;
}

bool Curve::GetBoundingBox(BoundingBox3d* box) const {
    if (!box)
        return false;
    *box = m_box.Expand();
    return m_box.valid;
}

bool Curve::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    for (const CComClassPtr<CurveSegment>& segment : m_segments)
        if (!segment->VisitDisplayGeometry(visitor))
            return false;
    return true;
}

// One segment that cannot give its box fails the whole call, since a partial union would be too
// small. The caller's box is written only on success.
bool Curve::GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
    if (!box)
        return false;
    BoundingBox3d result;
    for (const CComClassPtr<CurveSegment>& segment : m_segments) {
        BoundingBox3d b;
        if (!segment->GetBoundingBoxInFrame(&b, frame))
            return false;
        if (result.valid)
            result.AddBox(b);
        else
            result = b;
    }
    if (!result.valid)
        return false;
    result.UpdateCorners();
    *box = result;
    return true;
}

bool Curve::SetControlPointSelected(std::size_t index, bool selected) {
    // This call has to come before m_controlPoints is dereferenced below, because that list is
    // held by a pointer that starts out null.
    const std::vector<ControlPointEntry>& points = GetControlPoints();
    if (index >= points.size())
        return false;
    ControlPointEntry& entry = (*m_controlPoints)[index];
    bool was = (entry.flags & kControlPointSelected) != 0;
    // The result tells whether the flag changed, so setting the state a point already has returns
    // false, just as a bad index does.
    if (was == selected)
        return false;
    entry.flags = static_cast<std::uint8_t>(selected ? entry.flags | kControlPointSelected
                                                     : entry.flags & ~kControlPointSelected);
    return true;
}

void Curve::CreateWithControlPoints(const std::vector<Point3d>& points, CComClassPtr<GeomObjectBase>* out) {
    if (!out)
        return;
    out->Assign(CreateCurveWithControlPointList(this, points));
}

void Curve::CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d&,
                                  CComClassPtr<GeomObjectBase>* out) {
    if (!out)
        return;
    // With control points shown, the matrix is first applied to the selected points alone. When
    // that yields no curve, or points are hidden, the whole curve is transformed.
    Curve* edited = nullptr;
    if (GetShowPoints())
        edited = TransformSelectedControlPoints(this, pointMatrix);
    if (!edited)
        edited = CreateTransformedCurveObject(this, pointMatrix);
    out->Assign(edited);
}

// The record is written to the first segment's kernel curve and copied from there to the others,
// so each of them can supply the history when CreateCurveObject looks for it.
void Curve::StoreHistoryAttributes() {
    if (m_segments.empty() || !m_segments[0]->GetIwCurve())
        return;
    std::vector<std::uint8_t> bytes;
    if (!SerializeHistoryStored(this, bytes))
        return;
    IwBSplineCurve* first = m_segments[0]->GetIwCurve();
    SetObjectListAttribute(first, PackPropertyRecord(bytes), m_edge ? 0 : 1);
    for (size_t i = 1; i < m_segments.size(); ++i)
        if (IwBSplineCurve* other = m_segments[i]->GetIwCurve())
            CopyFaceuseAttribute(first, other);
}

HRESULT Curve::get_isClosed(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = ToVariantBool(m_isClosed);
    return S_OK;
}

HRESULT Curve::getFacesOfEdge(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ObjectList> result = CreateObjectList();
    if (!result)
        return E_OUTOFMEMORY;
    // A curve that is no edge still succeeds, with an empty list. Kernel faces that have no
    // geometry object are left out.
    if (m_segments.size() == 1 && m_edge) {
        IwTArray<IwFace*> faces;
        m_edge->GetFaces(faces);
        for (size_t i = 0; i < faces.GetSize(); ++i)
            if (GeomObjectBase* face = GetGeomObjectOfKernelObject(faces[i]))
                result->Add(face->GetScriptInterface());
    }
    *list = result.Detach();
    return S_OK;
}

HRESULT Curve::getStartPt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    return CreateScriptPoint(GetStartPoint(), point);
}

HRESULT Curve::getEndPt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    return CreateScriptPoint(GetEndPoint(), point);
}

HRESULT Curve::getLength(double* length) {
    if (!length)
        return E_POINTER;
    *length = 0;
    // Integrates to a tolerance of one ten-thousandth of the geometry tolerance, unlike GetLength,
    // which measures an approximation.
    return ComputeCurveLength(GetIwCurve(), GetGeometryTolerance() * 0.0001, *length) ? S_OK : E_FAIL;
}

HRESULT Curve::clone(IVynGeomObject** copy) {
    if (!copy)
        return E_POINTER;
    return HandOutNew(CopyCurveObject(this), copy);
}

// Ownership passes slot by slot: a slot is set to null as its curve is taken. If the Curve itself
// cannot be allocated, the function returns before touching the array and the caller still owns
// everything in it. Null slots are skipped, and an empty array gives a curve without segments.
Curve* CreateCurveObject(IwBSplineCurve** curves, size_t count, GeomObjectBase* propertySource, bool doNotOwn,
                         bool keepForm) {
    Curve* curve = new (std::nothrow) Curve();
    if (!curve)
        return nullptr;
    IwBlockVector<IwBSplineCurve*> pieces;
    // This path appends its segment directly and leaves pieces empty, so the general loop further
    // down has nothing to add for it.
    if (curves && count == 1 && curves[0] && (doNotOwn || keepForm)) {
        // One curve kept as it is (an edge's curve, mostly): no list of pieces to build.
        IwBSplineCurve* c = curves[0];
        if (!doNotOwn)
            curves[0] = nullptr; // the object owns it from here on
        curve->ReserveSegments(1);
        if (CurveSegment* segment = CreateCurveSegmentObject(curve, c, doNotOwn, keepForm))
            curve->AppendSegment(segment);
        else if (!doNotOwn)
            delete c;
    } else if (curves && count > 0) {
        pieces.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            IwBSplineCurve* c = curves[i];
            if (!c)
                continue;
            if (!doNotOwn)
                curves[i] = nullptr; // the object owns it from here on
            if (doNotOwn || keepForm) {
                pieces.push_back(c);
                continue;
            }
            // Subdividing is attempted only for B-spline curves with a C0 knot; others go in
            // whole.
            if (c->GetType() != IW_BSPLINE_CURVE || !CurveHasC0Knot(c)) {
                pieces.push_back(c);
                continue;
            }
            IwTArray<IwBSplineCurve*> split;
            // A split into no pieces keeps the curve whole.
            if (c->SubdivideAtDiscontinuity(GetKernelContext(), IW_CONT_G1, split) == IW_SUCCESS &&
                split.GetSize() > 0) {
                // The split pieces are new curves that replace the original, which is why it is
                // deleted once they are stored.
                for (size_t k = 0; k < split.GetSize(); ++k)
                    pieces.push_back(split[k]);
                delete c;
            } else {
                pieces.push_back(c);
            }
        }
        // Runs forward from the second piece, so each one follows its predecessor's final
        // interval. Pieces over [0, 2], [0, 3] and [0, 1] become [0, 2], [2, 5] and [5, 6].
        // Borrowed or kept curves are excluded because their parameters must not be altered here.
        if (!doNotOwn && !keepForm)
            for (size_t k = 1; k < pieces.size(); ++k) {
                IwExtent1d prev = pieces[k - 1]->GetNaturalInterval();
                IwExtent1d own = pieces[k]->GetNaturalInterval();
                IwExtent1d chained(prev.GetMax(), prev.GetMax() + own.GetLength());
                // Pieces that already follow on (a curve read back) keep their knots as they are.
                if (own.GetMin() != chained.GetMin() || own.GetMax() != chained.GetMax())
                    pieces[k]->EditParameterization(chained);
            }
    }
    curve->ReserveSegments(pieces.size());
    for (IwBSplineCurve* piece : pieces) {
        CurveSegment* segment = CreateCurveSegmentObject(curve, piece, doNotOwn, keepForm);
        // A piece without a segment has no owner, so it is deleted here unless it was only
        // borrowed. The remaining segments still get consecutive indices from AppendSegment.
        if (!segment) {
            if (!doNotOwn)
                delete piece;
            continue;
        }
        curve->AppendSegment(segment);
    }
    curve->UpdateDerivedData();
    // A given source takes precedence, and records stored on the kernel curves are then not read.
    if (propertySource) {
        GeomObjectBase::CopyObjectProperties(propertySource, curve);
    } else {
        // The first segment whose kernel curve carries a property record gives the history.
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
            const std::vector<std::uint32_t>* words = nullptr;
            if (!GetFaceuseAttribute(segment->GetIwCurve(), &words) || !words)
                continue;
            std::vector<std::uint8_t> bytes;
            if (UnpackPropertyRecord(*words, bytes))
                DeserializeHistory(curve, bytes, false);
            // The search stops at the first record found, even if it could not be unpacked.
            break;
        }
    }
    return curve;
}

Curve* CreateCurveObjectFromVector(std::vector<IwBSplineCurve*>& curves, GeomObjectBase* propertySource,
                                   bool doNotOwn, bool keepForm) {
    return CreateCurveObject(curves.data(), curves.size(), propertySource, doNotOwn, keepForm);
}

Curve* CopyCurveObject(const Curve* curve) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> copies;
    for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments())
        if (IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve()))
            copies.push_back(copy);
    // Both flags are false, so the new object owns the copies and may split and chain them again.
    // The source also supplies the properties.
    Curve* result = CreateCurveObjectFromVector(copies, const_cast<Curve*>(curve), false, false);
    // Slots that were taken are null by now, so this frees only copies left behind when the curve
    // object could not be allocated.
    for (IwBSplineCurve* left : copies)
        delete left;
    return result;
}

// Running length sets each interval: (0,0,0), (3,0,0), (3,4,0) give [0, 3] and [3, 7]. These
// already follow on, so the chaining step in CreateCurveObject normally has nothing to change.
Curve* CreatePolylineObject(const Point3d* points, size_t count) {
    if (!points || count < 2)
        return nullptr;
    std::vector<IwBSplineCurve*> lines;
    double s = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        IwBSplineCurve* line = CreateLineSegmentCurve(points[i], points[i + 1], 3);
        if (!line) {
            // The lines made so far have no curve object to own them yet, so they are deleted
            // before giving up.
            for (IwBSplineCurve* made : lines)
                delete made;
            return nullptr;
        }
        double length = PointDistance(points[i], points[i + 1]);
        line->EditParameterization(IwExtent1d(s, s + length));
        s += length;
        lines.push_back(line);
    }
    return CreateCurveObjectFromVector(lines, nullptr, false, false);
}
