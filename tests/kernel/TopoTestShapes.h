// Shapes and checks shared by the round-trip tests of the B-rep: counts, use links, attribute tags.
#pragma once

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"

namespace topotest {

// Equality is memberwise, so two B-reps compare equal only when all six counts agree; one
// differing count is enough to fail a round trip.
struct Counts {
    size_t nFaces, nEdges, nVertices, nEdgeuses, nLoops, nSolidRegions;
    bool operator==(const Counts&) const = default;
};

// Faces, edges and vertices are read straight from the B-rep; the other three start at 0 and are
// summed below. Edge-uses count both mates on each side of an edge, so a plain box gives 12 edges
// with 4 uses each, 48 in all.
inline Counts CountsOf(const IwBrep& crBrep) {
    Counts c{crBrep.GetFaceCount(), crBrep.GetEdgeCount(), crBrep.GetVertexCount(), 0, 0, 0};
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i)
        c.nEdgeuses += crBrep.GetEdge(i)->GetEdgeuseCount();
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i)
        c.nLoops += crBrep.GetFace(i)->GetLoopCount();
    IwTArray<IwRegion*> regions;
    crBrep.GetRegions(regions);
    // Void regions add 0, so the space around a solid does not count as a solid.
    for (IwRegion* pRegion : regions)
        c.nSolidRegions += pRegion->IsVoid() ? 0 : 1;
    return c;
}

inline std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "faces " << c.nFaces << " edges " << c.nEdges << " vertices " << c.nVertices << " edge-uses "
              << c.nEdgeuses << " loops " << c.nLoops << " solids " << c.nSolidRegions;
}

// Null when the face-use, its shell or the shell's region is missing. CheckLinks relies on that to
// report a use that hangs loose.
inline IwRegion* RegionOf(const IwEdgeuse* pUse) {
    IwShell* pShell = pUse->GetFaceuse() ? pUse->GetFaceuse()->GetShell() : nullptr;
    return pShell ? pShell->GetRegion() : nullptr;
}

// The links every use must satisfy; returns the first broken one.
inline std::string CheckLinks(const IwBrep& crBrep) {
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        IwEdge* pEdge = crBrep.GetEdge(i);
        IwTArray<IwEdgeuse*> uses;
        pEdge->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses) {
            // Mates must point at each other. This runs first because the orientation check below
            // dereferences the mate.
            if (!pUse->GetMate() || pUse->GetMate()->GetMate() != pUse)
                return "mate";
            if (pUse->GetMate()->GetOrientation() == pUse->GetOrientation())
                return "mate orientation";
            // Radial links pair uses two by two on the same edge: following the link twice must
            // lead back to the start, even where more than two faces meet.
            if (!pUse->GetRadial() || pUse->GetRadial()->GetRadial() != pUse ||
                pUse->GetRadial()->GetEdge() != pEdge)
                return "radial";
            // Two radial uses bound the same region, the space between their faces. Degenerate and
            // lamina edges are exempt. Two null regions compare equal here and are caught by the
            // last check of the loop.
            if (!pEdge->IsDegenerate() && !pEdge->IsLamina() && RegionOf(pUse) != RegionOf(pUse->GetRadial()))
                return "radial region";
            if (!pEdge->IsDegenerate() && !pEdge->IsLamina() &&
                pUse->GetRadial()->GetOrientation() == pUse->GetOrientation())
                return "radial direction";
            // The end must be the same vertex object as the next start, not just the same
            // position. A loop of one closed edge passes too, as its use follows itself and starts
            // where it ends.
            IwEdgeuse* pNext = pUse->GetNextInLoop();
            if (!pNext || pNext->GetStartVertex() != pUse->GetEndVertex())
                return "loop order";
            if (!RegionOf(pUse))
                return "face-use without shell";
        }
    }
    return "";
}

// Tags every face, edge, vertex, face surface and edge curve with a distinct flag word.
inline void Tag(IwBrep& rBrep) {
    uint32_t n = 1;
    // A null surface or curve is skipped without using up a number, so the flag words stay
    // consecutive from 1.
    auto tag = [&](IwObject* p) {
        if (p)
            p->AddAttribute(new FlagsAttribute(n++));
    };
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i) {
        tag(rBrep.GetFace(i));
        tag(rBrep.GetFace(i)->GetSurface());
        // The face index goes in the fourth word, the one TagsOf reads back.
        rBrep.GetFace(i)->AddAttribute(new StoredIdAttribute({1, 2, 3, (uint32_t)i}));
    }
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i) {
        tag(rBrep.GetEdge(i));
        tag(rBrep.GetEdge(i)->GetCurve());
    }
    for (size_t i = 0; i < rBrep.GetVertexCount(); ++i)
        tag(rBrep.GetVertex(i));
}

// A multiset ignores the order in which faces, edges and vertices come back, yet still shows a tag
// that was lost or copied twice.
inline std::multiset<uint32_t> TagsOf(const IwBrep& crBrep) {
    std::multiset<uint32_t> tags;
    auto read = [&](const IwObject* p) {
        if (auto* pAttr = FindProgramAttribute<FlagsAttribute>(p, IW_ATTR_FLAGS))
            tags.insert(pAttr->GetFlags());
    };
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i) {
        read(crBrep.GetFace(i));
        read(crBrep.GetFace(i)->GetSurface());
        // The offset keeps stored ids apart from the flag words, which count up from 1: face 0
        // yields 100000 and face 3 yields 100003.
        if (auto* pId = FindProgramAttribute<StoredIdAttribute>(crBrep.GetFace(i), IW_ATTR_STORED_ID))
            tags.insert(100000 + pId->GetWords()[3]);
    }
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        read(crBrep.GetEdge(i));
        read(crBrep.GetEdge(i)->GetCurve());
    }
    for (size_t i = 0; i < crBrep.GetVertexCount(); ++i)
        read(crBrep.GetVertex(i));
    return tags;
}

// A 10 by 10 square with a round hole of radius 2 in its middle, so one face carries two loops.
inline TopoDS_Shape FaceWithHole() {
    gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    TopoDS_Face outer = BRepBuilderAPI_MakeFace(plane, -5, 5, -5, 5).Face();
    TopoDS_Wire hole =
        BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2)).Edge())
            .Wire();
    // The circle turns the same way about +Z as the outer boundary. Reversed, it bounds the
    // material outside it and so cuts a hole.
    hole.Reverse();
    BRepBuilderAPI_MakeFace mk(outer);
    mk.Add(hole);
    return mk.Face();
}

// Two squares sharing an edge, the second turned over in the shell.
inline TopoDS_Shape ShellWithReversedFace() {
    // Each face is built with its own edge at x = 1, so without the fuse the two squares would
    // touch but share no topology.
    gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    TopoDS_Face a = BRepBuilderAPI_MakeFace(plane, 0, 1, 0, 1).Face();
    TopoDS_Face b0 = BRepBuilderAPI_MakeFace(plane, 1, 2, 0, 1).Face();
    // Share the edge x = 1 through a fuse of the two faces, then flip b in the shell.
    BRepAlgoAPI_Fuse fuse(a, b0);
    TopoDS_Shape both = fuse.Shape();
    BRep_Builder B;
    TopoDS_Shell shell;
    B.MakeShell(shell);
    int i = 0;
    // Only the second face found is turned over. Reversed() changes the orientation flag and keeps
    // the underlying face, so the common edge stays shared.
    for (TopExp_Explorer x(both, TopAbs_FACE); x.More(); x.Next(), ++i)
        B.Add(shell, i == 1 ? x.Current().Reversed() : x.Current());
    return shell;
}

// The unit boxes touch only along the line x = 1, y = 1 from z = 0 to 1. The fuse merges that
// edge, leaving 23 edges instead of 24, with four faces meeting at the shared one.
inline TopoDS_Shape BoxesSharingAnEdge() {
    TopoDS_Shape b1 = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape();
    TopoDS_Shape b2 = BRepPrimAPI_MakeBox(gp_Pnt(1, 1, 0), 1, 1, 1).Shape();
    return BRepAlgoAPI_Fuse(b1, b2).Shape();
}

} // namespace topotest
