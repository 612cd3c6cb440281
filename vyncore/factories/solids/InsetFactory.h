// The inset factory: picked faces of a B-rep sunk or raised by a height inside a border wall of a
// thickness, optionally with a groove along the border.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class BRep;
class Face;
class IwBrep;
class IwFace;

// Removes the boundary faces whose inset marker has the side value: those with no edge shared by just two
// faces (every edge naked, or shared by the surface, the inset piece and this face, as a merge leaves the
// picked region between them).
void RemoveMarkedSideFaces(IwBrep* brep, double side);

// The work B-rep (the picked faces marked side 0, and their neighbours) inset: the solid between the
// marked faces and their offset by -height, its sides then drawn in by the thickness (or pushed out with
// expand). Attempt 0 closes the sides with the neighbouring faces, bridging only borders that were naked
// in the source; attempt 1 bridges every border edge the neighbours leave open to its offset by a straight
// blend; attempt 2 bridges against the picked faces alone, without the neighbours. The work B-rep stays
// the caller's. Null when the attempt gives no solid.
IwBrep* InsetFaceGroup(const IwBrep* work, double thickness, double height, bool expand, int attempt);

// The copy (taken) with its picked faces inset and merged back in: a new B-rep or null, leaving nothing
// in extra then. With grooved and no groove width, extra gets copies of the inset pieces.
IwBrep* InsetCore(IwBrep* copy, const std::vector<IwFace*>& faces, double thickness, double height,
                  bool expand, bool grooved, double grooveWidth, std::vector<IwBrep*>& extra);

class InsetFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"inset")
    InsetFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The source B-rep with its picked faces inset: the pieces of the result appended to created (taking
    // the source's properties), the source to originals. Nothing when the inset fails.
    static void InsetBRep(BRep* source, const std::vector<Face*>& faces, double thickness, double height,
                          bool expand, bool grooved, double grooveWidth, GeomObjectVector& originals,
                          GeomObjectVector& created);
};
