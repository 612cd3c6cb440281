// The component "drawingAids" of the root object: the switches and tuning values of grid snap, straight
// snaps and object snaps, kept in section "Drawing Aids" of vyn.ini. Point picking and snapping read the
// plain fields (Settings()) on every mouse move; scripts and pages go through IVynDrawingAids. The
// construction-line methods forward to the active point picker through DrawingAidsPickerHooks.
#pragma once

#include <cstdint>
#include <functional>

#include "com/Guid.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/SettingsValues.h"

// The boolean script properties: name, key in "Drawing Aids", dispid.
#define VYN_DRAWING_AIDS_BOOLS(X)                                                                            \
    X(gridSnap, GridSnap, 0x1)                                                                               \
    X(straightSnap, StraightSnap, 0x2)                                                                       \
    X(straightSnapEnableVertical, StraightSnapVertical, 0x5)                                                 \
    X(straightSnapEnableTangent, StraightSnapTangent, 0x6)                                                   \
    X(straightSnapEnablePerpendicular, StraightSnapPerpendicular, 0x7)                                       \
    X(straightSnapEnableSurfaceNormal, StraightSnapSurfaceNormal, 0x8)                                       \
    X(objectSnap, ObjectSnap, 0xd)                                                                           \
    X(objectSnapOrigin, ObjectSnapOrigin, 0xe)                                                               \
    X(objectSnapAxis, ObjectSnapAxis, 0xf)                                                                   \
    X(objectSnapEnd, ObjectSnapEnd, 0x10)                                                                    \
    X(objectSnapMid, ObjectSnapMid, 0x11)                                                                    \
    X(objectSnapCen, ObjectSnapCen, 0x12)                                                                    \
    X(objectSnapInt, ObjectSnapInt, 0x13)                                                                    \
    X(objectSnapQuad, ObjectSnapQuad, 0x14)                                                                  \
    X(objectSnapPt, ObjectSnapPt, 0x15)                                                                      \
    X(objectSnapOn, ObjectSnapOn, 0x16)                                                                      \
    X(objectSnapOnSrf, ObjectSnapOnSrf, 0x17)                                                                \
    X(objectSnapPerp, ObjectSnapPerp, 0x18)                                                                  \
    X(objectSnapTan, ObjectSnapTan, 0x19)                                                                    \
    X(objectSnapPerpPerp, ObjectSnapPerpPerp, 0x1a)                                                          \
    X(objectSnapTanTan, ObjectSnapTanTan, 0x1b)                                                              \
    X(objectSnapUseApparentIntersections, ObjectSnapUseApparentIntersections, 0x1c)                          \
    X(objectSnapShowMarkers, ObjectSnapShowMarkers, 0x1e)                                                    \
    X(snapToPickedPoints, SnapToPickedPoints, 0x21)                                                          \
    X(objectSnapProjectInOrthoViews, ProjectOsnapsInOrthoViews, 0x23)                                        \
    X(drawPlanar, , 0x29)

// The distance and radius properties (unsigned, screen pixels).
#define VYN_DRAWING_AIDS_UINTS(X)                                                                            \
    X(straightSnapActivateDistance, StraightSnapActivateDistance, 0x3)                                       \
    X(straightSnapKeepActiveDistance, StraightSnapKeepActiveDistance, 0x4)                                   \
    X(objectSnapRadius, ObjectSnapRadius, 0x1d)                                                              \
    X(objectSnapMarkerDisplayRadius, ObjectSnapMarkerDisplayRadius, 0x20)

// The two row lists above expand here into one put/get pair per row, and the class below expands
// the same lists into the matching overrides, so one new row reaches both. Virtual functions take
// their slots in declaration order: a row put in the middle of a list moves every later slot, and
// code built against the old layout would then call the wrong method.
struct IVynDrawingAids : IDispatch {
    static constexpr IID kIid = IID_IVynDrawingAids;
    using InterfaceBase = IDispatch;
// The row X(gridSnap, GridSnap, 0x1) becomes put_gridSnap(VARIANT_BOOL) and
// get_gridSnap(VARIANT_BOOL*). Key and dispid are ignored in this expansion, which is why the
// drawPlanar row may leave its key empty. The macro is undefined after use because the same name
// is then redefined for the unsigned rows.
#define VYN_DECLARE_PROPERTY(name, key, dispid)                                                              \
    virtual HRESULT put_##name(VARIANT_BOOL value) = 0;                                                      \
    virtual HRESULT get_##name(VARIANT_BOOL* value) = 0;
    VYN_DRAWING_AIDS_BOOLS(VYN_DECLARE_PROPERTY)
#undef VYN_DECLARE_PROPERTY
#define VYN_DECLARE_PROPERTY(name, key, dispid)                                                              \
    virtual HRESULT put_##name(std::uint32_t value) = 0;                                                     \
    virtual HRESULT get_##name(std::uint32_t* value) = 0;
    VYN_DRAWING_AIDS_UINTS(VYN_DECLARE_PROPERTY)
#undef VYN_DECLARE_PROPERTY
    virtual HRESULT put_straightSnapAngle(double value) = 0;
    virtual HRESULT get_straightSnapAngle(double* value) = 0;
    virtual HRESULT put_straightSnapLineWidth(float value) = 0;
    virtual HRESULT get_straightSnapLineWidth(float* value) = 0;
    virtual HRESULT put_straightSnapLineColor(std::uint32_t value) = 0;
    virtual HRESULT get_straightSnapLineColor(std::uint32_t* value) = 0;
    // The style crosses this interface as text, while DrawingAidsSettings holds it as a number (3
    // for Long Dashed). The put and get pair therefore has to translate between the two forms.
    virtual HRESULT put_straightSnapLineStyle(BSTR value) = 0;
    // By COM convention the returned string belongs to the caller, who releases it with
    // SysFreeString.
    virtual HRESULT get_straightSnapLineStyle(BSTR* value) = 0;
    // The parameter is 32 bits wide but the field behind it is a std::uint8_t. A plain narrowing
    // store would keep the low byte alone, so 300 would turn into 44; the range has to be settled
    // before the value is stored.
    virtual HRESULT put_objectSnapMarkerOpacity(std::uint32_t value) = 0;
    virtual HRESULT get_objectSnapMarkerOpacity(std::uint32_t* value) = 0;
    // Declared by hand and absent from the boolean list, so whatever is generated from that list
    // does not cover this property. A change to the way the listed booleans are handled has to be
    // repeated here.
    virtual HRESULT put_snapToLockedObjects(VARIANT_BOOL value) = 0;
    virtual HRESULT get_snapToLockedObjects(VARIANT_BOOL* value) = 0;
    virtual HRESULT constructionLineReposition() = 0;
    virtual HRESULT constructionLineReorient() = 0;
    virtual HRESULT constructionLineRotate(double angle) = 0;
    virtual HRESULT constructionLineDivSnap(double number) = 0;
    virtual HRESULT constructionLineProject() = 0;
};

// Plain C++ values, so that the snapping code reads them without a COM call. The booleans are
// native bool, whereas the script side uses VARIANT_BOOL, whose true is -1; values are converted
// at the property methods. The initialisers are the state of a default-constructed instance, and
// several switches here have no script property.
struct DrawingAidsSettings {
    bool gridSnap = false;
    bool straightSnap = true;
    std::uint32_t straightSnapActivateDistance = 6;
    // Twice the activate distance by default, which leaves a band from 6 to 12 pixels between the
    // two thresholds. A keep distance below the activate distance would turn that band inside out,
    // so the two values should be changed together.
    std::uint32_t straightSnapKeepActiveDistance = 12;
    bool straightSnapEnableVertical = true;
    bool straightSnapEnableTangent = true;
    bool straightSnapEnablePerpendicular = true;
    bool straightSnapEnableSurfaceNormal = true;
    // No property of IVynDrawingAids reaches this switch. The same holds for the three
    // disableOnSrf switches, onSnapOnlyToSelected and useSurfaceSnapPlanes further down.
    bool straightSnapDisableSurfaceNormalInOrtho = true;
    double straightSnapAngle = 90.0; // degrees
    float straightSnapLineWidth = 1.0f;
    // Read by the layout noted beside it, the default is black with alpha 0x67, which is 103 of
    // 255 or about 40 percent opaque.
    std::uint32_t straightSnapLineColor = 0x67000000; // 0xAARRGGBB
    std::uint32_t straightSnapLineStyle = 3;          // Long Dashed
    bool objectSnap = true;
    bool objectSnapOrigin = true;
    bool objectSnapAxis = true;
    bool objectSnapEnd = true;
    bool objectSnapMid = true;
    bool objectSnapCen = true;
    bool objectSnapInt = true;
    bool objectSnapQuad = true;
    bool objectSnapPt = true;
    bool objectSnapOn = true;
    bool objectSnapOnSrf = true;
    bool objectSnapPerp = true;
    bool objectSnapTan = true;
    bool objectSnapPerpPerp = true;
    bool objectSnapTanTan = true;
    bool objectSnapUseApparentIntersections = true;
    std::uint32_t objectSnapRadius = 15;
    bool objectSnapShowMarkers = true;
    // One byte wide, so nothing above 255 fits, although the script property passes a 32-bit
    // value.
    std::uint8_t objectSnapMarkerOpacity = 80;
    std::uint32_t objectSnapMarkerDisplayRadius = 100;
    bool snapToPickedPoints = false;
    bool snapToLockedObjects = true;
    bool objectSnapProjectInOrthoViews = true;
    bool disableOnSrfInOrtho = true;
    bool disableOnSrfInOrthoWhenGridSnap = true;
    bool disableOnSrfWhenGridSnap = false;
    bool onSnapOnlyToSelected = false;
    bool useSurfaceSnapPlanes = true;
    bool drawPlanar = false; // not kept in the file
};

// What the drawing aids ask of the active point picker; installed by the point picker. `isPicking` false
// or empty: no picker is picking and the construction-line methods do nothing.
struct DrawingAidsPickerHooks {
    // Test this for being empty before calling it: calling an empty std::function throws
    // std::bad_function_call. The same applies to the other hooks, since a true answer here does
    // not prove that they were filled in.
    std::function<bool()> isPicking;
    std::function<void()> repositionConstructionLine;
    std::function<void()> reorientConstructionLine;
    std::function<void(double angle)> rotateConstructionLine;
    std::function<void(double number)> setConstructionLineDivSnap;
    std::function<void()> projectConstructionLine;
    // The five hooks above pair off with the five construction-line methods of the interface; this
    // one has no script method of its own.
    std::function<void()> refreshSnapCandidates;
};
// The reference is not const, so the picker installs its hooks by assigning to the members. A
// callable that captures a pointer to the picker has to be replaced or emptied before that picker
// is destroyed, or the next call through it would use a dead object.
DrawingAidsPickerHooks& GetDrawingAidsPickerHooks();

// Holds the one DrawingAidsSettings value that scripts, the settings file and the snapping code
// share. The property overrides are the script side of m_settings, ReadSettings and WriteSettings
// the file side, and Settings() the direct view for native code. Being final, it has to implement
// every method of the interface itself or inherit it from its bases.
class DrawingAidsObject final : public MarshalMonitor<VynIDispatchImpl<IVynDrawingAids, IExternalConnection>>,
                                public SettingsNotifier {
public:
    explicit DrawingAidsObject(const core::SettingsFile& file);

    // Returns the live member and not a snapshot. A caller that keeps the reference sees later
    // property changes, and must not keep it beyond the life of this object; copy the struct where
    // a fixed set of values is needed.
    const DrawingAidsSettings& Settings() const { return m_settings; }

    // The straight-snap rows from the activate distance to the line style (not the switch itself).
    void SetStraightSnapDefaults();
    // The object-snap rows from Origin to the surface snap planes and drawPlanar (not the switch itself).
    void SetObjectSnapDefaults();
    // Both, the three master switches left as they are, then every property notified.
    void RestoreSnapDefaults();
    // The key column of the row lists names the entry in the file and can differ from the property
    // name: objectSnapProjectInOrthoViews is stored as ProjectOsnapsInOrthoViews. Renaming a
    // property must leave its key alone, or values already saved under the old key would no longer
    // be found. Reading and writing have to agree on these keys.
    void ReadSettings(const core::SettingsFile& file);
    void WriteSettings(const core::SettingsFile& file) const;

    // The construction line the point picker remembers between picks (null when none).
    const GUID& GetRememberedConstructionLineId() const { return m_rememberedConstructionLineId; }
    // Copies the id and holds no reference, so remembering a line does not keep it alive. Whoever
    // looks the id up later has to allow for the line having been deleted since.
    void SetRememberedConstructionLineId(const GUID& id) { m_rememberedConstructionLineId = id; }
    void ResetRememberedConstructionLineId() { m_rememberedConstructionLineId = GUID{}; }

// The same rows as in the interface, now as overrides. The override keyword makes the compiler
// reject a signature that drifts from the interface. A new row also needs its definitions, without
// which the program does not link.
#define VYN_DECLARE_PROPERTY(name, key, dispid)                                                              \
    HRESULT put_##name(VARIANT_BOOL value) override;                                                         \
    HRESULT get_##name(VARIANT_BOOL* value) override;
    VYN_DRAWING_AIDS_BOOLS(VYN_DECLARE_PROPERTY)
#undef VYN_DECLARE_PROPERTY
#define VYN_DECLARE_PROPERTY(name, key, dispid)                                                              \
    HRESULT put_##name(std::uint32_t value) override;                                                        \
    HRESULT get_##name(std::uint32_t* value) override;
    VYN_DRAWING_AIDS_UINTS(VYN_DECLARE_PROPERTY)
#undef VYN_DECLARE_PROPERTY
    HRESULT put_straightSnapAngle(double value) override;
    HRESULT get_straightSnapAngle(double* value) override;
    HRESULT put_straightSnapLineWidth(float value) override;
    HRESULT get_straightSnapLineWidth(float* value) override;
    HRESULT put_straightSnapLineColor(std::uint32_t value) override;
    HRESULT get_straightSnapLineColor(std::uint32_t* value) override;
    HRESULT put_straightSnapLineStyle(BSTR value) override;
    HRESULT get_straightSnapLineStyle(BSTR* value) override;
    HRESULT put_objectSnapMarkerOpacity(std::uint32_t value) override;
    HRESULT get_objectSnapMarkerOpacity(std::uint32_t* value) override;
    HRESULT put_snapToLockedObjects(VARIANT_BOOL value) override;
    HRESULT get_snapToLockedObjects(VARIANT_BOOL* value) override;
    HRESULT constructionLineReposition() override;
    HRESULT constructionLineReorient() override;
    HRESULT constructionLineRotate(double angle) override;
    HRESULT constructionLineDivSnap(double number) override;
    HRESULT constructionLineProject() override;

private:
    DrawingAidsSettings m_settings;
    // The braces zero the id, giving the same state as ResetRememberedConstructionLineId. Without
    // them a plain GUID would start with indeterminate bytes, and a new object would seem to
    // remember a line.
    GUID m_rememberedConstructionLineId{};
};
