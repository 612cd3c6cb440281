// Process-wide mesh settings and the 24-byte block that carries them to a factory process.
#pragma once

#include <cstddef>
#include <cstdint>

extern double g_curveAngle;        // degrees: turning limit between samples of edges and trim curves
extern double g_normalAngle;       // degrees: normal deviation limit inside a patch
extern bool g_detailedInflections; // extra inflection test of the patch refinement

constexpr size_t kMeshSettingsBlockSize = 24;
constexpr double kDegreesToRadians = 0.017453292519943295;
extern const double g_cosTenDegrees;

struct MeshSettings {
    double curveAngle;
    double normalAngle;
    bool detailedInflections;
};

void SetMeshSettings(double curveAngle, double normalAngle, bool detailedInflections);
MeshSettings GetMeshSettings();
// Writes the whole block: the three values, then zeros in the padding bytes 17 to 23.
void GetMeshSettingsBlock(uint8_t* block);
void SetMeshSettingsFromBlock(const uint8_t* block);
