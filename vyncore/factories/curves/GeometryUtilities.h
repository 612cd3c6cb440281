// Small geometric routines shared by the tessellation, surface, sweep, display and curve-joining code:
// polygon orientation, the collapse of degenerate sides of a control-point grid, the rotation of a vector
// about an axis and the chaining of points by their nearest ends. Stateless.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/BasePoint3D.h"

// points: n 2D points (x, y pairs) of a closed polygon without its closing repeat. True when twice the
// signed area is not negative (a zero-area polygon counts as counter-clockwise); false for n <= 2.
bool IsPolygonCounterClockwise2D(const double* points, std::size_t n);
// Positive when p2 lies left of the directed line p0 -> p1, negative right of it, 0 when collinear.
double Orientation2D(const double* p0, const double* p1, const double* p2);
// A grid of rows rows of count points each, row by row. Each side (first row, last row, first column, last
// column) whose points all lie within the tolerance of its first point is set exactly to that point. True
// when some side was collapsed.
bool CollapseDegenerateGridSides(Point3d* grid, std::size_t count, std::size_t rows, double tolerance);
// v turned about the axis (normalised; a zero axis is used as it is) through the angle in radians.
Point3d RotateVectorAboutAxis(const Point3d& v, const Point3d& axis, double angle);
// Appends a permutation of 0 .. n - 1 that chains the points greedily by their nearest chain ends.
void ChainPointsByNearestEnds(const Point3d* points, std::size_t n, std::vector<int>& out);
