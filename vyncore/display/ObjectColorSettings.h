// The view settings that choose the colours objects are drawn in (held by the view object, which fills
// them from its own settings).
#pragma once

#include <cstdint>

enum ColorMode_Type : std::int32_t {
    ColorMode_ByStyle = 0,
    ColorMode_Darkened = 1,
    ColorMode_Lightened = 2,
    ColorMode_FixedColor = 3,
};

struct ObjectColorSettings {
    std::int32_t curveColorMode = ColorMode_ByStyle;
    std::uint32_t curveFixedColor = 0;
    std::int32_t edgeColorMode = ColorMode_ByStyle;
    std::uint32_t edgeFixedColor = 0;
    double edgeDarkenFactor = 0.5;
    double edgeLightenFactor = 0.5;
    std::int32_t surfaceColorMode = ColorMode_ByStyle;
    std::uint32_t surfaceFixedColor = 0;
    bool lockedObjectsUseAlternateColor = false;
    std::uint32_t lockedObjectsColor = 0x808080;
};

// The settings of this process's view (made on first use).
ObjectColorSettings& GetObjectColorSettings();
