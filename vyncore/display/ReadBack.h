// Read-back of the current render target into system memory, for callers that scan its pixels (the
// hit-test map) or want it as a bitmap (a viewport on the clipboard).
#pragma once

#include "display/Direct3D.h"

// Holds the record's read-back surface locked while the caller reads it; unlocks when destroyed.
class LockableSurface {
public:
    LockableSurface() = default;
    ~LockableSurface();
    LockableSurface(const LockableSurface&) = delete;
    LockableSurface& operator=(const LockableSurface&) = delete;

    // Copies the current render target, which must be width × height, and hands out its pixels: 32-bit
    // X8R8G8B8, top row first, rows pitch bytes apart.
    HRESULT Lock(DeviceRecord& record, std::uint32_t width, std::uint32_t height, std::int32_t& pitch,
                 const std::uint8_t*& pixels);
    HRESULT Unlock();
    bool IsLocked() const { return m_locked; }

private:
    ReadBackSurface* m_surface = nullptr;
    bool m_locked = false;
};
