/*
 * Reads B-rep faces into plain records of a surface and its conic edges, then answers questions
 * about them with closed formulas where it can. IwReadAnalyticFaces fills each record through
 * Read, which must succeed before Quadric, SurfaceDistance or Classify mean anything.
 * IwEdgeMeetsSurface finds boundary parameters, filtered by Holds; from such crossings
 * IwInsidePieces cuts a curve and asks a classifier about each piece, and IwAddPieceCurves turns
 * the kept pieces into curves. A false result means the exact route does not apply. Face and piece
 * lists may then be partly filled, while IwAddPieceCurves leaves its output list untouched.
 */
#include "kernel/ops/IwAnalyticFaces.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IntAna_IntConicQuad.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt2d.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/occt/IwOcctGeometry.h"

namespace {
// Faces, edges and vertices within this of their geometry.
constexpr double kTightTolerance = 1e-5;
} // namespace

bool IwAnalyticEdge::Holds(double& t) const {
    double dSpeed = 1;
    if (sConic.eType == GeomAbs_Circle)
        dSpeed = sConic.sCircle.Radius();
    else if (sConic.eType == GeomAbs_Ellipse)
        dSpeed = sConic.sEllipse.MinorRadius();
    // The tolerance is a length, so it is divided by the least speed of the conic to give a
    // parameter margin: a radius of 10 and a tolerance of 1e-5 allow 1e-6 radians. The minor
    // radius is an ellipse's least speed, so the margin is wide enough all round.
    const double e = std::max(dTolerance, 1e-9) / std::max(dSpeed, 1e-12);
    // The turn starts at dFirst - e, not dFirst. Otherwise a t just before the start would wrap to
    // almost a full turn later and be refused on an open arc. t stays moved even when the answer
    // is false.
    if (sConic.IsPeriodic())
        t = ElCLib::InPeriod(t, dFirst - e, dFirst - e + 2 * M_PI);
    return t >= dFirst - e && t <= dLast + e;
}

// Needs a fresh object, because edges, wires and the box are added to what is there. After false
// the record is only partly filled.
bool IwAnalyticFace::Read(const TopoDS_Face& crFace) {
    m_sFace = crFace;
    BRepAdaptor_Surface surface(crFace, false);
    m_eType = surface.GetType();
    switch (m_eType) {
    case GeomAbs_Plane:
        m_sPlane = surface.Plane();
        break;
    case GeomAbs_Cylinder:
        m_sCylinder = surface.Cylinder();
        break;
    case GeomAbs_Cone:
        m_sCone = surface.Cone();
        break;
    case GeomAbs_Sphere:
        m_sSphere = surface.Sphere();
        break;
    default:
        return false;
    }
    double uMax = 0, vMin = 0, vMax = 0;
    BRepTools::UVBounds(crFace, m_dUMin, uMax, vMin, vMax);
    // Our crossings are exact, while the general section fuses what lies within the shapes' tolerances:
    // the two agree only on tight shapes.
    m_dTolerance = BRep_Tool::Tolerance(crFace);
    if (m_dTolerance > kTightTolerance)
        return false;
    for (TopExp_Explorer it(crFace, TopAbs_VERTEX); it.More(); it.Next())
        if (BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())) > kTightTolerance)
            return false;
    // The last argument keeps any triangulation out of it, so the box comes from the exact
    // geometry.
    BRepBndLib::Add(crFace, m_sBox, false);
    TopTools_MapOfShape seen;
    for (TopExp_Explorer wires(crFace, TopAbs_WIRE); wires.More(); wires.Next()) {
        Wire w;
        w.sWire = TopoDS::Wire(wires.Current());
        for (TopExp_Explorer it(w.sWire, TopAbs_EDGE); it.More(); it.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
            // The map ignores orientation, so a seam edge, which its wire holds twice, is stored
            // once and gives no doubled crossings. Degenerated edges, as at a cone's apex, have no
            // curve in space to cross.
            if (!seen.Add(edge) || BRep_Tool::Degenerated(edge))
                continue;
            if (!BRep_Tool::IsGeometric(edge))
                return false;
            BRepAdaptor_Curve curve(edge);
            IwAnalyticEdge e;
            if (!IwConicOfCurve(curve, e.sConic))
                return false;
            e.dFirst = curve.FirstParameter();
            e.dLast = curve.LastParameter();
            e.dTolerance = BRep_Tool::Tolerance(edge);
            if (e.dTolerance > kTightTolerance)
                return false;
            BndLib_Add3dCurve::Add(curve, e.dTolerance, e.sBox);
            w.sBox.Add(e.sBox);
            m_edges.push_back(e);
        }
        m_wires.push_back(w);
    }
    // The outer wire's box holds all others: the largest.
    if (m_eType != GeomAbs_Plane || m_wires.size() < 3) {
        // An empty list makes Classify use the whole face. Wires are kept only for planes with at
        // least two holes.
        m_wires.clear();
        return true;
    }
    std::size_t outer = 0;
    for (std::size_t i = 0; i < m_wires.size(); ++i)
        if (m_wires[i].sBox.SquareExtent() > m_wires[outer].sBox.SquareExtent())
            outer = i;
    // Classify takes index 0 for the outer wire and the rest for holes.
    std::swap(m_wires[0], m_wires[outer]);
    return true;
}

IntAna_Quadric IwAnalyticFace::Quadric() const {
    switch (m_eType) {
    case GeomAbs_Plane:
        return IntAna_Quadric(m_sPlane);
    case GeomAbs_Cylinder:
        return IntAna_Quadric(m_sCylinder);
    case GeomAbs_Cone:
        return IntAna_Quadric(m_sCone);
    default:
        return IntAna_Quadric(m_sSphere);
    }
}

double IwAnalyticFace::SurfaceDistance(const gp_Pnt& crPoint) const {
    switch (m_eType) {
    case GeomAbs_Plane:
        return m_sPlane.Distance(crPoint);
    case GeomAbs_Cylinder:
        return std::abs(gp_Lin(m_sCylinder.Axis()).Distance(crPoint) - m_sCylinder.Radius());
    case GeomAbs_Sphere:
        return std::abs(crPoint.Distance(m_sSphere.Location()) - m_sSphere.Radius());
    default: {
        // In the half-plane through the axis the cone is two lines through the apex.
        const gp_Vec v(m_sCone.Apex(), crPoint);
        const double z = v.Dot(gp_Vec(m_sCone.Axis().Direction()));
        // Rounding can take the difference just below zero for a point on the axis, and the root
        // would then be NaN.
        const double r = std::sqrt(std::max(0.0, v.SquareMagnitude() - z * z));
        const double a = m_sCone.SemiAngle();
        // Both lines count, so either nappe is at distance zero. At 45 degrees, r = 1 with z = 1
        // zeroes the first term, and r = 1 with z = -1 the second.
        return std::min(std::abs(r * std::cos(a) - z * std::sin(a)),
                        std::abs(r * std::cos(a) + z * std::sin(a)));
    }
    }
}

// Only the point's surface parameters are used; its distance from the surface is not checked.
TopAbs_State IwAnalyticFace::Classify(const gp_Pnt& crPoint) const {
    double u = 0, v = 0;
    switch (m_eType) {
    case GeomAbs_Plane:
        ElSLib::Parameters(m_sPlane, crPoint, u, v);
        break;
    case GeomAbs_Cylinder:
        ElSLib::Parameters(m_sCylinder, crPoint, u, v);
        break;
    case GeomAbs_Cone:
        ElSLib::Parameters(m_sCone, crPoint, u, v);
        break;
    default:
        ElSLib::Parameters(m_sSphere, crPoint, u, v);
        break;
    }
    const double dTol = std::max(m_dTolerance, 1e-9);
    // The parameters come back within one turn from zero, but the face may lie across that seam.
    // For a face from u = 5 to 7, u = 0.5 becomes about 6.78 and is found inside.
    if (m_eType != GeomAbs_Plane)
        u = ElCLib::InPeriod(u, m_dUMin - 1e-9, m_dUMin - 1e-9 + 2 * M_PI);
    if (m_wires.empty())
        return BRepClass_FaceClassifier(m_sFace, gp_Pnt2d(u, v), dTol).State();
    for (std::size_t i = 0; i < m_wires.size(); ++i) {
        const Wire& w = m_wires[i];
        if (w.sBox.IsOut(crPoint)) {
            if (i == 0)
                return TopAbs_OUT;
            continue;
        }
        // The face is built on m_sPlane, so u and v computed above hold for it too. The true
        // argument makes it the finite region within the wire, even for a hole's wire. Since this
        // const method stores the face, calls on one object must not run at the same time.
        if (w.sFace.IsNull()) {
            BRepBuilderAPI_MakeFace make(m_sPlane, w.sWire, true);
            if (!make.IsDone())
                return TopAbs_UNKNOWN;
            w.sFace = make.Face();
        }
        const TopAbs_State state = BRepClass_FaceClassifier(w.sFace, gp_Pnt2d(u, v), dTol).State();
        // The point must be inside the outer wire and outside each hole; ON and UNKNOWN are passed
        // on as they are.
        if (state != (i == 0 ? TopAbs_IN : TopAbs_OUT))
            return state == TopAbs_IN ? TopAbs_OUT : state; // in a hole: out of the face
    }
    return TopAbs_IN;
}

bool IwReadAnalyticFaces(const TopoDS_Shape& crShape, std::vector<IwAnalyticFace>& rFaces) {
    // The surfaces' kinds first: a shape with a free-form face is given up before any face is read.
    for (TopExp_Explorer it(crShape, TopAbs_FACE); it.More(); it.Next())
        switch (BRepAdaptor_Surface(TopoDS::Face(it.Current()), false).GetType()) {
        case GeomAbs_Plane:
        case GeomAbs_Cylinder:
        case GeomAbs_Cone:
        case GeomAbs_Sphere:
            break;
        default:
            return false;
        }
    for (TopExp_Explorer it(crShape, TopAbs_FACE); it.More(); it.Next()) {
        rFaces.emplace_back();
        if (!rFaces.back().Read(TopoDS::Face(it.Current())))
            return false;
    }
    return true;
}

// With a range of 0 to 10 and crossings at 3 and 7, the middles 1.5, 5 and 8.5 are classified; if
// only 5 is inside, the piece (3, 7) is added.
bool IwInsidePieces(const Adaptor3d_Curve& crCurve, std::vector<IwConicCrossing> crossings, double dLow,
                    double dHigh, double dMerge, double dMinLength,
                    const std::function<TopAbs_State(const gp_Pnt&)>& crClassify,
                    std::vector<std::pair<double, double>>& rPieces) {
    // Merging compares each crossing only with the last one kept, so they must come in order along
    // the curve.
    std::sort(crossings.begin(), crossings.end(),
              [](const IwConicCrossing& a, const IwConicCrossing& b) { return a.t < b.t; });
    std::vector<double> breaks{dLow};
    gp_Pnt last = crCurve.Value(dLow);
    for (const IwConicCrossing& c : crossings) {
        if (c.t <= dLow || c.t >= dHigh || c.sPoint.Distance(last) < dMerge)
            continue;
        breaks.push_back(c.t);
        last = c.sPoint;
    }
    // The range's end replaces a crossing that falls on it. The size check keeps dLow in place on
    // a closed curve, whose end coincides with its start.
    if (breaks.size() > 1 && crCurve.Value(dHigh).Distance(last) < dMerge)
        breaks.pop_back();
    breaks.push_back(dHigh);
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        // With a tolerance: the fixed rule is far off on long thin ellipses.
        if (GCPnts_AbscissaPoint::Length(crCurve, a, b, 1e-10) < dMinLength)
            continue;
        // One point speaks for the whole piece, which holds only if every boundary crossing was
        // passed in.
        const TopAbs_State state = crClassify(crCurve.Value(0.5 * (a + b)));
        if (state == TopAbs_ON || state == TopAbs_UNKNOWN)
            return false;
        if (state == TopAbs_IN)
            rPieces.emplace_back(a, b);
    }
    return true;
}

bool IwEdgeMeetsSurface(const IwAnalyticEdge& crEdge, const IntAna_Quadric& crSurface,
                        const std::function<double(const gp_Pnt&)>& crDistance,
                        std::vector<double>& rParams) {
    const IwConic& c = crEdge.sConic;
    constexpr double kOnSurface = 1e-6;
    // The middle is tested too, since an arc can have both ends on a surface and bulge away
    // between them.
    if (crDistance(c.Value(crEdge.dFirst)) < kOnSurface && crDistance(c.Value(crEdge.dLast)) < kOnSurface &&
        crDistance(c.Value(0.5 * (crEdge.dFirst + crEdge.dLast))) < kOnSurface)
        return false;
    IntAna_IntConicQuad inter;
    switch (c.eType) {
    case GeomAbs_Line:
        inter.Perform(c.sLine, crSurface);
        break;
    case GeomAbs_Circle:
        inter.Perform(c.sCircle, crSurface);
        break;
    default:
        inter.Perform(c.sEllipse, crSurface);
        break;
    }
    if (!inter.IsDone() || inter.IsInQuadric())
        return false;
    // A line parallel to the surface never meets it: a valid answer with no parameters.
    if (inter.IsParallel())
        return true;
    for (int i = 1; i <= inter.NbPoints(); ++i) {
        double t = inter.ParamOnConic(i);
        // Holds may move t by whole turns, and the moved value is the one stored.
        if (crEdge.Holds(t))
            rParams.push_back(t);
    }
    return true;
}

bool IwAddPieceCurves(IwContext& crContext, const std::vector<IwCurvePiece>& crPieces,
                      IwTArray<IwCurve*>& rCurves) {
    IwTArray<IwCurve*> curves;
    try {
        for (const IwCurvePiece& p : crPieces) {
            // A B-spline piece is cut out of its curve; the others keep their exact form over the range.
            IwCurve* pCurve = p.hCurve->IsKind(STANDARD_TYPE(Geom_BSplineCurve))
                                  ? IwCurve::CreateFromGeom(crContext, p.hCurve, p.dFirst, p.dLast)
                                  : IwCurveFromOcct(crContext, p.hCurve, p.dFirst, p.dLast);
            if (pCurve)
                curves.Add(pCurve);
        }
    } catch (const Standard_Failure&) {
        // The curves made before the exception are still owned here and must be deleted.
        for (IwCurve* pCurve : curves)
            IwDeleteCurve(pCurve);
        return false;
    }
    for (IwCurve* pCurve : curves)
        rCurves.Add(pCurve);
    return true;
}
