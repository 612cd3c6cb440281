// Hollowing of convex solids bounded by planes and square-ended cylinders, built face by face.
#pragma once

#include <BRepTools_History.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

// The solid crSolid hollowed to walls of thickness |dThickness| inward (dThickness < 0) or outward, the
// faces crOpen left open: each other face keeps its place and gets a wall face at the thickness (Generated
// from it in rHistory), each open face becomes the rim between its boundary and the walls' (Modified from
// it). The walls meet as the faces do (sharp joins; outward walls only with bSharpJoins, as rounded ones
// would differ).
// Taken are single closed solids, convex, whose faces are planes or cylinders bulging outward, each face
// with one boundary, planes meeting planes at lines and cylinders only at their circles on planes square
// to them, every vertex where the faces' offsets meet in one point, open faces planar and none sharing an
// edge with another. The walls must keep the solid's layout: no edge, face or circle shrinks to nothing
// or turns round. For anything else, and when the result fails OpenCASCADE's check, false.
bool MakeConvexThickSolid(const TopoDS_Shape& crSolid, const TopTools_ListOfShape& crOpen, double dThickness,
                          bool bSharpJoins, TopoDS_Shape& rResult, Handle(BRepTools_History) & rHistory);
