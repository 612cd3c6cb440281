// The validity of an OpenCASCADE shape: BRepCheck_Analyzer's checks, with less work on planar faces
// with many holes.
#pragma once

#include <initializer_list>

#include <TopoDS_Shape.hxx>

class IwOcctImage;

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

// IsValidShape of the image's shape, by the same checks, with the faces that passed before on the same
// shapes not checked again: faces of this shape, and faces it kept from the shapes it was made from (see
// NoteSourcesOfResult). Faces of a shape that passes are kept as passed in its image's facts and in those
// of each source holding them.
bool IsValidImage(const IwOcctImage& crImage);

// Tells rResult's facts that its shape was made from the sources' shapes by an operation that wrote into
// none of them (a non-destructive boolean): the faces it kept from them share their verdicts.
void NoteSourcesOfResult(IwOcctImage& rResult, std::initializer_list<const IwOcctImage*> sources);
