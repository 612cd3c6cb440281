/*
 * Keeps the three mesh settings in globals and converts them to and from a byte block with the
 * doubles at offsets 0 and 8 and the flag in byte 16.
 */
#include "mesher/MeshSettings.h"

#include <cmath>
#include <cstring>

double g_curveAngle = 10.0;
double g_normalAngle = 10.0;
bool g_detailedInflections = false;
const double g_cosTenDegrees = std::cos(kDegreesToRadians * 10);

void SetMeshSettings(double curveAngle, double normalAngle, bool detailedInflections) {
    g_curveAngle = curveAngle;
    g_normalAngle = normalAngle;
    g_detailedInflections = detailedInflections;
}

MeshSettings GetMeshSettings() {
    return {g_curveAngle, g_normalAngle, g_detailedInflections};
}

void GetMeshSettingsBlock(uint8_t* block) {
    std::memset(block, 0, kMeshSettingsBlockSize);
    std::memcpy(block, &g_curveAngle, 8);
    std::memcpy(block + 8, &g_normalAngle, 8);
    block[16] = g_detailedInflections ? 1 : 0;
}

// Offsets must match GetMeshSettingsBlock; memcpy lets the block start at any address.
void SetMeshSettingsFromBlock(const uint8_t* block) {
    std::memcpy(&g_curveAngle, block, 8);
    std::memcpy(&g_normalAngle, block + 8, 8);
    g_detailedInflections = block[16] != 0;
}
