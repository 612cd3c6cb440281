/*
 * Registers the script names of the B-rep and face members, tying each name to its interface
 * method; both tables start at 23 and list the members in the interface's declared order.
 */
#include "objectmodel/BRepInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynBRep) {
    using C = IVynBRep;
    b.At(23)
        .Method<&C::getEdges>(u"getEdges")
        .Method<&C::getFaces>(u"getFaces")
        .Method<&C::getJoinedEdges>(u"getJoinedEdges")
        .Method<&C::getNakedEdges>(u"getNakedEdges")
        .Method<&C::getSeamEdges>(u"getSeamEdges");
}

VYN_DESCRIBE_INTERFACE(IVynFace) {
    using C = IVynFace;
    b.At(23)
        .Method<&C::getEdges>(u"getEdges")
        .Method<&C::getJoinedEdges>(u"getJoinedEdges")
        .Method<&C::getNakedEdges>(u"getNakedEdges")
        .Method<&C::getSeamEdges>(u"getSeamEdges")
        .Method<&C::getLoops>(u"getLoops");
}
