/*
 * Bakes light intensity by direction into the six faces of a cube texture. A lighting function
 * chosen by type answers for one unit direction at a time, and the fill step asks it for every
 * texel, shapes the answer for specular cubes and stores it as grey. The device record keeps one
 * diffuse and one specular cube, made at the first request and handed out again after that. Type,
 * direction and levels therefore take effect only while the slot is empty, so ReleaseLightingCubes
 * must run before changed lighting shows.
 */
#include "display/LightingCube.h"

#include "core/Log.h"
#include "display/Direct3D.h"
#include "geometry/BaseParamPlane.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Vec = BasePoint3D<double>;

// A zero vector comes back unchanged instead of being divided by its zero length.
Vec Normalised(Vec v) {
    if (v.Length() > 0)
        v.Normalize();
    return v;
}

// Right-handed rotation of v about a unit axis by angle radians.
Vec Rotate(const Vec& v, double angle, const Vec& axis) {
    const double c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' formula, which needs the axis at unit length. Turning (1, 0, 0) by pi / 2 about z
    // leaves just the cross product term, (0, 1, 0).
    return v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - c));
}

// Runs from 0.5 for directions across z to 1 along it; the absolute value lights +z and -z alike.
class WrapLight final : public LightingFunction {
public:
    double Intensity(const Vec& d) const override { return (std::abs(d.z) + 1) * 0.5; }
};

// Runs from 0.25 for directions across y to 1 along it, the same on both sides.
class SoftLight final : public LightingFunction {
public:
    double Intensity(const Vec& d) const override { return std::abs(d.y) * 0.75 + 0.25; }
};

// Sums weighted absolute cosines, so a direction and its opposite get the same light. The sum can
// pass 1; FillLightingCube clamps it.
class RigLight final : public LightingFunction {
public:
    explicit RigLight(const LightRig& rig) : m_rig(rig) {}
    double Intensity(const Vec& d) const override {
        double fill = 0;
        for (const Vec& di : m_rig.fill)
            fill += std::abs(d.Dot(di));
        // With a fill level of 0.4 the third rig direction adds at most 0.07 and the ten fill
        // directions at most 0.04 apiece. The first two rig directions do not appear here, as they
        // serve as the ends of the fill row.
        return m_rig.keyLevel * std::abs(d.Dot(m_rig.key)) +
               m_rig.fillLevel * 0.1 * 1.75 * std::abs(d.Dot(m_rig.rig[2])) + m_rig.fillLevel * 0.1 * fill;
    }

private:
    // Held by value, since MakeLightingFunction passes in a temporary.
    LightRig m_rig;
};

} // namespace

// Lays the rig out around the fixed direction v, then turns it as a whole so that v lands on the
// key direction. The angles between the rig directions stay as laid out.
LightRig MakeLightRig(const Vec& lightDirection, double keyLevel, double fillLevel) {
    const double pi = std::numbers::pi;
    const Vec v = Vec{-1, -1, 1} * (1 / std::sqrt(3.0));
    const Vec zAxis{0, 0, 1}, xAxis{1, 0, 0};
    LightRig rig;
    rig.keyLevel = keyLevel;
    rig.fillLevel = fillLevel;
    rig.rig[0] = Rotate(Rotate(v, 1.7453292519943295, zAxis), pi / 2, xAxis);
    rig.rig[1] = Rotate(Rotate(v, pi / 4, zAxis), pi / 4, xAxis);
    rig.rig[2] = Rotate(Rotate(v, pi / 4, zAxis), -pi / 4, xAxis);
    // The light direction points away from the light, so its negative points towards it.
    rig.key = Normalised(-lightDirection);
    const Vec gap = v - rig.key;
    // The limit is on the squared distance, so a key within 1e-6 of v leaves the rig as laid out.
    if (gap.Dot(gap) > 1e-12) {
        // Turn the rig with the light: the frame around V onto the frame around the key direction.
        BaseParamPlane<double> from, to;
        from.SetOriginAndNormal({0, 0, 0}, v);
        to.SetOriginAndNormal({0, 0, 0}, rig.key);
        for (Vec& l : rig.rig)
            l = to.LocalToWorldDirection(from.ToLocalDirection(l));
    }
    // Ten steps from the first rig direction (i = 0) to the second (i = 9), both included. The
    // points lie on a straight chord, so they are brought back to unit length.
    for (int i = 0; i < 10; ++i)
        rig.fill[i] = Normalised(rig.rig[0] + (rig.rig[1] - rig.rig[0]) * (i / 9.0));
    return rig;
}

std::unique_ptr<LightingFunction> MakeLightingFunction(std::int32_t type, const Vec& lightDirection,
                                                       double keyLevel, double fillLevel) {
    // Types 1 and 2 ignore the light direction and both levels.
    if (type == 1)
        return std::make_unique<WrapLight>();
    if (type == 2)
        return std::make_unique<SoftLight>();
    return std::make_unique<RigLight>(MakeLightRig(lightDirection, keyLevel, fillLevel));
}

std::uint32_t LightingCubeEdge(std::uint64_t textureMemory) {
    // The limits are inclusive: exactly 2097152 bytes gives 64, one byte more gives 128.
    if (textureMemory <= 2097152)
        return 64;
    if (textureMemory <= 4194304)
        return 128;
    return 256;
}

const std::array<CubeFaceVectors, 6>& LightingCubeFaces() {
    // The order is that of the face index passed to LockRect. Because the cube's y is the
    // program's z, the third entry, the cube's +Y, has its centre at (0, 0, 1).
    static const std::array<CubeFaceVectors, 6> faces = {{
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    }};
    return faces;
}

// Locks, writes and unlocks one face after another. A failed lock ends the work there, with the
// earlier faces already written.
HRESULT FillLightingCube(LightingFunction& function, DeviceTexture& cube, bool specular, double focus,
                         double brightness) {
    if (cube.Width() != cube.Height()) {
        VYN_LOG("CubeWidth != CubeHeight");
        return E_FAIL;
    }
    const std::uint32_t n = cube.Width();
    // A single texel would make the step below divide by zero.
    if (n < 2)
        return E_FAIL;
    // The first and last texels lie exactly on the face's borders: with n = 64 the step is 2/63,
    // so j = 0 gives -1 and j = 63 gives 1. Adjoining faces thus get the same directions along
    // their common edge.
    const double step = 2.0 / double(n - 1);
    // Focus 0 gives exponent 1, 0.5 gives 4.9375 and 1 gives 64.
    const double exponent = 63 * std::pow(focus, 4) + 1;
    // Brightness 0.5 leaves the highlight unscaled.
    const double scale = 2 * brightness;
    const auto& faces = LightingCubeFaces();
    for (std::uint32_t face = 0; face < 6; ++face) {
        std::int32_t pitch = 0;
        void* bits = nullptr;
        HRESULT hr = cube.LockRect(face, 0, &pitch, &bits);
        if (FAILED(hr) || !bits) {
            VYN_LOG("LockRect failed hr = " << (FAILED(hr) ? hr : E_FAIL));
            return FAILED(hr) ? hr : E_FAIL;
        }
        const CubeFaceVectors& f = faces[face];
        for (std::uint32_t i = 0; i < n; ++i) {
            // Tells the function the row before its directions are asked for; the row numbers
            // start again at 0 on each face.
            function.OnRow(i);
            // The pitch is in bytes and may be more than the texels of a row take, so rows are
            // found by it and not by n.
            auto* row = static_cast<std::uint8_t*>(bits) + std::ptrdiff_t(i) * pitch;
            for (std::uint32_t j = 0; j < n; ++j) {
                const double s = step * j - 1, t = step * i - 1;
                const Vec d = Normalised(f.s * s + f.t * t + f.n);
                double intensity = std::clamp(function.Intensity(d), 0.0, 1.0);
                // Exponent 1 makes q = 1 and changes nothing. With exponent 64 an intensity of 0.5
                // gives q = 32.5 and falls to about 0.015, while 1 stays 1, so just the peak
                // remains bright.
                if (specular) {
                    // Schlick's rational form of intensity to the power of the exponent, scaled.
                    const double q = intensity + exponent - intensity * exponent;
                    if (q > 1e-12)
                        intensity /= q;
                    intensity = std::clamp(intensity * scale, 0.0, 1.0);
                }
                // The multiplication further down copies the grey into red, green and blue: 0x80
                // becomes 0x00808080.
                const std::uint32_t v = std::uint32_t(std::lround(intensity * 255));
                if (cube.Format() == PixelFormat::L8)
                    row[j] = std::uint8_t(v);
                else if (cube.Format() == PixelFormat::X8R8G8B8)
                    reinterpret_cast<std::uint32_t*>(row)[j] = v * 0x010101u;
            }
        }
        cube.UnlockRect(face, 0);
    }
    return S_OK;
}

bool Direct3D::SupportsCubeLighting(const DeviceRecord& record) {
    return record.caps.cubeMaps && record.caps.texGen;
}

HRESULT Direct3D::CreateLightingCube(DeviceRecord& record, std::shared_ptr<DeviceTexture>& cube) {
    cube.reset();
    if (!SupportsCubeLighting(record))
        return E_FAIL;
    if (!record.device) {
        VYN_LOG("Device is NULL");
        return E_FAIL;
    }
    const std::uint32_t edge = LightingCubeEdge(record.device->AvailableTextureMemory());
    // The one-byte grey format is tried first, as it takes a quarter of the memory of the 32-bit
    // one.
    for (PixelFormat format : {PixelFormat::L8, PixelFormat::X8R8G8B8}) {
        if (SUCCEEDED(record.device->CheckCubeFormat(format)) &&
            SUCCEEDED(record.device->CreateCubeTexture(edge, format, cube)) && cube)
            break;
        cube.reset();
    }
    if (!cube) {
        VYN_LOG("Texture is NULL");
        return E_FAIL;
    }
    return S_OK;
}

namespace {

// Serves both kinds of cube; the slot passed in decides which one is cached. A failed creation
// leaves the slot empty, so the next request tries again.
HRESULT GetLightingCube(DeviceRecord& record, std::shared_ptr<DeviceTexture>& slot, std::int32_t type,
                        const Vec& lightDirection, double keyLevel, double fillLevel, bool specular,
                        double focus, double brightness, std::shared_ptr<DeviceTexture>& cube) {
    cube.reset();
    if (!slot) {
        std::shared_ptr<DeviceTexture> made;
        HRESULT hr = Direct3D::CreateLightingCube(record, made);
        if (FAILED(hr))
            return hr;
        auto function = MakeLightingFunction(type, lightDirection, keyLevel, fillLevel);
        FillLightingCube(*function, *made, specular, focus, brightness);
        slot = std::move(made);
    }
    cube = slot;
    return S_OK;
}

} // namespace

HRESULT Direct3D::GetDiffuseLightingCube(DeviceRecord& record, std::int32_t type, const Vec& lightDirection,
                                         double keyLevel, double fillLevel,
                                         std::shared_ptr<DeviceTexture>& cube) {
    // Focus and brightness are read for specular cubes only, so zeros do here.
    return GetLightingCube(record, record.diffuseLightingCube, type, lightDirection, keyLevel, fillLevel,
                           false, 0, 0, cube);
}

HRESULT Direct3D::GetSpecularLightingCube(DeviceRecord& record, std::int32_t type, const Vec& lightDirection,
                                          double keyLevel, double fillLevel, double focus, double brightness,
                                          std::shared_ptr<DeviceTexture>& cube) {
    return GetLightingCube(record, record.specularLightingCube, type, lightDirection, keyLevel, fillLevel,
                           true, focus, brightness, cube);
}

// Empties the slots of every device. A cube still held by a caller lives until that pointer goes,
// while the next request builds a new one.
void Direct3D::ReleaseLightingCubes() {
    for (auto& record : m_records) {
        record->diffuseLightingCube.reset();
        record->specularLightingCube.reset();
    }
}
