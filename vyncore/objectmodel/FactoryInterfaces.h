// Script interfaces of the factory engine: a geometry factory and one of its typed inputs.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "objectmodel/DocumentListInterfaces.h"
#include "objectmodel/TypeLibrary.h"

// The type has a getter and no setter, so through this interface a script can rename an input but
// cannot turn it into another type.
struct IVynGeometryFactoryInput : IDispatch {
    static constexpr IID kIid = IID_IVynGeometryFactoryInput;
    using InterfaceBase = IDispatch;
    // FactoryInput_Type.
    virtual HRESULT get_Type(std::int32_t* type) = 0;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT put_name(BSTR name) = 0;
    virtual HRESULT setValue(const Variant& value) = 0;
    virtual HRESULT getValue(Variant* value) = 0;
};

// Inputs are addressed by unsigned index, with get_numInputs giving their count. Creation and
// removal work on the factory itself, and values go in either here by index or through the input
// object that getInput hands out.
struct IVynGeometryFactory : IDispatch {
    static constexpr IID kIid = IID_IVynGeometryFactory;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_numInputs(std::uint32_t* count) = 0;
    // By COM convention an interface handed out through a pointer like this carries a reference
    // that the caller releases.
    virtual HRESULT getInput(std::uint32_t index, IVynGeometryFactoryInput** input) = 0;
    virtual HRESULT setInput(std::uint32_t index, const Variant& value) = 0;
    virtual HRESULT addToListInput(std::uint32_t index, const Variant& value) = 0;
    virtual HRESULT clearInput(std::uint32_t index) = 0;
    // Takes the type as text, while createInputType takes it as a number; neither returns the new
    // input, which is fetched with getInput.
    virtual HRESULT createInput(BSTR typeName) = 0;
    // FactoryInput_Type.
    virtual HRESULT createInputType(std::int32_t type) = 0;
    virtual HRESULT removeLastInput() = 0;
    virtual HRESULT disableUIGeometry() = 0;
    virtual HRESULT disableUpdate(VARIANT_BOOL disable) = 0;
    // Hands a list back to the caller, whereas update and commit report nothing but a status.
    virtual HRESULT calculate(IVynObjectList** objects) = 0;
    virtual HRESULT update() = 0;
    virtual HRESULT commit() = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT cancel() = 0;
    virtual HRESULT getInputObjects(IVynObjectList** objects) = 0;
    virtual HRESULT getCreatedObjects(IVynObjectList** objects) = 0;
    virtual HRESULT getRemovedObjects(IVynObjectList** objects) = 0;
    virtual HRESULT getUIObjects(IVynObjectList** objects) = 0;
};
