// One piece of a curve object: a scriptable wrapper of one kernel B-spline curve with its recognised shape
// (line, arc or circle, ellipse), boxes and Bezier form, all derived once because the geometry never
// changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/FrameBoxCache.h"
#include "geometry/GeomObjectImpl.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwTArray.h"
#include "mesher/BezierConversion.h"
#include "objectmodel/CurveInterfaces.h"

class Curve;
class IwBSplineCurve;

enum CurveShape_Type : std::int32_t {
    CurveShape_None = 0,
    CurveShape_Line = 1,
    CurveShape_Arc = 2,
    CurveShape_Ellipse = 3,
};

class CurveSegment final : public GeomObjectImpl<IVynCurveSegment> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_CurveSegment;

    CurveSegment(Curve* parent, IwBSplineCurve* curve, bool ownsCurve);
    ~CurveSegment() override;

    // The curve whose piece this is (the owner), null once it let the segment go.
    Curve* GetParent() const;
    void ClearParent();
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    IwBSplineCurve* GetIwCurve() const { return m_curve; }
    // Replaces the kernel curve before the segment is analysed (creation only).
    void ReplaceIwCurve(IwBSplineCurve* curve) { m_curve = curve; }
    bool OwnsCurve() const { return m_ownsCurve; }

    // Shape (CurveShapes.cpp).
    void DetectShape();
    CurveShape_Type GetShape() const { return m_shape; }
    // The frame and radii of an arc or ellipse; the world frame and 0 for other shapes.
    const ParamPlane& GetShapePlane() const;
    double GetRadius1() const { return FoundConic() ? FoundConic()->radius1 : 0; }
    double GetRadius2() const { return FoundConic() ? FoundConic()->radius2 : 0; }
    bool IsLine() const { return m_shape == CurveShape_Line; }
    bool IsTwoPointLine() const;
    bool IsDegenerate() const;
    bool GetLine(Line3d& line) const;
    // A whole circle (ellipse): shape 2 (3) and the parent is a closed curve of this one segment.
    bool GetCircle(ParamPlane& frame, double& radius) const;
    bool GetEllipse(ParamPlane& frame, double& radius1, double& radius2) const;
    // An arc that is not a full circle: frame (x towards the start, angles growing along the curve),
    // radius and sweep in radians.
    bool GetArcData(ParamPlane& frame, double& radius, double& sweep) const;
    CurveSegment* GetPrevious() const;
    CurveSegment* GetNext() const;
    // Tangent continuity (within 1 degree) towards the next (true) or the previous segment.
    bool IsSmoothJoint(bool towardsNext) const;
    // The joint at this segment's end (atEnd) or start is tangent-continuous with the neighbour there (within
    // 1°); false without a neighbour.
    bool IsSmoothAtEnd(bool atEnd) const { return IsSmoothJoint(atEnd); }
    bool IsPeriodic() const;
    // The dehomogenised control points of the kernel curve (the grips are the parent curve's).
    std::vector<Point3d> GetKernelControlPoints() const;
    bool GetControlPointPlane(Point3d& origin, Point3d& normal) const;
    // The form edited through its grips (owned by the caller); out may be null to ask only whether there is
    // one.
    bool GetEditableForm(IwBSplineCurve** out) const;
    const std::vector<BezierSegment>& GetBezierSegments() const;

    IwExtent1d GetDomain() const;
    Point3d GetStartPoint() const;
    Point3d GetEndPoint() const;
    Point3d GetStartTangent() const;
    Point3d GetEndTangent() const;
    Point3d GetTangentAt(double t, int side) const;
    Point3d EvaluatePoint(double t) const;
    // The parameter of the single closest point; false when there is none or several.
    bool GetClosestParameter(const Point3d& p, double& t) const;
    bool GetParameterOfPoint(const Point3d& p, double& t) const;

    // GeomObjectBase.
    bool GetBoundingBox(BoundingBox3d* box) const override;
    // The box as the segment keeps it (GetBoundingBox adds the corners).
    CompactBox3d GetCompactBox() const {
        CompactBox3d box;
        box.min = m_boxMin;
        box.max = m_boxMax;
        box.valid = m_boxValid;
        return box;
    }
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const override;

private:
    friend CurveSegment* CreateCurveSegmentObject(Curve* parent, IwBSplineCurve* curve, bool doNotOwn,
                                                  bool keepForm);

    struct Conic {
        ParamPlane plane;
        double radius1 = 0;
        double radius2 = 0;
    };
    // What only some segments ever have, kept apart: a read of ten thousand polylines makes their line
    // segments by the hundred thousand, and none of them has a frame, or a Bezier form before it is drawn.
    struct Extras {
        std::vector<BezierSegment> bezierSegments;
        bool bezierMade = false;
        FrameBoxCache frameBoxes;
        std::unique_ptr<Conic> conic;
    };
    // The extras, made on first need (by one thread when several need them at once); null when there is
    // no memory for them.
    Extras* GetExtras() const;
    // The extras when they were made, else null.
    Extras* FoundExtras() const { return m_extras.load(std::memory_order_acquire); }
    const Conic* FoundConic() const {
        const Extras* extras = FoundExtras();
        return extras ? extras->conic.get() : nullptr;
    }
    // Sets the shape, with its frame and radii when they can be kept.
    void SetConic(CurveShape_Type shape, const ParamPlane& plane, double radius1, double radius2);
    void SetBox(const CompactBox3d& box) {
        m_boxMin = box.min;
        m_boxMax = box.max;
        m_boxValid = box.valid;
    }

    IwBSplineCurve* m_curve;
    mutable std::atomic<Extras*> m_extras{nullptr};
    Point3d m_boxMin;
    Point3d m_boxMax;
    int m_index = 0;
    CurveShape_Type m_shape : 8 = CurveShape_None;
    bool m_ownsCurve : 1;
    bool m_boxValid : 1 = false;
};

// A new segment with no reference taken; doNotOwn implies keepForm. Without keepForm a two-point line
// becomes the kernel's exact line.
CurveSegment* CreateCurveSegmentObject(Curve* parent, IwBSplineCurve* curve, bool doNotOwn, bool keepForm);
