// The fillet and chamfer factories: B-rep edges, the seam between two separate surfaces, the corner
// between two curves and the chosen corners of one curve, rounded or bevelled.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwExtent.h"

class BRep;
class Curve;
class Face;
class IwBrep;
class IwCurve;
class IwEdge;
class IwEdgeuse;
class IwFace;
class IwFilletCrossSectionGenerator;
class IwFilletSolver;

// One possible corner between two curves: the parameters and touch points on both, and the arc centre
// (fillet) or the touch points' midpoint (chamfer).
struct CornerCandidate {
    double t0 = 0, t1 = 0;
    Point3d p0, p1, x;
};

// What the fillet and the chamfer share: the whole procedure, with nine operations that make the
// difference between a round and a bevel.
class FilletFactoryBase : public GeometryFactoryBase {
public:
    FilletFactoryBase();

    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    HRESULT reset() override;

    // The script members.
    bool DoingEdges();
    bool DoingCurves();
    std::uint32_t GenerateVertices();
    void FinishedPickingVertices();

    // The size the scale step works from, and the factor of the last run (1 when not scaled).
    virtual double GetFilletSize() const = 0;
    double GetScale() const { return scale; }

    // The operations the fillet and the chamfer fill in.
    virtual bool ReadFilletInputs() = 0;
    virtual void PrepareEdgeFillet(const IwBrep* source, const std::vector<IwEdge*>& sourceEdges,
                                   const IwBrep* copy, const std::vector<IwEdge*>& copyEdges);
    virtual IwFilletCrossSectionGenerator* CreateCrossSectionGenerator() = 0;
    virtual IwFilletSolver* CreateFilletSolver(IwEdgeuse* edgeuse) = 0;
    virtual bool GetSurfaceFilletParameters(std::vector<double>& list1, std::vector<double>& list2, int& u1,
                                            int& u2, int& u4, double& d2) = 0;
    virtual void FindCornerCandidates(const IwCurve* first, const IwCurve* second, bool cornerFound,
                                      const double cornerT[2], std::vector<CornerCandidate>& out) = 0;
    virtual bool GetCornerTrimSides(const IwCurve* first, const IwCurve* second, bool cornerFound,
                                    const double cornerT[2], const CornerCandidate& candidate, int keep[2],
                                    ParamPlane& arcFrame) = 0;
    virtual Curve* CreateCornerCurve(const ParamPlane& arcFrame, const CornerCandidate& candidate,
                                     Curve* const sources[2], Curve* const extended[2],
                                     const int keep[2]) = 0;

    // The side of a crease edge the solver works on; null for a naked edge or faces within 5 degrees of
    // tangency.
    static IwEdgeuse* FindFilletEdgeuse(IwEdge* edge);

    // The corner between two curves. Without joint mode the results go into the lists (originals may be
    // null); in joint mode (the end of first meets the start of second) into the out references.
    bool FilletTwoCurves(Curve* first, Curve* second, bool jointMode, GeomObjectVector* originals,
                         GeomObjectVector* created, CComClassPtr<Curve>* trimmedFirst,
                         CComClassPtr<Curve>* trimmedSecond, CComClassPtr<Curve>* corner);
    // The corners of one curve flagged by the "Corners" input.
    void FilletCurveCorners(Curve* curve, GeomObjectVector& originals, GeomObjectVector& created);

protected:
    static constexpr std::uint32_t kObjectsInputIndex = 0, kCornersInputIndex = 2;

    void FilletBRepEdgeGroups(const std::vector<Curve*>& edges, bool straightCorners,
                              GeomObjectVector& originals, GeomObjectVector& created);
    bool FilletBRepEdges(const IwBrep* source, const std::vector<IwEdge*>& sourceEdges, IwBrep* copy,
                         const std::vector<IwEdge*>& copyEdges, bool straightCorners);
    void FilletSurfaces(Face* first, Face* second, GeomObjectVector& originals, GeomObjectVector& created);

    // One entry per segment of the curve whose vertices are being picked; null where no vertex was shown.
    std::vector<CComClassPtr<PointObject>> vertexPoints;
    double scale = 1.0;
};

class FilletFactory final : public FilletFactoryBase {
    VYN_FACTORY_CLASS(u"fillet")
    const FactoryPropertyTable* GetPropertyTable() const override;

    double GetFilletSize() const override { return radius; }
    bool ReadFilletInputs() override;
    IwFilletCrossSectionGenerator* CreateCrossSectionGenerator() override;
    IwFilletSolver* CreateFilletSolver(IwEdgeuse* edgeuse) override;
    bool GetSurfaceFilletParameters(std::vector<double>& list1, std::vector<double>& list2, int& u1, int& u2,
                                    int& u4, double& d2) override;
    void FindCornerCandidates(const IwCurve* first, const IwCurve* second, bool cornerFound,
                              const double cornerT[2], std::vector<CornerCandidate>& out) override;
    bool GetCornerTrimSides(const IwCurve* first, const IwCurve* second, bool cornerFound,
                            const double cornerT[2], const CornerCandidate& candidate, int keep[2],
                            ParamPlane& arcFrame) override;
    Curve* CreateCornerCurve(const ParamPlane& arcFrame, const CornerCandidate& candidate,
                             Curve* const sources[2], Curve* const extended[2], const int keep[2]) override;

    // The "Shape" input: a blend of continuity 1 to 3 with its bulge ("BlendScale"), else continuity 2,
    // bulge 1 and no blend.
    void GetShapeSettings(bool& blend, int& continuity, double& bulge);
    bool IsConstantDistanceShape();

    double radius = 0;
};

class ChamferFactory final : public FilletFactoryBase {
    VYN_FACTORY_CLASS(u"chamfer")
    const FactoryPropertyTable* GetPropertyTable() const override;

    double GetFilletSize() const override;
    bool ReadFilletInputs() override;
    void PrepareEdgeFillet(const IwBrep* source, const std::vector<IwEdge*>& sourceEdges, const IwBrep* copy,
                           const std::vector<IwEdge*>& copyEdges) override;
    IwFilletCrossSectionGenerator* CreateCrossSectionGenerator() override;
    IwFilletSolver* CreateFilletSolver(IwEdgeuse* edgeuse) override;
    bool GetSurfaceFilletParameters(std::vector<double>& list1, std::vector<double>& list2, int& u1, int& u2,
                                    int& u4, double& d2) override;
    void FindCornerCandidates(const IwCurve* first, const IwCurve* second, bool cornerFound,
                              const double cornerT[2], std::vector<CornerCandidate>& out) override;
    bool GetCornerTrimSides(const IwCurve* first, const IwCurve* second, bool cornerFound,
                            const double cornerT[2], const CornerCandidate& candidate, int keep[2],
                            ParamPlane& arcFrame) override;
    Curve* CreateCornerCurve(const ParamPlane& arcFrame, const CornerCandidate& candidate,
                             Curve* const sources[2], Curve* const extended[2], const int keep[2]) override;

    double distanceA = 0;
    double distanceB = 0;
    // The faces of the working copy on which "Dist A" is measured.
    std::set<IwFace*> sideAFaces;
};
