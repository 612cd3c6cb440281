// Rounds of the simplest kind built directly: straight convex edges between two planes, each end of which
// meets one more plane square to the edge (a box's edges, a plate's outline), no two of them sharing a
// vertex or a face that one of them ends in. The round is the quarter (or other part) of the cylinder of the
// radius touching both planes; the two faces are cut back to its contact lines, and each end face gets the
// arc of the cylinder in place of its corner. The rolling-ball fillet gives the same solid, far more slowly.
#pragma once

#include <vector>

#include <BRepTools_History.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

// The rounded solid and the history from the shape to it; false (nothing made) when the shape is not one
// solid of one shell, or an edge, its faces or its ends do not have the shape above, or the round does not
// fit within its faces.
bool RoundSquareEndedEdges(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                           const std::vector<double>& radii, TopoDS_Shape& rResult,
                           Handle(BRepTools_History) & rHistory);
