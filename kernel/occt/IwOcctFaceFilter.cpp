/*
 * Filters a shape's faces by bounding box, collecting those that meet the enlarged region.
 */
#include "kernel/occt/IwOcctFaceFilter.h"

#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>

TopoDS_Shape IwOcctFacesMeetingBox(const TopoDS_Shape& crShape, const Bnd_Box& crBox, double dTolerance,
                                   Bnd_Box* pKept) {
    Bnd_Box grown = crBox;
    grown.Enlarge(dTolerance);
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    int nAll = 0, nKept = 0;
    for (TopExp_Explorer it(crShape, TopAbs_FACE); it.More(); it.Next(), ++nAll) {
        Bnd_Box box;
        // False keeps any triangulation out of it: the box comes from the geometry.
        BRepBndLib::Add(it.Current(), box, false);
        if (box.IsOut(grown))
            continue;
        builder.Add(compound, it.Current());
        if (pKept)
            pKept->Add(box);
        ++nKept;
    }
    // Tested first: with no faces at all both counts are 0 and would pass for all kept.
    if (nKept == 0)
        return TopoDS_Shape();
    return nKept == nAll ? crShape : TopoDS_Shape(compound);
}
