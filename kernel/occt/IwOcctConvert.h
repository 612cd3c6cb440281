// Conversion between our B-reps and OpenCASCADE shapes. FromTopoDS is the one place where attributes
// follow an operation's history:
//   kept (same TShape as an input's image)  all attributes, by their copy rules;
//   Modified (a piece or copy)              all attributes, by their split rules;
//   Generated from a face                   only the source link (10001) and the inset side (10009);
//   Generated from an edge, or new          none.
#pragma once

#include <functional>
#include <vector>

#include <BRepTools_History.hxx>
#include <TopoDS_Shape.hxx>

#include "kernel/occt/IwOcctImage.h"

class IwBrep;
class IwContext;

// The image of rBrep: made on the first call and kept on the B-rep until its next edit.
const IwOcctImage& ToTopoDS(IwBrep& rBrep);

// Runs fEdit, which may change rBrep's tolerances and nothing else, and keeps the image rBrep had before
// as its current one: its shapes still show the B-rep's topology and geometry, with the tolerances it had
// before the edit (the next image made after another edit compares them and takes none of those shapes).
// For operands whose tolerance reaches OpenCASCADE by other means, such as a boolean's fuzzy value. An
// image that was not current stays dropped.
void KeepImageThroughToleranceEdit(IwBrep& rBrep, const std::function<void()>& fEdit);

// What an operation did to the images of its input B-reps.
struct IwOcctHistory {
    Handle(BRepTools_History) hHistory; // may be null: only kept entities then carry attributes
    std::vector<const IwOcctImage*> inputs;
};

// A new B-rep in crContext from an OpenCASCADE shape (solids, shells, faces). Null when the shape
// holds no face. The result keeps crResult as its cached image.
IwBrep* FromTopoDS(IwContext& crContext, const TopoDS_Shape& crResult,
                   const IwOcctHistory* pHistory = nullptr, double dTolerance = 0.001);

// rBrep becomes crResult, the result of an operation on rBrep's cached image (one of crHistory's inputs):
// the faces, edges and vertices the result keeps stay as they are (pointers, attributes), the others are
// replaced by the result's, and regions and shells are laid out again. False, with rBrep unchanged, when
// the result holds no face or the image is not rBrep's current one.
bool UpdateFromTopoDS(IwBrep& rBrep, const TopoDS_Shape& crResult, const IwOcctHistory& crHistory);
