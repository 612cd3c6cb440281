/*
 * Lets the page's script read and edit the shared PropertiesPanel. Most getters return what the
 * last Recompute stored and do not refresh it; the high accuracy box may be built on the call.
 * Edits go through the panel's functions, which handle undo and refreshing. The table near the end
 * binds the script names to these methods, and GetPropertiesPanelObject hands out the one
 * instance.
 */
#include "ui/PropertiesPanelObject.h"

#include <cstdio>

#include "com/BStr.h"
#include "core/NumberText.h"
#include "core/StringsTable.h"
#include "document/StyleList.h"
#include "geometry/ScriptValueObjects.h"
#include "objectmodel/SettingsValues.h"
#include "ui/BehaviorHost.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/PropertiesPanel.h"

namespace {

const platform::WString& Text(const char16_t* id) {
    return core::GetStringsTable().GetText(id);
}

// VARIANT_TRUE is -1, not 1, so a C++ bool can't simply be copied into the result.
HRESULT BoolOut(VARIANT_BOOL* out, bool value) {
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

template <class T, class U> HRESULT ValueOut(T* out, U value) {
    if (!out)
        return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

// An invalid box is no error: the script gets S_OK and a null object, for example when nothing is
// selected. The result is cleared first so that it is defined on that path too.
HRESULT BoxOut(IVynBoundingBox** out, const BoundingBox3d& box) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return box.valid ? CreateScriptBoundingBox(box, out) : S_OK;
}

} // namespace

HRESULT PropertiesPanelObject::registerCallback(IDispatch* function) {
    // Replaces the function registered before; null ends the calls, since CallPageCallback skips
    // an empty callback.
    GetPropertiesPanel().updateCallback = ComPtr<IDispatch>(function);
    return S_OK;
}
HRESULT PropertiesPanelObject::put_keepVisible(VARIANT_BOOL value) {
    // Any nonzero value counts as true. The page's function is not called here, so a page that
    // depends on the value has to read it again itself.
    GetPropertiesPanel().keepVisible = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT PropertiesPanelObject::get_keepVisible(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().keepVisible);
}
HRESULT PropertiesPanelObject::get_show(VARIANT_BOOL* value) {
    const PropertiesPanel& panel = GetPropertiesPanel();
    // keepVisible wins: the panel counts as shown even if it was hidden before the flag was set.
    return BoolOut(value, panel.keepVisible || panel.shown);
}
HRESULT PropertiesPanelObject::get_numSelectedObjects(std::uint32_t* value) {
    return ValueOut(value, GetPropertiesPanel().numSelectedObjects);
}
HRESULT PropertiesPanelObject::get_numSelectedPoints(std::uint32_t* value) {
    return ValueOut(value, GetPropertiesPanel().numSelectedPoints);
}
HRESULT PropertiesPanelObject::get_hasLength(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().hasLength);
}
HRESULT PropertiesPanelObject::get_hasRadius(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().hasRadius);
}
HRESULT PropertiesPanelObject::get_showMaintainProportions(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().showMaintainProportions);
}
HRESULT PropertiesPanelObject::put_useDiameter(VARIANT_BOOL value) {
    PropertiesPanel& panel = GetPropertiesPanel();
    panel.useDiameter = value != VARIANT_FALSE;
    // The selection is unchanged, so no recompute would alert the page. The setting does not alter
    // what get_radius returns, which is the radius in either case.
    panel.CallPageCallback();
    return S_OK;
}
HRESULT PropertiesPanelObject::get_useDiameter(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().useDiameter);
}
HRESULT PropertiesPanelObject::get_name(BSTR* value) {
    if (!value)
        return E_POINTER;
    const PropertiesPanel& panel = GetPropertiesPanel();
    // Must come before the empty test: differing names leave commonName empty and would otherwise
    // read as unnamed.
    if (panel.nameVaries)
        return GetStringOut(value, Text(u"Properties panel varies"));
    if (panel.commonName.empty())
        return GetStringOut(value, Text(u"Properties panel unnamed"));
    return GetStringOut(value, panel.commonName);
}
HRESULT PropertiesPanelObject::get_objectType(BSTR* value) {
    if (!value)
        return E_POINTER;
    const PropertiesPanel& panel = GetPropertiesPanel();
    if (panel.numSelectedObjects == 0)
        return GetStringOut(value, u"");
    // One object gets the singular text without a number. Three closed curves get the plural text
    // of kind 1 with "3" filled in, and a mixed selection that of kind 8.
    if (panel.numSelectedObjects == 1)
        return GetStringOut(value, Text(PropertiesKindSingularTextId(panel.objectKind)));
    const platform::WString count = platform::FromUtf8(std::to_string(panel.numSelectedObjects));
    return GetStringOut(value, FormatStringV(Text(PropertiesKindPluralTextId(panel.objectKind)), {count}));
}
HRESULT PropertiesPanelObject::get_styleIndex(std::uint32_t* value) {
    if (!value)
        return E_POINTER;
    // The -1 of differing styles turns into 4294967295 here and then goes through ClampStyleIndex.
    // A script should therefore ask styleVaries, not look for -1.
    std::uint32_t index = static_cast<std::uint32_t>(GetPropertiesPanel().styleIndex);
    ClampStyleIndex(index);
    *value = index;
    return S_OK;
}
HRESULT PropertiesPanelObject::get_styleName(BSTR* value) {
    if (!value)
        return E_POINTER;
    const PropertiesPanel& panel = GetPropertiesPanel();
    if (panel.styleVaries)
        return GetStringOut(value, Text(u"Styles various styles"));
    platform::WString name;
    GetStyleName(static_cast<std::uint32_t>(panel.styleIndex), name);
    // The comparison is by text, not by index, so the longer wording goes to whatever style shows
    // the default name.
    if (name == Text(u"Style name default"))
        name = Text(u"Style name default long");
    return GetStringOut(value, name);
}
HRESULT PropertiesPanelObject::get_styleHexColor(BSTR* value) {
    if (!value)
        return E_POINTER;
    const PropertiesPanel& panel = GetPropertiesPanel();
    // Differing styles give white, "#FFFFFF", without asking for a style's colour.
    const std::uint32_t colour =
        panel.styleVaries ? 0xFFFFFFu : GetStyleColor(static_cast<std::uint32_t>(panel.styleIndex));
    char buffer[16];
    // The mask drops the top byte and the padding keeps six digits: 0xFF80 becomes "#00FF80". With
    // the final zero that is 8 characters, which fit the buffer.
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return GetStringOut(value, platform::FromUtf8(buffer));
}
HRESULT PropertiesPanelObject::get_styleVaries(VARIANT_BOOL* value) {
    return BoolOut(value, GetPropertiesPanel().styleVaries);
}
HRESULT PropertiesPanelObject::get_quickBoundingBox(IVynBoundingBox** box) {
    const PropertiesPanel& panel = GetPropertiesPanel();
    // Takes the accurate box if it was built since the last recompute, but does not build it, so
    // the call stays cheap.
    return BoxOut(box, panel.accurateBox.valid ? panel.accurateBox : panel.quickBox);
}
HRESULT PropertiesPanelObject::get_highAccuracyBoundingBox(IVynBoundingBox** box) {
    // Tested here as well as in BoxOut, so that a null pointer does not cost a walk through the
    // document.
    if (!box)
        return E_POINTER;
    return BoxOut(box, GetPropertiesPanel().ComputeAccurateBox());
}
HRESULT PropertiesPanelObject::get_length(double* value) {
    const PropertiesPanel& panel = GetPropertiesPanel();
    // The line may be left over from an earlier selection, so the flag decides. A line from (0, 0,
    // 0) to (3, 4, 0) gives 5.
    return ValueOut(value,
                    panel.hasLength ? PointDistance(panel.lengthLine.start, panel.lengthLine.end) : 0.0);
}
HRESULT PropertiesPanelObject::get_radius(double* value) {
    const PropertiesPanel& panel = GetPropertiesPanel();
    // As with the length, the stored radius may be an old one, hence 0 without the flag.
    return ValueOut(value, panel.hasRadius ? panel.radius : 0.0);
}
HRESULT PropertiesPanelObject::editName() {
    platform::WString name;
    if (GetPropertiesPanel().numSelectedObjects == 0)
        return S_OK;
    // The dialog starts with the common name, which is empty when the names differ. The name it
    // returns goes to the whole selection; if it returns false nothing changes, and the script
    // still gets S_OK.
    if (ShowEditNameDialog(u"Properties panel edit name dialog title", GetPropertiesPanel().commonName, name))
        SetSelectedAttributes(&name, nullptr);
    return S_OK;
}
HRESULT PropertiesPanelObject::editStyleIndex(std::uint32_t index) {
    const std::int32_t style = static_cast<std::int32_t>(index);
    // The null name leaves the names alone. The script is not told when nothing was selected.
    SetSelectedAttributes(nullptr, &style);
    return S_OK;
}
HRESULT PropertiesPanelObject::editParentStyleIndex(std::uint32_t index) {
    // Changes selected B-reps only and leaves the styles of their faces and edges, unlike
    // editStyleIndex.
    SetParentStyleOfSelection(index);
    return S_OK;
}
HRESULT PropertiesPanelObject::editSize(BSTR which, BSTR newValue, VARIANT_BOOL uniform) {
    // Unlike the other edits, this one passes its result on, so an unknown key reaches the script
    // as an error.
    return EditSelectionSize(BStrView(which), BStrView(newValue), uniform != VARIANT_FALSE);
}

// Scripts find the members by these texts, so changing one breaks the pages that use it.
VYN_DESCRIBE_INTERFACE(IVynPropertiesPanel) {
    using P = IVynPropertiesPanel;
    // The default at the end of the chain belongs to editSize: its argument 2, counted from 0, is
    // uniform, which is false when the script leaves it out.
    b.Method<&P::registerCallback>(u"registerCallback")
        .Property<&P::get_keepVisible, &P::put_keepVisible>(u"keepVisible")
        .PropertyGet<&P::get_show>(u"show")
        .PropertyGet<&P::get_numSelectedObjects>(u"numSelectedObjects")
        .PropertyGet<&P::get_numSelectedPoints>(u"numSelectedPoints")
        .PropertyGet<&P::get_hasLength>(u"hasLength")
        .PropertyGet<&P::get_hasRadius>(u"hasRadius")
        .PropertyGet<&P::get_showMaintainProportions>(u"showMaintainProportions")
        .Property<&P::get_useDiameter, &P::put_useDiameter>(u"useDiameter")
        .PropertyGet<&P::get_name>(u"name")
        .PropertyGet<&P::get_objectType>(u"objectType")
        .PropertyGet<&P::get_styleIndex>(u"styleIndex")
        .PropertyGet<&P::get_styleName>(u"styleName")
        .PropertyGet<&P::get_styleHexColor>(u"styleHexColor")
        .PropertyGet<&P::get_styleVaries>(u"styleVaries")
        .PropertyGet<&P::get_quickBoundingBox>(u"quickBoundingBox")
        .PropertyGet<&P::get_highAccuracyBoundingBox>(u"highAccuracyBoundingBox")
        .PropertyGet<&P::get_length>(u"length")
        .PropertyGet<&P::get_radius>(u"radius")
        .Method<&P::editName>(u"editName")
        .Method<&P::editStyleIndex>(u"editStyleIndex")
        .Method<&P::editParentStyleIndex>(u"editParentStyleIndex")
        .Method<&P::editSize>(u"editSize")
        .Default(2, Variant::Bool(false));
}

IDispatch* GetPropertiesPanelObject() {
    // The holder is allocated once and not deleted, so the object keeps a reference until the
    // process ends and is not released during static destruction. The returned pointer carries no
    // reference of its own; a caller that keeps it takes one, as InstallPropertiesPanel does with
    // its ComPtr.
    static ComPtr<PropertiesPanelObject>* object =
        new ComPtr<PropertiesPanelObject>(MakeCom<PropertiesPanelObject>());
    return object->Get();
}
