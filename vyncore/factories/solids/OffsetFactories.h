// The offset and shell factories, and the solid offset they share with the inset factory.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BaseParamPlane.h"

class CurveChain;
class IwBrep;
class IwFace;

// The tolerance of an offset of size s on the B-rep: min(its size tolerance, 0.02 |s|).
double OffsetTolerance(const IwBrep* brep, double size);
// The B-rep (taken over) grown (d > 0) or shrunk (d < 0) by |d|, open faces removed (a wall of thickness
// |d| then); a B-rep that is not a closed solid has its faces oriented first. Offset surfaces of the result
// are replaced by B-spline approximations; null when the offset fails or some cannot be approximated.
IwBrep* SolidOffset(IwBrep* brep, double d, const std::vector<IwFace*>& openFaces, bool sharpJoins = false);
// A hollow copy of the source: walls of thickness |t| inside (t < 0) or outside, the open faces (faces of
// the source) removed; with centerline the walls are centred on the source's faces. Tried again with the
// surfaces shrunk to their faces when the first try fails. Null when both fail.
IwBrep* ShellBRep(const IwBrep* source, const std::vector<IwFace*>& openFaces, double t, bool centerline);

class OffsetFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"offset")
    OffsetFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The plane point and unit normal all chains lie in, or none.
    static std::optional<ParamPlane> FindCurvesPlane(const std::list<CurveChain>& chains);
    // The curves of "Objects" chained end to end.
    void CollectChains(std::list<CurveChain>& chains);

    // The distance used by the last curve offset.
    double curveOffsetDistance = 0;

private:
    void OffsetCurveChain(const CurveChain& chain, const ParamPlane& frame, bool distanceRead,
                          double distance, GeomObjectVector& originals, GeomObjectVector& created);
};

class ShellFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"shell")
    ShellFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};
