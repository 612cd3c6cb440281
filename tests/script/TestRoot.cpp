/*
 * Describes ITestRoot to the dispatch layer, so that scripts can call its members by name, and
 * makes the objects that TestRoot hands out.
 */
#include "TestRoot.h"

TypeLib& ITestRoot::TypeLibrary() {
    static TypeLib lib(TypeLibAttributes{u"TestLib", GUID_NULL, 1, 0, 0x409, u"test"},
                       {{u"ITestRoot", ITestRoot::kIid, nullptr, true}}, {});
    return lib;
}

// Order matters: dispids follow it from 1, so add, the fourth entry, has dispid 4, which the
// dispatch test expects.
VYN_DESCRIBE_INTERFACE(ITestRoot) {
    b.PropertyGet<&ITestRoot::get_vectorMath>(u"vectorMath")
        .Method<&ITestRoot::createList>(u"createList")
        .Method<&ITestRoot::createPoint2D>(u"createPoint2D")
        .Method<&ITestRoot::add>(u"add")
        .Method<&ITestRoot::fail>(u"fail")
        .PropertyGet<&ITestRoot::get_geometryDatabase>(u"geometryDatabase")
        .Property<&ITestRoot::get_counter, &ITestRoot::put_counter>(u"counter");
}

HRESULT TestRoot::get_vectorMath(IVynVectorMath** out) {
    if (!out)
        return E_POINTER;
    *out = MakeCom<VectorMathObject>().Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT TestRoot::get_geometryDatabase(IDispatch** out) {
    if (!out)
        return E_POINTER;
    return geometryDatabase.CopyTo(out);
}
