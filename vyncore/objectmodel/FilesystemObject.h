// The component "filesystem" of the root object (IVynFilesystemOM): file names for scripts (the next
// numbered name, a shortened path for display, the name part of a path) and the system's open and save
// dialogs over the main window. It holds no state.
#pragma once

#include <cstdint>

#include "factory/VynIDispatchImpl.h"
#include "objectmodel/TypeLibrary.h"

struct IVynFilesystemOM : IDispatch {
    static constexpr IID kIid = IID_IVynFilesystemOM;
    using InterfaceBase = IDispatch;
    virtual HRESULT incrementFileName(BSTR fileName, BSTR* result) = 0;
    virtual HRESULT getCompactPath(BSTR fileName, std::uint32_t numChars, BSTR* result) = 0;
    virtual HRESULT getFileNameFromPath(BSTR fullPath, BSTR* result) = 0;
    virtual HRESULT getOpenFileName(BSTR title, BSTR filters, BSTR* result) = 0;
    virtual HRESULT getSaveFileName(BSTR title, BSTR filters, BSTR* result) = 0;
};

class FilesystemObject final : public VynIDispatchImpl<IVynFilesystemOM> {
public:
    // Null or empty: E_INVALIDARG; E_FAIL when the name has no next number.
    HRESULT incrementFileName(BSTR fileName, BSTR* result) override;
    HRESULT getCompactPath(BSTR fileName, std::uint32_t numChars, BSTR* result) override;
    HRESULT getFileNameFromPath(BSTR fullPath, BSTR* result) override;
    // The chosen full path, or an empty text when the user cancelled (S_OK both ways). Filters are given
    // as "name|pattern|name|pattern…"; the first one is selected.
    HRESULT getOpenFileName(BSTR title, BSTR filters, BSTR* result) override;
    HRESULT getSaveFileName(BSTR title, BSTR filters, BSTR* result) override;
};

// The process's filesystem component (made on first use).
FilesystemObject* GetFilesystemObject();
