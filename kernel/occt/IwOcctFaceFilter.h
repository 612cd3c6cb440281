// The faces of a shape that can meet a region: those whose boxes meet its box.
#pragma once

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

// The faces of crShape whose boxes meet crBox grown by dTolerance, as a compound; crShape itself when all
// do, a null shape when none does. pKept, when given, gets the union of the kept faces' boxes.
TopoDS_Shape IwOcctFacesMeetingBox(const TopoDS_Shape& crShape, const Bnd_Box& crBox, double dTolerance,
                                   Bnd_Box* pKept = nullptr);
