// Curves joined end to end into chains (each used forwards or backwards), closed planar chains grouped by
// plane and nested into outer loops with their holes, and the kernel curves a chain hands out.
#pragma once

#include <list>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"
#include "kernel/geom/IwTArray.h"

class Curve;
class GeomObjectBase;
class IwBSplineCurve;
class IwCurve;

struct CurveChainNode {
    // A Curve, or a CurveSegment for chains of B-rep edges.
    CComClassPtr<GeomObjectBase> object;
    bool reversed = false;
};

struct ChainSegmentCurve {
    IwBSplineCurve* curve = nullptr; // not owned
    bool reversed = false;
};

class CurveChain {
public:
    std::vector<CurveChainNode> nodes;
    bool planar = false;
    Point3d planeOrigin;
    Point3d planeNormal;
    bool closed = false;
    // Holes of an outer loop (filled only for the outer loop of a group).
    std::list<CurveChain> innerChains;

    void CollectCurveObjects(std::vector<Curve*>& out) const;
    void CollectAllCurveObjects(std::vector<Curve*>& out) const;
    // The kernel curves of the segments in chain order (degenerate ones left out).
    std::vector<ChainSegmentCurve> GetSegmentCurves() const;
    // Copies oriented along the chain, made to meet, intervals chained; the caller owns them.
    void GetCurves(std::vector<IwBSplineCurve*>& out) const;
    void AddCurvesTo(IwTArray<IwCurve*>& out) const;
    // The curves joined into one; null when the kernel refuses.
    IwBSplineCurve* CreateJoinedCurve() const;
    // The points of the nodes' control polygons in chain order, shared ends once.
    std::vector<Point3d> GetChainPoints() const;
    void FitPlane();
};
using CurveChainGroup = CurveChain;

// Appends the chains of the curves: closed curves first, each alone, then the chains of the open ones.
void BuildCurveChains(const std::vector<Curve*>& curves, std::list<CurveChain>& out);
// Closed planar chains nested into groups (outer loop with holes); the rest goes to others.
void JoinCurvesIntoLoops(const std::vector<Curve*>& curves, bool keepNesting, bool splitIntersecting,
                         std::list<CurveChainGroup>& groups, std::list<CurveChain>& others);
// One new curve per chain (no reference taken); chains whose curve cannot be made are skipped.
void JoinCurvesToObjects(const std::vector<Curve*>& curves, std::vector<Curve*>& out);
// The same for kernel curves (not taken over: each is wrapped, unchanged, in a temporary curve object for
// the chaining, and the wrappers are released before returning).
void JoinKernelCurvesToObjects(const std::vector<IwBSplineCurve*>& curves, std::vector<Curve*>& out);
// Planar curves with parallel planes stacked by the height of their start points; other sets ordered into
// one path through the centroids of their control polygons.
void SortCurveObjects(std::vector<Curve*>& curves);
// Curve B leaving a joint turns back along curve A arriving there (their stretches lie within 0.001).
bool CurvesFoldBackAtJoint(const IwCurve* a, bool aReversed, const IwCurve* b, bool bReversed);
