/*
 * Keeps the view settings that scripts read and change as properties, stores them in three
 * sections of a settings file, and copies them into the shared structures the viewports draw and
 * navigate from. Construction sets the defaults, reads the file over them and then pushes the
 * result to the display. After that a typical setter ignores an unchanged value, stores a new one,
 * applies its effect (push, repaint, rebuild) and sends a change notice with the property's
 * dispatch id. The table at the end binds script names to methods in the same order as the
 * dispatch ids, so the two must change together.
 */
#include "objectmodel/ViewObject.h"

#include <algorithm>
#include <cmath>

#include "display/Direct3D.h"
#include "display/LineStyles.h"
#include "display/ObjectColorSettings.h"
#include "display/ViewDisplaySettings.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "geometry/List.h"
#include "geometry/ScriptValueObjects.h"
#include "mesher/MeshSettings.h"
#include "ui/controls/ConstructionPlane.h"

using platform::WString;
using platform::WStringView;

namespace {

// These section names are part of the saved format: reading and writing both go by them, so a
// changed spelling would orphan the values users have already saved.
const char16_t* const kView = u"View";
const char16_t* const k3D = u"3Dconnexion";
const char16_t* const kHidden = u"Hidden lines";

// The ids run from 1 without gaps and follow the order of the interface table at the end of the
// file. Setters pass them to Notify, so an entry inserted here but not at the same place in the
// table would make every later notice name the wrong property.
enum : DISPID {
    kResetAll = 0x1,
    kRotationStyle,
    kReverseRotateButton,
    kReverseRotateMouse,
    kRotateMiddleButton,
    kReversePanButton,
    kReverseScrollWheel,
    kReverseZoomButton,
    kZoomButtonSensitivity,
    kPanButtonSensitivity,
    kRotateButtonSensitivity,
    kLinkOrthoViews,
    kReverseRotation3dx,
    kReversePan3dx,
    kReverseZoom3dx,
    kRotationSpeed3dx,
    kPanSpeed3dx,
    kZoomSpeed3dx,
    kSwapPanZoom3dx,
    kAllowRotationTilt3dx,
    kSwapTwistTilt3dx,
    kScreenshot,
    kGetBackgroundImages,
    kBackgroundImageDrawOrder,
    kBackgroundImageShowIn,
    kBackgroundImageTransparency,
    kLightDirection,
    kLightingStyle,
    kCustomKeyLightLevel,
    kCustomFillLightLevel,
    kSpecularHighlights,
    kSpecularFocusSize,
    kSpecularBrightness,
    kMetallicLighting,
    kFixedLightPositions,
    kMeshAngle,
    kMeshDetailedInflections,
    kShowHiddenLines,
    kHiddenLineStyle,
    kHiddenLineOpacity,
    kShadeMode,
    kViewportBackgroundColor,
    kLockedObjectsUseAlternateColor,
    kLockedObjectsColor,
    kSurfaceColorMode,
    kSurfaceFixedColor,
    kEdgeColorMode,
    kEdgeFixedColor,
    kEdgeLightenFactor,
    kEdgeDarkenFactor,
    kCurveColorMode,
    kCurveFixedColor,
    kShowAxisIcon,
    kShowViewControls,
    kLineWidth,
    kShowEditFrame,
    kSetCPlane,
    kGetCPlane,
    kSetCPlaneInteractive,
    kResetCPlane,
    kAxisLabels,
};
// The table has 61 entries, and 0x3d is 61. The check catches an entry added or removed on this
// side only, but not two entries that have changed places.
static_assert(kAxisLabels == 0x3d);

// The index of a name is the code held in the settings, and the name itself goes to the file. The
// order must agree with the RotationStyle_ constants that put_rotationStyle compares against.
const char16_t* const kRotationStyles[] = {u"World", u"Free", u"FirstPerson"};
// The codes run from 0 for "Default" to 6 for "Headlight". Entry 0 is also what an unknown name
// falls back to, so it has to remain the neutral choice.
const char16_t* const kLightingStyles[] = {u"Default",      u"MoreFill",    u"LessFill", u"KeyOnly",
                                           u"CustomLevels", u"Hemispheric", u"Headlight"};
// One list serves surfaces, edges and curves. Its order must match the ColorMode_ constants, which
// decide whether a changed fixed colour or factor needs a repaint.
const char16_t* const kColorModes[] = {u"ByStyle", u"Darkened", u"Lightened", u"FixedColor"};
// SetBackgroundImageViewOptions takes these codes as numbers and has its own limit of 0 to 2, so a
// further name needs that limit raised as well.
const char16_t* const kDrawOrders[] = {u"Below objects", u"With objects", u"Above objects"};
const char16_t* const kShowIn[] = {u"All views", u"Ortho only"};
// The shade mode has no key in the settings file: ReadSettings and WriteSettings both pass it by,
// so it starts from its default with each new object.
const char16_t* const kShadeModes[] = {u"Shaded", u"HiddenLineWireframe"};

// Compares without regard to case and returns the index of the match, or -1 when there is none.
// For example "firstperson" among the rotation styles gives 2. Callers decide what -1 means:
// refuse, ignore, or fall back to the first entry.
template <std::size_t N> std::int32_t FindName(const char16_t* const (&names)[N], WStringView name) {
    for (std::size_t i = 0; i < N; ++i)
        if (platform::EqualsNoCase(name, names[i]))
            return static_cast<std::int32_t>(i);
    return -1;
}
// The inverse of FindName. A code outside the array gives an empty string instead of reading past
// its end: the two-entry kShowIn with code 2 gives empty text.
template <std::size_t N> WString NameOf(const char16_t* const (&names)[N], std::int32_t code) {
    return code >= 0 && code < static_cast<std::int32_t>(N) ? WString(names[code]) : WString();
}

// Makes a null BSTR look like empty text, so the setters need only one test for both. The view
// borrows the caller's memory and must not be kept after the call.
WStringView Text(BSTR text) {
    return text ? WStringView(text) : WStringView();
}

// Only the low eight bits of the number are kept: 300 becomes 44 and -1 becomes 255. When no
// number could be read, the value stays as it was.
void ReadByte(const core::SettingsFile& file, WStringView section, WStringView key, std::uint8_t& value) {
    std::int32_t number = 0;
    if (ReadSettingInt(file, section, key, number))
        value = static_cast<std::uint8_t>(number & 0xFF);
}

// Reads a name and turns it into its code, with three outcomes. A missing key leaves the value
// alone, a known name sets its code, and an unknown name either resets to code 0 or leaves the
// value alone, as unknownIsFirst says.
template <std::size_t N>
void ReadName(const core::SettingsFile& file, WStringView section, WStringView key,
              const char16_t* const (&names)[N], std::int32_t& value, bool unknownIsFirst) {
    WString text;
    if (!ReadSettingString(file, section, key, text))
        return;
    const std::int32_t code = FindName(names, text);
    if (code >= 0)
        value = code;
    else if (unknownIsFirst)
        value = 0;
}

// Rejects a point as soon as one coordinate is NaN or infinite. Camera frames and light directions
// go through this test before they are used.
bool IsFinite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// An installed hook replaces the built-in way entirely; the document's display data is reset only
// when there is no hook. With neither a hook nor a document there are no meshes to renew and
// nothing happens.
void RebuildDisplayMeshes() {
    if (const auto& rebuild = GetViewObjectHooks().rebuildDisplayMeshes)
        rebuild();
    else if (GeometryDatabase* document = GetGeometryDatabase())
        document->ResetBRepDisplayData();
}

void RefreshSnapCandidates() {
    if (const auto& refresh = GetViewObjectHooks().refreshSnapCandidates)
        refresh();
}

// Lets go of the lighting cubes the renderer holds, since they belong to the lighting that was in
// force before the change. Before a renderer exists there is nothing to release.
void DropLightingState() {
    if (Direct3D* renderer = GetDirect3D())
        renderer->ReleaseLightingCubes();
}

} // namespace

// The static is built on the first call, so another subsystem can install its entries whatever the
// order in which the program's files are initialised. The reference leads to the one shared set,
// and entries assigned through it take effect at the next use.
ViewObjectHooks& GetViewObjectHooks() {
    static ViewObjectHooks hooks;
    return hooks;
}

WString RotationStyleName(std::int32_t code) {
    return NameOf(kRotationStyles, code);
}
// Returns -1 for an unknown name, unlike the lighting and colour versions below, so that callers
// can keep the present style instead of falling back to the first.
std::int32_t RotationStyleFromName(WStringView name) {
    return FindName(kRotationStyles, name);
}
WString LightingStyleName(std::int32_t code) {
    return NameOf(kLightingStyles, code);
}
WString ColorModeName(std::int32_t code) {
    return NameOf(kColorModes, code);
}
// Raises the -1 of an unknown name to 0, so any unrecognised text means "Default". A caller cannot
// tell a misspelling from a real "Default" here.
std::int32_t LightingStyleFromName(WStringView name) {
    return std::max(FindName(kLightingStyles, name), 0);
}
// Works as the lighting version does: unrecognised text gives 0, which is "ByStyle".
std::int32_t ColorModeFromName(WStringView name) {
    return std::max(FindName(kColorModes, name), 0);
}

// The order matters. Reading changes only what the file holds, so the defaults must be in place
// first, and the display may take the values only once both steps are done.
ViewObject::ViewObject(const core::SettingsFile& file) {
    SetDefaults();
    ReadSettings(file);
    ApplyToDisplay();
}

// The mesher gets its values directly, because ApplyToDisplay does not carry them. The literals
// repeat the default mesh angle and inflection switch, so a change to those defaults in
// ViewSettings has to be made here too.
void ViewObject::SetDefaults() {
    m_settings = ViewSettings();
    SetMeshSettings(10.0, 10.0, true);
}

// Reads over whatever m_settings holds, so a field whose key is absent keeps its earlier value.
// The shade mode, the light direction and the background image options have no key and are not
// touched. Apart from the mesh settings nothing is passed on here; the caller must follow with
// ApplyToDisplay.
void ViewObject::ReadSettings(const core::SettingsFile& file) {
    ViewSettings& s = m_settings;
    WString text;
    // An unknown rotation style is skipped and the present one stays, whereas an unknown lighting
    // style or colour mode below resets to the first entry.
    if (ReadSettingString(file, kView, u"RotationStyle", text) && RotationStyleFromName(text) >= 0)
        s.rotationStyle = RotationStyleFromName(text);
    file.ReadBool(kView, u"ReverseRotateButton", s.reverseRotateButton);
    file.ReadBool(kView, u"ReverseRotateMouse", s.reverseRotateMouse);
    // Scripts know this switch as rotateMiddleButton; only the key and the field use the other
    // name.
    file.ReadBool(kView, u"SwapPanRotateMouse", s.swapPanRotateMouse);
    file.ReadBool(kView, u"ReversePanButton", s.reversePanButton);
    file.ReadBool(kView, u"ReverseScrollWheel", s.reverseScrollWheel);
    file.ReadBool(kView, u"ReverseZoomButton", s.reverseZoomButton);
    file.ReadBool(kView, u"DisableAutoPan", s.disableAutoPan);
    ReadSettingDouble(file, kView, u"ZoomButtonSensitivity", s.zoomButtonSensitivity);
    ReadSettingDouble(file, kView, u"PanButtonSensitivity", s.panButtonSensitivity);
    ReadSettingDouble(file, kView, u"RotateButtonSensitivity", s.rotateButtonSensitivity);
    file.ReadBool(kView, u"LinkOrthoViews", s.linkOrthoViews);

    ThreeDMouseSettings& m = s.mouse3d;
    file.ReadBool(k3D, u"ReverseRotation", m.reverseRotation);
    file.ReadBool(k3D, u"ReversePan", m.reversePan);
    file.ReadBool(k3D, u"ReverseZoom", m.reverseZoom);
    file.ReadBool(k3D, u"Reverse3DViewZoom", m.reverse3DViewZoom);
    ReadSettingDouble(file, k3D, u"RotationSpeed", m.rotationSpeed);
    ReadSettingDouble(file, k3D, u"PanSpeed", m.panSpeed);
    ReadSettingDouble(file, k3D, u"ZoomSpeed", m.zoomSpeed);
    file.ReadBool(k3D, u"SwapPanZoom", m.swapPanZoom);
    file.ReadBool(k3D, u"AllowRotationTilt", m.allowRotationTilt);
    file.ReadBool(k3D, u"SwapTwistTilt", m.swapTwistTilt);
    file.ReadBool(k3D, u"ZoomApproachTarget", m.zoomApproachTarget);

    // The last argument makes an unrecognised name fall back to "Default" instead of keeping the
    // present style. The three colour modes further down are read in the same way and fall back to
    // "ByStyle".
    ReadName(file, kView, u"LightingStyle", kLightingStyles, s.lightingStyle, true);
    ReadSettingDouble(file, kView, u"CustomKeyLightLevel", s.customKeyLightLevel);
    ReadSettingDouble(file, kView, u"CustomFillLightLevel", s.customFillLightLevel);
    file.ReadBool(kView, u"SpecularHighlights", s.specularHighlights);
    ReadSettingDouble(file, kView, u"SpecularFocusSize", s.specularFocusSize);
    ReadSettingDouble(file, kView, u"SpecularBrightness", s.specularBrightness);
    file.ReadBool(kView, u"MetallicLighting", s.metallicLighting);
    file.ReadBool(kView, u"FixedLightPositions", s.fixedLightPositions);
    ReadSettingDouble(file, kView, u"MeshAngle", s.meshAngle);
    file.ReadBool(kView, u"MeshDoDetailedInflections", s.meshDetailedInflections);
    // Must come after both mesh keys have been read, as the mesher takes them together. The single
    // stored angle fills both angle arguments. No meshes are rebuilt here, which PutMesh does when
    // a value changes later.
    SetMeshSettings(s.meshAngle, s.meshAngle, s.meshDetailedInflections);

    file.ReadBool(kHidden, u"ShowHiddenLines", s.showHiddenLines);
    if (ReadSettingString(file, kHidden, u"HiddenLineStyle", text))
        s.hiddenLineStyle = LineStyleFromName(text.c_str());
    ReadByte(file, kHidden, u"HiddenLineOpacity", s.hiddenLineOpacity);

    file.ReadColor(kView, u"BackgroundColor", s.viewportBackgroundColor);
    file.ReadBool(kView, u"LockedObjectsUseAlternateColor", s.lockedObjectsUseAlternateColor);
    file.ReadColor(kView, u"LockedObjectsColor", s.lockedObjectsColor);
    ReadName(file, kView, u"SurfaceColorMode", kColorModes, s.surfaceColorMode, true);
    file.ReadColor(kView, u"SurfaceFixedColor", s.surfaceFixedColor);
    ReadName(file, kView, u"EdgeColorMode", kColorModes, s.edgeColorMode, true);
    file.ReadColor(kView, u"EdgeFixedColor", s.edgeFixedColor);
    ReadSettingDouble(file, kView, u"EdgeLightenFactor", s.edgeLightenFactor);
    ReadSettingDouble(file, kView, u"EdgeDarkenFactor", s.edgeDarkenFactor);
    ReadName(file, kView, u"CurveColorMode", kColorModes, s.curveColorMode, true);
    file.ReadColor(kView, u"CurveFixedColor", s.curveFixedColor);
    ReadSettingFloat(file, kView, u"LineWidth", s.lineWidth);
    file.ReadColor(kView, u"LineUnselectedColor", s.lineUnselectedColor);
    file.ReadColor(kView, u"LineSelectedColor", s.lineSelectedColor);
    file.ReadColor(kView, u"SurfaceUnselectedColor", s.surfaceUnselectedColor);
    file.ReadColor(kView, u"SurfaceUnselectedTransitionColor", s.surfaceUnselectedTransitionColor);
    file.ReadColor(kView, u"SurfaceSelectedTransitionColor", s.surfaceSelectedTransitionColor);
    file.ReadColor(kView, u"SurfaceSelectedColor", s.surfaceSelectedColor);
    file.ReadColor(kView, u"TextColor", s.textColor);
    file.ReadBool(kView, u"ShowAxisIcon", s.showAxisIcon);
    file.ReadColor(kView, u"AxisIconXColor", s.axisIconXColor);
    file.ReadColor(kView, u"AxisIconYColor", s.axisIconYColor);
    file.ReadColor(kView, u"AxisIconZColor", s.axisIconZColor);
    // Sets the top byte of the three axis colours to full, whatever the file gave: 0x0000C0
    // becomes 0xFF0000C0. WriteSettings masks that byte away again, so the file keeps plain 24-bit
    // colours.
    for (std::uint32_t* color : {&s.axisIconXColor, &s.axisIconYColor, &s.axisIconZColor})
        *color |= 0xFF000000u;
    ReadSettingInt(file, kView, u"AxisIconPixelSize", s.axisIconPixelSize);
    file.ReadBool(kView, u"ShowViewControls", s.showViewControls);
    file.ReadBool(kView, u"ShowEditFrame", s.showEditFrame);
    ReadByte(file, kView, u"EditFrameOpacity", s.editFrameOpacity);

    if (ReadSettingString(file, kView, u"AxisLabels", text))
        ParseAxisLabels(text, s.axisLabels);
}

// Writes the same sections and keys that ReadSettings reads, so a new setting needs a line in
// both. Choices are saved by name and not by code, which means the stored text stays valid only as
// long as the names in the arrays above do.
void ViewObject::WriteSettings(const core::SettingsFile& file) const {
    const ViewSettings& s = m_settings;
    file.WriteString(kView, u"RotationStyle", RotationStyleName(s.rotationStyle));
    file.WriteBool(kView, u"ReverseRotateButton", s.reverseRotateButton);
    file.WriteBool(kView, u"ReverseRotateMouse", s.reverseRotateMouse);
    file.WriteBool(kView, u"SwapPanRotateMouse", s.swapPanRotateMouse);
    file.WriteBool(kView, u"ReversePanButton", s.reversePanButton);
    file.WriteBool(kView, u"ReverseScrollWheel", s.reverseScrollWheel);
    file.WriteBool(kView, u"ReverseZoomButton", s.reverseZoomButton);
    file.WriteBool(kView, u"DisableAutoPan", s.disableAutoPan);
    WriteSettingDouble(file, kView, u"ZoomButtonSensitivity", s.zoomButtonSensitivity, 6);
    WriteSettingDouble(file, kView, u"PanButtonSensitivity", s.panButtonSensitivity, 6);
    WriteSettingDouble(file, kView, u"RotateButtonSensitivity", s.rotateButtonSensitivity, 6);
    file.WriteBool(kView, u"LinkOrthoViews", s.linkOrthoViews);

    const ThreeDMouseSettings& m = s.mouse3d;
    file.WriteBool(k3D, u"ReverseRotation", m.reverseRotation);
    file.WriteBool(k3D, u"ReversePan", m.reversePan);
    file.WriteBool(k3D, u"ReverseZoom", m.reverseZoom);
    file.WriteBool(k3D, u"Reverse3DViewZoom", m.reverse3DViewZoom);
    WriteSettingDouble(file, k3D, u"RotationSpeed", m.rotationSpeed, 6);
    WriteSettingDouble(file, k3D, u"PanSpeed", m.panSpeed, 6);
    WriteSettingDouble(file, k3D, u"ZoomSpeed", m.zoomSpeed, 6);
    file.WriteBool(k3D, u"SwapPanZoom", m.swapPanZoom);
    file.WriteBool(k3D, u"AllowRotationTilt", m.allowRotationTilt);
    file.WriteBool(k3D, u"SwapTwistTilt", m.swapTwistTilt);
    file.WriteBool(k3D, u"ZoomApproachTarget", m.zoomApproachTarget);

    file.WriteString(kView, u"LightingStyle", LightingStyleName(s.lightingStyle));
    WriteSettingDouble(file, kView, u"CustomKeyLightLevel", s.customKeyLightLevel, 6);
    WriteSettingDouble(file, kView, u"CustomFillLightLevel", s.customFillLightLevel, 6);
    file.WriteBool(kView, u"SpecularHighlights", s.specularHighlights);
    WriteSettingDouble(file, kView, u"SpecularFocusSize", s.specularFocusSize, 6);
    WriteSettingDouble(file, kView, u"SpecularBrightness", s.specularBrightness, 6);
    file.WriteBool(kView, u"MetallicLighting", s.metallicLighting);
    file.WriteBool(kView, u"FixedLightPositions", s.fixedLightPositions);
    WriteSettingDouble(file, kView, u"MeshAngle", s.meshAngle, 6);
    file.WriteBool(kView, u"MeshDoDetailedInflections", s.meshDetailedInflections);

    file.WriteBool(kHidden, u"ShowHiddenLines", s.showHiddenLines);
    file.WriteString(kHidden, u"HiddenLineStyle", LineStyleName(s.hiddenLineStyle));
    // The opacity is held as a byte and written as an ordinary integer from 0 to 255, which
    // ReadByte takes back unchanged.
    file.WriteInt(kHidden, u"HiddenLineOpacity", static_cast<std::int32_t>(s.hiddenLineOpacity));

    // Every colour is cut to its low 24 bits on the way out, because setters store all 32 bits a
    // script passes. A stored 0xFF102030 is written as 0x102030.
    file.WriteColor(kView, u"BackgroundColor", s.viewportBackgroundColor & 0xFFFFFF);
    file.WriteBool(kView, u"LockedObjectsUseAlternateColor", s.lockedObjectsUseAlternateColor);
    file.WriteColor(kView, u"LockedObjectsColor", s.lockedObjectsColor & 0xFFFFFF);
    file.WriteString(kView, u"SurfaceColorMode", ColorModeName(s.surfaceColorMode));
    file.WriteColor(kView, u"SurfaceFixedColor", s.surfaceFixedColor & 0xFFFFFF);
    file.WriteString(kView, u"EdgeColorMode", ColorModeName(s.edgeColorMode));
    file.WriteColor(kView, u"EdgeFixedColor", s.edgeFixedColor & 0xFFFFFF);
    WriteSettingDouble(file, kView, u"EdgeLightenFactor", s.edgeLightenFactor, 6);
    WriteSettingDouble(file, kView, u"EdgeDarkenFactor", s.edgeDarkenFactor, 6);
    file.WriteString(kView, u"CurveColorMode", ColorModeName(s.curveColorMode));
    file.WriteColor(kView, u"CurveFixedColor", s.curveFixedColor & 0xFFFFFF);
    WriteSettingDouble(file, kView, u"LineWidth", s.lineWidth, 6);
    file.WriteColor(kView, u"LineUnselectedColor", s.lineUnselectedColor & 0xFFFFFF);
    file.WriteColor(kView, u"LineSelectedColor", s.lineSelectedColor & 0xFFFFFF);
    file.WriteColor(kView, u"SurfaceUnselectedColor", s.surfaceUnselectedColor & 0xFFFFFF);
    file.WriteColor(kView, u"SurfaceUnselectedTransitionColor",
                    s.surfaceUnselectedTransitionColor & 0xFFFFFF);
    file.WriteColor(kView, u"SurfaceSelectedTransitionColor", s.surfaceSelectedTransitionColor & 0xFFFFFF);
    file.WriteColor(kView, u"SurfaceSelectedColor", s.surfaceSelectedColor & 0xFFFFFF);
    file.WriteColor(kView, u"TextColor", s.textColor & 0xFFFFFF);
    file.WriteBool(kView, u"ShowAxisIcon", s.showAxisIcon);
    // Removes the full top byte that ReadSettings puts on the axis colours; it is added back at
    // the next read.
    file.WriteColor(kView, u"AxisIconXColor", s.axisIconXColor & 0xFFFFFF);
    file.WriteColor(kView, u"AxisIconYColor", s.axisIconYColor & 0xFFFFFF);
    file.WriteColor(kView, u"AxisIconZColor", s.axisIconZColor & 0xFFFFFF);
    file.WriteInt(kView, u"AxisIconPixelSize", s.axisIconPixelSize);
    file.WriteBool(kView, u"ShowViewControls", s.showViewControls);
    file.WriteBool(kView, u"ShowEditFrame", s.showEditFrame);
    file.WriteInt(kView, u"EditFrameOpacity", static_cast<std::int32_t>(s.editFrameOpacity));
    file.WriteString(kView, u"AxisLabels", FormatAxisLabels(s.axisLabels));
}

// Copies the whole group of settings each time, not just the one that changed, so any setter can
// call it without knowing where its field ends up. It does not repaint: callers invalidate the
// viewports afterwards where the change can be seen. The 3D mouse values and the mesh settings are
// not passed on here.
void ViewObject::ApplyToDisplay() const {
    const ViewSettings& s = m_settings;
    ViewNavigationSettings& n = GetViewNavigationSettings();
    n.RotationStyle = s.rotationStyle;
    n.ReverseRotateButton = s.reverseRotateButton;
    n.ReverseRotateMouse = s.reverseRotateMouse;
    n.ReversePanButton = s.reversePanButton;
    n.ReverseScrollWheel = s.reverseScrollWheel;
    n.ReverseZoomButton = s.reverseZoomButton;
    n.SwapPanRotateMouse = s.swapPanRotateMouse;
    n.DisableAutoPan = s.disableAutoPan;
    n.ZoomButtonSensitivity = s.zoomButtonSensitivity;
    n.PanButtonSensitivity = s.panButtonSensitivity;
    n.RotateButtonSensitivity = s.rotateButtonSensitivity;
    n.LinkOrthoViews = s.linkOrthoViews;
    n.ShowViewControls = s.showViewControls;

    ViewDisplaySettings& d = GetViewDisplaySettings();
    // The script setter stores the colour as given, so the top byte is removed here as well as in
    // the file: 0xFFC0C0C0 reaches the display as 0xC0C0C0.
    d.backgroundColor = s.viewportBackgroundColor & 0xFFFFFF;
    d.backgroundImageDrawOrder = s.backgroundImageDrawOrder;
    d.backgroundImageShowIn = s.backgroundImageShowIn;
    d.backgroundImageTransparency = s.backgroundImageTransparency;
    d.lightingStyle = s.lightingStyle;
    d.customKeyLightLevel = s.customKeyLightLevel;
    d.customFillLightLevel = s.customFillLightLevel;
    d.specularHighlights = s.specularHighlights;
    d.specularFocusSize = s.specularFocusSize;
    d.specularBrightness = s.specularBrightness;
    d.metallicLighting = s.metallicLighting;
    d.fixedLightPositions = s.fixedLightPositions;
    d.lightDirection = s.lightDirection;
    d.shadeMode = s.shadeMode;
    d.showHiddenLines = s.showHiddenLines;
    d.hiddenLineStyle = s.hiddenLineStyle;
    d.hiddenLineOpacity = s.hiddenLineOpacity;
    d.lineWidth = s.lineWidth;
    d.lineUnselectedColor = s.lineUnselectedColor;
    d.lineSelectedColor = s.lineSelectedColor;
    d.surfaceUnselectedTransitionColor = s.surfaceUnselectedTransitionColor;
    d.surfaceSelectedTransitionColor = s.surfaceSelectedTransitionColor;
    d.surfaceSelectedColor = s.surfaceSelectedColor;
    d.textColor = s.textColor;
    d.showAxisIcon = s.showAxisIcon;
    d.axisIconXColor = s.axisIconXColor;
    d.axisIconYColor = s.axisIconYColor;
    d.axisIconZColor = s.axisIconZColor;
    d.axisIconPixelSize = s.axisIconPixelSize;
    d.showEditFrame = s.showEditFrame;
    d.editFrameOpacity = s.editFrameOpacity;

    // The colour modes and their fixed colours and factors go to a structure of their own, apart
    // from the other display values. A new object colour setting belongs in this block.
    ObjectColorSettings& c = GetObjectColorSettings();
    c.curveColorMode = s.curveColorMode;
    c.curveFixedColor = s.curveFixedColor;
    c.edgeColorMode = s.edgeColorMode;
    c.edgeFixedColor = s.edgeFixedColor;
    c.edgeDarkenFactor = s.edgeDarkenFactor;
    c.edgeLightenFactor = s.edgeLightenFactor;
    c.surfaceColorMode = s.surfaceColorMode;
    c.surfaceFixedColor = s.surfaceFixedColor;
    c.lockedObjectsUseAlternateColor = s.lockedObjectsUseAlternateColor;
    c.lockedObjectsColor = s.lockedObjectsColor;

    // The label codes must be set before the three directions are fetched. AxisLabelDirection is
    // given only an axis number, so it can answer only from the codes already in force; the other
    // way round the directions would lag one change behind.
    SetAxisLabelCodes(s.axisLabels);
    d.axisLabelDirectionX = AxisLabelDirection(0);
    d.axisLabelDirectionY = AxisLabelDirection(1);
    d.axisLabelDirectionZ = AxisLabelDirection(2);
}

// Resets every setting at once and then applies the effects the single setters would have had. The
// lighting, hit-test and snap state is renewed without comparing old and new values; only the mesh
// rebuild depends on a real change. This also clears values that are not in the settings file,
// such as the shade mode.
void ViewObject::RestoreDefaults() {
    // The mesh values are saved before SetDefaults overwrites them, because the comparison further
    // down needs the old ones.
    const double angle = m_settings.meshAngle;
    const bool detailed = m_settings.meshDetailedInflections;
    SetDefaults();
    ApplyToDisplay();
    DropLightingState();
    InvalidateHitTestMap();
    InvalidateViewports();
    RefreshSnapCandidates();
    // Rebuilding the display meshes is worth doing only when one of the two mesh inputs differs;
    // every other default can be shown with the meshes that exist.
    if (angle != m_settings.meshAngle || detailed != m_settings.meshDetailedInflections)
        RebuildDisplayMeshes();
    // Sent last, so that a listener that reads any property or the display state in reply finds
    // the defaults fully applied.
    NotifyAll();
}

// The usual effect of a setting that changes how things are drawn. The push comes first, since a
// repaint before it could still use the old values.
void ViewObject::Invalidate() {
    ApplyToDisplay();
    InvalidateViewports();
}

// Adds the release of the lighting cubes to the plain repaint. The new values are pushed before
// the release, so cubes made again afterwards are made from them.
void ViewObject::LightingChanged() {
    ApplyToDisplay();
    DropLightingState();
    InvalidateViewports();
}

// Hidden lines decide not only what is drawn but also what the mouse can hit and snap to.
// Repainting alone would leave the hit-test map and the snap candidates describing the earlier
// picture.
void ViewObject::HiddenLinesChanged() {
    ApplyToDisplay();
    InvalidateHitTestMap();
    InvalidateViewports();
    RefreshSnapCandidates();
}

// Background image options go out through the database revision and not through a direct call to
// InvalidateViewports, which sets this effect apart from the other ones.
void ViewObject::BackgroundImagesChanged() {
    ApplyToDisplay();
    IncrementDatabaseRevision();
}

// The common path of most setters: convert, compare, store, apply, notify. A null effect means the
// value is only copied to the display structures with no repaint, which suits navigation settings.
// effectFirst chooses whether listeners are told after the effect or before it. The result is S_OK
// in every case, so arguments must be checked before the call.
template <class T, class U>
HRESULT ViewObject::Put(T& field, const U& value, DISPID dispid, void (ViewObject::*effect)(),
                        bool effectFirst) {
    // The value is converted to the field's own type before the comparison, so both sides are what
    // would really be stored. For a byte field an argument of 300 is compared and stored as 44.
    const T stored = static_cast<T>(value);
    // An unchanged value causes no effect and no notice. This also ends the chain when a listener
    // answers a notice by writing the same value back.
    if (field == stored)
        return S_OK;
    field = stored;
    if (effectFirst) {
        if (effect)
            (this->*effect)();
        else
            ApplyToDisplay();
        Notify(dispid);
    } else {
        // In this order a listener already reads the new value from the property, but the display
        // structures and the state the effect renews are still the old ones while it runs.
        Notify(dispid);
        if (effect)
            (this->*effect)();
        else
            ApplyToDisplay();
    }
    return S_OK;
}

// Shared by the surface, edge and curve modes. Null or empty text is refused, but a name that is
// merely unknown is accepted as "ByStyle", so S_OK does not show that the name was recognised.
HRESULT ViewObject::PutMode(std::int32_t& field, BSTR name, DISPID dispid) {
    if (Text(name).empty())
        return E_INVALIDARG;
    return Put(field, ColorModeFromName(Text(name)), dispid, &ViewObject::Invalidate);
}

// Serves both mesh properties, because the mesher takes the angle and the switch together. Each
// setter passes its new value along with the stored other half, and dispid tells which of the two
// to announce.
HRESULT ViewObject::PutMesh(double angle, bool detailed, DISPID dispid) {
    if (angle == m_settings.meshAngle && detailed == m_settings.meshDetailedInflections)
        return S_OK;
    m_settings.meshAngle = angle;
    m_settings.meshDetailedInflections = detailed;
    // The mesher must have the new values before the rebuild starts, or the meshes would be made
    // again with the old ones. ApplyToDisplay is not needed, as it carries neither value.
    SetMeshSettings(angle, angle, detailed);
    RebuildDisplayMeshes();
    InvalidateViewports();
    Notify(dispid);
    return S_OK;
}

// Always hands the value to the display but repaints only if the mode that uses it is active. A
// new edgeLightenFactor while edges are "ByStyle" is stored and copied without a repaint, and it
// shows once the mode becomes "Lightened".
void ViewObject::InvalidateIfMode(std::int32_t mode, std::int32_t wanted) {
    ApplyToDisplay();
    if (mode == wanted)
        InvalidateViewports();
}

// Navigation.

HRESULT ViewObject::resetAll() {
    ResetViewports(ResetMode_FitSelectedOrAllIfUnchanged);
    return S_OK;
}

// Three outcomes: empty text fails with E_FAIL, an unknown or unchanged style is passed over with
// S_OK, and a new style is stored, pushed and announced before the cameras are adjusted.
HRESULT ViewObject::put_rotationStyle(BSTR value) {
    if (Text(value).empty())
        return E_FAIL;
    const std::int32_t style = RotationStyleFromName(Text(value));
    // An unknown name gives a negative code and must be stopped here, since the code is stored and
    // later used to look up the name.
    if (style < 0 || style == m_settings.rotationStyle)
        return S_OK;
    m_settings.rotationStyle = style;
    ApplyToDisplay();
    // Listeners are told before the cameras below are set upright, so a listener that looks at a
    // 3D view now still sees its earlier orientation.
    Notify(kRotationStyle);
    // Only these two styles need the adjustment. Changing to "Free" leaves each camera as it
    // stands, tilt included.
    if (style == RotationStyle_World || style == RotationStyle_FirstPerson) {
        // The 3D views take their camera again from where the eye is and what it looks at, so the new
        // rule starts from an upright camera.
        for (ViewPanel* panel : GetViewportManager().GetPanels()) {
            // A panel need not have a 3D viewport, and those without one are left out.
            Viewport* viewport = panel->GetViewport(ViewportKind_3D);
            if (!viewport)
                continue;
            // Taken by reference, so that the new frame changes the viewport's own camera and not
            // a copy.
            ViewCamera& camera = viewport->GetCamera();
            const Point3d eye = camera.GetCameraPoint();
            // From the eye towards the target, not scaled to unit length. An eye at (0, -10, 5)
            // that looks at the origin gives (0, 10, -5).
            const Point3d direction = viewport->GetTarget() - eye;
            // A camera that sits on its target has direction (0, 0, 0) and no way to look, so it
            // is left alone. A NaN coordinate fails the comparison with 0, and an infinite one is
            // caught by IsFinite.
            if (direction.Dot(direction) > 0 && IsFinite(direction)) {
                // Eye and viewing direction stay as they were; only the up vector is given afresh
                // as the world's Z axis, which takes out any roll.
                camera.SetCameraFrame(eye, direction, Point3d(0, 0, 1));
                viewport->Invalidate();
            }
        }
    }
    return S_OK;
}
HRESULT ViewObject::get_rotationStyle(BSTR* value) {
    return GetStringOut(value, RotationStyleName(m_settings.rotationStyle));
}

// clang-format off
#define VYN_VIEW_BOOL(name, field, dispid)                                                                   \
    HRESULT ViewObject::put_##name(VARIANT_BOOL v) { return Put(m_settings.field, v != 0, dispid); }         \
    HRESULT ViewObject::get_##name(VARIANT_BOOL* v) { return GetBoolOut(v, m_settings.field); }
// The double goes in as given, without a range check, and is copied to the navigation settings
// with no repaint.
#define VYN_VIEW_DOUBLE(name, field, dispid)                                                                 \
    HRESULT ViewObject::put_##name(double v) { return Put(m_settings.field, v, dispid); }                    \
    HRESULT ViewObject::get_##name(double* v) { return GetValueOut(v, m_settings.field); }

// These settings steer input and not the picture, so no effect is passed and the viewports are not
// repainted. The field argument may be a path such as mouse3d.panSpeed. For the 3D mouse values
// the push copies nothing of theirs; what counts is the stored value and the notice. Any non-zero
// VARIANT_BOOL counts as true, so both 1 and -1 switch a flag on.
VYN_VIEW_BOOL(reverseRotateButton, reverseRotateButton, kReverseRotateButton)
VYN_VIEW_BOOL(reverseRotateMouse, reverseRotateMouse, kReverseRotateMouse)
VYN_VIEW_BOOL(rotateMiddleButton, swapPanRotateMouse, kRotateMiddleButton)
VYN_VIEW_BOOL(reversePanButton, reversePanButton, kReversePanButton)
VYN_VIEW_BOOL(reverseScrollWheel, reverseScrollWheel, kReverseScrollWheel)
VYN_VIEW_BOOL(reverseZoomButton, reverseZoomButton, kReverseZoomButton)
VYN_VIEW_DOUBLE(zoomButtonSensitivity, zoomButtonSensitivity, kZoomButtonSensitivity)
VYN_VIEW_DOUBLE(panButtonSensitivity, panButtonSensitivity, kPanButtonSensitivity)
VYN_VIEW_DOUBLE(rotateButtonSensitivity, rotateButtonSensitivity, kRotateButtonSensitivity)
VYN_VIEW_BOOL(linkOrthoViews, linkOrthoViews, kLinkOrthoViews)
VYN_VIEW_BOOL(reverseRotation3dx, mouse3d.reverseRotation, kReverseRotation3dx)
VYN_VIEW_BOOL(reversePan3dx, mouse3d.reversePan, kReversePan3dx)
VYN_VIEW_BOOL(reverseZoom3dx, mouse3d.reverseZoom, kReverseZoom3dx)
VYN_VIEW_DOUBLE(rotationSpeed3dx, mouse3d.rotationSpeed, kRotationSpeed3dx)
VYN_VIEW_DOUBLE(panSpeed3dx, mouse3d.panSpeed, kPanSpeed3dx)
VYN_VIEW_DOUBLE(zoomSpeed3dx, mouse3d.zoomSpeed, kZoomSpeed3dx)
VYN_VIEW_BOOL(swapPanZoom3dx, mouse3d.swapPanZoom, kSwapPanZoom3dx)
VYN_VIEW_BOOL(allowRotationTilt3dx, mouse3d.allowRotationTilt, kAllowRotationTilt3dx)
VYN_VIEW_BOOL(swapTwistTilt3dx, mouse3d.swapTwistTilt, kSwapTwistTilt3dx)
// clang-format on

HRESULT ViewObject::screenshot(BSTR area, VARIANT_BOOL includeCursor, IDispatch** image) {
    // The result pointer is checked and cleared before the hook is looked up, so the caller holds
    // null and not a stale pointer if the call ends with E_NOTIMPL.
    if (!image)
        return E_POINTER;
    *image = nullptr;
    const auto& capture = GetViewObjectHooks().captureScreenshot;
    if (!capture)
        return E_NOTIMPL;
    // The capture hook's own result goes straight back to the script, and the hook is the one that
    // fills in the image.
    return capture(Text(area), includeCursor != 0, image);
}

HRESULT ViewObject::getBackgroundImages(IVynList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    // The list is made whether or not a hook is installed, so a script gets an empty list and not
    // an error when nothing collects images. Detach then gives the caller the reference without
    // releasing it here.
    ComPtr<List> made = CreateScriptList();
    if (!made)
        return E_OUTOFMEMORY;
    if (const auto& collect = GetViewObjectHooks().collectBackgroundImages)
        collect(made.Get());
    *list = made.Detach();
    return S_OK;
}

HRESULT ViewObject::get_backgroundImageDrawOrder(BSTR* value) {
    if (!value)
        return E_POINTER;
    const WString name = NameOf(kDrawOrders, m_settings.backgroundImageDrawOrder);
    // A stored code without a name is reported as a null string with S_OK, so reading the property
    // does not fail.
    if (name.empty()) {
        *value = nullptr;
        return S_OK;
    }
    return GetStringOut(value, name);
}
// Null, empty and unknown names all end as code -1 and are refused, so unlike the colour modes
// there is no silent fallback. The spaces are part of the names: "Below objects" is accepted in
// any case, "BelowObjects" is not.
HRESULT ViewObject::put_backgroundImageDrawOrder(BSTR value) {
    const std::int32_t code = FindName(kDrawOrders, Text(value));
    if (code < 0)
        return E_INVALIDARG;
    // The last argument puts the notice before the revision change; the other background image
    // options are set in the same way.
    return Put(m_settings.backgroundImageDrawOrder, code, kBackgroundImageDrawOrder,
               &ViewObject::BackgroundImagesChanged, false);
}
HRESULT ViewObject::get_backgroundImageShowIn(BSTR* value) {
    if (!value)
        return E_POINTER;
    const WString name = NameOf(kShowIn, m_settings.backgroundImageShowIn);
    if (name.empty()) {
        *value = nullptr;
        return S_OK;
    }
    return GetStringOut(value, name);
}
HRESULT ViewObject::put_backgroundImageShowIn(BSTR value) {
    const std::int32_t code = FindName(kShowIn, Text(value));
    if (code < 0)
        return E_INVALIDARG;
    return Put(m_settings.backgroundImageShowIn, code, kBackgroundImageShowIn,
               &ViewObject::BackgroundImagesChanged, false);
}
HRESULT ViewObject::get_backgroundImageTransparency(std::int32_t* value) {
    return GetValueOut(value, m_settings.backgroundImageTransparency);
}
HRESULT ViewObject::put_backgroundImageTransparency(std::int32_t value) {
    // Out-of-range values are pulled to the nearest limit and not refused: 150 is stored as 100
    // and -5 as 0. The comparison in Put sees the limited value, so 150 on top of a stored 100
    // counts as no change.
    return Put(m_settings.backgroundImageTransparency, std::clamp(value, 0, 100),
               kBackgroundImageTransparency, &ViewObject::BackgroundImagesChanged, false);
}

// Sets the three options from codes instead of names, for callers inside the program. Codes
// outside the tables become 0: a draw order of 3 means "Below objects" and a showIn of 2 means
// "All views". Each option goes through its own comparison, so a call sends between zero and three
// notices.
void ViewObject::SetBackgroundImageViewOptions(std::int32_t drawOrder, std::int32_t showIn,
                                               std::int32_t transparency) {
    Put(m_settings.backgroundImageDrawOrder, drawOrder >= 0 && drawOrder <= 2 ? drawOrder : 0,
        kBackgroundImageDrawOrder, &ViewObject::BackgroundImagesChanged, false);
    Put(m_settings.backgroundImageShowIn, showIn == 1 ? 1 : 0, kBackgroundImageShowIn,
        &ViewObject::BackgroundImagesChanged, false);
    put_backgroundImageTransparency(transparency);
}

// Lighting.

HRESULT ViewObject::get_lightDirection(IVynPoint** value) {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    return CreateScriptPoint(m_settings.lightDirection, value);
}
// A null pointer is an error, but a point that cannot be read or has a coordinate that is not
// finite is passed over with S_OK and the old direction stays. S_OK therefore does not prove that
// the direction was taken.
HRESULT ViewObject::put_lightDirection(IVynPoint* value) {
    if (!value)
        return E_INVALIDARG;
    Point3d direction;
    if (GetPointFromIVynPoint(value, &direction) != S_OK || !IsFinite(direction))
        return S_OK;
    return Put(m_settings.lightDirection, direction, kLightDirection, &ViewObject::LightingChanged);
}
HRESULT ViewObject::get_lightingStyle(BSTR* value) {
    return GetStringOut(value, LightingStyleName(m_settings.lightingStyle));
}
// Empty text is refused, while an unknown name selects "Default", just as an unknown name in the
// settings file does.
HRESULT ViewObject::put_lightingStyle(BSTR value) {
    if (Text(value).empty())
        return E_INVALIDARG;
    return Put(m_settings.lightingStyle, LightingStyleFromName(Text(value)), kLightingStyle,
               &ViewObject::LightingChanged);
}

// clang-format off
#define VYN_VIEW_LIGHT_DOUBLE(name, field, dispid)                                                           \
    HRESULT ViewObject::put_##name(double v) {                                                               \
        return Put(m_settings.field, v, dispid, &ViewObject::LightingChanged);                               \
    }                                                                                                        \
    HRESULT ViewObject::get_##name(double* v) { return GetValueOut(v, m_settings.field); }
// The switch form of the lighting setter. Both forms use LightingChanged, so the lighting cubes
// are released as well as the views repainted.
#define VYN_VIEW_LIGHT_BOOL(name, field, dispid)                                                             \
    HRESULT ViewObject::put_##name(VARIANT_BOOL v) {                                                         \
        return Put(m_settings.field, v != 0, dispid, &ViewObject::LightingChanged);                          \
    }                                                                                                        \
    HRESULT ViewObject::get_##name(VARIANT_BOOL* v) { return GetBoolOut(v, m_settings.field); }
// For switches that change the picture but not the lighting: a repaint is enough and the lighting
// cubes are kept.
#define VYN_VIEW_DRAW_BOOL(name, field, dispid)                                                              \
    HRESULT ViewObject::put_##name(VARIANT_BOOL v) {                                                         \
        return Put(m_settings.field, v != 0, dispid, &ViewObject::Invalidate);                               \
    }                                                                                                        \
    HRESULT ViewObject::get_##name(VARIANT_BOOL* v) { return GetBoolOut(v, m_settings.field); }
// The getter returns all 32 bits that were set, top byte included. That byte is lost only when the
// colour is written to the file, so a value read after a restart can differ from the one that was
// set.
#define VYN_VIEW_DRAW_COLOR(name, field, dispid)                                                             \
    HRESULT ViewObject::put_##name(std::uint32_t v) {                                                        \
        return Put(m_settings.field, v, dispid, &ViewObject::Invalidate);                                    \
    }                                                                                                        \
    HRESULT ViewObject::get_##name(std::uint32_t* v) { return GetValueOut(v, m_settings.field); }

// The two custom levels take the full lighting effect whichever lighting style is active; there is
// no test of the style like the one InvalidateIfMode makes for colour modes.
VYN_VIEW_LIGHT_DOUBLE(customKeyLightLevel, customKeyLightLevel, kCustomKeyLightLevel)
VYN_VIEW_LIGHT_DOUBLE(customFillLightLevel, customFillLightLevel, kCustomFillLightLevel)
VYN_VIEW_LIGHT_BOOL(specularHighlights, specularHighlights, kSpecularHighlights)
VYN_VIEW_LIGHT_DOUBLE(specularFocusSize, specularFocusSize, kSpecularFocusSize)
VYN_VIEW_LIGHT_DOUBLE(specularBrightness, specularBrightness, kSpecularBrightness)
VYN_VIEW_LIGHT_BOOL(metallicLighting, metallicLighting, kMetallicLighting)
VYN_VIEW_LIGHT_BOOL(fixedLightPositions, fixedLightPositions, kFixedLightPositions)
VYN_VIEW_DRAW_COLOR(viewportBackgroundColor, viewportBackgroundColor, kViewportBackgroundColor)
VYN_VIEW_DRAW_BOOL(lockedObjectsUseAlternateColor, lockedObjectsUseAlternateColor, kLockedObjectsUseAlternateColor)
VYN_VIEW_DRAW_COLOR(lockedObjectsColor, lockedObjectsColor, kLockedObjectsColor)
VYN_VIEW_DRAW_BOOL(showAxisIcon, showAxisIcon, kShowAxisIcon)
VYN_VIEW_DRAW_BOOL(showEditFrame, showEditFrame, kShowEditFrame)
// clang-format on

// The display mesh.

HRESULT ViewObject::put_meshAngle(double value) {
    // The stored inflection switch is handed back unchanged, so PutMesh sees only the angle as
    // new. The angle is taken as given, without a range check.
    return PutMesh(value, m_settings.meshDetailedInflections, kMeshAngle);
}
HRESULT ViewObject::get_meshAngle(double* value) {
    return GetValueOut(value, m_settings.meshAngle);
}
HRESULT ViewObject::put_meshDetailedInflections(VARIANT_BOOL value) {
    return PutMesh(m_settings.meshAngle, value != 0, kMeshDetailedInflections);
}
HRESULT ViewObject::get_meshDetailedInflections(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.meshDetailedInflections);
}

// Hidden lines and the shade mode.

HRESULT ViewObject::put_showHiddenLines(VARIANT_BOOL value) {
    // Listeners hear of the change before the hit-test map and the snap candidates are renewed, so
    // they should not rely on either while they handle the notice.
    return Put(m_settings.showHiddenLines, value != 0, kShowHiddenLines, &ViewObject::HiddenLinesChanged,
               false);
}
HRESULT ViewObject::get_showHiddenLines(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.showHiddenLines);
}
HRESULT ViewObject::put_hiddenLineStyle(BSTR value) {
    return Put(m_settings.hiddenLineStyle, LineStyleFromName(value), kHiddenLineStyle,
               &ViewObject::Invalidate);
}
HRESULT ViewObject::get_hiddenLineStyle(BSTR* value) {
    return GetStringOut(value, LineStyleName(m_settings.hiddenLineStyle));
}
HRESULT ViewObject::put_hiddenLineOpacity(std::uint32_t value) {
    return Put(m_settings.hiddenLineOpacity, value, kHiddenLineOpacity, &ViewObject::Invalidate);
}
HRESULT ViewObject::get_hiddenLineOpacity(std::uint32_t* value) {
    return GetValueOut(value, m_settings.hiddenLineOpacity);
}
HRESULT ViewObject::put_shadeMode(BSTR value) {
    // An unknown shade mode is refused with E_INVALIDARG and the present one stays.
    const std::int32_t code = FindName(kShadeModes, Text(value));
    if (code < 0)
        return E_INVALIDARG;
    return Put(m_settings.shadeMode, code, kShadeMode, &ViewObject::Invalidate);
}
HRESULT ViewObject::get_shadeMode(BSTR* value) {
    return GetStringOut(value, NameOf(kShadeModes, m_settings.shadeMode));
}

// Colours.

HRESULT ViewObject::put_surfaceColorMode(BSTR value) {
    return PutMode(m_settings.surfaceColorMode, value, kSurfaceColorMode);
}
HRESULT ViewObject::get_surfaceColorMode(BSTR* value) {
    return GetStringOut(value, ColorModeName(m_settings.surfaceColorMode));
}
HRESULT ViewObject::put_edgeColorMode(BSTR value) {
    return PutMode(m_settings.edgeColorMode, value, kEdgeColorMode);
}
HRESULT ViewObject::get_edgeColorMode(BSTR* value) {
    return GetStringOut(value, ColorModeName(m_settings.edgeColorMode));
}
HRESULT ViewObject::put_curveColorMode(BSTR value) {
    return PutMode(m_settings.curveColorMode, value, kCurveColorMode);
}
HRESULT ViewObject::get_curveColorMode(BSTR* value) {
    return GetStringOut(value, ColorModeName(m_settings.curveColorMode));
}

// A value that matters only in one colour mode redraws only in that mode.
#define VYN_VIEW_MODE_VALUE(name, type, field, dispid, mode, wanted)                                         \
    HRESULT ViewObject::put_##name(type v) {                                                                 \
        if (m_settings.field == v)                                                                           \
            return S_OK;                                                                                     \
        m_settings.field = v;                                                                                \
        InvalidateIfMode(m_settings.mode, wanted);                                                           \
        Notify(dispid);                                                                                      \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT ViewObject::get_##name(type* v) {                                                                \
        return GetValueOut(v, m_settings.field);                                                             \
    }

// The last argument names the one mode in which the value can be seen. Edges have three such
// values, each tied to a different mode; surfaces and curves have just the fixed colour. A skipped
// repaint loses nothing, because a later change of mode goes through PutMode, which repaints.
// Value and notice do not depend on the mode: reading the property gives the new value at once.
VYN_VIEW_MODE_VALUE(surfaceFixedColor, std::uint32_t, surfaceFixedColor, kSurfaceFixedColor, surfaceColorMode,
                    ColorMode_FixedColor)
VYN_VIEW_MODE_VALUE(edgeFixedColor, std::uint32_t, edgeFixedColor, kEdgeFixedColor, edgeColorMode,
                    ColorMode_FixedColor)
VYN_VIEW_MODE_VALUE(edgeLightenFactor, double, edgeLightenFactor, kEdgeLightenFactor, edgeColorMode,
                    ColorMode_Lightened)
VYN_VIEW_MODE_VALUE(edgeDarkenFactor, double, edgeDarkenFactor, kEdgeDarkenFactor, edgeColorMode,
                    ColorMode_Darkened)
VYN_VIEW_MODE_VALUE(curveFixedColor, std::uint32_t, curveFixedColor, kCurveFixedColor, curveColorMode,
                    ColorMode_FixedColor)

HRESULT ViewObject::put_showViewControls(VARIANT_BOOL value) {
    const bool show = value != 0;
    if (show == m_settings.showViewControls)
        return S_OK;
    m_settings.showViewControls = show;
    ApplyToDisplay();
    // Only switching off is told to each panel. Switching on relies on the shared setting pushed
    // above and on the repaint that follows.
    if (!show)
        for (ViewPanel* panel : GetViewportManager().GetPanels())
            panel->PutHideViewControls(true);
    InvalidateViewports();
    Notify(kShowViewControls);
    return S_OK;
}
HRESULT ViewObject::get_showViewControls(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.showViewControls);
}
HRESULT ViewObject::put_lineWidth(float value) {
    // No lower or upper limit is applied here; the width is stored and drawn as given.
    return Put(m_settings.lineWidth, value, kLineWidth, &ViewObject::Invalidate);
}
HRESULT ViewObject::get_lineWidth(float* value) {
    return GetValueOut(value, m_settings.lineWidth);
}

// The construction plane.

HRESULT ViewObject::setCPlane(IDispatch* frame, VARIANT_BOOL applyToAllViews, VARIANT_BOOL orientOrthoViews) {
    // A frame that cannot be read is refused and the plane stays as it was (a plane made of garbage would
    // leave every view looking at nothing).
    ComPtr<IVynCoordinateFrame> readable;
    // Asks the object itself whether it is a coordinate frame, so any dispatch object may be
    // passed in and a wrong one is refused. The smart pointer releases the reference on every way
    // out.
    if (!frame || FAILED(frame->QueryInterface(IID_IVynCoordinateFrame, reinterpret_cast<void**>(&readable))))
        return E_INVALIDARG;
    ParamPlane plane;
    // Anything but S_OK counts as unreadable, so even a success code such as S_FALSE stops here,
    // before the current plane is touched.
    if (ScriptFrameToParamPlane(readable.Get(), &plane) != S_OK)
        return E_INVALIDARG;
    // A plane that could be read may still be turned down by SetConstructionPlane; the script gets
    // the same error code for that as for an unreadable frame.
    if (!SetConstructionPlane(plane, applyToAllViews != 0, orientOrthoViews != 0))
        return E_INVALIDARG;
    return S_OK;
}
HRESULT ViewObject::getCPlane(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    return CreateScriptCoordinateFrame(GetConstructionPlane(), frame);
}
HRESULT ViewObject::setCPlaneInteractive() {
    // The result is S_OK even when no command is installed, so a script cannot tell from it
    // whether a plane was picked.
    if (const auto& run = GetViewObjectHooks().runCPlaneCommand)
        run();
    return S_OK;
}
HRESULT ViewObject::resetCPlane() {
    ResetConstructionPlane();
    return S_OK;
}

// Axis labels.

HRESULT ViewObject::put_axisLabels(BSTR value) {
    // Empty text is an error, while text that cannot be parsed is passed over with S_OK and the
    // old labels stay.
    if (Text(value).empty())
        return E_INVALIDARG;
    // Parsing works on a copy, so text that fails halfway cannot leave the stored labels partly
    // changed.
    AxisLabelCodes codes = m_settings.axisLabels;
    if (!ParseAxisLabels(Text(value), codes))
        return S_OK;
    m_settings.axisLabels = codes;
    // The push also works out the three label directions again, which must be done before the
    // repaint. No change notice is sent for this property, in keeping with the table below, where
    // it is the one property not marked bindable.
    ApplyToDisplay();
    InvalidateViewports();
    return S_OK;
}
HRESULT ViewObject::get_axisLabels(BSTR* value) {
    return GetStringOut(value, FormatAxisLabels(m_settings.axisLabels));
}

// Describes the interface to scripts: each entry ties a script name to its methods, and properties
// marked Bindable are the ones whose setters send a notice when they change. Script names are a
// public contract, so renaming one breaks the scripts and pages that use it.
VYN_DESCRIBE_INTERFACE(IVynView) {
    using V = IVynView;
    // Numbering starts at 1 to match kResetAll and goes on entry by entry, a property taking one
    // id for its getter and setter together. A new member must be put at the same place here and
    // in the enum. Default counts parameters from 0: for setCPlane the frame has no default and
    // must be given, while both switches after it are true when a script leaves them out.
    b.At(0x1)
        .Method<&V::resetAll>(u"resetAll")
        .Property<&V::get_rotationStyle, &V::put_rotationStyle>(u"rotationStyle")
        .Bindable()
        .Property<&V::get_reverseRotateButton, &V::put_reverseRotateButton>(u"reverseRotateButton")
        .Bindable()
        .Property<&V::get_reverseRotateMouse, &V::put_reverseRotateMouse>(u"reverseRotateMouse")
        .Bindable()
        .Property<&V::get_rotateMiddleButton, &V::put_rotateMiddleButton>(u"rotateMiddleButton")
        .Bindable()
        .Property<&V::get_reversePanButton, &V::put_reversePanButton>(u"reversePanButton")
        .Bindable()
        .Property<&V::get_reverseScrollWheel, &V::put_reverseScrollWheel>(u"reverseScrollWheel")
        .Bindable()
        .Property<&V::get_reverseZoomButton, &V::put_reverseZoomButton>(u"reverseZoomButton")
        .Bindable()
        .Property<&V::get_zoomButtonSensitivity, &V::put_zoomButtonSensitivity>(u"zoomButtonSensitivity")
        .Bindable()
        .Property<&V::get_panButtonSensitivity, &V::put_panButtonSensitivity>(u"panButtonSensitivity")
        .Bindable()
        .Property<&V::get_rotateButtonSensitivity, &V::put_rotateButtonSensitivity>(
            u"rotateButtonSensitivity")
        .Bindable()
        .Property<&V::get_linkOrthoViews, &V::put_linkOrthoViews>(u"linkOrthoViews")
        .Bindable()
        .Property<&V::get_reverseRotation3dx, &V::put_reverseRotation3dx>(u"reverseRotation3dx")
        .Bindable()
        .Property<&V::get_reversePan3dx, &V::put_reversePan3dx>(u"reversePan3dx")
        .Bindable()
        .Property<&V::get_reverseZoom3dx, &V::put_reverseZoom3dx>(u"reverseZoom3dx")
        .Bindable()
        .Property<&V::get_rotationSpeed3dx, &V::put_rotationSpeed3dx>(u"rotationSpeed3dx")
        .Bindable()
        .Property<&V::get_panSpeed3dx, &V::put_panSpeed3dx>(u"panSpeed3dx")
        .Bindable()
        .Property<&V::get_zoomSpeed3dx, &V::put_zoomSpeed3dx>(u"zoomSpeed3dx")
        .Bindable()
        .Property<&V::get_swapPanZoom3dx, &V::put_swapPanZoom3dx>(u"swapPanZoom3dx")
        .Bindable()
        .Property<&V::get_allowRotationTilt3dx, &V::put_allowRotationTilt3dx>(u"allowRotationTilt3dx")
        .Bindable()
        .Property<&V::get_swapTwistTilt3dx, &V::put_swapTwistTilt3dx>(u"swapTwistTilt3dx")
        .Bindable()
        .Method<&V::screenshot>(u"screenshot")
        .Default(0, Variant::String(u""))
        .Default(1, Variant::Bool(false))
        .Method<&V::getBackgroundImages>(u"getBackgroundImages")
        .Property<&V::get_backgroundImageDrawOrder, &V::put_backgroundImageDrawOrder>(
            u"backgroundImageDrawOrder")
        .Bindable()
        .Property<&V::get_backgroundImageShowIn, &V::put_backgroundImageShowIn>(u"backgroundImageShowIn")
        .Bindable()
        .Property<&V::get_backgroundImageTransparency, &V::put_backgroundImageTransparency>(
            u"backgroundImageTransparency")
        .Bindable()
        .Property<&V::get_lightDirection, &V::put_lightDirection>(u"lightDirection")
        .Bindable()
        .Property<&V::get_lightingStyle, &V::put_lightingStyle>(u"lightingStyle")
        .Bindable()
        .Property<&V::get_customKeyLightLevel, &V::put_customKeyLightLevel>(u"customKeyLightLevel")
        .Bindable()
        .Property<&V::get_customFillLightLevel, &V::put_customFillLightLevel>(u"customFillLightLevel")
        .Bindable()
        .Property<&V::get_specularHighlights, &V::put_specularHighlights>(u"specularHighlights")
        .Bindable()
        .Property<&V::get_specularFocusSize, &V::put_specularFocusSize>(u"specularFocusSize")
        .Bindable()
        .Property<&V::get_specularBrightness, &V::put_specularBrightness>(u"specularBrightness")
        .Bindable()
        .Property<&V::get_metallicLighting, &V::put_metallicLighting>(u"metallicLighting")
        .Bindable()
        .Property<&V::get_fixedLightPositions, &V::put_fixedLightPositions>(u"fixedLightPositions")
        .Bindable()
        .Property<&V::get_meshAngle, &V::put_meshAngle>(u"meshAngle")
        .Bindable()
        .Property<&V::get_meshDetailedInflections, &V::put_meshDetailedInflections>(
            u"meshDetailedInflections")
        .Bindable()
        .Property<&V::get_showHiddenLines, &V::put_showHiddenLines>(u"showHiddenLines")
        .Bindable()
        .Property<&V::get_hiddenLineStyle, &V::put_hiddenLineStyle>(u"hiddenLineStyle")
        .Bindable()
        .Property<&V::get_hiddenLineOpacity, &V::put_hiddenLineOpacity>(u"hiddenLineOpacity")
        .Bindable()
        .Property<&V::get_shadeMode, &V::put_shadeMode>(u"shadeMode")
        .Bindable()
        .Property<&V::get_viewportBackgroundColor, &V::put_viewportBackgroundColor>(
            u"viewportBackgroundColor")
        .Bindable()
        .Property<&V::get_lockedObjectsUseAlternateColor, &V::put_lockedObjectsUseAlternateColor>(
            u"lockedObjectsUseAlternateColor")
        .Bindable()
        .Property<&V::get_lockedObjectsColor, &V::put_lockedObjectsColor>(u"lockedObjectsColor")
        .Bindable()
        .Property<&V::get_surfaceColorMode, &V::put_surfaceColorMode>(u"surfaceColorMode")
        .Bindable()
        .Property<&V::get_surfaceFixedColor, &V::put_surfaceFixedColor>(u"surfaceFixedColor")
        .Bindable()
        .Property<&V::get_edgeColorMode, &V::put_edgeColorMode>(u"edgeColorMode")
        .Bindable()
        .Property<&V::get_edgeFixedColor, &V::put_edgeFixedColor>(u"edgeFixedColor")
        .Bindable()
        .Property<&V::get_edgeLightenFactor, &V::put_edgeLightenFactor>(u"edgeLightenFactor")
        .Bindable()
        .Property<&V::get_edgeDarkenFactor, &V::put_edgeDarkenFactor>(u"edgeDarkenFactor")
        .Bindable()
        .Property<&V::get_curveColorMode, &V::put_curveColorMode>(u"curveColorMode")
        .Bindable()
        .Property<&V::get_curveFixedColor, &V::put_curveFixedColor>(u"curveFixedColor")
        .Bindable()
        .Property<&V::get_showAxisIcon, &V::put_showAxisIcon>(u"showAxisIcon")
        .Bindable()
        .Property<&V::get_showViewControls, &V::put_showViewControls>(u"showViewControls")
        .Bindable()
        .Property<&V::get_lineWidth, &V::put_lineWidth>(u"lineWidth")
        .Bindable()
        .Property<&V::get_showEditFrame, &V::put_showEditFrame>(u"showEditFrame")
        .Bindable()
        .Method<&V::setCPlane>(u"setCPlane")
        .Default(1, Variant::Bool(true))
        .Default(2, Variant::Bool(true))
        .Method<&V::getCPlane>(u"getCPlane")
        .Method<&V::setCPlaneInteractive>(u"setCPlaneInteractive")
        .Method<&V::resetCPlane>(u"resetCPlane")
        .Property<&V::get_axisLabels, &V::put_axisLabels>(u"axisLabels");
}
