// Rounds of the simplest kinds built directly. Straight convex edges between two planes, each end of which
// meets one more plane square to the edge (a box's edges, a plate's outline), no two of them sharing a
// vertex or a face that one of them ends in. The round is the quarter (or other part) of the cylinder of the
// radius touching both planes; the two faces are cut back to its contact lines, and each end face gets the
// arc of the cylinder in place of its corner. And the full circles where a plane meets a cylinder square
// to it about the same axis, convex (the rim of a hole through a plate, the top of a boss): the round is
// the quarter of the torus of the radius about that axis, the plane and the cylinder cut back to its
// contact circles. The rolling-ball fillet gives the same solids, far more slowly.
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

// The same for full circular convex rims between a plane and a cylinder square to it about the circle's
// axis, each rim's vertex on the cylinder's seam and on nothing else; false (nothing made) when the shape
// is not one solid of one shell, an edge is no such rim, or a round does not fit within its faces (clear
// of their other edges and of the other rounds).
bool RoundCircularRims(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                       const std::vector<double>& radii, TopoDS_Shape& rResult,
                       Handle(BRepTools_History) & rHistory);
