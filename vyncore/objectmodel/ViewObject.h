// The component "view" of the root object: how the viewports navigate (mouse and 3D mouse), how they draw
// (shade mode, hidden lines, colours, lighting, line width, axis icon, view controls, edit frame), the
// display-mesh density, the background-image display, the construction-plane methods, screenshots and the
// axis-label assignment. Kept in sections "View", "3Dconnexion" and "Hidden lines" of vyn.ini. The
// viewports read the plain fields (Settings()), which the object also copies into the display's own
// settings after every change.
#pragma once

#include <cstdint>
#include <functional>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/BasePoint3D.h"
#include "objectmodel/AxisLabels.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/SettingsValues.h"

// Holds the display and navigation settings behind one scriptable object. A script call comes in
// through IVynView to a ViewObject, whose put methods change one shared ViewSettings; the private
// Put helpers then run a redraw or rebuild step and send a notice carrying the property's DISPID.
// Modes travel as text in the interface and as integer codes in the settings, with the name
// functions translating between them. Work that belongs to neighbours, such as captures, mesh
// rebuilding and interactive commands, goes out through the ViewObjectHooks, which have to be
// filled before the calls that rely on them.
struct IVynCoordinateFrame;

// COM clients reach a method by its position in the table, so the order of declaration is part of
// the contract. Inserting, removing or moving a method shifts the slots behind it and breaks
// clients built against the old order. Put comes before get in some pairs and after it in others,
// so keep the order as it stands. Strings and objects handed out through pointers belong to the
// caller, who frees them with SysFreeString or Release.
struct IVynView : IDispatch {
    // By the COM rules an ID stands for one fixed method table. A changed table needs a new ID, or
    // a client asking for this one would call the wrong slots.
    static constexpr IID kIid = IID_IVynView;
    using InterfaceBase = IDispatch;
    virtual HRESULT resetAll() = 0;
    // A null BSTR is a legal way to pass an empty string, so code that builds a view or a string
    // from the argument has to cope with a null pointer. The text stays the caller's and must be
    // copied if it is kept.
    virtual HRESULT put_rotationStyle(BSTR value) = 0;
    virtual HRESULT get_rotationStyle(BSTR* value) = 0;
    // VARIANT_TRUE is -1, not 1, so a comparison with C++ true fails for a true value. Test
    // against VARIANT_FALSE when converting to the bool fields, and convert back explicitly in the
    // getter.
    virtual HRESULT put_reverseRotateButton(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseRotateButton(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reverseRotateMouse(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseRotateMouse(VARIANT_BOOL* value) = 0;
    // No member of ViewSettings has this name, unlike the properties around it, so a search for
    // the property name does not lead to the stored field.
    virtual HRESULT put_rotateMiddleButton(VARIANT_BOOL value) = 0;
    virtual HRESULT get_rotateMiddleButton(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reversePanButton(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reversePanButton(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reverseScrollWheel(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseScrollWheel(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reverseZoomButton(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseZoomButton(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_zoomButtonSensitivity(double value) = 0;
    virtual HRESULT get_zoomButtonSensitivity(double* value) = 0;
    virtual HRESULT put_panButtonSensitivity(double value) = 0;
    virtual HRESULT get_panButtonSensitivity(double* value) = 0;
    virtual HRESULT put_rotateButtonSensitivity(double value) = 0;
    virtual HRESULT get_rotateButtonSensitivity(double* value) = 0;
    virtual HRESULT put_linkOrthoViews(VARIANT_BOOL value) = 0;
    virtual HRESULT get_linkOrthoViews(VARIANT_BOOL* value) = 0;
    // The properties ending in 3dx have their counterparts, without the suffix, in the nested
    // ThreeDMouseSettings and not directly in ViewSettings.
    virtual HRESULT put_reverseRotation3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseRotation3dx(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reversePan3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reversePan3dx(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_reverseZoom3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_reverseZoom3dx(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_rotationSpeed3dx(double value) = 0;
    virtual HRESULT get_rotationSpeed3dx(double* value) = 0;
    virtual HRESULT put_panSpeed3dx(double value) = 0;
    virtual HRESULT get_panSpeed3dx(double* value) = 0;
    virtual HRESULT put_zoomSpeed3dx(double value) = 0;
    virtual HRESULT get_zoomSpeed3dx(double* value) = 0;
    virtual HRESULT put_swapPanZoom3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_swapPanZoom3dx(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_allowRotationTilt3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_allowRotationTilt3dx(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_swapTwistTilt3dx(VARIANT_BOOL value) = 0;
    virtual HRESULT get_swapTwistTilt3dx(VARIANT_BOOL* value) = 0;
    // The image comes back as a plain IDispatch, so this header needs no image interface. The
    // arguments match those of the captureScreenshot hook, and with that hook empty the result is
    // E_NOTIMPL.
    virtual HRESULT screenshot(BSTR area, VARIANT_BOOL includeCursor, IDispatch** image) = 0;
    virtual HRESULT getBackgroundImages(IVynList** list) = 0;
    virtual HRESULT get_backgroundImageDrawOrder(BSTR* value) = 0;
    virtual HRESULT put_backgroundImageDrawOrder(BSTR value) = 0;
    virtual HRESULT get_backgroundImageShowIn(BSTR* value) = 0;
    virtual HRESULT put_backgroundImageShowIn(BSTR value) = 0;
    virtual HRESULT get_backgroundImageTransparency(std::int32_t* value) = 0;
    // The argument is a signed 32-bit number but the field is one unsigned byte, so negative and
    // large values can arrive. They are clamped before the store; a bare cast would turn 256 into
    // 0.
    virtual HRESULT put_backgroundImageTransparency(std::int32_t value) = 0;
    virtual HRESULT get_lightDirection(IVynPoint** value) = 0;
    // The setting is kept as a Point3d value and not as the script's object, so no reference to
    // the argument is needed after the call. A script that later edits its point has to put it
    // again.
    virtual HRESULT put_lightDirection(IVynPoint* value) = 0;
    virtual HRESULT get_lightingStyle(BSTR* value) = 0;
    virtual HRESULT put_lightingStyle(BSTR value) = 0;
    virtual HRESULT get_customKeyLightLevel(double* value) = 0;
    virtual HRESULT put_customKeyLightLevel(double value) = 0;
    virtual HRESULT get_customFillLightLevel(double* value) = 0;
    virtual HRESULT put_customFillLightLevel(double value) = 0;
    virtual HRESULT get_specularHighlights(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_specularHighlights(VARIANT_BOOL value) = 0;
    virtual HRESULT get_specularFocusSize(double* value) = 0;
    virtual HRESULT put_specularFocusSize(double value) = 0;
    virtual HRESULT get_specularBrightness(double* value) = 0;
    virtual HRESULT put_specularBrightness(double value) = 0;
    virtual HRESULT get_metallicLighting(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_metallicLighting(VARIANT_BOOL value) = 0;
    virtual HRESULT get_fixedLightPositions(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_fixedLightPositions(VARIANT_BOOL value) = 0;
    virtual HRESULT put_meshAngle(double value) = 0;
    virtual HRESULT get_meshAngle(double* value) = 0;
    virtual HRESULT put_meshDetailedInflections(VARIANT_BOOL value) = 0;
    virtual HRESULT get_meshDetailedInflections(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_showHiddenLines(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showHiddenLines(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_hiddenLineStyle(BSTR value) = 0;
    virtual HRESULT get_hiddenLineStyle(BSTR* value) = 0;
    // The argument is 32 bits wide and the field 8. A bare cast keeps only the low byte, so 300
    // would become 300 - 256 = 44; a value has to be brought into 0 to 255 before it is narrowed.
    virtual HRESULT put_hiddenLineOpacity(std::uint32_t value) = 0;
    virtual HRESULT get_hiddenLineOpacity(std::uint32_t* value) = 0;
    virtual HRESULT put_shadeMode(BSTR value) = 0;
    virtual HRESULT get_shadeMode(BSTR* value) = 0;
    // Colours pass through as whole 32-bit values, so the top byte takes part in comparisons:
    // 0xFFD0D5DA and 0xD0D5DA name the same red, green and blue but count as different values.
    virtual HRESULT put_viewportBackgroundColor(std::uint32_t value) = 0;
    virtual HRESULT get_viewportBackgroundColor(std::uint32_t* value) = 0;
    virtual HRESULT put_lockedObjectsUseAlternateColor(VARIANT_BOOL value) = 0;
    virtual HRESULT get_lockedObjectsUseAlternateColor(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_lockedObjectsColor(std::uint32_t value) = 0;
    virtual HRESULT get_lockedObjectsColor(std::uint32_t* value) = 0;
    virtual HRESULT put_surfaceColorMode(BSTR value) = 0;
    virtual HRESULT get_surfaceColorMode(BSTR* value) = 0;
    virtual HRESULT put_surfaceFixedColor(std::uint32_t value) = 0;
    virtual HRESULT get_surfaceFixedColor(std::uint32_t* value) = 0;
    virtual HRESULT put_edgeColorMode(BSTR value) = 0;
    virtual HRESULT get_edgeColorMode(BSTR* value) = 0;
    virtual HRESULT put_edgeFixedColor(std::uint32_t value) = 0;
    virtual HRESULT get_edgeFixedColor(std::uint32_t* value) = 0;
    virtual HRESULT put_edgeLightenFactor(double value) = 0;
    virtual HRESULT get_edgeLightenFactor(double* value) = 0;
    virtual HRESULT put_edgeDarkenFactor(double value) = 0;
    virtual HRESULT get_edgeDarkenFactor(double* value) = 0;
    virtual HRESULT put_curveColorMode(BSTR value) = 0;
    virtual HRESULT get_curveColorMode(BSTR* value) = 0;
    virtual HRESULT put_curveFixedColor(std::uint32_t value) = 0;
    virtual HRESULT get_curveFixedColor(std::uint32_t* value) = 0;
    virtual HRESULT put_showAxisIcon(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showAxisIcon(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_showViewControls(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showViewControls(VARIANT_BOOL* value) = 0;
    // This is single precision, unlike the other fractional properties. A script that sets 0.1
    // reads back about 0.1000000015, so an exact comparison with the double it passed fails.
    virtual HRESULT put_lineWidth(float value) = 0;
    virtual HRESULT get_lineWidth(float* value) = 0;
    virtual HRESULT put_showEditFrame(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showEditFrame(VARIANT_BOOL* value) = 0;
    // The frame is accepted as any IDispatch, while getCPlane returns the typed interface. The
    // argument therefore has to be queried for IVynCoordinateFrame, and that query can fail.
    virtual HRESULT setCPlane(IDispatch* frame, VARIANT_BOOL applyToAllViews,
                              VARIANT_BOOL orientOrthoViews) = 0;
    virtual HRESULT getCPlane(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT setCPlaneInteractive() = 0;
    virtual HRESULT resetCPlane() = 0;
    virtual HRESULT put_axisLabels(BSTR value) = 0;
    virtual HRESULT get_axisLabels(BSTR* value) = 0;
};

// The settings hold the code as a plain int32, to which this unscoped enum converts without a
// cast. The way back needs a cast, and a code outside 0 to 2 is not caught by the compiler.
enum RotationStyle_Type : std::int32_t {
    RotationStyle_World = 0,
    RotationStyle_Free = 1,
    RotationStyle_FirstPerson = 2,
};

// The values count up from 0, so LightingStyle_Headlight is 6. Add new styles at the end: one
// inserted before LightingStyle_Hemispheric would move that from 5 to 6 and change the meaning of
// codes already in use.
enum LightingStyle_Type : std::int32_t {
    LightingStyle_Default = 0,
    LightingStyle_MoreFill,
    LightingStyle_LessFill,
    LightingStyle_KeyOnly,
    LightingStyle_CustomLevels,
    LightingStyle_Hemispheric,
    LightingStyle_Headlight,
};

// The settings of a 3D mouse (section "3Dconnexion").
struct ThreeDMouseSettings {
    bool reverseRotation = false;
    bool reversePan = false;
    bool reverseZoom = false;
    // This field and zoomApproachTarget have no put or get in IVynView. Settings() gives only
    // const access, so a script cannot change them through that interface.
    bool reverse3DViewZoom = false;
    double rotationSpeed = 1.0;
    double panSpeed = 1.0;
    double zoomSpeed = 1.0;
    bool swapPanZoom = false;
    bool allowRotationTilt = false;
    bool swapTwistTilt = false;
    bool zoomApproachTarget = false;
};

// The member initialisers form a complete set of defaults, so a fresh ViewSettings is usable
// before any file is read. Modes are kept as integers, not as enums or names, and nothing in the
// struct checks their range; that is up to the code that writes them.
struct ViewSettings {
    // Navigation (section "View").
    std::int32_t rotationStyle = RotationStyle_World;
    bool reverseRotateButton = false;
    bool reverseRotateMouse = false;
    bool swapPanRotateMouse = false;
    bool reversePanButton = false;
    bool reverseScrollWheel = false;
    bool reverseZoomButton = false;
    // There is no property for this in IVynView, unlike most of the navigation switches around it.
    bool disableAutoPan = false;
    double zoomButtonSensitivity = 1.0;
    double panButtonSensitivity = 1.0;
    double rotateButtonSensitivity = 1.0;
    bool linkOrthoViews = false;
    // Held by value, so copying a ViewSettings copies the 3D mouse settings with it.
    ThreeDMouseSettings mouse3d;
    // Background images (not stored).
    std::int32_t backgroundImageDrawOrder = 0;
    // Only 0 and 1 are valid here, while the draw order also allows 2. A model file that gives 2
    // for this field therefore ends up with 0.
    std::int32_t backgroundImageShowIn = 0;
    std::uint8_t backgroundImageTransparency = 0;
    // Lighting.
    Point3d lightDirection{1, 1, -1};
    std::int32_t lightingStyle = LightingStyle_Default;
    double customKeyLightLevel = 0.9;
    double customFillLightLevel = 0.4;
    bool specularHighlights = false;
    double specularFocusSize = 0.75;
    double specularBrightness = 0.5;
    bool metallicLighting = false;
    bool fixedLightPositions = false;
    // The display mesh.
    double meshAngle = 10.0;
    bool meshDetailedInflections = true;
    // Section "Hidden lines".
    bool showHiddenLines = true;
    // Unsigned, unlike the other mode codes, so a -1 for an unknown name would be stored as
    // 4294967295. Test a looked-up code before assigning it.
    std::uint32_t hiddenLineStyle = 2; // Dashed
    std::uint8_t hiddenLineOpacity = 34;
    std::int32_t shadeMode = 0; // not stored: Shaded at every start
    // Colours 0x00RRGGBB (they keep an alpha byte a script gives them).
    std::uint32_t viewportBackgroundColor = 0xD0D5DA;
    bool lockedObjectsUseAlternateColor = true;
    std::uint32_t lockedObjectsColor = 0xABABAB;
    std::int32_t surfaceColorMode = 0;
    std::uint32_t surfaceFixedColor = 0xFFFFFF;
    std::int32_t edgeColorMode = 0;
    std::uint32_t edgeFixedColor = 0x000000;
    double edgeLightenFactor = 0.4;
    double edgeDarkenFactor = 0.4;
    std::int32_t curveColorMode = 0;
    std::uint32_t curveFixedColor = 0x000000;
    float lineWidth = 1.0f;
    // This colour and those that follow down to textColor have no property in IVynView, so scripts
    // reach only the background, locked-object and fixed colours.
    std::uint32_t lineUnselectedColor = 0x000000;
    // By bytes this is red 255, green 255 and blue 32.
    std::uint32_t lineSelectedColor = 0xFFFF20;
    std::uint32_t surfaceUnselectedColor = 0xFFFFFF;
    std::uint32_t surfaceUnselectedTransitionColor = 0xFFFFD0;
    std::uint32_t surfaceSelectedTransitionColor = 0xFFFF80;
    std::uint32_t surfaceSelectedColor = 0xEFEF00;
    std::uint32_t textColor = 0x333333;
    bool showAxisIcon = false;
    // The three axis icon colours carry 0xFF in the top byte, unlike the other defaults, which
    // leave it at 0. A comparison with 0xA0A0A0 fails unless that byte is masked off first.
    std::uint32_t axisIconXColor = 0xFFA0A0A0;
    std::uint32_t axisIconYColor = 0xFFA0A0A0;
    std::uint32_t axisIconZColor = 0xFFA0A0A0;
    std::int32_t axisIconPixelSize = 30;
    bool showViewControls = true;
    bool showEditFrame = true;
    // Stored in one byte and without a property of its own; showEditFrame is the only edit-frame
    // setting that scripts can reach.
    std::uint8_t editFrameOpacity = 45;
    AxisLabelCodes axisLabels{0, 1, 2};
};

// What the view object asks of its neighbours; empty entries do the stated default.
struct ViewObjectHooks {
    // "screenshot": a new image object with the capture of the area named by the text ("viewpanel",
    // "lastviewport", "top", "front", "right", "3D" in any case; anything else the main window). Empty:
    // E_NOTIMPL.
    std::function<HRESULT(platform::WStringView area, bool includeCursor, IDispatch** image)>
        captureScreenshot;
    // The background-image objects of the document in their list order. Empty: none.
    std::function<void(IVynList* list)> collectBackgroundImages;
    // Rebuilds every object's display mesh. Empty: the document's B-rep display data are rebuilt.
    std::function<void()> rebuildDisplayMeshes;
    // The interactive construction-plane command. Empty: nothing.
    std::function<void()> runCPlaneCommand;
    // The active point picker gathers its snap candidates again. Empty: nothing.
    std::function<void()> refreshSnapCandidates;
};
// Returns a reference, so an assignment to a member changes what later calls use. Calling an empty
// std::function throws std::bad_function_call, so each default depends on a test before the call.
// Whatever a hook captures must stay alive as long as the hook is installed, and a hook that keeps
// the area text must copy it, because the view does not own its characters.
ViewObjectHooks& GetViewObjectHooks();

// Names by code ("World", "Default", "ByStyle", …) and codes by name without regard to case (-1: none).
platform::WString RotationStyleName(std::int32_t code);
// The -1 lets a caller tell an unknown name from "World", whose code is 0. Check for it before
// storing the result, since it is no valid style.
std::int32_t RotationStyleFromName(platform::WStringView name);
platform::WString LightingStyleName(std::int32_t code);
platform::WString ColorModeName(std::int32_t code);
// 0 for a name not in the list.
std::int32_t LightingStyleFromName(platform::WStringView name);
// Since 0 is also a real mode, and the default of the surface, edge and curve modes, a caller
// cannot tell a misspelt name from a valid one by the result.
std::int32_t ColorModeFromName(platform::WStringView name);

// Joins the script interface with the change notices of SettingsNotifier. Its only data member is
// the settings struct; the settings file is passed in for each read or write and is not kept.
class ViewObject final : public MarshalMonitor<VynIDispatchImpl<IVynView, IExternalConnection>>,
                         public SettingsNotifier {
public:
    // Sets the defaults and reads the sections of the file.
    explicit ViewObject(const core::SettingsFile& file);

    // This is a live reference and not a snapshot: a later put shows through it, and it is valid
    // only while the object exists. Copy the struct to compare old and new values.
    const ViewSettings& Settings() const { return m_settings; }

    // In the constructor this has to come before ReadSettings, because running it afterwards would
    // overwrite what the file supplied.
    void SetDefaults();
    void RestoreDefaults();
    void ReadSettings(const core::SettingsFile& file);
    void WriteSettings(const core::SettingsFile& file) const;
    // Copies the fields into the settings the display code reads.
    void ApplyToDisplay() const;
    // A model file's background-image options by code (draw order 0-2, shown in 0-1, transparency),
    // each taken as its put takes it: codes out of range give the first, the transparency is clamped.
    void SetBackgroundImageViewOptions(std::int32_t drawOrder, std::int32_t showIn,
                                       std::int32_t transparency);

    // The slots are fixed by IVynView, so the order of these overrides has no effect on clients. A
    // signature changed in the interface must be changed here too, or override makes the build
    // fail.
    HRESULT resetAll() override;
    HRESULT put_rotationStyle(BSTR value) override;
    HRESULT get_rotationStyle(BSTR* value) override;
    HRESULT put_reverseRotateButton(VARIANT_BOOL value) override;
    HRESULT get_reverseRotateButton(VARIANT_BOOL* value) override;
    HRESULT put_reverseRotateMouse(VARIANT_BOOL value) override;
    HRESULT get_reverseRotateMouse(VARIANT_BOOL* value) override;
    HRESULT put_rotateMiddleButton(VARIANT_BOOL value) override;
    HRESULT get_rotateMiddleButton(VARIANT_BOOL* value) override;
    HRESULT put_reversePanButton(VARIANT_BOOL value) override;
    HRESULT get_reversePanButton(VARIANT_BOOL* value) override;
    HRESULT put_reverseScrollWheel(VARIANT_BOOL value) override;
    HRESULT get_reverseScrollWheel(VARIANT_BOOL* value) override;
    HRESULT put_reverseZoomButton(VARIANT_BOOL value) override;
    HRESULT get_reverseZoomButton(VARIANT_BOOL* value) override;
    HRESULT put_zoomButtonSensitivity(double value) override;
    HRESULT get_zoomButtonSensitivity(double* value) override;
    HRESULT put_panButtonSensitivity(double value) override;
    HRESULT get_panButtonSensitivity(double* value) override;
    HRESULT put_rotateButtonSensitivity(double value) override;
    HRESULT get_rotateButtonSensitivity(double* value) override;
    HRESULT put_linkOrthoViews(VARIANT_BOOL value) override;
    HRESULT get_linkOrthoViews(VARIANT_BOOL* value) override;
    HRESULT put_reverseRotation3dx(VARIANT_BOOL value) override;
    HRESULT get_reverseRotation3dx(VARIANT_BOOL* value) override;
    HRESULT put_reversePan3dx(VARIANT_BOOL value) override;
    HRESULT get_reversePan3dx(VARIANT_BOOL* value) override;
    HRESULT put_reverseZoom3dx(VARIANT_BOOL value) override;
    HRESULT get_reverseZoom3dx(VARIANT_BOOL* value) override;
    HRESULT put_rotationSpeed3dx(double value) override;
    HRESULT get_rotationSpeed3dx(double* value) override;
    HRESULT put_panSpeed3dx(double value) override;
    HRESULT get_panSpeed3dx(double* value) override;
    HRESULT put_zoomSpeed3dx(double value) override;
    HRESULT get_zoomSpeed3dx(double* value) override;
    HRESULT put_swapPanZoom3dx(VARIANT_BOOL value) override;
    HRESULT get_swapPanZoom3dx(VARIANT_BOOL* value) override;
    HRESULT put_allowRotationTilt3dx(VARIANT_BOOL value) override;
    HRESULT get_allowRotationTilt3dx(VARIANT_BOOL* value) override;
    HRESULT put_swapTwistTilt3dx(VARIANT_BOOL value) override;
    HRESULT get_swapTwistTilt3dx(VARIANT_BOOL* value) override;
    HRESULT screenshot(BSTR area, VARIANT_BOOL includeCursor, IDispatch** image) override;
    HRESULT getBackgroundImages(IVynList** list) override;
    HRESULT get_backgroundImageDrawOrder(BSTR* value) override;
    HRESULT put_backgroundImageDrawOrder(BSTR value) override;
    HRESULT get_backgroundImageShowIn(BSTR* value) override;
    HRESULT put_backgroundImageShowIn(BSTR value) override;
    HRESULT get_backgroundImageTransparency(std::int32_t* value) override;
    HRESULT put_backgroundImageTransparency(std::int32_t value) override;
    HRESULT get_lightDirection(IVynPoint** value) override;
    HRESULT put_lightDirection(IVynPoint* value) override;
    HRESULT get_lightingStyle(BSTR* value) override;
    HRESULT put_lightingStyle(BSTR value) override;
    HRESULT get_customKeyLightLevel(double* value) override;
    HRESULT put_customKeyLightLevel(double value) override;
    HRESULT get_customFillLightLevel(double* value) override;
    HRESULT put_customFillLightLevel(double value) override;
    HRESULT get_specularHighlights(VARIANT_BOOL* value) override;
    HRESULT put_specularHighlights(VARIANT_BOOL value) override;
    HRESULT get_specularFocusSize(double* value) override;
    HRESULT put_specularFocusSize(double value) override;
    HRESULT get_specularBrightness(double* value) override;
    HRESULT put_specularBrightness(double value) override;
    HRESULT get_metallicLighting(VARIANT_BOOL* value) override;
    HRESULT put_metallicLighting(VARIANT_BOOL value) override;
    HRESULT get_fixedLightPositions(VARIANT_BOOL* value) override;
    HRESULT put_fixedLightPositions(VARIANT_BOOL value) override;
    // This and put_meshDetailedInflections affect the display meshes themselves, so redrawing
    // alone would still show the old ones; the meshes have to be rebuilt.
    HRESULT put_meshAngle(double value) override;
    HRESULT get_meshAngle(double* value) override;
    HRESULT put_meshDetailedInflections(VARIANT_BOOL value) override;
    HRESULT get_meshDetailedInflections(VARIANT_BOOL* value) override;
    HRESULT put_showHiddenLines(VARIANT_BOOL value) override;
    HRESULT get_showHiddenLines(VARIANT_BOOL* value) override;
    HRESULT put_hiddenLineStyle(BSTR value) override;
    HRESULT get_hiddenLineStyle(BSTR* value) override;
    HRESULT put_hiddenLineOpacity(std::uint32_t value) override;
    HRESULT get_hiddenLineOpacity(std::uint32_t* value) override;
    HRESULT put_shadeMode(BSTR value) override;
    HRESULT get_shadeMode(BSTR* value) override;
    HRESULT put_viewportBackgroundColor(std::uint32_t value) override;
    HRESULT get_viewportBackgroundColor(std::uint32_t* value) override;
    HRESULT put_lockedObjectsUseAlternateColor(VARIANT_BOOL value) override;
    HRESULT get_lockedObjectsUseAlternateColor(VARIANT_BOOL* value) override;
    HRESULT put_lockedObjectsColor(std::uint32_t value) override;
    HRESULT get_lockedObjectsColor(std::uint32_t* value) override;
    HRESULT put_surfaceColorMode(BSTR value) override;
    HRESULT get_surfaceColorMode(BSTR* value) override;
    HRESULT put_surfaceFixedColor(std::uint32_t value) override;
    HRESULT get_surfaceFixedColor(std::uint32_t* value) override;
    HRESULT put_edgeColorMode(BSTR value) override;
    HRESULT get_edgeColorMode(BSTR* value) override;
    HRESULT put_edgeFixedColor(std::uint32_t value) override;
    HRESULT get_edgeFixedColor(std::uint32_t* value) override;
    HRESULT put_edgeLightenFactor(double value) override;
    HRESULT get_edgeLightenFactor(double* value) override;
    HRESULT put_edgeDarkenFactor(double value) override;
    HRESULT get_edgeDarkenFactor(double* value) override;
    HRESULT put_curveColorMode(BSTR value) override;
    HRESULT get_curveColorMode(BSTR* value) override;
    HRESULT put_curveFixedColor(std::uint32_t value) override;
    HRESULT get_curveFixedColor(std::uint32_t* value) override;
    HRESULT put_showAxisIcon(VARIANT_BOOL value) override;
    HRESULT get_showAxisIcon(VARIANT_BOOL* value) override;
    HRESULT put_showViewControls(VARIANT_BOOL value) override;
    HRESULT get_showViewControls(VARIANT_BOOL* value) override;
    HRESULT put_lineWidth(float value) override;
    HRESULT get_lineWidth(float* value) override;
    HRESULT put_showEditFrame(VARIANT_BOOL value) override;
    HRESULT get_showEditFrame(VARIANT_BOOL* value) override;
    HRESULT setCPlane(IDispatch* frame, VARIANT_BOOL applyToAllViews, VARIANT_BOOL orientOrthoViews) override;
    HRESULT getCPlane(IVynCoordinateFrame** frame) override;
    // Relies on the runCPlaneCommand hook; while that is empty, no command starts.
    HRESULT setCPlaneInteractive() override;
    HRESULT resetCPlane() override;
    HRESULT put_axisLabels(BSTR value) override;
    HRESULT get_axisLabels(BSTR* value) override;

private:
    // Stores the value; on a change runs the effect and notifies (the effect after the notice when
    // effectFirst is false).
    template <class T, class U>
    HRESULT Put(T& field, const U& value, DISPID dispid, void (ViewObject::*effect)() = nullptr,
                bool effectFirst = true);
    // The reference selects which mode field changes, so the surface, edge and curve properties
    // can share this code. The DISPID must belong to the same property, or listeners are told of
    // the wrong one.
    HRESULT PutMode(std::int32_t& field, BSTR name, DISPID dispid);
    // Takes both mesh values together, so a caller that changes one has to pass the current value
    // of the other. The DISPID tells which of the two properties the notice is about.
    HRESULT PutMesh(double angle, bool detailed, DISPID dispid);
    // Has the signature that Put expects of its effect, as do LightingChanged, HiddenLinesChanged
    // and BackgroundImagesChanged. Put runs the effect only on a change, so writing an equal value
    // costs neither a redraw nor a notice.
    void Invalidate();
    // Takes arguments and so cannot be passed to Put as the effect; the caller has to run it
    // separately.
    void InvalidateIfMode(std::int32_t mode, std::int32_t wanted);
    void LightingChanged();
    void HiddenLinesChanged();
    void BackgroundImagesChanged();

    // Writing here directly skips the effect and the notice, and the display's own copy stays old
    // until ApplyToDisplay runs.
    ViewSettings m_settings;
};
