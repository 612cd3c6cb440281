// Lighting cube maps: grey cube textures whose texels hold the light intensity for the direction through
// them, looked up by the shaded pass with coordinates made from normals or reflection vectors. Directions
// are in the program's axes; the cube's own x, y, z are the program's x, z, y.
#pragma once

#include "display/RenderDevice.h"
#include "geometry/BasePoint3D.h"

#include <array>
#include <memory>

// The intensity of light for a unit direction.
class LightingFunction {
public:
    virtual ~LightingFunction() = default;
    virtual double Intensity(const BasePoint3D<double>& d) const = 0;
    virtual void OnRow(std::uint32_t) {}
};

// Type 1: wrap light from +Z; type 2: soft light from +Y; any other type: the light rig turned with the
// light direction, with key and fill levels.
std::unique_ptr<LightingFunction> MakeLightingFunction(std::int32_t type,
                                                       const BasePoint3D<double>& lightDirection,
                                                       double keyLevel, double fillLevel);

// The light rig's directions: the key (−light direction), the three rig directions and the ten fill
// directions, as the rig function uses them.
struct LightRig {
    BasePoint3D<double> key;
    std::array<BasePoint3D<double>, 3> rig;
    std::array<BasePoint3D<double>, 10> fill;
    double keyLevel = 0, fillLevel = 0;
};
LightRig MakeLightRig(const BasePoint3D<double>& lightDirection, double keyLevel, double fillLevel);

// 64 texels for at most 2 MB of texture memory, 128 for at most 4 MB, 256 above.
std::uint32_t LightingCubeEdge(std::uint64_t textureMemory);

// Face vectors in the program's axes: per column, per row and the face centre, faces +X, −X, +Y, −Y, +Z, −Z.
struct CubeFaceVectors {
    BasePoint3D<double> s, t, n;
};
const std::array<CubeFaceVectors, 6>& LightingCubeFaces();

// Fills every face of the cube from the function; specular cubes shape it into a highlight falloff.
HRESULT FillLightingCube(LightingFunction& function, DeviceTexture& cube, bool specular, double focus,
                         double brightness);
