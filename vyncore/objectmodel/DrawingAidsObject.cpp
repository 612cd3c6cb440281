/*
 * Holds the snap and drawing-aid settings, moves them between the settings file and one struct,
 * and lets scripts read and change them. One key table drives both reading and writing, so both
 * cover the same keys. Setters store a value and tell listeners which property changed by its
 * number, which must agree with the property's place in the interface table at the end.
 * Construction-line calls store nothing here: they go to the picker's hooks, and only while a pick
 * is running.
 */
#include "objectmodel/DrawingAidsObject.h"

#include "display/LineStyles.h"
#include "display/ViewportManager.h"

using platform::WString;

namespace {

const char16_t* const kSection = u"Drawing Aids";

using S = DrawingAidsSettings;

// Bool, Unsigned and ColorAlpha rows carry a pointer to their own field. The other four kinds are
// each tied to one fixed field in the switch statements: Double6 to straightSnapAngle, Float6 to
// straightSnapLineWidth, Style to straightSnapLineStyle and Byte to objectSnapMarkerOpacity. A
// second row of such a kind would read and write that same field.
enum class Kind { Bool, Unsigned, Double6, Float6, ColorAlpha, Style, Byte };

// Every key of the section, in file order.
struct KeyEntry {
    const char16_t* key;
    Kind kind;
    // Bool rows must set this one, Unsigned and ColorAlpha rows must set number: the switches
    // follow the pointer without a null test.
    bool S::*flag = nullptr;
    std::uint32_t S::*number = nullptr;
};

// The key text is the file format and need not match the field: StraightSnapVertical fills
// straightSnapEnableVertical, and ProjectOsnapsInOrthoViews fills objectSnapProjectInOrthoViews.
// Changing a key's text orphans the values saved under it.
const KeyEntry kKeys[] = {
    {u"GridSnap", Kind::Bool, &S::gridSnap},
    {u"StraightSnap", Kind::Bool, &S::straightSnap},
    {u"StraightSnapActivateDistance", Kind::Unsigned, nullptr, &S::straightSnapActivateDistance},
    {u"StraightSnapKeepActiveDistance", Kind::Unsigned, nullptr, &S::straightSnapKeepActiveDistance},
    {u"StraightSnapVertical", Kind::Bool, &S::straightSnapEnableVertical},
    {u"StraightSnapTangent", Kind::Bool, &S::straightSnapEnableTangent},
    {u"StraightSnapPerpendicular", Kind::Bool, &S::straightSnapEnablePerpendicular},
    {u"StraightSnapSurfaceNormal", Kind::Bool, &S::straightSnapEnableSurfaceNormal},
    {u"StraightSnapDisableSurfaceNormalInOrtho", Kind::Bool, &S::straightSnapDisableSurfaceNormalInOrtho},
    {u"StraightSnapAngle", Kind::Double6},
    {u"StraightSnapLineWidth", Kind::Float6},
    {u"StraightSnapLineColor", Kind::ColorAlpha, nullptr, &S::straightSnapLineColor},
    {u"StraightSnapLineStyle", Kind::Style},
    {u"ObjectSnap", Kind::Bool, &S::objectSnap},
    {u"ObjectSnapOrigin", Kind::Bool, &S::objectSnapOrigin},
    {u"ObjectSnapAxis", Kind::Bool, &S::objectSnapAxis},
    {u"ObjectSnapEnd", Kind::Bool, &S::objectSnapEnd},
    {u"ObjectSnapMid", Kind::Bool, &S::objectSnapMid},
    {u"ObjectSnapCen", Kind::Bool, &S::objectSnapCen},
    {u"ObjectSnapInt", Kind::Bool, &S::objectSnapInt},
    {u"ObjectSnapQuad", Kind::Bool, &S::objectSnapQuad},
    {u"ObjectSnapPt", Kind::Bool, &S::objectSnapPt},
    {u"ObjectSnapOn", Kind::Bool, &S::objectSnapOn},
    {u"ObjectSnapOnSrf", Kind::Bool, &S::objectSnapOnSrf},
    {u"ObjectSnapPerp", Kind::Bool, &S::objectSnapPerp},
    {u"ObjectSnapTan", Kind::Bool, &S::objectSnapTan},
    {u"ObjectSnapPerpPerp", Kind::Bool, &S::objectSnapPerpPerp},
    {u"ObjectSnapTanTan", Kind::Bool, &S::objectSnapTanTan},
    {u"ObjectSnapUseApparentIntersections", Kind::Bool, &S::objectSnapUseApparentIntersections},
    {u"ObjectSnapRadius", Kind::Unsigned, nullptr, &S::objectSnapRadius},
    {u"ObjectSnapShowMarkers", Kind::Bool, &S::objectSnapShowMarkers},
    {u"ObjectSnapMarkerOpacity", Kind::Byte},
    {u"ObjectSnapMarkerDisplayRadius", Kind::Unsigned, nullptr, &S::objectSnapMarkerDisplayRadius},
    {u"SnapToPickedPoints", Kind::Bool, &S::snapToPickedPoints},
    {u"SnapToLockedObjects", Kind::Bool, &S::snapToLockedObjects},
    {u"ProjectOsnapsInOrthoViews", Kind::Bool, &S::objectSnapProjectInOrthoViews},
    {u"DisableOnSrfInOrtho", Kind::Bool, &S::disableOnSrfInOrtho},
    {u"DisableOnSrfInOrthoWhenGridSnap", Kind::Bool, &S::disableOnSrfInOrthoWhenGridSnap},
    {u"DisableOnSrfWhenGridSnap", Kind::Bool, &S::disableOnSrfWhenGridSnap},
    {u"OnSnapOnlyToSelected", Kind::Bool, &S::onSnapOnlyToSelected},
    {u"UseSurfaceSnapPlanes", Kind::Bool, &S::useSurfaceSnapPlanes},
};

// False when the hook is empty as well as when no pick runs; it says nothing about the other
// hooks, so callers also test the one they need.
bool Picking() {
    const DrawingAidsPickerHooks& hooks = GetDrawingAidsPickerHooks();
    return hooks.isPicking && hooks.isPicking();
}

} // namespace

DrawingAidsPickerHooks& GetDrawingAidsPickerHooks() {
    static DrawingAidsPickerHooks hooks;
    return hooks;
}

DrawingAidsObject::DrawingAidsObject(const core::SettingsFile& file) {
    // The two default routines leave these three switches alone, so they need their start values
    // here. Reading the file comes last, so that saved values win over defaults.
    m_settings.gridSnap = false;
    m_settings.straightSnap = true;
    m_settings.objectSnap = true;
    SetStraightSnapDefaults();
    SetObjectSnapDefaults();
    ReadSettings(file);
}

// Resets just the straight-snap details; the straightSnap switch itself keeps its state. The
// values come from a default-constructed struct, so they are written down in one place. A new
// straight-snap field needs a line here and one in SetObjectSnapDefaults.
void DrawingAidsObject::SetStraightSnapDefaults() {
    const S defaults;
    S& s = m_settings;
    s.straightSnapActivateDistance = defaults.straightSnapActivateDistance;
    s.straightSnapKeepActiveDistance = defaults.straightSnapKeepActiveDistance;
    s.straightSnapEnableVertical = defaults.straightSnapEnableVertical;
    s.straightSnapEnableTangent = defaults.straightSnapEnableTangent;
    s.straightSnapEnablePerpendicular = defaults.straightSnapEnablePerpendicular;
    s.straightSnapEnableSurfaceNormal = defaults.straightSnapEnableSurfaceNormal;
    s.straightSnapDisableSurfaceNormalInOrtho = defaults.straightSnapDisableSurfaceNormalInOrtho;
    s.straightSnapAngle = defaults.straightSnapAngle;
    s.straightSnapLineWidth = defaults.straightSnapLineWidth;
    s.straightSnapLineColor = defaults.straightSnapLineColor;
    s.straightSnapLineStyle = defaults.straightSnapLineStyle;
}

void DrawingAidsObject::SetObjectSnapDefaults() {
    // Everything after the object-snap switch keeps its default; the three switches stay.
    const bool gridSnap = m_settings.gridSnap, straightSnap = m_settings.straightSnap,
               objectSnap = m_settings.objectSnap;
    // The whole struct is copied, reset and then partly restored, so a new object-snap field is
    // covered without a change here, while a new straight-snap field left out of the list below
    // would be reset along with the object snaps. With gridSnap on and an angle of 15, both
    // survive and objectSnapRadius returns to its default.
    S straight = m_settings;
    m_settings = S();
    m_settings.gridSnap = gridSnap;
    m_settings.straightSnap = straightSnap;
    m_settings.objectSnap = objectSnap;
    // The straight-snap rows are not this group's.
    m_settings.straightSnapActivateDistance = straight.straightSnapActivateDistance;
    m_settings.straightSnapKeepActiveDistance = straight.straightSnapKeepActiveDistance;
    m_settings.straightSnapEnableVertical = straight.straightSnapEnableVertical;
    m_settings.straightSnapEnableTangent = straight.straightSnapEnableTangent;
    m_settings.straightSnapEnablePerpendicular = straight.straightSnapEnablePerpendicular;
    m_settings.straightSnapEnableSurfaceNormal = straight.straightSnapEnableSurfaceNormal;
    m_settings.straightSnapDisableSurfaceNormalInOrtho = straight.straightSnapDisableSurfaceNormalInOrtho;
    m_settings.straightSnapAngle = straight.straightSnapAngle;
    m_settings.straightSnapLineWidth = straight.straightSnapLineWidth;
    m_settings.straightSnapLineColor = straight.straightSnapLineColor;
    m_settings.straightSnapLineStyle = straight.straightSnapLineStyle;
}

// Both groups are reset before listeners are told, so none of them is notified of half-restored
// settings; gridSnap, straightSnap and objectSnap stay as they are.
void DrawingAidsObject::RestoreSnapDefaults() {
    SetStraightSnapDefaults();
    SetObjectSnapDefaults();
    NotifyAll();
}

// Writes over the current values, so a caller that wants defaults for missing keys sets them
// first, as the constructor does.
void DrawingAidsObject::ReadSettings(const core::SettingsFile& file) {
    S& s = m_settings;
    for (const KeyEntry& entry : kKeys) {
        switch (entry.kind) {
        case Kind::Bool:
            file.ReadBool(kSection, entry.key, s.*entry.flag);
            break;
        case Kind::Unsigned:
            file.ReadInt(kSection, entry.key, s.*entry.number);
            break;
        case Kind::Double6:
            ReadSettingDouble(file, kSection, entry.key, s.straightSnapAngle);
            break;
        case Kind::Float6:
            ReadSettingFloat(file, kSection, entry.key, s.straightSnapLineWidth);
            break;
        case Kind::ColorAlpha:
            file.ReadColorAlpha(kSection, entry.key, s.*entry.number);
            break;
        case Kind::Style: {
            WString name;
            if (file.ReadString(kSection, entry.key, name))
                s.straightSnapLineStyle = LineStyleFromName(name.c_str());
            break;
        }
        case Kind::Byte: {
            std::int32_t value = 0;
            // The low byte is kept: 300 (0x12C) gives 44 and -1 gives 255.
            if (ReadSettingInt(file, kSection, entry.key, value))
                s.objectSnapMarkerOpacity = static_cast<std::uint8_t>(value & 0xFF);
            break;
        }
        }
    }
}

void DrawingAidsObject::WriteSettings(const core::SettingsFile& file) const {
    const S& s = m_settings;
    for (const KeyEntry& entry : kKeys) {
        switch (entry.kind) {
        case Kind::Bool:
            file.WriteBool(kSection, entry.key, s.*entry.flag);
            break;
        case Kind::Unsigned:
            file.WriteInt(kSection, entry.key, s.*entry.number);
            break;
        case Kind::Double6:
            WriteSettingDouble(file, kSection, entry.key, s.straightSnapAngle, 6);
            break;
        case Kind::Float6:
            WriteSettingDouble(file, kSection, entry.key, s.straightSnapLineWidth, 6);
            break;
        case Kind::ColorAlpha:
            file.WriteColorAlpha(kSection, entry.key, s.*entry.number);
            break;
        case Kind::Style:
            // Saved by name, not by number, so reordering the style values does not change the
            // meaning of a saved file.
            file.WriteString(kSection, entry.key, LineStyleName(s.straightSnapLineStyle));
            break;
        case Kind::Byte:
            file.WriteInt(kSection, entry.key, static_cast<std::uint32_t>(s.objectSnapMarkerOpacity));
            break;
        }
    }
}

// Makes a setter and a getter for one row of the property list. The row's name serves as both the
// field and the property, so the two must be spelled alike. Script true is -1, and the test
// against 0 turns any nonzero value into true before it is handed to Change.
#define VYN_DEFINE_PROPERTY(name, key, dispid)                                                               \
    HRESULT DrawingAidsObject::put_##name(VARIANT_BOOL value) {                                              \
        Change(m_settings.name, value != 0, dispid);                                                         \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT DrawingAidsObject::get_##name(VARIANT_BOOL* value) {                                             \
        return GetBoolOut(value, m_settings.name);                                                           \
    }
// The macro is defined twice, first for the bool list and then for the unsigned list; the undef
// between them is required, as a macro may not be redefined with another body.
VYN_DRAWING_AIDS_BOOLS(VYN_DEFINE_PROPERTY)
#undef VYN_DEFINE_PROPERTY
#define VYN_DEFINE_PROPERTY(name, key, dispid)                                                               \
    HRESULT DrawingAidsObject::put_##name(std::uint32_t value) {                                             \
        Change(m_settings.name, value, dispid);                                                              \
        return S_OK;                                                                                         \
    }                                                                                                        \
    HRESULT DrawingAidsObject::get_##name(std::uint32_t* value) {                                            \
        return GetValueOut(value, m_settings.name);                                                          \
    }
VYN_DRAWING_AIDS_UINTS(VYN_DEFINE_PROPERTY)
#undef VYN_DEFINE_PROPERTY

HRESULT DrawingAidsObject::put_straightSnapAngle(double value) {
    // 0x9 is the property's number: straightSnapAngle is the ninth row of the interface table, and
    // listeners identify the change by it.
    Change(m_settings.straightSnapAngle, value, 0x9);
    return S_OK;
}
HRESULT DrawingAidsObject::get_straightSnapAngle(double* value) {
    return GetValueOut(value, m_settings.straightSnapAngle);
}
HRESULT DrawingAidsObject::put_straightSnapLineWidth(float value) {
    // Zero, negative and NaN widths are dropped without an error code, so a script must read the
    // value back to learn whether it was taken.
    if (value > 0)
        Change(m_settings.straightSnapLineWidth, value, 0xa);
    return S_OK;
}
HRESULT DrawingAidsObject::get_straightSnapLineWidth(float* value) {
    return GetValueOut(value, m_settings.straightSnapLineWidth);
}
// The colour and the style of the straight-snap lines notify whatever the value: the pages that show them
// redraw their samples on every set.
HRESULT DrawingAidsObject::put_straightSnapLineColor(std::uint32_t value) {
    m_settings.straightSnapLineColor = value;
    Notify(0xb);
    return S_OK;
}
HRESULT DrawingAidsObject::get_straightSnapLineColor(std::uint32_t* value) {
    return GetValueOut(value, m_settings.straightSnapLineColor);
}
HRESULT DrawingAidsObject::put_straightSnapLineStyle(BSTR value) {
    // Only the style is kept, not the text, so the getter returns the style's own name, whatever
    // text was set.
    m_settings.straightSnapLineStyle = LineStyleFromName(value);
    Notify(0xc);
    return S_OK;
}
HRESULT DrawingAidsObject::get_straightSnapLineStyle(BSTR* value) {
    return GetStringOut(value, LineStyleName(m_settings.straightSnapLineStyle));
}
// An 8-bit value: scripts pass a number, of which the low byte is kept.
HRESULT DrawingAidsObject::put_objectSnapMarkerOpacity(std::uint32_t value) {
    // 256 therefore becomes 0, and 511 becomes 255. Reducing first lets Change work with the byte
    // that will be stored.
    Change(m_settings.objectSnapMarkerOpacity, static_cast<std::uint8_t>(value & 0xFF), 0x1f);
    return S_OK;
}
HRESULT DrawingAidsObject::get_objectSnapMarkerOpacity(std::uint32_t* value) {
    return GetValueOut(value, m_settings.objectSnapMarkerOpacity);
}
HRESULT DrawingAidsObject::put_snapToLockedObjects(VARIANT_BOOL value) {
    const bool on = value != 0;
    if (m_settings.snapToLockedObjects == on)
        return S_OK;
    // Stored before the hooks and listeners run, so that whatever they read back is the new value.
    m_settings.snapToLockedObjects = on;
    // Locked objects enter or leave the snap targets.
    const DrawingAidsPickerHooks& hooks = GetDrawingAidsPickerHooks();
    if (Picking() && hooks.refreshSnapCandidates)
        hooks.refreshSnapCandidates();
    // Runs whether or not a pick is active, unlike the refresh above, as the map is not tied to a
    // pick.
    InvalidateHitTestMap();
    Notify(0x22);
    return S_OK;
}
HRESULT DrawingAidsObject::get_snapToLockedObjects(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.snapToLockedObjects);
}

// Like the four calls after it, does nothing and answers S_OK when no pick runs or the hook is
// empty, so a script cannot tell from the result whether the line was changed.
HRESULT DrawingAidsObject::constructionLineReposition() {
    if (Picking() && GetDrawingAidsPickerHooks().repositionConstructionLine)
        GetDrawingAidsPickerHooks().repositionConstructionLine();
    return S_OK;
}
HRESULT DrawingAidsObject::constructionLineReorient() {
    if (Picking() && GetDrawingAidsPickerHooks().reorientConstructionLine)
        GetDrawingAidsPickerHooks().reorientConstructionLine();
    return S_OK;
}
HRESULT DrawingAidsObject::constructionLineRotate(double angle) {
    if (Picking() && GetDrawingAidsPickerHooks().rotateConstructionLine)
        GetDrawingAidsPickerHooks().rotateConstructionLine(angle);
    return S_OK;
}
HRESULT DrawingAidsObject::constructionLineDivSnap(double number) {
    if (Picking() && GetDrawingAidsPickerHooks().setConstructionLineDivSnap)
        GetDrawingAidsPickerHooks().setConstructionLineDivSnap(number);
    return S_OK;
}
HRESULT DrawingAidsObject::constructionLineProject() {
    if (Picking() && GetDrawingAidsPickerHooks().projectConstructionLine)
        GetDrawingAidsPickerHooks().projectConstructionLine();
    return S_OK;
}

VYN_DESCRIBE_INTERFACE(IVynDrawingAids) {
    using D = IVynDrawingAids;
// Serves numbers and text as well as bools, since the member pointers carry the type. The u##
// #name part turns the member name into the script name, so gridSnap becomes u"gridSnap".
#define VYN_BOOL(name) b.Property<&D::get_##name, &D::put_##name>(u## #name).Bindable()
    // Numbers follow row order from 1, and they must equal those passed to Change and Notify:
    // straightSnapAngle is row 9 (0x9), objectSnapMarkerOpacity row 31 (0x1f) and
    // snapToLockedObjects row 34 (0x22). A row inserted in the middle would make listeners react
    // to the wrong property.
    b.At(1);
    VYN_BOOL(gridSnap);
    VYN_BOOL(straightSnap);
    VYN_BOOL(straightSnapActivateDistance);
    VYN_BOOL(straightSnapKeepActiveDistance);
    VYN_BOOL(straightSnapEnableVertical);
    VYN_BOOL(straightSnapEnableTangent);
    VYN_BOOL(straightSnapEnablePerpendicular);
    VYN_BOOL(straightSnapEnableSurfaceNormal);
    VYN_BOOL(straightSnapAngle);
    VYN_BOOL(straightSnapLineWidth);
    VYN_BOOL(straightSnapLineColor);
    VYN_BOOL(straightSnapLineStyle);
    VYN_BOOL(objectSnap);
    VYN_BOOL(objectSnapOrigin);
    VYN_BOOL(objectSnapAxis);
    VYN_BOOL(objectSnapEnd);
    VYN_BOOL(objectSnapMid);
    VYN_BOOL(objectSnapCen);
    VYN_BOOL(objectSnapInt);
    VYN_BOOL(objectSnapQuad);
    VYN_BOOL(objectSnapPt);
    VYN_BOOL(objectSnapOn);
    VYN_BOOL(objectSnapOnSrf);
    VYN_BOOL(objectSnapPerp);
    VYN_BOOL(objectSnapTan);
    VYN_BOOL(objectSnapPerpPerp);
    VYN_BOOL(objectSnapTanTan);
    VYN_BOOL(objectSnapUseApparentIntersections);
    VYN_BOOL(objectSnapRadius);
    VYN_BOOL(objectSnapShowMarkers);
    VYN_BOOL(objectSnapMarkerOpacity);
    VYN_BOOL(objectSnapMarkerDisplayRadius);
    VYN_BOOL(snapToPickedPoints);
    VYN_BOOL(snapToLockedObjects);
    VYN_BOOL(objectSnapProjectInOrthoViews);
#undef VYN_BOOL
    // These continue the numbering after objectSnapProjectInOrthoViews, row 35, so
    // constructionLineReposition is 36 and drawPlanar 41.
    b.Method<&D::constructionLineReposition>(u"constructionLineReposition")
        .Method<&D::constructionLineReorient>(u"constructionLineReorient")
        .Method<&D::constructionLineRotate>(u"constructionLineRotate")
        .Method<&D::constructionLineDivSnap>(u"constructionLineDivSnap")
        .Method<&D::constructionLineProject>(u"constructionLineProject")
        .Property<&D::get_drawPlanar, &D::put_drawPlanar>(u"drawPlanar")
        .Bindable();
}
