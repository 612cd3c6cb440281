/*
 * Tells the dispatch layer under which names and numbers scripts reach the members of the geometry
 * objects. The shared object interface is numbered first, and the two interfaces derived from it
 * carry on where it stops. Numbers come from position in the chain, so moving or inserting an
 * entry renumbers those after it.
 */
#include "objectmodel/GeomObjectInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynGeomObject) {
    using G = IVynGeomObject;
    // Each entry takes one number, a getter and setter sharing theirs: id is 1, selected is 6,
    // copyPropertiesTo is 22.
    b.At(1)
        .PropertyGet<&G::get_id>(u"id")
        .PropertyGet<&G::get_Type>(u"Type")
        .PropertyGet<&G::get_databaseState>(u"databaseState")
        .PropertyGet<&G::get_databaseRevision>(u"databaseRevision")
        .Method<&G::setHitTest>(u"setHitTest")
        .Property<&G::get_selected, &G::put_selected>(u"selected")
        .Property<&G::get_hidden, &G::put_hidden>(u"hidden")
        .Property<&G::get_locked, &G::put_locked>(u"locked")
        .Property<&G::get_showPoints, &G::put_showPoints>(u"showPoints")
        .Property<&G::get_updateWithHistory, &G::put_updateWithHistory>(u"updateWithHistory")
        .Method<&G::getSubObjects>(u"getSubObjects")
        .Method<&G::getHistoryChildren>(u"getHistoryChildren")
        .Method<&G::getHistoryParents>(u"getHistoryParents")
        .Method<&G::getHistoryData>(u"getHistoryData")
        .Method<&G::deleteHistoryData>(u"deleteHistoryData")
        .Property<&G::get_displayMode, &G::put_displayMode>(u"displayMode")
        .Method<&G::clone>(u"clone")
        .Method<&G::getBoundingBox>(u"getBoundingBox")
        .Default(0, Variant::Bool(false))
        .Property<&G::get_name, &G::put_name>(u"name")
        .Property<&G::get_styleIndex, &G::put_styleIndex>(u"styleIndex")
        .Method<&G::copyPropertiesFrom>(u"copyPropertiesFrom")
        .Method<&G::copyPropertiesTo>(u"copyPropertiesTo");
}

VYN_DESCRIBE_INTERFACE(IVynConstructionLine) {
    using C = IVynConstructionLine;
    // 23 follows the 22 numbers of IVynGeomObject; a member added there must move this start too.
    b.At(23).Property<&C::get_isTemporary, &C::put_isTemporary>(u"isTemporary");
}

VYN_DESCRIBE_INTERFACE(IVynPointObject) {
    // Sharing 23 with isTemporary is no clash, since neither interface derives from the other.
    b.At(23).PropertyGet<&IVynPointObject::get_pt>(u"pt");
}
