/*
 * Describes the geometry factory and its inputs to the dispatch layer, so that scripts can reach
 * their members by name. Each block binds a UTF-16 name to members of the interface, passed as
 * template arguments. The entries follow the declaration order of the header.
 */
#include "objectmodel/FactoryInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynGeometryFactoryInput) {
    using I = IVynGeometryFactoryInput;
    // Type is bound through a getter alone and so is read-only for scripts, while name has both
    // directions.
    b.At(1)
        .PropertyGet<&I::get_Type>(u"Type")
        .Property<&I::get_name, &I::put_name>(u"name")
        .Method<&I::setValue>(u"setValue")
        .Method<&I::getValue>(u"getValue");
}

VYN_DESCRIBE_INTERFACE(IVynGeometryFactory) {
    using F = IVynGeometryFactory;
    // The compiler checks the member pointers but not the strings beside them: a misspelt name
    // still builds and changes what scripts have to call.
    b.At(1)
        .PropertyGet<&F::get_name>(u"name")
        .PropertyGet<&F::get_numInputs>(u"numInputs")
        .Method<&F::getInput>(u"getInput")
        .Method<&F::setInput>(u"setInput")
        .Method<&F::addToListInput>(u"addToListInput")
        .Method<&F::clearInput>(u"clearInput")
        .Method<&F::createInput>(u"createInput")
        .Method<&F::createInputType>(u"createInputType")
        .Method<&F::removeLastInput>(u"removeLastInput")
        .Method<&F::disableUIGeometry>(u"disableUIGeometry")
        .Method<&F::disableUpdate>(u"disableUpdate")
        .Method<&F::calculate>(u"calculate")
        .Method<&F::update>(u"update")
        .Method<&F::commit>(u"commit")
        .Method<&F::reset>(u"reset")
        .Method<&F::cancel>(u"cancel")
        .Method<&F::getInputObjects>(u"getInputObjects")
        .Method<&F::getCreatedObjects>(u"getCreatedObjects")
        .Method<&F::getRemovedObjects>(u"getRemovedObjects")
        .Method<&F::getUIObjects>(u"getUIObjects");
}
