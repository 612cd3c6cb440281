/*
 * Gives scripts named access to the object list and to a style. Each table ties names to methods
 * in the order in which the interface declares them, numbering from 1. The list's filters come as
 * pairs, a get method that returns the objects and a num property that returns just their count,
 * so a new filter needs both rows.
 */
#include "objectmodel/DocumentListInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynObjectList) {
    using L = IVynObjectList;
    // The rows run on from this start, so length takes 1, item 2 and addObject 3; a row put in
    // between would shift the later ones.
    b.At(1)
        .PropertyGet<&L::get_length>(u"length")
        .Method<&L::item>(u"item")
        .Method<&L::addObject>(u"addObject")
        .Method<&L::removeObject>(u"removeObject")
        .Method<&L::removeObjectAt>(u"removeObjectAt")
        .Method<&L::getBReps>(u"getBReps")
        .Method<&L::getSolids>(u"getSolids")
        .Method<&L::getOpenBReps>(u"getOpenBReps")
        .Method<&L::getSingleFaceBReps>(u"getSingleFaceBReps")
        .Method<&L::getFaces>(u"getFaces")
        .Method<&L::getEdges>(u"getEdges")
        .Method<&L::getStandaloneCurves>(u"getStandaloneCurves")
        .Method<&L::getCurves>(u"getCurves")
        .Method<&L::getPoints>(u"getPoints")
        .Method<&L::getConstructionLines>(u"getConstructionLines")
        .Method<&L::getTopLevelObjects>(u"getTopLevelObjects")
        .PropertyGet<&L::get_numBReps>(u"numBReps")
        .PropertyGet<&L::get_numSolids>(u"numSolids")
        .PropertyGet<&L::get_numOpenBReps>(u"numOpenBReps")
        .PropertyGet<&L::get_numSingleFaceBReps>(u"numSingleFaceBReps")
        .PropertyGet<&L::get_numFaces>(u"numFaces")
        .PropertyGet<&L::get_numEdges>(u"numEdges")
        .PropertyGet<&L::get_numStandaloneCurves>(u"numStandaloneCurves")
        .PropertyGet<&L::get_numCurves>(u"numCurves")
        .PropertyGet<&L::get_numPoints>(u"numPoints")
        .PropertyGet<&L::get_numConstructionLines>(u"numConstructionLines")
        .PropertyGet<&L::get_numTopLevelObjects>(u"numTopLevelObjects")
        .Method<&L::lockSelection>(u"lockSelection")
        .Method<&L::unlockSelection>(u"unlockSelection")
        .Method<&L::setProperty>(u"setProperty")
        .Method<&L::invertProperty>(u"invertProperty")
        .Method<&L::callMethod>(u"callMethod")
        .Method<&L::sortBySelectionOrder>(u"sortBySelectionOrder")
        .Method<&L::getBoundingBox>(u"getBoundingBox")
        .Method<&L::getHighAccuracyBoundingBox>(u"getHighAccuracyBoundingBox");
}

VYN_DESCRIBE_INTERFACE(IVynObjectStyle) {
    using S = IVynObjectStyle;
    // Index and hexcolor are registered as read-only, while name and color can be assigned from
    // script.
    b.At(1)
        .Property<&S::get_name, &S::put_name>(u"name")
        .PropertyGet<&S::get_Index>(u"Index")
        .Property<&S::get_color, &S::put_color>(u"color")
        .PropertyGet<&S::get_hexcolor>(u"hexcolor")
        .Method<&S::remove>(u"remove")
        .Method<&S::moveUp>(u"moveUp")
        .Method<&S::moveDown>(u"moveDown");
}
