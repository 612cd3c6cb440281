// Faces on planes, cylinders, cones and spheres bounded by lines, circles and ellipses, read once from
// OpenCASCADE faces, and the pieces of conics that run across them. The exact sections and projections of
// such faces find where a conic crosses the faces' boundaries and keep the pieces between those crossings
// that lie inside.
#pragma once

#include <functional>
#include <vector>

#include <Bnd_Box.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopAbs_State.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>

#include <IntAna_Quadric.hxx> // after the gp surfaces it is made from

#include "kernel/geom/IwTArray.h"
#include "kernel/ops/IwConic.h"

class Adaptor3d_Curve;
class IwContext;
class IwCurve;

struct IwAnalyticEdge {
    IwConic sConic;
    double dFirst = 0, dLast = 0;
    double dTolerance = 0;
    Bnd_Box sBox;

    // Whether t, a parameter of the conic, lies on the edge (t moved by whole turns on closed conics).
    bool Holds(double& t) const;
};

class IwAnalyticFace {
public:
    // False when the face is not on one of the four surfaces, an edge is not a conic, or the face, an edge
    // or a vertex has a loose tolerance.
    bool Read(const TopoDS_Face& crFace);

    GeomAbs_SurfaceType Type() const { return m_eType; }
    const gp_Pln& Plane() const { return m_sPlane; }
    const gp_Cylinder& Cylinder() const { return m_sCylinder; }
    const gp_Cone& Cone() const { return m_sCone; }
    const gp_Sphere& Sphere() const { return m_sSphere; }
    IntAna_Quadric Quadric() const;
    const std::vector<IwAnalyticEdge>& Edges() const { return m_edges; }
    const Bnd_Box& Box() const { return m_sBox; }

    // How far the point lies from the face's surface.
    double SurfaceDistance(const gp_Pnt& crPoint) const;
    // Where a point of the surface lies against the face's boundary.
    TopAbs_State Classify(const gp_Pnt& crPoint) const;

private:
    // A wire of a planar face with many: a point outside a hole's box is not in the hole, so only the
    // few wires whose boxes hold the point are classified, each against the finite face it bounds.
    struct Wire {
        TopoDS_Wire sWire;
        Bnd_Box sBox;
        mutable TopoDS_Face sFace; // made on first use
    };

    TopoDS_Face m_sFace;
    std::vector<Wire> m_wires; // outer first; empty when the face is classified whole
    GeomAbs_SurfaceType m_eType = GeomAbs_OtherSurface;
    gp_Pln m_sPlane;
    gp_Cylinder m_sCylinder;
    gp_Cone m_sCone;
    gp_Sphere m_sSphere;
    std::vector<IwAnalyticEdge> m_edges;
    Bnd_Box m_sBox;
    double m_dTolerance = 0;
    double m_dUMin = 0; // where the face's turn begins on closed surfaces
};

// Reads every face of the shape; false when one is beyond the kinds above.
bool IwReadAnalyticFaces(const TopoDS_Shape& crShape, std::vector<IwAnalyticFace>& rFaces);

// A point where a curve crosses a boundary, with its parameter on the curve.
struct IwConicCrossing {
    double t;
    gp_Pnt sPoint;
};

// The pieces [t0, t1] of the curve over [dLow, dHigh] between the crossings (within that range; ends
// closer than dMerge are one) whose middle point the classifier finds inside; pieces shorter than
// dMinLength are left out. False when a middle point lies on a boundary (the conic runs along it).
bool IwInsidePieces(const Adaptor3d_Curve& crCurve, std::vector<IwConicCrossing> crossings, double dLow,
                    double dHigh, double dMerge, double dMinLength,
                    const std::function<TopAbs_State(const gp_Pnt&)>& crClassify,
                    std::vector<std::pair<double, double>>& rPieces);

// The parameters where the edge meets a surface, given as a quadric and the distance to it; false when
// the edge lies in the surface or the intersection fails.
bool IwEdgeMeetsSurface(const IwAnalyticEdge& crEdge, const IntAna_Quadric& crSurface,
                        const std::function<double(const gp_Pnt&)>& crDistance, std::vector<double>& rParams);

// A piece of a curve and the new curves of a run of them, added only when all are made.
struct IwCurvePiece {
    Handle(Geom_Curve) hCurve;
    double dFirst, dLast;
};
bool IwAddPieceCurves(IwContext& crContext, const std::vector<IwCurvePiece>& crPieces,
                      IwTArray<IwCurve*>& rCurves);
