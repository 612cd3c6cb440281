#include "display/Direct3D.h"

#include "core/Log.h"
#include "core/Singletons.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace display_detail {
struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};
} // namespace display_detail

namespace {

Direct3D* g_direct3D = nullptr;

void DestroyDirect3D() {
    delete g_direct3D;
    g_direct3D = nullptr;
}

} // namespace

Direct3D::Direct3D() : m_egl(new display_detail::EglState) {}

Direct3D::~Direct3D() {
    if (m_egl->display != EGL_NO_DISPLAY) {
        eglMakeCurrent(m_egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_egl->context != EGL_NO_CONTEXT)
            eglDestroyContext(m_egl->display, m_egl->context);
        eglTerminate(m_egl->display);
    }
    delete m_egl;
}

bool Direct3D::Create() {
    if (m_created)
        return true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
                             ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                             : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) {
        VYN_LOG("Unable to get a surfaceless EGL display");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        VYN_LOG("eglInitialize failed, error 0x" << std::hex << eglGetError() << std::dec);
        return false;
    }
    m_egl->display = display;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        // Surfaceless displays may offer configs without pbuffers only.
        const EGLint anySurface[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        if (!eglChooseConfig(display, anySurface, &config, 1, &count) || count < 1) {
            VYN_LOG("No EGL configuration renders OpenGL");
            return false;
        }
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        VYN_LOG("eglBindAPI(EGL_OPENGL_API) failed");
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        VYN_LOG("eglCreateContext for OpenGL 3.3 core failed, error 0x" << std::hex << eglGetError()
                                                                        << std::dec);
        return false;
    }
    m_egl->context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        VYN_LOG("eglMakeCurrent without a surface failed, error 0x" << std::hex << eglGetError() << std::dec);
        return false;
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    m_created = true;
    return true;
}

Direct3D* GetDirect3D() {
    if (!g_direct3D) {
        g_direct3D = new Direct3D;
        core::SingletonObjectRegistry::RegisterObject(DestroyDirect3D);
    }
    return g_direct3D;
}
