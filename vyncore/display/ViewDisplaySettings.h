// The view settings the viewport paint reads (shade mode, hidden lines, lighting, colours, line width,
// background images, axis icon). The view object fills them from its own settings when it exists; until
// then they hold the defaults of section "View" and "Hidden lines".
#pragma once

#include <cstdint>

#include "geometry/BasePoint3D.h"

enum ShadeMode_Type : std::int32_t {
    ShadeMode_Shaded = 0,
    ShadeMode_HiddenLineWireframe = 1,
};

enum BackgroundImageOrder_Type : std::int32_t {
    BackgroundImageOrder_Below = 0,
    BackgroundImageOrder_With = 1,
    BackgroundImageOrder_Above = 2,
};

// Colours are 0x00RRGGBB unless stated (the paint puts the alpha it needs on them).
struct ViewDisplaySettings {
    std::uint32_t backgroundColor = 0xD0D5DA;
    std::int32_t backgroundImageDrawOrder = BackgroundImageOrder_Below;
    // 0 all views, 1 parallel views only.
    std::int32_t backgroundImageShowIn = 0;
    // 0 opaque … 100 invisible.
    std::int32_t backgroundImageTransparency = 0;
    std::int32_t lightingStyle = 0;
    double customKeyLightLevel = 0.9;
    double customFillLightLevel = 0.4;
    bool specularHighlights = false;
    double specularFocusSize = 0.75;
    double specularBrightness = 0.5;
    bool metallicLighting = false;
    bool fixedLightPositions = false;
    // In the camera's frame: right, forward, up.
    Point3d lightDirection{1, 1, -1};
    std::int32_t shadeMode = ShadeMode_Shaded;
    bool showHiddenLines = true;
    std::uint32_t hiddenLineStyle = 2; // Dashed
    std::uint8_t hiddenLineOpacity = 34;
    float lineWidth = 1.0f;
    std::uint32_t lineUnselectedColor = 0x000000;
    std::uint32_t lineSelectedColor = 0xFFFF20;
    std::uint32_t surfaceUnselectedTransitionColor = 0xFFFFD0;
    std::uint32_t surfaceSelectedTransitionColor = 0xFFFF80;
    std::uint32_t surfaceSelectedColor = 0xEFEF00;
    std::uint32_t textColor = 0x333333;
    bool showAxisIcon = false;
    std::uint32_t axisIconXColor = 0xFFA0A0A0;
    std::uint32_t axisIconYColor = 0xFFA0A0A0;
    std::uint32_t axisIconZColor = 0xFFA0A0A0;
    std::int32_t axisIconPixelSize = 30;
    // Directions of the axis icon's three axes (the axis labels' directions).
    Point3d axisLabelDirectionX{1, 0, 0};
    Point3d axisLabelDirectionY{0, 1, 0};
    Point3d axisLabelDirectionZ{0, 0, 1};
    // The edit frame around the selection and the opacity of its grips that are not under the cursor.
    bool showEditFrame = true;
    std::uint8_t editFrameOpacity = 192;
};

// The settings of this process's view (made on first use).
ViewDisplaySettings& GetViewDisplaySettings();
