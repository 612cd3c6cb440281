// Implements a Direct3D-style render device on an OpenGL 3.3 core context obtained through EGL,
// with an X11 display or headless. The render system passes its one context to the devices, and
// their surfaces, buffers and textures hold it too. State, texture, light, matrix and buffer
// setters record what they get; PrepareDraw turns the record into a program, uniforms and GL state
// before a draw. Draws go to a framebuffer object, and Present copies a target to a window. The
// native display must be set before the system is created, and destroying the system ends the
// context for every holder.
#define GL_GLEXT_PROTOTYPES 1
#include "display/GlDevice.h"

#include "core/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The X11 display, or null for headless rendering. MakeContext reads it when a context is made, so
// a later change does not affect a context that already exists.
void* g_nativeDisplay = nullptr;

// The EGL display and the one context every GL object of the process lives in. Objects hold it, so the
// context outlives them all.
struct GlContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Used for the context and for the window surfaces alike, since EGL requires a surface and the
    // context bound to it to be compatible.
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    // True when the display was handed in by the window layer. Present shows something only then,
    // and Release leaves such a display open.
    bool x11 = false;
    // One surface for each native window, made by the first successful Present to it and kept
    // until Release.
    std::map<std::uintptr_t, EGLSurface> windowSurfaces;

    // Also cleans up a context that MakeContext gave up on half way. After an explicit Release it
    // finds no display and does nothing.
    ~GlContext() { Release(); }
    // Ends the context with what it made. The render system does this when it goes: a resource kept
    // beyond it (a buffer some cache still holds) then frees nothing, since the display it was made on may
    // be closed by then.
    void Release() {
        if (display == EGL_NO_DISPLAY)
            return;
        // Unbound first, because EGL only marks a context or surface that is still current and
        // destroys it later.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        for (auto& [window, surface] : windowSurfaces)
            eglDestroySurface(display, surface);
        windowSurfaces.clear();
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        context = EGL_NO_CONTEXT;
        // The X11 platform display is shared with the window layer; only the surfaceless one is ours.
        if (!x11)
            eglTerminate(display);
        display = EGL_NO_DISPLAY;
    }
    bool Alive() const { return display != EGL_NO_DISPLAY; }
    // Binds the context without a surface unless it is current already. No surface is needed
    // because drawing goes to framebuffer objects; once the context has been released the call
    // does nothing.
    void MakeCurrent() const {
        if (Alive() && eglGetCurrentContext() != context)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
};
using ContextPtr = std::shared_ptr<GlContext>;

// Empties GL's error queue, so that an error of one call is not blamed on the next. Out of memory
// wins wherever it stands in the queue: an invalid enum followed by out of memory gives
// E_OUTOFMEMORY, and so does the reverse order. Any other error gives E_FAIL.
HRESULT GlResult() {
    HRESULT hr = S_OK;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        hr = error == GL_OUT_OF_MEMORY ? E_OUTOFMEMORY : (hr == S_OK ? E_FAIL : hr);
    return hr;
}

// Goes from display to config to context and leaves the context current. Each failure is logged
// and returns null; what was made up to then is undone by the GlContext destructor when ctx goes.
std::shared_ptr<GlContext> MakeContext() {
    auto ctx = std::make_shared<GlContext>();
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        VYN_LOG("eglGetPlatformDisplayEXT is not offered");
        return nullptr;
    }
    // The platform follows from the native display: X11 when one was set, else Mesa's surfaceless
    // platform, which has no windows.
    ctx->x11 = g_nativeDisplay != nullptr;
    ctx->display = ctx->x11 ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, g_nativeDisplay, nullptr)
                            : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (ctx->display == EGL_NO_DISPLAY) {
        VYN_LOG("Unable to get an EGL display");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(ctx->display, &major, &minor)) {
        VYN_LOG("eglInitialize failed, error 0x" << std::hex << eglGetError() << std::dec);
        // Cleared so that the destructor's Release does not unbind from or terminate a display
        // that never was initialised.
        ctx->display = EGL_NO_DISPLAY;
        return nullptr;
    }
    // A mask of 0 asks for no kind of surface, which is what the headless case needs; with X11 the
    // config has to be able to draw to windows.
    const EGLint surfaceType = ctx->x11 ? EGL_WINDOW_BIT : 0;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RED_SIZE,        8,
                                       EGL_GREEN_SIZE,   8,           EGL_BLUE_SIZE,       8,
                                       EGL_ALPHA_SIZE,   0,           EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLint count = 0;
    EGLConfig configs[64] = {};
    // The alpha size of 0 in the request is a minimum, so configs with alpha are returned as well.
    // That is why the loop below has to look for an opaque one.
    if (eglChooseConfig(ctx->display, configAttributes, configs, 64, &count) && count > 0) {
        // Window surfaces need a config of the windows' visual: the opaque one of the screen's depth. The
        // device draws into its own RGBA8 targets, so the config's alpha matters nowhere else.
        ctx->config = configs[0];
        // Does nothing without X11, where the first config stays. With X11 the first config also
        // stays when none of those returned has zero alpha.
        for (EGLint i = 0; ctx->x11 && i < count; ++i) {
            EGLint alpha = 0;
            eglGetConfigAttrib(ctx->display, configs[i], EGL_ALPHA_SIZE, &alpha);
            if (alpha == 0) {
                ctx->config = configs[i];
                break;
            }
        }
    } else {
        // The second attempt drops the colour sizes and the surface type and takes the first
        // config that can render desktop OpenGL.
        const EGLint anySurface[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        if (!eglChooseConfig(ctx->display, anySurface, &ctx->config, 1, &count) || count < 1) {
            VYN_LOG("No EGL configuration renders OpenGL");
            return nullptr;
        }
    }
    // Must come before eglCreateContext, which makes a context of the bound API; EGL's initial
    // binding is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        VYN_LOG("eglBindAPI(EGL_OPENGL_API) failed");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    ctx->context = eglCreateContext(ctx->display, ctx->config, EGL_NO_CONTEXT, contextAttributes);
    if (ctx->context == EGL_NO_CONTEXT) {
        VYN_LOG("eglCreateContext for OpenGL 3.3 core failed, error 0x" << std::hex << eglGetError()
                                                                        << std::dec);
        return nullptr;
    }
    // Current without a surface from the start, so that device creation can issue GL calls at
    // once. This fails where the driver does not support surfaceless contexts.
    if (!eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context)) {
        VYN_LOG("eglMakeCurrent without a surface failed, error 0x" << std::hex << eglGetError() << std::dec);
        return nullptr;
    }
    return ctx;
}

// ---- Resources

class GlSurface final : public DeviceSurface {
public:
    // Expects the context to be current, which the device sees to before it makes one. The storage
    // is a renderbuffer: it can be attached, read and blitted, but not sampled as a texture.
    GlSurface(ContextPtr ctx, std::uint32_t w, std::uint32_t h, PixelFormat format)
        : m_ctx(std::move(ctx)), m_width(w), m_height(h), m_format(format) {
        glGenRenderbuffers(1, &m_id);
        glBindRenderbuffer(GL_RENDERBUFFER, m_id);
        // D24S8 gets a combined depth and stencil store; any other format is kept as RGBA8.
        glRenderbufferStorage(GL_RENDERBUFFER, format == PixelFormat::D24S8 ? GL_DEPTH24_STENCIL8 : GL_RGBA8,
                              GLsizei(w), GLsizei(h));
    }
    ~GlSurface() override {
        // The surface may outlive the render system. Its GL object has then gone with the context,
        // and no GL call may be made.
        if (!m_ctx->Alive())
            return;
        m_ctx->MakeCurrent();
        glDeleteRenderbuffers(1, &m_id);
    }
    std::uint32_t Width() const override { return m_width; }
    std::uint32_t Height() const override { return m_height; }
    PixelFormat Format() const override { return m_format; }
    GLuint Id() const { return m_id; }

private:
    ContextPtr m_ctx;
    GLuint m_id = 0;
    std::uint32_t m_width, m_height;
    PixelFormat m_format;
};

// A buffer object for vertices or indices alike; the device decides by the target it binds it to.
// The contents are replaced either as a whole, by LockDiscard and Unlock, or in part by Write,
// which is refused while the buffer is mapped.
class GlBuffer final : public DeviceBuffer {
public:
    GlBuffer(ContextPtr ctx, std::uint32_t size) : m_ctx(std::move(ctx)), m_size(size) {
        glGenBuffers(1, &m_id);
        // The copy target is a neutral place to bind for an upload. Binding an index buffer to the
        // element array target instead would change the vertex array object that happens to be
        // bound.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_id);
        glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STREAM_DRAW);
    }
    ~GlBuffer() override {
        if (!m_ctx->Alive())
            return;
        m_ctx->MakeCurrent();
        // A buffer dropped while locked is unmapped before it is deleted.
        if (m_mapped) {
            glBindBuffer(GL_COPY_WRITE_BUFFER, m_id);
            glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        }
        glDeleteBuffers(1, &m_id);
    }
    std::uint32_t Size() const override { return m_size; }
    // Maps the whole buffer for writing and returns the address. The old contents are lost, so the
    // caller has to write all that it will draw. On failure the address is null.
    HRESULT LockDiscard(void** data) override {
        *data = nullptr;
        // A second lock before Unlock is refused, since GL maps a buffer once at a time.
        if (m_mapped)
            return D3DERR_INVALIDCALL;
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_id);
        // Orphaned: a draw still reading the old storage keeps it, the writer gets fresh memory.
        glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, GL_STREAM_DRAW);
        *data = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, m_size,
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        // GlResult is called here for its second effect too: it clears the error that the failed
        // mapping left in the queue.
        if (!*data)
            return FAILED(GlResult()) ? E_OUTOFMEMORY : E_FAIL;
        m_mapped = true;
        return S_OK;
    }
    HRESULT Unlock() override {
        // Unlocking a buffer that is not locked succeeds and does nothing.
        if (!m_mapped)
            return S_OK;
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_id);
        // Cleared before the result is known: after glUnmapBuffer the mapping is gone either way.
        // A false result means that the contents were lost while mapped, and the caller has to
        // fill the buffer again.
        m_mapped = false;
        return glUnmapBuffer(GL_COPY_WRITE_BUFFER) ? S_OK : E_FAIL;
    }
    HRESULT Write(std::uint32_t offset, const void* data, std::uint32_t bytes) override {
        // The range test subtracts instead of adding, since offset + bytes could wrap around in 32
        // bits. With a size of 100 and an offset of 90, 10 bytes are accepted and 11 are refused.
        if (m_mapped || !data || offset > m_size || bytes > m_size - offset)
            return D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_id);
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
        return GlResult();
    }
    GLuint Id() const { return m_id; }

private:
    ContextPtr m_ctx;
    GLuint m_id = 0;
    std::uint32_t m_size;
    bool m_mapped = false;
};

// A 2D or cube texture with a copy of its level 0 in memory. LockRect hands out that copy and
// UnlockRect uploads the whole face from it, so texels the caller leaves alone keep their values
// between locks.
class GlTexture final : public DeviceTexture {
public:
    GlTexture(ContextPtr ctx, std::uint32_t w, std::uint32_t h, PixelFormat format, bool cube, bool mipMaps)
        : m_ctx(std::move(ctx)), m_width(w), m_height(h), m_format(format), m_cube(cube), m_mipMaps(mipMaps) {
        const std::size_t faces = cube ? 6 : 1;
        // Zeroed, so a texture that was never locked has defined texels. The vectors are not
        // resized afterwards, which keeps the addresses LockRect gives out valid as long as the
        // texture lives.
        m_texels.assign(faces, std::vector<std::uint8_t>(std::size_t(w) * h * BytesPerTexel(), 0));
        glGenTextures(1, &m_id);
        const GLenum target = Target();
        glBindTexture(target, m_id);
        for (std::size_t face = 0; face < faces; ++face)
            Upload(std::uint32_t(face), true);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // Without mipmaps the highest level is capped at 0. GL's default of 1000 would make the
        // texture incomplete for a mipmapping filter, because the smaller levels do not exist.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipMaps ? 1000 : 0);
        if (format == PixelFormat::L8) {
            // The single stored channel is read as red, green and blue with alpha 1, so a stored
            // 0.5 samples as (0.5, 0.5, 0.5, 1).
            const GLint grey[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
            glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, grey);
        } else if (format == PixelFormat::X8R8G8B8) {
            // The fourth byte of this format has no meaning as alpha; sampling gives 1 whatever
            // the caller wrote there.
            glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        if (mipMaps)
            glGenerateMipmap(target);
    }
    ~GlTexture() override {
        if (!m_ctx->Alive())
            return;
        m_ctx->MakeCurrent();
        glDeleteTextures(1, &m_id);
    }
    bool IsCube() const override { return m_cube; }
    std::uint32_t Width() const override { return m_width; }
    std::uint32_t Height() const override { return m_height; }
    PixelFormat Format() const override { return m_format; }
    // Makes no GL call; it returns the face's texels and the row length in bytes, without padding.
    // Only level 0 can be locked, and for a 2D texture only face 0.
    HRESULT LockRect(std::uint32_t face, std::uint32_t level, std::int32_t* pitch, void** bits) override {
        *bits = nullptr;
        if (level != 0 || face >= m_texels.size())
            return D3DERR_INVALIDCALL;
        *pitch = std::int32_t(m_width * BytesPerTexel());
        *bits = m_texels[face].data();
        return S_OK;
    }
    // The counterpart of LockRect that makes the written texels visible to draws. Without it they
    // stay in the copy in memory.
    HRESULT UnlockRect(std::uint32_t face, std::uint32_t level) override {
        if (level != 0 || face >= m_texels.size())
            return D3DERR_INVALIDCALL;
        // Binds on the active unit, which PrepareDraw leaves at unit 0. It need not restore the
        // binding, because each draw binds the textures it samples again.
        glBindTexture(Target(), m_id);
        Upload(face, false);
        // The smaller levels are derived from level 0, so they are rebuilt after each change to
        // it. For a cube this is left to GenerateMipSubLevels.
        if (m_mipMaps && !m_cube)
            glGenerateMipmap(GL_TEXTURE_2D);
        return GlResult();
    }
    void GenerateMipSubLevels() override {
        if (!m_mipMaps)
            return;
        glBindTexture(Target(), m_id);
        glGenerateMipmap(Target());
    }
    GLenum Target() const { return m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    GLuint Id() const { return m_id; }

private:
    std::uint32_t BytesPerTexel() const { return m_format == PixelFormat::L8 ? 1 : 4; }
    // Level 0 of the face from its texels; the storage is made once, later uploads overwrite it.
    void Upload(std::uint32_t face, bool allocate) {
        // The six face targets have consecutive values, so the face number is simply added: face 2
        // is the positive y side.
        const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        const bool grey = m_format == PixelFormat::L8;
        // Four-byte texels lie in memory as blue, green, red, alpha; GL_BGRA puts them in the
        // right channels.
        const GLenum format = grey ? GL_RED : GL_BGRA;
        const GLsizei w = GLsizei(m_width), h = GLsizei(m_height);
        // Rows are packed without padding. A grey texture 5 texels wide has rows of 5 bytes, while
        // GL's default alignment of 4 would step 8 bytes from row to row and skew the image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (allocate)
            glTexImage2D(target, 0, grey ? GL_R8 : GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE,
                         m_texels[face].data());
        else
            glTexSubImage2D(target, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, m_texels[face].data());
    }

    ContextPtr m_ctx;
    GLuint m_id = 0;
    std::uint32_t m_width, m_height;
    PixelFormat m_format;
    bool m_cube, m_mipMaps;
    std::vector<std::vector<std::uint8_t>> m_texels; // level 0 of each face, as locked
};

// Holds no GL object, just a copy of the record; applying the block goes through the same
// ApplyStates as a plain record.
class GlStateBlock final : public DeviceStateBlock {
public:
    explicit GlStateBlock(const RenderStateRecord& record) : m_record(record) {}
    const RenderStateRecord& Record() const override { return m_record; }

private:
    RenderStateRecord m_record;
};

// ---- The shader family: one program whose uniforms the state record chooses.

const char* const kVertexShader = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inUv;
// uWorld holds world times view (the device multiplies them once, not every vertex twice).
uniform mat4 uWorld, uProjection, uTextureMatrix0, uTextureMatrix1;
#ifndef VYN_FIXED_STAGES
uniform int uTexSource0, uTexSource1, uTexTransformCount0, uTexTransformCount1;
uniform bool uLocalViewer, uLighting, uNormalize;
#endif
uniform int uLightCount;
uniform vec3 uLightDirection[2]; // in view space, towards the light
uniform vec4 uLightDiffuse[2];
uniform vec2 uPixelShift;
out vec4 vColor;
out vec3 vTex0;
out vec3 vTex1;
vec3 Coordinates(int source, int count, mat4 m, vec3 n, vec4 viewPos) {
    vec3 tc = vec3(inUv, 1.0);
    if (source == 1)
        tc = n;
    else if (source == 2)
        tc = reflect(uLocalViewer ? normalize(viewPos.xyz) : vec3(0.0, 0.0, 1.0), n);
    if (count != 0)
        tc = (m * vec4(tc, 1.0)).xyz;
    return tc;
}
void main() {
    // Row-major matrices uploaded as they are: M * v is v as a row vector times M.
    vec4 viewPos = uWorld * vec4(inPosition, 1.0);
    vec4 clip = uProjection * viewPos;
#ifdef VYN_VERTEX_UV
    // No light and both stages' coordinates from the vertex, untransformed: nothing else to compute.
    vTex0 = vec3(inUv, 1.0);
    vTex1 = vTex0;
    vColor = inColor;
#else
    vec3 viewNormal = mat3(uWorld) * inNormal;
    vec3 n = normalize(viewNormal);
    vTex0 = Coordinates(uTexSource0, uTexTransformCount0, uTextureMatrix0, n, viewPos);
    vTex1 = Coordinates(uTexSource1, uTexTransformCount1, uTextureMatrix1, n, viewPos);
    vColor = inColor;
    if (uLighting) {
        vec3 ln = uNormalize ? n : viewNormal;
        vec3 light = vec3(0.0);
        for (int i = 0; i < uLightCount; ++i)
            light += uLightDiffuse[i].rgb * max(dot(ln, uLightDirection[i]), 0.0);
        vColor = vec4(clamp(inColor.rgb * light, 0.0, 1.0), inColor.a);
    }
#endif
    // Depth 0..1 to GL's −1..1, and pixel centres where the drawing code puts them (integer coordinates).
    clip.z = 2.0 * clip.z - clip.w;
    clip.xy += uPixelShift * clip.w;
    gl_Position = clip;
}
)";

// Built twice: with the alpha test and without it. A shader that may discard makes the rasteriser test depth
// after shading, so draws without the alpha test use the program that cannot discard and meet the depth
// test before the fragment is shaded. Built again for each combination of textures and stages that is
// drawn, with those as constants (VYN_FIXED_STAGES), so that a fragment computes only what its stages use.
const char* const kFragmentShader = R"(
in vec4 vColor;
in vec3 vTex0;
in vec3 vTex1;
uniform sampler2D uTexture2D0, uTexture2D1;
uniform samplerCube uTextureCube0, uTextureCube1;
#ifndef VYN_FIXED_STAGES
uniform int uTextureKind0, uTextureKind1; // 0 none, 1 2D, 2 cube
uniform int uColorOp0, uColorArg10, uColorArg20, uAlphaOp0, uAlphaArg10, uAlphaArg20;
uniform int uColorOp1, uColorArg11, uColorArg21, uAlphaOp1, uAlphaArg11;
#endif
uniform bool uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;
out vec4 outColor;
vec4 Arg(int a, vec4 diffuse, vec4 tex, vec4 current) { return a == 1 ? tex : a == 2 ? current : diffuse; }
vec4 Op(int op, vec4 a1, vec4 a2, vec4 otherwise) {
    if (op == 1) return a1;
    if (op == 2) return a2;
    if (op == 3) return a1 * a2;
    if (op == 4) return a1 + a2;
    if (op == 5) return a1 + a2 - a1 * a2;
    return otherwise;
}
bool Compare(int f, float a, float b) {
    if (f == 0) return false;
    if (f == 1) return a < b;
    if (f == 2) return a == b;
    if (f == 3) return a <= b;
    if (f == 4) return a > b;
    if (f == 5) return a != b;
    if (f == 6) return a >= b;
    return true;
}
void main() {
    vec4 tex0 = vec4(1.0), tex1 = vec4(1.0);
    if (uTextureKind0 == 1) tex0 = texture(uTexture2D0, vTex0.xy);
    else if (uTextureKind0 == 2) tex0 = texture(uTextureCube0, vTex0);
    if (uTextureKind1 == 1) tex1 = texture(uTexture2D1, vTex1.xy);
    else if (uTextureKind1 == 2) tex1 = texture(uTextureCube1, vTex1);
    // A disabled stage 0 passes the diffuse colour; a disabled stage 1 passes stage 0's result.
    vec4 c = clamp(Op(uColorOp0, Arg(uColorArg10, vColor, tex0, vColor), Arg(uColorArg20, vColor, tex0, vColor), vColor), 0.0, 1.0);
    float a = clamp(Op(uAlphaOp0, Arg(uAlphaArg10, vColor, tex0, vColor), Arg(uAlphaArg20, vColor, tex0, vColor), vColor), 0.0, 1.0).a;
    vec4 current = vec4(c.rgb, a);
    c = clamp(Op(uColorOp1, Arg(uColorArg11, vColor, tex1, current), Arg(uColorArg21, vColor, tex1, current), current), 0.0, 1.0);
    a = clamp(Op(uAlphaOp1, Arg(uAlphaArg11, vColor, tex1, current), current, current), 0.0, 1.0).a;
#ifdef VYN_ALPHA_TEST
    if (uAlphaTest && !Compare(uAlphaFunc, floor(a * 255.0 + 0.5), uAlphaRef)) discard;
#endif
    outColor = vec4(c.rgb, a);
}
)";

// The ID colours: the position as the shaded program computes it and the colour as it is, no normal,
// texture coordinates or light (the map draws the model's every vertex again).
const char* const kIdVertexShader = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec4 inColor;
uniform mat4 uWorld, uProjection;
uniform vec2 uPixelShift;
flat out vec4 vColor;
void main() {
    vec4 clip = uProjection * (uWorld * vec4(inPosition, 1.0));
    vColor = inColor;
    clip.z = 2.0 * clip.z - clip.w;
    clip.xy += uPixelShift * clip.w;
    gl_Position = clip;
}
)";

// The ID colours: the provoking vertex's colour as it is, nothing else.
const char* const kIdFragmentShader = R"(
flat in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor; }
)";

// Compiles one stage and returns its id, or 0 after logging the compiler's message. The caller
// deletes the shader once it is linked.
GLuint CompileShader(GLenum type, const char* source, const char* defines = "") {
    GLuint shader = glCreateShader(type);
    // GLSL wants the version line before everything else, so the defines are placed between it and
    // the source. This is how one source yields several variants.
    const char* parts[] = {"#version 330 core\n", defines, source};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        VYN_LOG("Shader compilation failed: " << log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Indexed by the enum's value, so the table has to follow the enum's order. The fragment shader's
// Compare uses the same numbers for the alpha test: 0 is never, 3 less or equal, 7 always.
GLenum GlCompare(CompareFunc f) {
    static const GLenum funcs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return funcs[static_cast<std::uint32_t>(f)];
}
// Indexed by the enum's value; a new factor needs its entry at the same position.
GLenum GlBlend(BlendFactor f) {
    static const GLenum factors[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    return factors[static_cast<std::uint32_t>(f)];
}
// Anything that is neither a point list nor a line list is drawn as triangles.
GLenum GlPrimitive(PrimitiveType type) {
    return type == PrimitiveType::PointList  ? GL_POINTS
           : type == PrimitiveType::LineList ? GL_LINES
                                             : GL_TRIANGLES;
}
GLsizei VertexCount(PrimitiveType type, std::uint32_t primitives) {
    return GLsizei(type == PrimitiveType::PointList  ? primitives
                   : type == PrimitiveType::LineList ? primitives * 2
                                                     : primitives * 3);
}

// The shader family's uniforms, looked up once when the program is linked; the first five in the order of
// TransformKind.
namespace uniform {
// The order carries meaning in three places. The first five follow TransformKind, the seven from
// TexSource0 on match the vertex values, and the thirteen from TextureKind0 on match the stage
// values of a fixed-stages program. Those runs are addressed by first slot plus index, so a slot
// must not be inserted into them without changing PrepareDraw and FixedStagesProgram too.
enum Slot : std::size_t {
    World,
    View,
    Projection,
    TextureMatrix0,
    TextureMatrix1,
    TexSource0,
    TexSource1,
    TexTransformCount0,
    TexTransformCount1,
    LocalViewer,
    Lighting,
    Normalize,
    LightCount,
    LightDirection,
    LightDiffuse,
    PixelShift,
    Texture2D0,
    Texture2D1,
    TextureCube0,
    TextureCube1,
    TextureKind0,
    TextureKind1,
    ColorOp0,
    ColorArg10,
    ColorArg20,
    AlphaOp0,
    AlphaArg10,
    AlphaArg20,
    ColorOp1,
    ColorArg11,
    ColorArg21,
    AlphaOp1,
    AlphaArg11,
    AlphaTest,
    AlphaFunc,
    AlphaRef,
    Count
};
// Parallel to Slot, name by name. The names also go into the constants that FixedStagesProgram
// writes into the source.
const char* const kNames[] = {
    "uWorld",        "uView",         "uProjection",         "uTextureMatrix0",     "uTextureMatrix1",
    "uTexSource0",   "uTexSource1",   "uTexTransformCount0", "uTexTransformCount1", "uLocalViewer",
    "uLighting",     "uNormalize",    "uLightCount",         "uLightDirection",     "uLightDiffuse",
    "uPixelShift",   "uTexture2D0",   "uTexture2D1",         "uTextureCube0",       "uTextureCube1",
    "uTextureKind0", "uTextureKind1", "uColorOp0",           "uColorArg10",         "uColorArg20",
    "uAlphaOp0",     "uAlphaArg10",   "uAlphaArg20",         "uColorOp1",           "uColorArg11",
    "uColorArg21",   "uAlphaOp1",     "uAlphaArg11",         "uAlphaTest",          "uAlphaFunc",
    "uAlphaRef"};
// Catches a name or slot that is missing, but not two that are swapped.
static_assert(std::size(kNames) == Count);
// Ties the matrix slots to TransformKind, since SetTransform casts the kind straight to a slot.
static_assert(std::size_t(TransformKind::Texture1) == TextureMatrix1);
} // namespace uniform

// Reads a state that may never have been set: the record's value, or the default that the caller
// names. PrepareDraw's defaults therefore are the device's initial states.
template <class T> T Or(const std::optional<T>& value, T otherwise) {
    return value ? *value : otherwise;
}

// Keeps the device's state on the CPU side and sends it to GL at each draw, so the order of the
// setters between two draws does not matter except where a later one replaces the same value.
class GlDevice final : public RenderDevice {
    // Declared ahead because the helpers name it in their parameters before its definition further
    // down.
    struct Program;
    // The texture kinds and stage operations, and the coordinate and light switches, that a fixed-stages
    // program builds in.
    static constexpr int kStageValues = 13;
    static constexpr int kVertexValues = 7;

public:
    explicit GlDevice(ContextPtr ctx) : m_ctx(std::move(ctx)) {}
    // Skips the GL calls when the render system has ended the context already, as the objects went
    // with it. Otherwise the targets and buffers are let go first and then what the device made
    // itself. GL ignores the id 0, so a device whose Init stopped early can be destroyed the same
    // way.
    ~GlDevice() override {
        if (!m_ctx->Alive())
            return;
        m_ctx->MakeCurrent();
        m_colorTarget.reset();
        m_depthTarget.reset();
        m_indices.reset();
        m_stream.reset();
        for (const Program& program : m_programs)
            glDeleteProgram(program.id);
        for (const auto& [key, program] : m_fixedStages)
            glDeleteProgram(program.id);
        glDeleteSamplers(4, m_samplers);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteFramebuffers(1, &m_readFramebuffer);
        glDeleteVertexArrays(1, &m_vertexArray);
    }

    // Must succeed once before the device is used. It reads the limits, builds the five general
    // programs, makes the samplers, framebuffers and vertex array, and sets a small render target
    // so that a draw has somewhere to go from the beginning.
    HRESULT Init() {
        m_ctx->MakeCurrent();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        m_caps.maxTextureWidth = m_caps.maxTextureHeight = std::uint32_t(maxSize);
        m_caps.keptBuffers = true;
        const std::string extensions = Extensions();
        // The spaces around the name make it match as a whole word; Extensions puts one on both
        // sides of each name.
        if (extensions.find(" GL_NVX_gpu_memory_info ") != std::string::npos)
            m_memoryQuery = 0x9049; // GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
        else if (extensions.find(" GL_ATI_meminfo ") != std::string::npos)
            m_memoryQuery = 0x87FC; // TEXTURE_FREE_MEMORY_ATI
        // Three vertex and three fragment shaders serve five programs: the table below pairs them
        // by index, and its rows are in the order in which PrepareDraw picks a program.
        const GLuint vs[3] = {CompileShader(GL_VERTEX_SHADER, kVertexShader),
                              CompileShader(GL_VERTEX_SHADER, kVertexShader, "#define VYN_VERTEX_UV\n"),
                              CompileShader(GL_VERTEX_SHADER, kIdVertexShader)};
        const GLuint fs[3] = {CompileShader(GL_FRAGMENT_SHADER, kFragmentShader),
                              CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, "#define VYN_ALPHA_TEST\n"),
                              CompileShader(GL_FRAGMENT_SHADER, kIdFragmentShader)};
        // The vertex and fragment shader of each program.
        static constexpr int kShaders[kProgramCount][2] = {{0, 0}, {0, 1}, {2, 2}, {1, 0}, {1, 1}};
        // One failed shader is enough to give up. The loop after this then links nothing, and the
        // shaders that did compile are still deleted.
        bool linked = std::all_of(std::begin(vs), std::end(vs), [](GLuint id) { return id != 0; }) &&
                      std::all_of(std::begin(fs), std::end(fs), [](GLuint id) { return id != 0; });
        for (int k = 0; k < kProgramCount && linked; ++k)
            linked = Link(vs[kShaders[k][0]], fs[kShaders[k][1]], m_programs[k]);
        // A shader attached to a linked program is only marked here and lives on until that
        // program is deleted; the id 0 is ignored.
        for (GLuint shader : vs)
            glDeleteShader(shader);
        for (GLuint shader : fs)
            glDeleteShader(shader);
        if (!linked)
            return E_FAIL;
        // Makes a program current and points m_uniforms at its locations, ready for the first
        // uniform call.
        UseProgram(m_programs[0]);
        glGenSamplers(4, m_samplers);
        glGenFramebuffers(1, &m_framebuffer);
        glGenFramebuffers(1, &m_readFramebuffer);
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        // Held by the device besides m_colorTarget, and attached until the caller sets a target of
        // its own.
        m_defaultTarget = std::make_shared<GlSurface>(m_ctx, 32, 32, PixelFormat::A8R8G8B8);
        SetRenderTarget(m_defaultTarget);
        // Without a block applied the device draws with the diffuse colour, depth test off.
        m_state.colorOp = StageOp::Disable;
        // Together with the line above this makes both operations pass the vertex colour through;
        // states applied later replace them.
        m_state.alphaOp = StageOp::Disable;
        return GlResult();
    }

    const DeviceCaps& Caps() const override { return m_caps; }
    HRESULT TestCooperativeLevel() override {
        // GL keeps its objects; only a robustness extension can report that the context was lost.
        using ResetStatus = GLenum (*)();
        // Looked up once for the process. Where the function is not offered, the device counts as
        // present.
        static auto getStatus =
            reinterpret_cast<ResetStatus>(eglGetProcAddress("glGetGraphicsResetStatusARB"));
        if (getStatus) {
            m_ctx->MakeCurrent();
            if (getStatus() != GL_NO_ERROR)
                return D3DERR_DEVICELOST;
        }
        return S_OK;
    }
    HRESULT Reset() override {
        m_ctx->MakeCurrent();
        return S_OK;
    }
    void EvictManagedResources() override {}
    std::uint64_t AvailableTextureMemory() override {
        if (!m_memoryQuery) // no memory query: as much as one texture of the largest edge takes
            return std::uint64_t(m_caps.maxTextureWidth) * m_caps.maxTextureHeight * 4;
        m_ctx->MakeCurrent();
        // Four values, because the ATI query writes four integers; the first is the free total in
        // kilobytes. The NVX query writes a single one, also in kilobytes.
        GLint kb[4] = {};
        glGetIntegerv(m_memoryQuery, kb);
        return std::uint64_t(kb[0]) * 1024;
    }

    HRESULT CheckDepthStencilFormat() override { return S_OK; }
    HRESULT CheckDepthStencilMatch() override { return S_OK; }
    HRESULT CreateColorTarget(std::uint32_t w, std::uint32_t h,
                              std::shared_ptr<DeviceSurface>& target) override {
        m_ctx->MakeCurrent();
        target = std::make_shared<GlSurface>(m_ctx, w, h, PixelFormat::A8R8G8B8);
        // The pointer is set even when GL reported an error, so the caller has to go by the
        // result. The other creating methods behave the same.
        return CheckMade(target);
    }
    HRESULT CreateDepthStencil(std::uint32_t w, std::uint32_t h,
                               std::shared_ptr<DeviceSurface>& surface) override {
        m_ctx->MakeCurrent();
        surface = std::make_shared<GlSurface>(m_ctx, w, h, PixelFormat::D24S8);
        return CheckMade(surface);
    }
    // Attaches the surface to the drawing framebuffer and sets the viewport to its full size. Null
    // or a foreign surface is refused and the earlier target stays. The depth surface is left
    // attached as it was.
    HRESULT SetRenderTarget(const std::shared_ptr<DeviceSurface>& target) override {
        auto* surface = dynamic_cast<GlSurface*>(target.get());
        if (!surface)
            return D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        m_colorTarget = target;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->Id());
        glViewport(0, 0, GLsizei(surface->Width()), GLsizei(surface->Height()));
        return GlResult();
    }
    // Null detaches the depth and stencil surface by attaching the id 0, and Clear then clears the
    // colour alone. The surface is kept alive as long as it is set.
    HRESULT SetDepthStencil(const std::shared_ptr<DeviceSurface>& target) override {
        auto* surface = dynamic_cast<GlSurface*>(target.get());
        m_ctx->MakeCurrent();
        m_depthTarget = target;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  surface ? surface->Id() : 0);
        return GlResult();
    }
    std::shared_ptr<DeviceSurface> GetRenderTarget() override { return m_colorTarget; }
    // Copies a colour target to memory, top row first, four bytes a pixel as blue, green, red,
    // alpha. glReadPixels waits until the draws into the target are done.
    HRESULT ReadRenderTarget(const std::shared_ptr<DeviceSurface>& target, std::uint8_t* pixels,
                             std::int32_t pitch) override {
        auto* surface = dynamic_cast<GlSurface*>(target.get());
        if (!surface || !pixels)
            return D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        // A framebuffer of its own for reading, so that the one drawn to keeps its attachments
        // whichever surface is read.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->Id());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const std::uint32_t w = surface->Width(), h = surface->Height();
        // Read without padding into a buffer first, since the caller's rows may be further apart
        // and run the other way. With a height of 3, row 0 of the result comes from GL's row 2;
        // bytes beyond w * 4 in each of the caller's rows are not touched.
        std::vector<std::uint8_t> rows(std::size_t(w) * h * 4);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        // GL's row 0 is the bottom one.
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(pixels + std::ptrdiff_t(y) * pitch, rows.data() + std::size_t(h - 1 - y) * w * 4,
                        w * 4);
        return GlResult();
    }
    // Hands the queued commands to the driver without waiting for them to finish.
    HRESULT Submit() override {
        m_ctx->MakeCurrent();
        glFlush();
        return GlResult();
    }
    // Reads the depth of the colour target's size, one 32-bit value a pixel, in GL's row order (row 0 at
    // the bottom).
    template <typename Value>
    HRESULT ReadDepthPixels(GLenum format, GLenum type, std::vector<Value>& out, std::uint32_t& w,
                            std::uint32_t& h) {
        auto* color = dynamic_cast<GlSurface*>(m_colorTarget.get());
        auto* depth = dynamic_cast<GlSurface*>(m_depthTarget.get());
        // Both targets must be set and the depth surface must cover the colour target, for pixels
        // outside an attachment have no defined value. On refusal the output is emptied.
        if (!color || !depth || depth->Width() < color->Width() || depth->Height() < color->Height())
            return out.clear(), D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        // The depth is read through the drawing framebuffer, where it is attached already.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        w = color->Width(), h = color->Height();
        out.resize(std::size_t(w) * h);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), format, type, out.data());
        if (const HRESULT hr = GlResult(); FAILED(hr)) {
            out.clear();
            return hr;
        }
        return S_OK;
    }
    // Depth as floats with the top row first. The rows are swapped in place from both ends: of 5
    // rows, 0 changes with 4 and 1 with 3, and the middle row stays.
    HRESULT ReadDepth(std::vector<float>& out) override {
        std::uint32_t w = 0, h = 0;
        if (const HRESULT hr = ReadDepthPixels(GL_DEPTH_COMPONENT, GL_FLOAT, out, w, h); FAILED(hr))
            return hr;
        // GL's row 0 is the bottom one.
        for (std::uint32_t y = 0; y < h / 2; ++y)
            std::swap_ranges(out.begin() + std::ptrdiff_t(y) * w, out.begin() + std::ptrdiff_t(y + 1) * w,
                             out.begin() + std::ptrdiff_t(h - 1 - y) * w);
        return S_OK;
    }
    // Depth and stencil in one value, the depth in the upper 24 bits and the stencil in the lower
    // 8: depth 1 with stencil 0 is 0xFFFFFF00. Unlike ReadDepth it leaves the bottom row first.
    HRESULT ReadPackedDepth(std::vector<std::uint32_t>& out) override {
        std::uint32_t w = 0, h = 0;
        return ReadDepthPixels(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, out, w, h);
    }
    // Copies the target to a window and swaps its buffers. For that the window's surface is made
    // current with the same context, so framebuffers and textures stay usable; afterwards the
    // context is surfaceless again.
    HRESULT Present(const std::shared_ptr<DeviceSurface>& target, const PresentWindow& window) override {
        auto* surface = dynamic_cast<GlSurface*>(target.get());
        if (!surface)
            return D3DERR_INVALIDCALL;
        if (window.nativeWindow == 0 || !m_ctx->x11)
            return S_OK; // headless: nothing to show
        // The lookup inserts an empty entry for a new window, and the reference lets the code
        // below fill it in place.
        EGLSurface& windowSurface = m_ctx->windowSurfaces[window.nativeWindow];
        if (!windowSurface) {
            EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window.nativeWindow);
            windowSurface = eglCreateWindowSurface(m_ctx->display, m_ctx->config, native, nullptr);
            if (!windowSurface) {
                // The empty entry is removed, so that the next Present tries again and Release
                // finds no null surface. The reference must not be used after this.
                m_ctx->windowSurfaces.erase(window.nativeWindow);
                VYN_LOG("eglCreateWindowSurface failed, error 0x" << std::hex << eglGetError() << std::dec);
                return E_FAIL;
            }
        }
        // Framebuffer 0 means the current surface, so the window has to be current before the
        // blit.
        if (!eglMakeCurrent(m_ctx->display, windowSurface, windowSurface, m_ctx->context))
            return E_FAIL;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->Id());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const GLint w = GLint(surface->Width()), h = GLint(surface->Height());
        // One to one from the lower left corner, without scaling or flipping, as both sides have
        // their row 0 at the bottom.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const bool swapped = eglSwapBuffers(m_ctx->display, windowSurface);
        eglMakeCurrent(m_ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx->context);
        // Puts back the framebuffer and viewport that the next draw relies on.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        if (m_colorTarget)
            glViewport(0, 0, GLsizei(m_colorTarget->Width()), GLsizei(m_colorTarget->Height()));
        return swapped ? GlResult() : E_FAIL;
    }
    // Clears colour, depth and stencil of the current targets. The colour is packed as alpha, red,
    // green, blue from the high byte down: 0xFF336699 becomes red 0.2, green 0.4, blue 0.6 and
    // alpha 1.
    HRESULT Clear(std::uint32_t color, float depth) override {
        m_ctx->MakeCurrent();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        // glClear obeys the write masks, and an earlier draw may have switched some off. They need
        // not be restored, because PrepareDraw sets the colour and depth masks anew.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                     float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
        glClearDepth(depth);
        glClearStencil(0);
        // Depth and stencil are cleared only when a surface for them is set.
        glClear(GL_COLOR_BUFFER_BIT | (m_depthTarget ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        return GlResult();
    }

    // Like Clear, but depth and stencil keep their values, so later draws are still tested against
    // what was drawn before.
    HRESULT ClearColor(std::uint32_t color) override {
        m_ctx->MakeCurrent();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                     float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return GlResult();
    }

    HRESULT CreateVertexBuffer(std::uint32_t bytes, VertexLayout,
                               std::shared_ptr<DeviceBuffer>& buffer) override {
        m_ctx->MakeCurrent();
        buffer = std::make_shared<GlBuffer>(m_ctx, bytes);
        return CheckMade(buffer);
    }
    HRESULT CreateIndexBuffer(std::uint32_t bytes, std::shared_ptr<DeviceBuffer>& buffer) override {
        m_ctx->MakeCurrent();
        buffer = std::make_shared<GlBuffer>(m_ctx, bytes);
        return CheckMade(buffer);
    }
    HRESULT CreateTexture(std::uint32_t w, std::uint32_t h, bool autoMipMaps, PixelFormat format,
                          std::shared_ptr<DeviceTexture>& texture) override {
        // Checked before GL is called: an empty size or one beyond the device's limit is refused,
        // and the caller's pointer stays as it was.
        if (w == 0 || h == 0 || w > m_caps.maxTextureWidth || h > m_caps.maxTextureHeight)
            return D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        texture = std::make_shared<GlTexture>(m_ctx, w, h, format, false, autoMipMaps);
        return CheckMade(texture);
    }
    HRESULT CheckCubeFormat(PixelFormat format) override {
        return format == PixelFormat::L8 || format == PixelFormat::X8R8G8B8 ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateCubeTexture(std::uint32_t edge, PixelFormat format,
                              std::shared_ptr<DeviceTexture>& texture) override {
        if (edge == 0 || edge > m_caps.maxTextureWidth)
            return D3DERR_INVALIDCALL;
        m_ctx->MakeCurrent();
        texture = std::make_shared<GlTexture>(m_ctx, edge, edge, format, true, false);
        return CheckMade(texture);
    }
    HRESULT CreateStateBlock(const RenderStateRecord& record,
                             std::shared_ptr<DeviceStateBlock>& block) override {
        block = std::make_shared<GlStateBlock>(record);
        return S_OK;
    }
    HRESULT ApplyStateBlock(const DeviceStateBlock& block) override { return ApplyStates(block.Record()); }
    // Records the states; apart from the matrices nothing goes to GL before the next draw.
    HRESULT ApplyStates(const RenderStateRecord& record) override {
        // Only the record is merged here. The matrices and the vertex layout live outside of it,
        // so the code below carries those over.
        m_state.Merge(record);
        if (record.transforms == TransformSet::Screen) {
            SetTransform(TransformKind::World, IdentityMatrix4());
            SetTransform(TransformKind::View, IdentityMatrix4());
            SetTransform(TransformKind::Projection, ScreenProjectionMatrix());
        } else if (record.transforms == TransformSet::WorldOnly) {
            // The view and projection stay, so vertices are then taken as world coordinates.
            SetTransform(TransformKind::World, IdentityMatrix4());
        }
        if (record.vertexLayout)
            m_layout = *record.vertexLayout;
        return S_OK;
    }

    // Two stages exist. Null, or a texture that is not one of this device's kind, leaves the stage
    // without a texture.
    HRESULT SetTexture(std::uint32_t stage, DeviceTexture* texture) override {
        if (stage > 1)
            return D3DERR_INVALIDCALL;
        // A plain pointer that the device does not own: the caller has to keep the texture alive
        // as long as it is set and draws follow.
        m_textures[stage] = dynamic_cast<GlTexture*>(texture);
        return S_OK;
    }
    HRESULT SetLight(std::uint32_t index, const DirectionalLight& light) override {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        // Stored as given. The direction is turned into view space at each draw, so the order of
        // SetLight and a change of the view does not matter.
        m_lights[index] = light;
        return S_OK;
    }
    HRESULT LightEnable(std::uint32_t index, bool enable) override {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        m_lightEnabled[index] = enable;
        return S_OK;
    }
    // Stores the matrix and raises its version; UseProgram compares versions and uploads what a
    // program lacks. A change of world or view recomputes their product from the two kept
    // matrices, so either can be set first.
    HRESULT SetTransform(TransformKind kind, const Matrix4& matrix) override {
        m_ctx->MakeCurrent();
        if (kind == TransformKind::World)
            m_world = matrix;
        else if (kind == TransformKind::View)
            m_view = matrix;
        // World and view reach the shader as their product. Each program takes the matrices at its next draw.
        const std::size_t slot =
            kind == TransformKind::View ? std::size_t(uniform::World) : static_cast<std::size_t>(kind);
        m_matrices[slot] = kind == TransformKind::World || kind == TransformKind::View
                               ? MultiplyMatrix4(m_world, m_view)
                               : matrix;
        // Counted even if the matrix is the same as before; the cost is one more upload for each
        // program that draws.
        ++m_matrixVersions[slot];
        return S_OK;
    }
    HRESULT SetIndices(const std::shared_ptr<DeviceBuffer>& buffer) override {
        // The buffer is shared and stays alive while set. Null, or a buffer of another kind,
        // leaves none, and indexed draws are then refused.
        m_indices = std::dynamic_pointer_cast<GlBuffer>(buffer);
        return S_OK;
    }
    HRESULT SetStreamSource(const std::shared_ptr<DeviceBuffer>& buffer, std::uint32_t stride) override {
        m_stream = std::dynamic_pointer_cast<GlBuffer>(buffer);
        // The distance in bytes from vertex to vertex, as the caller states it; it is not checked
        // against the layout.
        m_stride = stride;
        return S_OK;
    }
    HRESULT SetVertexLayout(VertexLayout layout) override {
        m_layout = layout;
        return S_OK;
    }
    HRESULT DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                          std::uint32_t primitiveCount) override {
        if (!m_stream)
            return D3DERR_INVALIDCALL;
        // Has to come right before the draw: it is what brings the recorded state, the program and
        // the vertex stream into GL.
        PrepareDraw();
        glDrawArrays(GlPrimitive(type), GLint(startVertex), VertexCount(type, primitiveCount));
        return GlResult();
    }
    // The two ignored parameters are not needed by GL for this call. The base vertex is added
    // after the 16-bit index has been read, so a draw can reach vertices beyond 65535.
    HRESULT DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                 std::uint32_t startIndex, std::uint32_t primitiveCount) override {
        if (!m_stream || !m_indices)
            return D3DERR_INVALIDCALL;
        PrepareDraw();
        // Bound after PrepareDraw, because the index buffer binding belongs to the vertex array
        // object that PrepareDraw binds. The offset is in bytes: starting at index 300 means byte
        // 600.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->Id());
        glDrawElementsBaseVertex(GlPrimitive(type), VertexCount(type, primitiveCount), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(std::uintptr_t(startIndex) * 2), baseVertex);
        return GlResult();
    }

    // Draws several ranges of the same buffers with one preparation, so they all share the state,
    // textures and matrices. The ranges give counts of indices, not of primitives.
    HRESULT DrawIndexedRanges(PrimitiveType type, const IndexedRange* ranges, std::uint32_t count) override {
        if (!m_stream || !m_indices)
            return D3DERR_INVALIDCALL;
        if (count == 0)
            return S_OK;
        PrepareDraw();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->Id());
        if (count == 1) {
            // With its bounds, so that the driver reads no indices to find them.
            glDrawRangeElementsBaseVertex(
                GlPrimitive(type), ranges[0].lowest, ranges[0].highest, GLsizei(ranges[0].indexCount),
                GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(std::uintptr_t(ranges[0].startIndex) * 2),
                ranges[0].baseVertex);
            return GlResult();
        }
        // One call for all: the driver checks its states once instead of once a range (a paint of many
        // faces draws thousands of ranges). The driver needs no bounds to draw indexed ranges.
        m_multiCounts.resize(count);
        m_multiOffsets.resize(count);
        m_multiBases.resize(count);
        // Splits the ranges into the three parallel arrays that GL takes. The vectors keep their
        // capacity from draw to draw.
        for (std::uint32_t k = 0; k < count; ++k) {
            m_multiCounts[k] = GLsizei(ranges[k].indexCount);
            m_multiOffsets[k] = reinterpret_cast<const void*>(std::uintptr_t(ranges[k].startIndex) * 2);
            m_multiBases[k] = ranges[k].baseVertex;
        }
        glMultiDrawElementsBaseVertex(GlPrimitive(type), m_multiCounts.data(), GL_UNSIGNED_SHORT,
                                      m_multiOffsets.data(), GLsizei(count), m_multiBases.data());
        return GlResult();
    }

private:
    // A constructor cannot return a GL error, so the queue is read right after an object was made.
    // The template parameter only lets it accept any resource.
    template <class T> HRESULT CheckMade(const std::shared_ptr<T>&) { return GlResult(); }

    // All extension names in one string, with a space before and after each. A core profile offers
    // the names one by one and no longer as a single string.
    static std::string Extensions() {
        std::string all = " ";
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            all += reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            all += ' ';
        }
        return all;
    }

    // Sets a uniform of the current program. A name the program does not have gives location -1,
    // which GL ignores; so the same calls serve all variants, including those with the values
    // built in.
    void Uniform(uniform::Slot slot, int value) { glUniform1i(m_uniforms[slot], value); }
    // Makes the program current and gives it the matrices set since it last drew.
    void UseProgram(Program& program) {
        m_program = program.id;
        // Points into the program itself, so a Program must not move while current. The array's
        // elements do not, and an unordered_map keeps its elements in place when it grows.
        m_uniforms = program.uniforms;
        glUseProgram(m_program);
        for (std::size_t slot = 0; slot < std::size(m_matrices); ++slot)
            if (program.matrixVersions[slot] != m_matrixVersions[slot]) {
                // Not transposed: GL reads the row-major values as columns, and the shaders'
                // matrix times vector then equals the row vector times the matrix.
                glUniformMatrix4fv(m_uniforms[slot], 1, GL_FALSE, m_matrices[slot].data());
                program.matrixVersions[slot] = m_matrixVersions[slot];
            }
    }
    // Links the two shaders, looks up the uniform locations and assigns the texture units. On
    // failure the program's id is 0 and false is returned.
    bool Link(GLuint vertexShader, GLuint fragmentShader, Program& program) {
        program.id = glCreateProgram();
        glAttachShader(program.id, vertexShader);
        glAttachShader(program.id, fragmentShader);
        glLinkProgram(program.id);
        GLint ok = 0;
        glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            VYN_LOG("Shader program link failed");
            glDeleteProgram(program.id);
            program.id = 0;
            return false;
        }
        for (std::size_t i = 0; i < uniform::Count; ++i)
            program.uniforms[i] = glGetUniformLocation(program.id, uniform::kNames[i]);
        // glUniform works on the current program, so the new one is made current for the unit
        // numbers, which never change afterwards.
        glUseProgram(program.id);
        // Stage 0 samples units 0 (2D) and 1 (cube), stage 1 units 2 and 3.
        glUniform1i(program.uniforms[uniform::Texture2D0], 0);
        glUniform1i(program.uniforms[uniform::TextureCube0], 1);
        glUniform1i(program.uniforms[uniform::Texture2D1], 2);
        glUniform1i(program.uniforms[uniform::TextureCube1], 3);
        // Back to the program that was current, so that m_program and m_uniforms still describe
        // GL's state. During Init this is 0, no program.
        glUseProgram(m_program);
        return true;
    }
    // The program with the draw's texture coordinates, light, textures and stages built in; the general one
    // (base) when it cannot be built.
    Program& FixedStagesProgram(const int (&vertex)[kVertexValues], const int (&stages)[kStageValues],
                                bool vertexUv, bool alphaTest, Program& base) {
        // The key packs everything that shapes the source. Bits 0 and 1 hold the two flags, bits 2
        // to 53 the thirteen stage values at four bits each, and bits 54 to 62 the vertex values.
        // A stage value above 15 or a coordinate source above 3 would collide with others, so a
        // new value or a wider enum has to fit into the one bit left.
        std::uint64_t key = (vertexUv ? 1u : 0u) | (alphaTest ? 2u : 0u);
        for (int k = 0; k < kStageValues; ++k)
            key |= std::uint64_t(stages[k] & 0xF) << (2 + 4 * k);
        // Two bits for each coordinate source, one for each of the others.
        for (int k = 0, shift = 2 + 4 * kStageValues; k < kVertexValues; shift += k < 2 ? 2 : 1, ++k)
            key |= std::uint64_t(vertex[k] & (k < 2 ? 3 : 1)) << shift;
        // Each combination is built once, at the first draw that needs it; later draws find it by
        // the key.
        auto [it, added] = m_fixedStages.try_emplace(key);
        if (added) {
            std::string defines = "#define VYN_FIXED_STAGES\n";
            if (alphaTest)
                defines += "#define VYN_ALPHA_TEST\n";
            // Writes lines such as const int uTextureKind0 = 1; which take the place of the
            // uniforms of the same names, so that the compiler can drop the branches not taken.
            for (int k = 0; k < kStageValues; ++k)
                defines += "const int " + std::string(uniform::kNames[uniform::TextureKind0 + k]) + " = " +
                           std::to_string(stages[k]) + ";\n";
            std::string vertexDefines = vertexUv ? "#define VYN_VERTEX_UV\n" : "";
            vertexDefines += "#define VYN_FIXED_STAGES\n";
            // The first four values are integers in the shader, the last three switches are bools,
            // and GLSL does not convert an int constant to bool.
            for (int k = 0; k < kVertexValues; ++k)
                vertexDefines += std::string(k < 4 ? "const int " : "const bool ") +
                                 uniform::kNames[uniform::TexSource0 + k] + " = " +
                                 (k < 4       ? std::to_string(vertex[k])
                                  : vertex[k] ? "true"
                                              : "false") +
                                 ";\n";
            const GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, vertexDefines.c_str());
            const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, defines.c_str());
            // The entry stays in the map with id 0, so a combination that fails is not compiled
            // again at each draw.
            if (!vs || !fs || !Link(vs, fs, it->second))
                it->second.id = 0;
            glDeleteShader(vs);
            glDeleteShader(fs);
        }
        // The general program reads the same values from uniforms and draws the same picture, so a
        // failed build costs speed only.
        return it->second.id ? it->second : base;
    }

    // No light, and every stage in use takes the vertex's texture coordinates untransformed.
    static bool UsesVertexUvOnly(const RenderStateRecord& s) {
        // Stage 1 counts as used when its colour or its alpha operation is on. When it is off, its
        // coordinate settings do not matter and are not looked at.
        const bool stage1 = Or(s.stage1ColorOp, StageOp::Disable) != StageOp::Disable ||
                            Or(s.stage1AlphaOp, StageOp::Disable) != StageOp::Disable;
        return !Or(s.lighting, false) &&
               Or(s.texCoordSource, TexCoordSource::Vertex) == TexCoordSource::Vertex &&
               Or(s.textureTransformCount, 0u) == 0 &&
               (!stage1 || (Or(s.stage1TexCoordSource, TexCoordSource::Vertex) == TexCoordSource::Vertex &&
                            Or(s.stage1TextureTransformCount, 0u) == 0));
    }

    // Brings GL to the recorded state for one draw: program, fixed states, uniforms, textures with
    // samplers, and vertex attributes. It sets them afresh instead of tracking changes, so other
    // methods may rebind objects between draws. The program has to be chosen before the uniforms,
    // as those go to the current one. The callers have checked that a stream is set.
    void PrepareDraw() {
        m_ctx->MakeCurrent();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        const RenderStateRecord& s = m_state;
        const bool idColors = Or(s.idColors, false);
        const bool alphaTest = Or(s.alphaTestEnable, false);
        const bool vertexUv = UsesVertexUvOnly(s);
        const bool stage1Used = Or(s.stage1ColorOp, StageOp::Disable) != StageOp::Disable ||
                                Or(s.stage1AlphaOp, StageOp::Disable) != StageOp::Disable;
        // 0 none, 1 2D, 2 cube, as the shader counts them. A texture left on stage 1 while that
        // stage is off counts as none, so it is neither bound nor the reason for another program.
        int kinds[2] = {0, 0};
        for (std::uint32_t stage = 0; stage < 2; ++stage)
            if (const GlTexture* texture = m_textures[stage]; texture && (stage == 0 || stage1Used))
                kinds[stage] = texture->IsCube() ? 2 : 1;
        // ID colours are drawn by a program of their own that ignores textures, light and the
        // alpha test.
        if (idColors) {
            UseProgram(m_programs[kIdProgram]);
        } else {
            // In the order of the uniforms from uTextureKind0 on.
            const int stages[kStageValues] = {kinds[0],
                                              kinds[1],
                                              int(Or(s.colorOp, StageOp::Disable)),
                                              int(Or(s.colorArg1, StageArg::Texture)),
                                              int(Or(s.colorArg2, StageArg::Diffuse)),
                                              int(Or(s.alphaOp, StageOp::Disable)),
                                              int(Or(s.alphaArg1, StageArg::Texture)),
                                              int(Or(s.alphaArg2, StageArg::Diffuse)),
                                              int(Or(s.stage1ColorOp, StageOp::Disable)),
                                              int(Or(s.stage1ColorArg1, StageArg::Texture)),
                                              int(Or(s.stage1ColorArg2, StageArg::Current)),
                                              int(Or(s.stage1AlphaOp, StageOp::Disable)),
                                              int(Or(s.stage1AlphaArg1, StageArg::Texture))};
            // In the order of the uniforms from uTexSource0 on; none matters with the vertex's coordinates.
            int vertex[kVertexValues] = {int(Or(s.texCoordSource, TexCoordSource::Vertex)),
                                         int(Or(s.stage1TexCoordSource, TexCoordSource::Vertex)),
                                         Or(s.textureTransformCount, 0u) != 0,
                                         Or(s.stage1TextureTransformCount, 0u) != 0,
                                         Or(s.localViewer, false),
                                         Or(s.lighting, false),
                                         Or(s.normalizeNormals, false)};
            // Zeroed so that draws which differ only in values without effect get the same key and
            // share one program.
            if (vertexUv)
                std::fill(std::begin(vertex), std::end(vertex), 0);
            // The base index follows the order of m_programs: 0 plain, 1 with the alpha test, 3
            // and 4 the same two for the vertices' own coordinates. Both flags set give 3 + 1 = 4.
            UseProgram(FixedStagesProgram(vertex, stages, vertexUv, alphaTest,
                                          m_programs[(vertexUv ? 3 : 0) + (alphaTest ? 1 : 0)]));
        }
        // Dithering could change a colour by a step, and an ID would then read back as another
        // one.
        if (idColors)
            glDisable(GL_DITHER);
        else
            glEnable(GL_DITHER);
        if (Or(s.multisampleAntialias, true))
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        // Fixed states.
        if (Or(s.cullNone, true)) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            // Counter-clockwise triangles count as front faces, so culling the front removes those
            // and culling the back removes the clockwise ones.
            glCullFace(Or(s.cullCounterClockwise, false) ? GL_FRONT : GL_BACK);
        }

        if (Or(s.zEnable, false)) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GlCompare(Or(s.zFunc, CompareFunc::LessEqual)));
        } else {
            // With the test off GL writes no depth either, whatever the depth mask below says.
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(Or(s.zWriteEnable, true) ? GL_TRUE : GL_FALSE);
        // Bit 1 is red, 2 green, 4 blue and 8 alpha: a mask of 7 writes the colour and keeps the
        // target's alpha. The default writes all four.
        const std::uint32_t mask = Or(s.colorWriteMask, 0xFu);
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                    mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
        if (Or(s.stencilEnable, false))
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        // Never for ID colours: a blend of two IDs would be a third one.
        if (Or(s.alphaBlendEnable, false) && !idColors) {
            glEnable(GL_BLEND);
            glBlendFunc(GlBlend(Or(s.srcBlend, BlendFactor::SrcAlpha)),
                        GlBlend(Or(s.destBlend, BlendFactor::InvSrcAlpha)));
        } else {
            glDisable(GL_BLEND);
        }
        glPointSize(Or(s.pointSize, 1.0f));
        // The stages and the alpha test, as uniforms of the shader.
        Uniform(uniform::ColorOp0, int(Or(s.colorOp, StageOp::Disable)));
        // In a fixed-stages program these are constants without a location, and the calls have no
        // effect; they matter when the general program is drawn with.
        Uniform(uniform::ColorArg10, int(Or(s.colorArg1, StageArg::Texture)));
        Uniform(uniform::ColorArg20, int(Or(s.colorArg2, StageArg::Diffuse)));
        Uniform(uniform::AlphaOp0, int(Or(s.alphaOp, StageOp::Disable)));
        Uniform(uniform::AlphaArg10, int(Or(s.alphaArg1, StageArg::Texture)));
        Uniform(uniform::AlphaArg20, int(Or(s.alphaArg2, StageArg::Diffuse)));
        Uniform(uniform::ColorOp1, int(Or(s.stage1ColorOp, StageOp::Disable)));
        Uniform(uniform::ColorArg11, int(Or(s.stage1ColorArg1, StageArg::Texture)));
        Uniform(uniform::ColorArg21, int(Or(s.stage1ColorArg2, StageArg::Current)));
        Uniform(uniform::AlphaOp1, int(Or(s.stage1AlphaOp, StageOp::Disable)));
        Uniform(uniform::AlphaArg11, int(Or(s.stage1AlphaArg1, StageArg::Texture)));
        Uniform(uniform::AlphaTest, Or(s.alphaTestEnable, false) ? 1 : 0);
        Uniform(uniform::AlphaFunc, int(Or(s.alphaFunc, CompareFunc::Always)));
        // On the scale of 0 to 255, since the shader scales and rounds the alpha before it
        // compares: 0.5 becomes floor(127.5 + 0.5) = 128.
        glUniform1f(m_uniforms[uniform::AlphaRef], float(Or(s.alphaRef, 0u)));
        Uniform(uniform::TexSource0, int(Or(s.texCoordSource, TexCoordSource::Vertex)));
        Uniform(uniform::TexTransformCount0, int(Or(s.textureTransformCount, 0u)));
        Uniform(uniform::TexSource1, int(Or(s.stage1TexCoordSource, TexCoordSource::Vertex)));
        Uniform(uniform::TexTransformCount1, int(Or(s.stage1TextureTransformCount, 0u)));
        Uniform(uniform::LocalViewer, Or(s.localViewer, false) ? 1 : 0);
        Uniform(uniform::Normalize, Or(s.normalizeNormals, false) ? 1 : 0);
        const bool lighting = Or(s.lighting, false);
        Uniform(uniform::Lighting, lighting ? 1 : 0);
        if (lighting) {
            // Light directions into view space (row vectors: d × view), pointing towards the light.
            GLfloat directions[kMaxLights * 3] = {}, diffuse[kMaxLights * 4] = {};
            // Counts the enabled lights as they are packed to the front: if only light 1 is on, it
            // goes to place 0 and the count is 1. The shader runs over the first count entries.
            int count = 0;
            for (std::uint32_t i = 0; i < kMaxLights; ++i) {
                if (!m_lightEnabled[i])
                    continue;
                const float* d = m_lights[i].direction;
                for (int c = 0; c < 3; ++c)
                    directions[count * 3 + c] =
                        -(d[0] * m_view[0 * 4 + c] + d[1] * m_view[1 * 4 + c] + d[2] * m_view[2 * 4 + c]);
                // Brought to unit length because the shader uses the dot product as brightness. A
                // zero direction is left as it is, and its light then adds nothing.
                const float length = std::sqrt(directions[count * 3] * directions[count * 3] +
                                               directions[count * 3 + 1] * directions[count * 3 + 1] +
                                               directions[count * 3 + 2] * directions[count * 3 + 2]);
                for (int c = 0; c < 3 && length > 0; ++c)
                    directions[count * 3 + c] /= length;
                std::memcpy(diffuse + count * 4, m_lights[i].diffuse, sizeof(float) * 4);
                ++count;
            }
            Uniform(uniform::LightCount, count);
            // The whole arrays are sent whatever the count; the places beyond it are zero.
            glUniform3fv(m_uniforms[uniform::LightDirection], GLsizei(kMaxLights), directions);
            glUniform4fv(m_uniforms[uniform::LightDiffuse], GLsizei(kMaxLights), diffuse);
        }
        // Half a pixel to the right and down: clip space is 2 wide, so on a target 800 pixels wide
        // a pixel measures 2/800 and the shift is 1/800. A vertex at an integer coordinate thereby
        // lands on a GL pixel centre.
        if (m_colorTarget)
            glUniform2f(m_uniforms[uniform::PixelShift], 1.0f / float(m_colorTarget->Width()),
                        -1.0f / float(m_colorTarget->Height()));
        // The textures and their samplers.
        for (std::uint32_t stage = 0; stage < 2; ++stage) {
            GlTexture* texture = m_textures[stage];
            const int kind = kinds[stage];
            Uniform(stage == 0 ? uniform::TextureKind0 : uniform::TextureKind1, kind);
            if (!kind)
                continue;
            // The units Link gave the samplers: a 2D texture on stage 1 goes to unit 2, a cube to
            // unit 3. The two kinds must not share a unit, as GL refuses a draw whose samplers of
            // different types point to the same one.
            const GLuint unit = stage * 2 + (texture->IsCube() ? 1 : 0);
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(texture->Target(), texture->Id());
            // Back to unit 0, so that a later upload, which binds on the active unit, disturbs no
            // other unit.
            glActiveTexture(GL_TEXTURE0);
            // A sampler object overrides the texture's own filter and wrap settings, so one
            // texture can be drawn with different settings without being changed.
            const GLuint sampler = m_samplers[unit];
            auto wrap = [](TextureAddress a) {
                return a == TextureAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            };
            // Stage 1 samples clamped and linear, as the shaded meshes' specular cube wants.
            const TextureAddress clamp = TextureAddress::Clamp;
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                                wrap(stage ? clamp : Or(s.addressU, TextureAddress::Wrap)));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                                wrap(stage ? clamp : Or(s.addressV, TextureAddress::Wrap)));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R,
                                wrap(stage ? clamp : Or(s.addressW, TextureAddress::Wrap)));
            // The recorded filters apply to stage 0; without them it takes the nearest texel.
            const bool linear = stage || Or(s.magFilter, TextureFilter::Point) == TextureFilter::Linear;
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            const TextureFilter mip = stage ? TextureFilter::None : Or(s.mipFilter, TextureFilter::None);
            const bool minLinear = stage || Or(s.minFilter, TextureFilter::Point) == TextureFilter::Linear;
            // GL has one setting for what the record keeps as two, the filter within a level and
            // the choice between levels. Linear within and point between, for example, becomes
            // GL_LINEAR_MIPMAP_NEAREST. Without a mip filter only level 0 is sampled.
            GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            if (mip == TextureFilter::Point)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip == TextureFilter::Linear)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            glBindSampler(unit, sampler);
        }
        // The vertex layout over the stream.
        glBindVertexArray(m_vertexArray);
        // The attribute pointers below take the buffer bound at the time of the call, so the
        // stream has to be bound before them.
        glBindBuffer(GL_ARRAY_BUFFER, m_stream->Id());
        const GLsizei stride = GLsizei(m_stride);
        const bool normals = m_layout == VertexLayout::PositionNormalColorTex;
        const bool tex = m_layout != VertexLayout::PositionColor;
        // The colour follows the position, 3 floats or 12 bytes, or position and normal, 24 bytes.
        // Texture coordinates follow the 4 bytes of colour: at 28 with normals, which makes a
        // vertex of 36 bytes, or at 16 without.
        const std::uintptr_t colorOffset = normals ? 24 : 12;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        if (normals) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(std::uintptr_t(12)));
        } else {
            glDisableVertexAttribArray(1);
            // A constant in place of the missing normals. GL's initial value is the zero vector,
            // which the vertex shader could not normalise.
            glVertexAttrib3f(1, 0, 0, 1);
        }
        glEnableVertexAttribArray(2);
        // GL_BGRA as the size reads the packed 32-bit colour in its byte order in memory and needs
        // normalised unsigned bytes, so 255 arrives in the shader as 1.0.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(colorOffset));
        if (tex) {
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(colorOffset + 4));
        } else {
            glDisableVertexAttribArray(3);
            glVertexAttrib2f(3, 0, 0);
        }
    }

    ContextPtr m_ctx;
    DeviceCaps m_caps;
    // A linked program with its uniform locations and the versions of the matrices it was last
    // given. Uniforms belong to a program, so each one keeps its own account.
    struct Program {
        GLuint id = 0;
        GLint uniforms[uniform::Count] = {};
        std::uint64_t matrixVersions[5] = {}; // of the matrices it holds, by slot
    };
    // Without the alpha test, with it, the exact ID colours, then the first two again for draws without
    // light whose texture coordinates are the vertices' own.
    static constexpr int kProgramCount = 5;
    static constexpr int kIdProgram = 2;
    Program m_programs[kProgramCount];
    // Programs with built-in stages by key; they are kept until the device goes.
    std::unordered_map<std::uint64_t, Program> m_fixedStages;
    // World times view, the view slot unused, projection and the two texture matrices; each change counted.
    Matrix4 m_matrices[5] = {IdentityMatrix4(), IdentityMatrix4(), IdentityMatrix4(), IdentityMatrix4(),
                             IdentityMatrix4()};
    // Start at 1 while a new program starts at 0, so its first use uploads every matrix.
    std::uint64_t m_matrixVersions[5] = {1, 1, 1, 1, 1};
    GLuint m_program = 0;
    GLint* m_uniforms = m_programs[0].uniforms;
    GLenum m_memoryQuery = 0; // the free texture memory's query, when the driver offers one
    GLuint m_samplers[4] = {0, 0, 0, 0};
    GLuint m_framebuffer = 0;
    GLuint m_readFramebuffer = 0;
    GLuint m_vertexArray = 0;
    // The arguments of a draw of many ranges, kept so that each such draw allocates nothing.
    std::vector<GLsizei> m_multiCounts;
    std::vector<const void*> m_multiOffsets;
    std::vector<GLint> m_multiBases;
    // Keeps the small target from Init alive for the device's lifetime, even when another is set.
    std::shared_ptr<DeviceSurface> m_defaultTarget;
    std::shared_ptr<DeviceSurface> m_colorTarget;
    std::shared_ptr<DeviceSurface> m_depthTarget;
    std::shared_ptr<GlBuffer> m_indices;
    std::shared_ptr<GlBuffer> m_stream;
    std::uint32_t m_stride = 0;
    VertexLayout m_layout = VertexLayout::PositionColor;
    GlTexture* m_textures[2] = {nullptr, nullptr};
    DirectionalLight m_lights[kMaxLights];
    bool m_lightEnabled[kMaxLights] = {false, false};
    Matrix4 m_world = IdentityMatrix4();
    // Kept apart from the product because the light directions are turned by the view alone.
    Matrix4 m_view = IdentityMatrix4();
    // The sum of the states applied so far; what no record has set takes its default in
    // PrepareDraw.
    RenderStateRecord m_state;
};

// One adapter, on every monitor: Mesa and a single GPU offer one.
class GlSystem final : public RenderSystem {
public:
    explicit GlSystem(ContextPtr ctx) : m_ctx(std::move(ctx)) {}
    // Ends the context even if devices or resources still hold it. Their destructors see that it
    // is no longer alive and make no GL calls.
    ~GlSystem() override { m_ctx->Release(); }
    std::uint32_t GetAdapterCount() override { return 1; }
    bool AdapterShowsMonitor(std::uint32_t adapter, std::uintptr_t) override { return adapter == 0; }
    HRESULT GetDeviceCaps(std::uint32_t adapter, DeviceCaps& caps) override {
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        // The defaults of the structure, not the driver's limits; those are read in Init and found
        // in the device's own Caps.
        caps = DeviceCaps{};
        return S_OK;
    }
    // Hands out a device only after its Init succeeded; in all other cases the caller's pointer is
    // empty. Devices made by one system share its context.
    HRESULT CreateDevice(std::uint32_t adapter, bool, std::unique_ptr<RenderDevice>& device) override {
        device.reset();
        if (adapter != 0)
            return D3DERR_INVALIDCALL;
        auto made = std::make_unique<GlDevice>(m_ctx);
        HRESULT hr = made->Init();
        if (FAILED(hr))
            return hr;
        device = std::move(made);
        return S_OK;
    }

private:
    ContextPtr m_ctx;
};

} // namespace

// Takes effect for render systems created afterwards. The pointer is kept, not owned, and the
// display must stay open as long as such a system lives.
void SetRenderNativeDisplay(void* x11Display) {
    g_nativeDisplay = x11Display;
}

// Returns null when no context could be made; the reason has been logged by then.
std::unique_ptr<RenderSystem> CreateGlRenderSystem() {
    auto ctx = MakeContext();
    if (!ctx)
        return nullptr;
    return std::make_unique<GlSystem>(std::move(ctx));
}
