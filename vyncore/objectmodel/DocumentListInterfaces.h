// Script interfaces of the document's lists: the ordered list of geometry objects and a style of the
// style table.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/TypeLibrary.h"

// The filters return the same interface they belong to, so a script can chain them, as in
// list.getBReps().getFaces().length. Vtable order is declaration order, so new methods belong at
// the end.
struct IVynObjectList : IDispatch {
    static constexpr IID kIid = IID_IVynObjectList;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_length(std::int32_t* count) = 0;
    // The index is signed, so a negative one can reach the implementation; the object comes back
    // as a counted reference that the caller releases.
    virtual HRESULT item(std::int32_t index, IVynGeomObject** object) = 0;
    virtual HRESULT addObject(IVynGeomObject* object) = 0;
    virtual HRESULT removeObject(IVynGeomObject* object) = 0;
    virtual HRESULT removeObjectAt(std::int32_t index) = 0;
    virtual HRESULT getBReps(IVynObjectList** list) = 0;
    virtual HRESULT getSolids(IVynObjectList** list) = 0;
    virtual HRESULT getOpenBReps(IVynObjectList** list) = 0;
    virtual HRESULT getSingleFaceBReps(IVynObjectList** list) = 0;
    virtual HRESULT getFaces(IVynObjectList** list) = 0;
    virtual HRESULT getEdges(IVynObjectList** list) = 0;
    virtual HRESULT getStandaloneCurves(IVynObjectList** list) = 0;
    virtual HRESULT getCurves(IVynObjectList** list) = 0;
    virtual HRESULT getPoints(IVynObjectList** list) = 0;
    virtual HRESULT getConstructionLines(IVynObjectList** list) = 0;
    virtual HRESULT getTopLevelObjects(IVynObjectList** list) = 0;
    // These counts mirror the filters above one for one and let a caller learn the number without
    // receiving a list.
    virtual HRESULT get_numBReps(std::int32_t* count) = 0;
    virtual HRESULT get_numSolids(std::int32_t* count) = 0;
    virtual HRESULT get_numOpenBReps(std::int32_t* count) = 0;
    virtual HRESULT get_numSingleFaceBReps(std::int32_t* count) = 0;
    virtual HRESULT get_numFaces(std::int32_t* count) = 0;
    virtual HRESULT get_numEdges(std::int32_t* count) = 0;
    virtual HRESULT get_numStandaloneCurves(std::int32_t* count) = 0;
    virtual HRESULT get_numCurves(std::int32_t* count) = 0;
    virtual HRESULT get_numPoints(std::int32_t* count) = 0;
    virtual HRESULT get_numConstructionLines(std::int32_t* count) = 0;
    virtual HRESULT get_numTopLevelObjects(std::int32_t* count) = 0;
    virtual HRESULT lockSelection() = 0;
    virtual HRESULT unlockSelection() = 0;
    // The property is named by text and the value is a Variant, so one method serves properties of
    // different types.
    virtual HRESULT setProperty(BSTR name, const Variant& value) = 0;
    virtual HRESULT invertProperty(BSTR name) = 0;
    // Only a name goes in and only an HRESULT comes out, so the called method gets no arguments
    // through here and its result is not handed back.
    virtual HRESULT callMethod(BSTR name) = 0;
    virtual HRESULT sortBySelectionOrder() = 0;
    virtual HRESULT getBoundingBox(IVynBoundingBox** box) = 0;
    virtual HRESULT getHighAccuracyBoundingBox(IVynBoundingBox** box) = 0;
};

struct IVynObjectStyle : IDispatch {
    static constexpr IID kIid = IID_IVynObjectStyle;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT put_name(BSTR name) = 0;
    // There is no matching setter; scripts can read the index but not assign it.
    virtual HRESULT get_Index(std::uint32_t* index) = 0;
    virtual HRESULT get_color(std::uint32_t* color) = 0;
    virtual HRESULT put_color(std::uint32_t color) = 0;
    // The colour as text, read-only; a colour is assigned as a number through put_color. The
    // caller frees the returned string.
    virtual HRESULT get_hexcolor(BSTR* text) = 0;
    virtual HRESULT remove() = 0;
    virtual HRESULT moveUp() = 0;
    virtual HRESULT moveDown() = 0;
};
