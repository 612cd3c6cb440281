// Planar faces rid of the holes that lie wholly outside a region. Whatever such a face meets inside the
// region it meets as well without those holes (a hole in a plane lies within its wire's box), while a
// section works through every hole of each face it touches (a plate with hundreds of holes classifies
// each point against all of them), so an operation confined to the region runs on fewer edges and gives
// the same curves.
#pragma once

#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

// The faces of crShape, the planar ones without the inner wires whose boxes stay out of crRegion grown by
// dTolerance; crShape itself when no wire is left out, otherwise a compound of the faces (a face that
// loses a wire is a new face on the same plane sharing the other wires' edges).
TopoDS_Shape IwFacesWithoutHolesOutside(const TopoDS_Shape& crShape, const Bnd_Box& crRegion,
                                        double dTolerance);
