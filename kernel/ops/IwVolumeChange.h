// The volume a solid loses in an edit that replaces some of its faces, from the faces that changed alone
// and exactly, by the divergence theorem: the faces the edit takes away and the faces it puts in their place
// bound the same region of space, whose volume is the flux of (x - p) / 3 out through the first less that
// out through the second, for any point p. Exact for planes bounded by lines and circles and for cylinders
// bounded by lines of constant parameter (what a round of a straight edge between planes leaves); others
// are not integrated here.
#pragma once

#include <TopoDS_Shape.hxx>

struct IwVolumeChange {
    // False when a face that changed is of another kind; then nothing below is known.
    bool exact = false;
    // The faces taken away and those put in have one boundary (their vector areas, the integrals of the
    // normal over them, agree): false when a face is put together the wrong way round, or one is missing.
    bool closes = false;
    // What the solid loses (negative when it grows).
    double lost = 0;
    // The greatest magnitude summed to it, for comparing with a relative tolerance.
    double scale = 0;
};

// From the solid before to the solid after, both closed; the faces they share (the same face with the same
// orientation) cancel and are not looked at.
IwVolumeChange VolumeChange(const TopoDS_Shape& before, const TopoDS_Shape& after);

// Whether the solid loses just the volume from before to after: from the faces that changed where they are
// exact above (and they close), else from the whole solids' volumes; within 1e-9 of the terms' size.
bool LosesExactly(const TopoDS_Shape& before, const TopoDS_Shape& after, double volume);
