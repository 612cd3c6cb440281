// The script face of one bitmap (IVynImage): a screenshot or other picture a script can save.
//   save(fileName): writes the picture with the writer of the name's extension; E_INVALIDARG for an
//     empty name, E_FAIL for an empty picture, when no writer takes the extension or the file cannot be
//     written (then no file, not even a partial one, is left).
//   getSaveFileName(default): the save-image dialog from the default name; the chosen path, or "".
#pragma once

#include "factory/VynIDispatchImpl.h"
#include "objectmodel/TypeLibrary.h"
#include "ui/DibBitmap.h"

struct IVynImage : IDispatch {
    static constexpr IID kIid = IID_IVynImage;
    using InterfaceBase = IDispatch;
    virtual HRESULT save(BSTR fileName) = 0;
    virtual HRESULT getSaveFileName(BSTR defaultName, BSTR* path) = 0;
};

class ImageObject final : public VynIDispatchImpl<IVynImage> {
public:
    ImageObject() = default;
    explicit ImageObject(DibBitmap bitmap) : m_bitmap(std::move(bitmap)) {}
    DibBitmap& GetBitmap() { return m_bitmap; }
    HRESULT save(BSTR fileName) override;
    HRESULT getSaveFileName(BSTR defaultName, BSTR* path) override;

private:
    DibBitmap m_bitmap;
};
