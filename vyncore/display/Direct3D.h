// The renderer singleton. On this platform it stands on OpenGL 3.3 core through EGL; Create makes sure a
// context can be made (surfaceless, so no display server is needed) and keeps the EGL display.
#pragma once

namespace display_detail {
struct EglState;
}

class Direct3D {
public:
    Direct3D();
    ~Direct3D();
    Direct3D(const Direct3D&) = delete;
    Direct3D& operator=(const Direct3D&) = delete;

    // True when the renderer exists: an OpenGL 3.3 core context could be made. Each failure is logged.
    bool Create();
    bool IsCreated() const { return m_created; }

private:
    display_detail::EglState* m_egl;
    bool m_created = false;
};

// The renderer singleton, made on first use.
Direct3D* GetDirect3D();
