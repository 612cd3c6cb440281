/*
 * Lets a script save one bitmap to a file and ask the user for a path; the two calls are
 * independent, so the script itself passes the chosen path to save.
 */
#include "ui/ScriptImage.h"

#include "com/BStr.h"
#include "core/Log.h"
#include "ui/ImageCodecs.h"
#include "ui/ImageFileDialogs.h"

VYN_DESCRIBE_INTERFACE(IVynImage) {
    using I = IVynImage;
    b.At(1).Method<&I::save>(u"save");
    b.At(2).Method<&I::getSaveFileName>(u"getSaveFileName").Default(0, Variant::String(u""));
}

HRESULT ImageObject::save(BSTR fileName) {
    const platform::WStringView name = BStrView(fileName);
    if (name.empty())
        return E_INVALIDARG;
    if (m_bitmap.IsEmpty())
        return E_FAIL; // nothing was written
    std::string error;
    const HRESULT hr = SaveImage(m_bitmap, name, {}, &error);
    if (FAILED(hr))
        VYN_LOG("Image not saved to " << platform::ToUtf8(name) << ": " << error);
    return hr;
}

HRESULT ImageObject::getSaveFileName(BSTR defaultName, BSTR* path) {
    if (!path)
        return E_POINTER;
    *path = nullptr;
    // The string goes in as the suggested name and comes back as the choice. When the dialog gives
    // none it is cleared, so the script sees an empty string with S_OK.
    platform::WString chosen(BStrView(defaultName));
    if (!GetSaveImageFileName(chosen))
        chosen.clear();
    *path = SysAllocStringLen(chosen.data(), std::uint32_t(chosen.size()));
    return *path ? S_OK : E_OUTOFMEMORY;
}
