#include "kernel/ops/IwFaceHoles.h"

#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>

namespace {

// The face without its inner wires outside crRegion; the face itself when it keeps them all or is not
// planar (a hole in a curved face can bulge out of its wire's box).
TopoDS_Face WithoutHolesOutside(const TopoDS_Face& crFace, const Bnd_Box& crRegion, bool& rbChanged) {
    if (BRepAdaptor_Surface(crFace, false).GetType() != GeomAbs_Plane)
        return crFace;
    const TopoDS_Wire outer = BRepTools::OuterWire(crFace);
    std::vector<TopoDS_Shape> kept;
    bool bDropped = false;
    for (TopoDS_Iterator it(crFace); it.More(); it.Next()) {
        const TopoDS_Shape& wire = it.Value();
        if (wire.ShapeType() == TopAbs_WIRE && !wire.IsSame(outer)) {
            Bnd_Box box;
            BRepBndLib::Add(wire, box, false);
            if (!box.IsVoid() && box.IsOut(crRegion)) {
                bDropped = true;
                continue;
            }
        }
        kept.push_back(wire);
    }
    if (!bDropped)
        return crFace;
    // The iterator gave the wires as placed in the face; the builder takes them back to its frame.
    TopoDS_Face copy = TopoDS::Face(crFace.EmptyCopied());
    BRep_Builder builder;
    for (const TopoDS_Shape& wire : kept)
        builder.Add(copy, wire);
    rbChanged = true;
    return copy;
}

} // namespace

TopoDS_Shape IwFacesWithoutHolesOutside(const TopoDS_Shape& crShape, const Bnd_Box& crRegion,
                                        double dTolerance) {
    if (crShape.IsNull() || crRegion.IsVoid())
        return crShape;
    Bnd_Box region = crRegion;
    region.Enlarge(dTolerance);
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    bool bChanged = false;
    for (TopExp_Explorer it(crShape, TopAbs_FACE); it.More(); it.Next())
        builder.Add(compound, WithoutHolesOutside(TopoDS::Face(it.Current()), region, bChanged));
    return bChanged ? TopoDS_Shape(compound) : crShape;
}
