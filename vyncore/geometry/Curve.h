// A curve object: an ordered list of segments joined end to start, each wrapping one kernel B-spline
// curve. Curves never change after creation; edits build new curve objects. B-rep edges are curves of one
// segment linked to their B-rep and faces.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/CurveSegment.h"
#include "geometry/GeomObjectImpl.h"
#include "geometry/PlaneEquation.h"
#include "kernel/IwBlockAllocator.h"
#include "objectmodel/CurveInterfaces.h"

class IwBSplineCurve;
class IwCurve;
class IwEdge;

// One object-snap candidate; parameter DBL_MAX means none is known.
struct CurveSnapCandidate {
    Point3d point;
    double parameter = DBL_MAX;
    IVynGeomObject* object = nullptr;
};

class Curve final : public GeomObjectImpl<IVynCurve> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_Curve;

    Curve();
    ~Curve() override;

    // Building (CreateCurveObject only).
    void AppendSegment(CurveSegment* segment);
    void ReserveSegments(size_t count) { m_segments.reserve(count); }
    void UpdateDerivedData();

    // A curve's segments: a short list, from the thread's small blocks like the segments themselves.
    using SegmentList = IwBlockVector<CComClassPtr<CurveSegment>>;
    const SegmentList& GetSegments() const { return m_segments; }
    size_t GetSegmentCount() const { return m_segments.size(); }
    CurveSegment* GetSegment(size_t i) const { return i < m_segments.size() ? m_segments[i].Get() : nullptr; }

    bool IsClosed() const { return m_isClosed; }
    Point3d GetStartPoint() const;
    Point3d GetEndPoint() const;
    Point3d GetStartTangent() const;
    Point3d GetEndTangent() const;
    IwExtent1d GetDomain() const;
    bool IsLine() const;
    bool GetLine(Line3d& line) const;
    bool GetCircle(ParamPlane& frame, double& radius) const;
    bool GetEllipse(ParamPlane& frame, double& radius1, double& radius2) const;
    bool GetArcData(ParamPlane& frame, double& radius, double& sweep) const;
    // One arc or circle segment: its frame (origin at the centre) and radius.
    bool GetArc(ParamPlane& frame, double& radius) const;
    // One closed segment whose curve is smooth across its seam (IsCurvePeriodicSmooth).
    bool IsSingleSmoothClosed() const;
    bool HasCollinearLineSegments() const;
    // Appends kernel copies of the segment curves.
    void CopySegmentCurves(IwTArray<IwBSplineCurve*>& out) const;
    // The only segment's curve, else the segments joined (cached); null when joining fails.
    IwBSplineCurve* GetIwCurve() const;
    int FindSegmentAt(double t) const;
    CurveSegment* GetSegmentAt(double t) const;

    Point3d EvaluatePoint(double t) const;
    Point3d EvaluateTangent(double t, int side) const;
    void EvaluatePointAndTangent(double t, int side, Point3d& point, Point3d& tangent) const;
    // The parameter of the single closest point; false when there is none or several.
    bool GetClosestParameter(const Point3d& p, double& t) const;
    bool GetParameterOfPoint(const Point3d& p, double& t) const;
    // Parameters where the curve meets the plane, appended.
    void IntersectPlane(const PlaneEquation& plane, std::vector<double>& out) const;
    bool ClosestPointToRay(const Point3d& rayPoint, const Point3d& direction, double& t,
                           Point3d& point) const;
    bool GetPickPoint(Point3d& point, double& t) const;
    // 1 when the click hit the end half of the domain, else 0.
    int GetPickedEnd() const;
    bool IsPickedNearEnd() const;
    // Length of the display linearisation.
    double GetLength() const;
    BoundingBox3d GetHighAccuracyBoundingBox() const;

    // Control polygon and planes (CurveShapes.cpp).
    const std::vector<Point3d>& GetControlPolygon() const;
    Point3d GetControlPolygonCentroid() const;
    bool GetControlPolygonPlane(Point3d& origin, Point3d& normal) const;
    bool IsPlanar() const;
    bool IsInPlane(const PlaneEquation& plane) const;
    bool IsParallelToPlane(const PlaneEquation& plane) const;
    bool IsPeriodic() const;

    // The snap lists are made on first use after the curve changed.
    const std::vector<CurveSnapCandidate>& GetEndSnaps() const { return Snaps().ends; }
    const std::vector<CurveSnapCandidate>& GetMidSnaps() const { return Snaps().mids; }
    const std::vector<CurveSnapCandidate>& GetCentreSnaps() const { return Snaps().centres; }
    // Empties the three snap lists: the curve offers no end, mid or centre points to snap to.
    void ClearSnapCandidates() {
        m_snapsPending = false;
        m_snaps.reset();
    }

    // Edge curves (set by the B-rep object).
    GeomObjectBase* GetOwnerBRep() const { return m_ownerBRep; }
    void SetEdgeData(GeomObjectBase* ownerBRep, const std::shared_ptr<void>& holder, int edgeIndex,
                     GeomObjectBase* face1, GeomObjectBase* face2, IwEdge* edge);
    int GetEdgeIndex() const { return m_edgeIndex; }
    GeomObjectBase* GetFace1() const { return m_face1; }
    GeomObjectBase* GetFace2() const { return m_face2; }
    IwEdge* GetEdge() const { return m_edge; }

    // GeomObjectBase.
    void SetSelectionLocked(bool locked) override;
    GeomObjectBase* GetFirstSubObject() const override;
    GeomObjectBase* GetNextSubObject(const GeomObjectBase* previous) const override;
    bool GetBoundingBox(BoundingBox3d* box) const override;
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const override;
    bool CanShowPoints() const override { return m_ownerBRep == nullptr; }
    const std::vector<ControlPointEntry>& GetControlPoints() const override;
    bool SetControlPointSelected(std::size_t index, bool selected) override;
    void CreateWithControlPoints(const std::vector<Point3d>& points,
                                 CComClassPtr<GeomObjectBase>* out) override;
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                               CComClassPtr<GeomObjectBase>* out) override;
    void StoreHistoryAttributes() override;

    // IVynCurve.
    HRESULT get_isClosed(VARIANT_BOOL* value) override;
    HRESULT getFacesOfEdge(IVynObjectList** list) override;
    HRESULT getStartPt(IVynPoint** point) override;
    HRESULT getEndPt(IVynPoint** point) override;
    HRESULT getLength(double* length) override;
    HRESULT clone(IVynGeomObject** copy) override;

private:
    struct SnapLists {
        std::vector<CurveSnapCandidate> ends;
        std::vector<CurveSnapCandidate> mids;
        std::vector<CurveSnapCandidate> centres;
    };
    void BuildSnapCandidates();
    // Kept apart and made when first asked for: edge curves and most others are never snapped to.
    const SnapLists& Snaps() const;

    SegmentList m_segments;
    CompactBox3d m_box;
    bool m_isClosed = false;
    bool m_snapsPending = false; // the snap lists wait to be made from the segments
    std::unique_ptr<SnapLists> m_snaps;
    GeomObjectBase* m_ownerBRep = nullptr;
    std::shared_ptr<void> m_ownerBRepHolder;
    int m_edgeIndex = -1;
    GeomObjectBase* m_face1 = nullptr;
    GeomObjectBase* m_face2 = nullptr;
    IwEdge* m_edge = nullptr;
    mutable std::unique_ptr<IwBSplineCurve> m_joinedCurve;
    mutable std::unique_ptr<std::vector<Point3d>> m_controlPolygon;
    mutable std::unique_ptr<std::vector<ControlPointEntry>> m_controlPoints;
};

// Creators: the new object with no reference taken, unattached. Without doNotOwn the function owns the
// array's curves (their slots become null); without keepForm as well it splits them at tangent breaks and
// chains their intervals.
Curve* CreateCurveObject(IwBSplineCurve** curves, size_t count, GeomObjectBase* propertySource, bool doNotOwn,
                         bool keepForm);
Curve* CreateCurveObjectFromVector(std::vector<IwBSplineCurve*>& curves, GeomObjectBase* propertySource,
                                   bool doNotOwn, bool keepForm);
Curve* CopyCurveObject(const Curve* curve);
// Line segments through the points, each parameterised by the length so far; null for fewer than 2 points
// or two equal consecutive points.
Curve* CreatePolylineObject(const Point3d* points, size_t count);
