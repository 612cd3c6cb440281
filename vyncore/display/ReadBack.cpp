/*
 * Copies the current render target into a system-memory surface kept on the device record, so that
 * repeated reads of one size reuse the same memory. LockableSurface fills that surface and lends
 * out its pixels; CopyRenderTargetToBitmap goes through it to build a bitmap with storage of its
 * own. The lock is only a flag on the object, while the pixels belong to the record.
 */
#include "display/ReadBack.h"

#include "core/Log.h"

#include <cstring>

LockableSurface::~LockableSurface() {
    Unlock();
}

HRESULT LockableSurface::Lock(DeviceRecord& record, std::uint32_t width, std::uint32_t height,
                              std::int32_t& pitch, const std::uint8_t*& pixels) {
    pixels = nullptr;
    if (m_locked) {
        VYN_LOG("Lock - already locked");
        return E_FAIL;
    }
    if (!record.device) {
        VYN_LOG("Device is NULL");
        return E_FAIL;
    }
    std::shared_ptr<DeviceSurface> target = record.device->GetRenderTarget();
    if (!target) {
        VYN_LOG("BackBuffer is NULL");
        return E_FAIL;
    }
    const PixelFormat format = target->Format();
    // Callers read the pixels as width × height 32-bit values, so another size or format is
    // refused, not scaled or converted.
    if (target->Width() != width || target->Height() != height ||
        (format != PixelFormat::X8R8G8B8 && format != PixelFormat::A8R8G8B8)) {
        VYN_LOG("Surface type or size mismatch");
        return E_FAIL;
    }
    auto& surface = record.lockableSurface;
    // A new size replaces the record's surface, which frees the pixels handed out from the old
    // one.
    if (!surface || surface->width != width || surface->height != height) {
        auto made = std::make_unique<ReadBackSurface>();
        made->width = width;
        made->height = height;
        made->pixels.resize(std::size_t(width) * height * 4);
        surface = std::move(made);
    }
    HRESULT hr = record.device->ReadRenderTarget(target, surface->pixels.data(), surface->Pitch());
    if (FAILED(hr)) {
        VYN_LOG("GetRenderTargetData failed hr = " << hr);
        return hr;
    }
    m_surface = surface.get();
    m_locked = true;
    pitch = surface->Pitch();
    pixels = surface->pixels.data();
    return S_OK;
}

HRESULT LockableSurface::Unlock() {
    // Nothing is released here, so the destructor may call this again after an explicit Unlock.
    m_locked = false;
    m_surface = nullptr;
    return S_OK;
}

bool Direct3D::CopyRenderTargetToBitmap(DeviceRecord& record, TextureBitmap& bitmap) {
    bitmap = TextureBitmap{};
    if (!record.device)
        return false;
    std::shared_ptr<DeviceSurface> target = record.device->GetRenderTarget();
    if (!target) {
        VYN_LOG("BackBuffer is NULL");
        return false;
    }
    const std::uint32_t w = target->Width(), h = target->Height();
    LockableSurface lockable;
    std::int32_t pitch = 0;
    const std::uint8_t* pixels = nullptr;
    if (FAILED(lockable.Lock(record, w, h, pitch, pixels)))
        return false;
    // A top-down bitmap: the target's top row is the bitmap's first row, so the picture stays upright.
    bitmap.width = w;
    bitmap.height = h;
    bitmap.pixels.resize(std::size_t(w) * h * 4);
    for (std::uint32_t r = 0; r < h; ++r) {
        // The pitch is in bytes, so the row is found before the cast to 32-bit pixels. The mask
        // then clears the top byte: 0xFF336699 becomes 0x00336699.
        const auto* source = reinterpret_cast<const std::uint32_t*>(pixels + std::ptrdiff_t(r) * pitch);
        std::uint32_t* row = bitmap.Row(r);
        for (std::uint32_t x = 0; x < w; ++x)
            row[x] = source[x] & 0x00FFFFFFu;
    }
    lockable.Unlock();
    return true;
}
