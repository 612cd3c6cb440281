// The validity of an OpenCASCADE shape: BRepCheck_Analyzer's checks, with less work on planar faces
// with many holes.
#pragma once

#include <TopoDS_Shape.hxx>

// True when S passes every check BRepCheck_Analyzer (geometric controls on) makes: each vertex, edge,
// wire, face, shell and solid (in each orientation met) by itself and in each shape that holds it, by
// BRepCheck's own checks.
// Only a planar face with many wires, where one wire's (u, v) box holds all others, is checked in parts:
// faces on its surface with that outer wire and one group of the others each, the groups made so that
// boxes that meet are in one group. Its vertices, edges and wires are checked in the parts that hold
// them, with the same edges around them, and its wires against each other within each part: wires in
// groups whose boxes are apart can neither cross nor hold each other, and classify against each other
// as against a point at infinity. That is the same verdict, where BRepCheck looks each vertex, edge and
// wire up in the whole face and takes every pair of wires. A failure inside a check counts as invalid.
// False for a null shape.
bool IsValidShape(const TopoDS_Shape& S);
