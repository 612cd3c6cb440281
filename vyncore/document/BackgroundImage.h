// A background image: a picture file placed as a flat rectangle in model space, used as a tracing
// reference. Images are not geometry objects: they live in the background-image list beside the document
// (BackgroundImageList), the viewports draw them from the texture cached under their key, they give snap
// points, the editor moves, resizes and turns them, and 3DM files keep them in the program's user table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Direct3D.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/BaseParamPlane.h"
#include "objectmodel/BackgroundImageInterfaces.h"
#include "platform/Text.h"

inline constexpr int kBackgroundImageHandleCount = 5;
inline constexpr int kBackgroundImageTurnHandle = 4;
// Sizes at or below this magnitude are no sizes.
inline constexpr double kBackgroundImageMinSize = 1e-12;

class BackgroundImage final
    : public MarshalMonitor<VynIDispatchImpl<IVynBackgroundImage, IExternalConnection>> {
public:
    BackgroundImage();
    // Drops the picture's texture from the display's cache, except during shutdown.
    ~BackgroundImage() override;

    // IVynBackgroundImage.
    HRESULT get_fileName(BSTR* name) override;
    // Null or empty: E_INVALIDARG. A different name is stored, counts a document change and reloads.
    HRESULT put_fileName(BSTR name) override;
    HRESULT get_hidden(VARIANT_BOOL* hidden) override;
    // A change clears every hover flag and counts a document change.
    HRESULT put_hidden(VARIANT_BOOL hidden) override;
    HRESULT get_embedded(VARIANT_BOOL* embedded) override;
    HRESULT put_embedded(VARIANT_BOOL embedded) override;
    // Takes the image out of the list (undoable while an editor exists).
    HRESULT remove() override;
    HRESULT reload() override;
    HRESULT get_frame(IVynCoordinateFrame** frame) override;
    // A frame that cannot be read is ignored.
    HRESULT put_frame(IVynCoordinateFrame* frame) override;
    HRESULT get_Width(double* width) override;
    // Sizes at or below 1e-12 in magnitude are ignored.
    HRESULT put_Width(double width) override;
    HRESULT get_Height(double* height) override;
    HRESULT put_Height(double height) override;

    const platform::WString& GetFileName() const { return m_fileName; }
    // Stores the name without loading anything (the creators load).
    void SetFileNameQuietly(platform::WStringView name) { m_fileName = name; }
    const ParamPlane& GetFrame() const { return m_frame; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    // Stores the placement as it is (no checks) without counting a change; callers count it.
    void SetPlacement(const ParamPlane& frame, double width, double height);
    void SetFrame(const ParamPlane& frame) { m_frame = frame; }
    bool IsHidden() const { return m_hidden; }
    bool IsEmbedded() const { return m_embedded; }
    void SetHiddenQuietly(bool hidden) { m_hidden = hidden; }
    void SetEmbeddedQuietly(bool embedded) { m_embedded = embedded; }
    // The point of the image's plane at local (x, y).
    Point3d PointAt(double x, double y) const { return m_frame.PointAtUV(x, y); }
    Point3d Center() const { return PointAt(m_width / 2, m_height / 2); }

    // The picture: loaded when it decoded to positive pixel sizes.
    bool IsPictureLoaded() const { return m_pixels && !m_pixels->IsEmpty(); }
    std::uint32_t GetPixelWidth() const { return m_pixels ? m_pixels->width : 0; }
    std::uint32_t GetPixelHeight() const { return m_pixels ? m_pixels->height : 0; }
    const std::shared_ptr<const TextureBitmap>& GetPixels() const { return m_pixels; }
    // The bytes the picture was decoded from when it came from a model (else empty).
    const std::vector<std::uint8_t>& GetPictureBytes() const { return m_pictureBytes; }
    // Decodes the file or the bytes in place of the current picture; false (no picture, the reason
    // logged) when it cannot be read or decoded.
    bool LoadPictureFile(const platform::WString& path);
    bool LoadPictureBytes(std::vector<std::uint8_t> bytes);
    // The picture file again, from the path the name resolves to beside the current document; nothing
    // changes when no file is there.
    void Reload();
    // The texture cache's key of this image's picture.
    const platform::WString& GetTextureKey() const { return m_textureKey; }

    // Editor state.
    bool beingEdited = false;
    bool bodyHovered = false;
    bool handlesShown = false;
    bool handleHovered[kBackgroundImageHandleCount] = {false, false, false, false, false};
    void ClearHover();
    bool IsHovered() const;

private:
    void DropTexture() const;

    platform::WString m_fileName;
    ParamPlane m_frame;
    double m_width = 0;
    double m_height = 0;
    bool m_hidden = false;
    bool m_embedded = false;
    std::shared_ptr<const TextureBitmap> m_pixels;
    std::vector<std::uint8_t> m_pictureBytes;
    platform::WString m_textureKey;
};

// The text "$$BackgroundImage$$" and a number no other image of the run gets.
platform::WString GetBackgroundImageTextureKey(const BackgroundImage* image);

// A new image of the file name, its picture loaded from the path the name resolves to beside the document
// (documentPath: the current document's file, may be empty). The image exists even without a picture.
HRESULT CreateBackgroundImageFromFile(platform::WStringView fileName, platform::WStringView documentPath,
                                      BackgroundImage** out);
// A new image decoded from the bytes; *out is null when they do not decode.
HRESULT CreateBackgroundImageFromBytes(std::vector<std::uint8_t> bytes, BackgroundImage** out);

// The size (w, h) fitted to a picture of p × q pixels so that it covers the requested rectangle: the side
// whose proportion is larger wins; a side below 1e-12 follows the other.
void FitBackgroundImageSize(double& w, double& h, double p, double q);
