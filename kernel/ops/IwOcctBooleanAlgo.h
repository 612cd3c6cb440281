// What the kernel's booleans share on the OpenCASCADE side: the algorithm of an operation set up on two
// shapes, and the edge of a curve.
#pragma once

#include <memory>

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

class IwCurve;
class IwOcctImage;

// The algorithm of operation 0 union, 1 intersection, 2 difference or 3 merge (both split, every piece
// kept; with bSplitOnly the first split by the second, the second's pieces left out) with A as argument
// and B as tool, its fuzzy value set when dFuzzy > 0; built by the caller. Null for another operation.
std::unique_ptr<BRepAlgoAPI_BuilderAlgo> MakeOcctBooleanAlgo(int iOperation, const TopoDS_Shape& crA,
                                                             const TopoDS_Shape& crB, double dFuzzy,
                                                             bool bSplitOnly);

// True when a planar face of the solid lies on a plane that has the whole solid on one side (its box by
// its geometry, tolerances included), facing away from it: then nothing of the solid lies beyond that
// face, so the solid is not inverted (OpenCASCADE's classification of the point at infinity says out),
// which is shown without building the solid's classifier. False when no face shows it (the solid may be
// inverted or not), or when a shell of the solid is not marked closed.
bool FacesOutwardOnABoundingPlane(const TopoDS_Solid& crSolid);

// True when no solid of the image's shape is inverted, by OpenCASCADE's own test (the point at infinity
// classified inside), which its booleans make on each argument's solids as they sort faces into them; a
// solid that faces outward on a bounding plane is known to pass it without the test.
// Found on the first call and kept in the image's facts, which copies share. A boolean whose arguments
// both hold no inverted solid reaches the same result with that test switched off.
bool ImageHoldsNoInvertedSolid(const IwOcctImage& crImage);

// The edge of the curve over its natural interval; false for a null curve or one OpenCASCADE refuses.
bool MakeEdgeOfCurve(const IwCurve* pCurve, TopoDS_Edge& rEdge);
