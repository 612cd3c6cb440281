// Script interfaces of B-reps and their faces.
#pragma once

#include "objectmodel/GeomObjectInterfaces.h"

#include "objectmodel/ScriptValueInterfaces.h"

// COM callers reach these methods by vtable slot, in declaration order after the inherited ones,
// so a method inserted or moved here breaks binaries built against the old order.
struct IVynBRep : IVynGeomObject {
    static constexpr IID kIid = IID_IVynBRep;
    using InterfaceBase = IVynGeomObject;
    virtual HRESULT getEdges(IVynObjectList** list) = 0;
    virtual HRESULT getFaces(IVynObjectList** list) = 0;
    virtual HRESULT getJoinedEdges(IVynObjectList** list) = 0;
    virtual HRESULT getNakedEdges(IVynObjectList** list) = 0;
    virtual HRESULT getSeamEdges(IVynObjectList** list) = 0;
};

struct IVynFace : IVynGeomObject {
    static constexpr IID kIid = IID_IVynFace;
    using InterfaceBase = IVynGeomObject;
    virtual HRESULT getEdges(IVynObjectList** list) = 0;
    virtual HRESULT getJoinedEdges(IVynObjectList** list) = 0;
    virtual HRESULT getNakedEdges(IVynObjectList** list) = 0;
    virtual HRESULT getSeamEdges(IVynObjectList** list) = 0;
    // Loops come back as an IVynList, unlike the edge queries, whose results are IVynObjectList.
    virtual HRESULT getLoops(IVynList** list) = 0;
};
