/*
 * Holds the picture, placement and flags of a tracing image and exposes them to scripts as COM
 * properties. Property writes that take effect count a document change, while SetPlacement leaves
 * that to its caller. Creation from a file and Reload resolve the file name to a path and hand it
 * to LoadPictureFile; bytes from a model come in through LoadPictureBytes instead. Both loaders
 * first drop the cached texture, because the cache key belongs to the image and stays the same
 * when its pixels change. A failed decode leaves the image without a picture.
 */
#include "document/BackgroundImage.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include "com/BStr.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "display/ViewportManager.h"
#include "document/BackgroundImageList.h"
#include "document/BackgroundImagePicture.h"
#include "document/BackgroundImageUndoRecord.h"
#include "document/GeometryDatabase.h"
#include "document/UserData3dm.h"
#include "geometry/ScriptValueObjects.h"

namespace {

// Counts up and is not reset, so a removed image's key does not pass to a new one. It is atomic so
// that images constructed on different threads still get different numbers.
std::atomic<std::uint64_t> g_nextImageNumber{1};

platform::WString CurrentDocumentPath() {
    const GeometryDatabase* document = GetGeometryDatabase();
    return document ? document->GetCurrentFileName() : platform::WString();
}

} // namespace

BackgroundImage::BackgroundImage()
    : m_textureKey(u"$$BackgroundImage$$" + platform::FromUtf8(std::to_string(g_nextImageNumber++))) {}

BackgroundImage::~BackgroundImage() {
    DropTexture();
}

// Skips the call once g_ShuttingDown is set, so an image destroyed late does not reach into the
// display.
void BackgroundImage::DropTexture() const {
    if (!g_ShuttingDown)
        GetDirect3D()->RemoveCachedTexture(m_textureKey);
}

HRESULT BackgroundImage::get_fileName(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(m_fileName);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT BackgroundImage::put_fileName(BSTR name) {
    const platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    // Writing the same name again does nothing; a script that wants the file read again has to
    // call reload. A new name that resolves to no file is still stored, and the old picture stays.
    if (text != m_fileName) {
        m_fileName = text;
        IncrementDatabaseRevision();
        Reload();
    }
    return S_OK;
}

HRESULT BackgroundImage::get_hidden(VARIANT_BOOL* hidden) {
    if (!hidden)
        return E_POINTER;
    *hidden = m_hidden ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT BackgroundImage::put_hidden(VARIANT_BOOL hidden) {
    const bool value = hidden != VARIANT_FALSE;
    if (value != m_hidden) {
        // A flag left set here would count as hover again as soon as the image is shown.
        ClearHover();
        m_hidden = value;
        IncrementDatabaseRevision();
    }
    return S_OK;
}

HRESULT BackgroundImage::get_embedded(VARIANT_BOOL* embedded) {
    if (!embedded)
        return E_POINTER;
    *embedded = m_embedded ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT BackgroundImage::put_embedded(VARIANT_BOOL embedded) {
    const bool value = embedded != VARIANT_FALSE;
    if (value != m_embedded) {
        m_embedded = value;
        IncrementDatabaseRevision();
    }
    return S_OK;
}

HRESULT BackgroundImage::remove() {
    // The list may hold the last other reference, so this one keeps the object alive until the
    // method returns.
    ComPtr<BackgroundImage> keep(this);
    BackgroundImageList& list = GetBackgroundImageList();
    const int index = list.IndexOf(this);
    if (index < 0)
        return S_OK;
    // Taken while the image is still in the list, since the predecessor records its place for
    // undo. It is null for the first image.
    BackgroundImage* predecessor = index > 0 ? list.images[std::size_t(index) - 1].Get() : nullptr;
    AddBackgroundImageUndoRecord(BackgroundImageUndoRecord::MakeRemoved(this, predecessor));
    list.Remove(this);
    IncrementDatabaseRevision();
    return S_OK;
}

HRESULT BackgroundImage::reload() {
    Reload();
    return S_OK;
}

HRESULT BackgroundImage::get_frame(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    return CreateScriptCoordinateFrame(m_frame, frame);
}

HRESULT BackgroundImage::put_frame(IVynCoordinateFrame* frame) {
    ParamPlane plane;
    if (frame && SUCCEEDED(ScriptFrameToParamPlane(frame, &plane))) {
        m_frame = plane;
        IncrementDatabaseRevision();
    }
    return S_OK;
}

HRESULT BackgroundImage::get_Width(double* width) {
    if (!width)
        return E_POINTER;
    *width = m_width;
    return S_OK;
}

HRESULT BackgroundImage::put_Width(double width) {
    if (std::fabs(width) > kBackgroundImageMinSize) {
        m_width = width;
        IncrementDatabaseRevision();
    }
    return S_OK;
}

HRESULT BackgroundImage::get_Height(double* height) {
    if (!height)
        return E_POINTER;
    *height = m_height;
    return S_OK;
}

HRESULT BackgroundImage::put_Height(double height) {
    if (std::fabs(height) > kBackgroundImageMinSize) {
        m_height = height;
        IncrementDatabaseRevision();
    }
    return S_OK;
}

void BackgroundImage::SetPlacement(const ParamPlane& frame, double width, double height) {
    m_frame = frame;
    m_width = width;
    m_height = height;
}

bool BackgroundImage::LoadPictureFile(const platform::WString& path) {
    DropTexture();
    m_pixels.reset();
    // Bytes of an earlier embedded picture would no longer match the pixels of the file.
    m_pictureBytes.clear();
    auto pixels = std::make_shared<TextureBitmap>();
    std::string reason;
    if (!DecodeBackgroundImageFile(platform::ToUtf8(path), *pixels, reason)) {
        core::WriteLog("Background image: " + reason);
        return false;
    }
    m_pixels = std::move(pixels);
    return true;
}

bool BackgroundImage::LoadPictureBytes(std::vector<std::uint8_t> bytes) {
    DropTexture();
    m_pixels.reset();
    auto pixels = std::make_shared<TextureBitmap>();
    std::string reason;
    if (!DecodeBackgroundImageBytes(bytes.data(), bytes.size(), *pixels, reason)) {
        core::WriteLog("Background image: the embedded picture of " + platform::ToUtf8(m_fileName) +
                       " cannot be decoded: " + reason);
        m_pictureBytes.clear();
        return false;
    }
    m_pixels = std::move(pixels);
    // Kept only after a successful decode, so that the stored bytes and the pixels stay in step.
    m_pictureBytes = std::move(bytes);
    return true;
}

void BackgroundImage::Reload() {
    const platform::WString path = ResolveBackgroundImagePath(m_fileName, CurrentDocumentPath());
    if (path.empty())
        return;
    LoadPictureFile(path);
    InvalidateViewports();
}

void BackgroundImage::ClearHover() {
    bodyHovered = false;
    for (bool& flag : handleHovered)
        flag = false;
}

bool BackgroundImage::IsHovered() const {
    if (bodyHovered)
        return true;
    // Handle flags count only while the handles are shown; the body flag counts regardless.
    if (handlesShown)
        for (bool flag : handleHovered)
            if (flag)
                return true;
    return false;
}

platform::WString GetBackgroundImageTextureKey(const BackgroundImage* image) {
    return image ? image->GetTextureKey() : platform::WString();
}

HRESULT CreateBackgroundImageFromFile(platform::WStringView fileName, platform::WStringView documentPath,
                                      BackgroundImage** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<BackgroundImage> image = MakeCom<BackgroundImage>();
    if (!image)
        return E_OUTOFMEMORY;
    // put_fileName would count a document change and resolve the name against the current document
    // instead of documentPath.
    image->SetFileNameQuietly(fileName);
    const platform::WString path = ResolveBackgroundImagePath(fileName, documentPath);
    if (path.empty())
        core::WriteLog("Background image: the picture " + platform::ToUtf8(fileName) + " is not found");
    else
        image->LoadPictureFile(path);
    *out = image.Detach();
    return S_OK;
}

HRESULT CreateBackgroundImageFromBytes(std::vector<std::uint8_t> bytes, BackgroundImage** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<BackgroundImage> image = MakeCom<BackgroundImage>();
    if (!image)
        return E_OUTOFMEMORY;
    // Bytes that do not decode are not reported as a COM failure, so callers must test *out as
    // well as the result.
    if (!image->LoadPictureBytes(std::move(bytes)))
        return S_OK;
    *out = image.Detach();
    return S_OK;
}

// Grows one side to the picture's proportion and keeps the other. For 200 × 100 pixels, a 4 × 1
// request has 2 < 4, so h becomes 4 * 100 / 200 = 2; a 1 × 3 request has w become 3 * 200 / 100 =
// 6. A missing h is tested before w / h, which avoids dividing by zero. p and q must be positive.
void FitBackgroundImageSize(double& w, double& h, double p, double q) {
    if (w >= kBackgroundImageMinSize) {
        if (h < kBackgroundImageMinSize || p / q < w / h) {
            h = w * q / p;
            return;
        }
    }
    w = h * p / q;
}
