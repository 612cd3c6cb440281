// A small root object for script tests: it makes the script value objects, lists and the vector math
// object, and has members that fail, until the real object model exists.
#pragma once

#include "core/VectorMath.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/List.h"
#include "geometry/ScriptValueObjects.h"

struct ITestRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{5d0c8f36-8a7e-4f7b-9f55-3c1d2b9e0a71}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT get_vectorMath(IVynVectorMath** out) = 0;
    virtual HRESULT createList(IVynList** out) = 0;
    virtual HRESULT createPoint2D(double x, double y, IVynPoint2D** out) = 0;
    virtual HRESULT add(double a, double b, double* sum) = 0;
    virtual HRESULT fail(std::int32_t code) = 0;
    virtual HRESULT get_geometryDatabase(IDispatch** out) = 0;
    virtual HRESULT get_counter(std::int32_t* value) = 0;
    virtual HRESULT put_counter(std::int32_t value) = 0;
};

class TestRoot final : public VynIDispatchImpl<ITestRoot> {
public:
    HRESULT get_vectorMath(IVynVectorMath** out) override;
    HRESULT createList(IVynList** out) override { return CreateScriptListObject(out); }
    HRESULT createPoint2D(double x, double y, IVynPoint2D** out) override {
        return CreateScriptPoint2D(x, y, out);
    }
    HRESULT add(double a, double b, double* sum) override {
        if (!sum)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    HRESULT fail(std::int32_t code) override { return static_cast<HRESULT>(code); }
    HRESULT get_geometryDatabase(IDispatch** out) override;
    HRESULT get_counter(std::int32_t* value) override {
        *value = m_counter;
        return S_OK;
    }
    HRESULT put_counter(std::int32_t value) override {
        m_counter = value;
        return S_OK;
    }

    ComPtr<IDispatch> geometryDatabase; // what "gd" names; null: none

private:
    std::int32_t m_counter = 0;
};
