// The script face of a background image: a picture placed as a rectangle in model space.
#pragma once

#include "com/Dispatch.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/TypeLibrary.h"

struct IVynBackgroundImage : IDispatch {
    static constexpr IID kIid = IID_IVynBackgroundImage;
    using InterfaceBase = IDispatch;
    // By COM convention the caller owns the returned string and frees it with SysFreeString; the
    // string given to put_fileName stays the caller's.
    virtual HRESULT get_fileName(BSTR* name) = 0;
    virtual HRESULT put_fileName(BSTR name) = 0;
    // VARIANT_BOOL true is -1, so compare with 0 rather than with 1.
    virtual HRESULT get_hidden(VARIANT_BOOL* hidden) = 0;
    virtual HRESULT put_hidden(VARIANT_BOOL hidden) = 0;
    virtual HRESULT get_embedded(VARIANT_BOOL* embedded) = 0;
    virtual HRESULT put_embedded(VARIANT_BOOL embedded) = 0;
    virtual HRESULT remove() = 0;
    virtual HRESULT reload() = 0;
    // The getter hands out a counted reference that the caller releases; the setter takes the
    // pointer without passing ownership.
    virtual HRESULT get_frame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT put_frame(IVynCoordinateFrame* frame) = 0;
    virtual HRESULT get_Width(double* width) = 0;
    virtual HRESULT put_Width(double width) = 0;
    virtual HRESULT get_Height(double* height) = 0;
    virtual HRESULT put_Height(double height) = 0;
};
