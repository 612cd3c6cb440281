/*
 * Keeps the construction grid's settings in one plain struct and offers them to the settings file,
 * to scripts and to the display code. Construction fills in the defaults first and then lets the
 * file override them. Each script setter ends in Put, which drops a value equal to the stored one
 * and otherwise stores it, invalidates the viewport grids and notifies listeners. Colours are held
 * opaque inside the struct but cross to scripts and the file as 24-bit values.
 */
#include "objectmodel/GridObject.h"

#include <cmath>

#include "core/NumericFunctions.h"
#include "display/LineStyles.h"
#include "display/ViewportManager.h"

using platform::WString;

namespace {

const char16_t* const kGrid = u"Grid";

// Dispatch numbers that the setters pass to Notify. They have to match the numbering in the
// IVynGrid description at the end, which also starts at 1 and runs in this order; kYAxisColor is
// 14 in both.
enum : DISPID {
    kDisplay = 1,
    kSize,
    kSnapSize,
    kSections,
    kAccentedLineFrequency,
    kLineWidth,
    kLineColor,
    kLineStyle,
    kAccentedLineWidth,
    kAccentedLineColor,
    kAccentedLineStyle,
    kShowXYAxes,
    kXAxisColor,
    kYAxisColor,
};

// Alpha byte 0xFF, added to each colour on its way into the settings.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Leaves the style as it was when the key cannot be read, so the default survives.
void ReadStyle(const core::SettingsFile& file, const char16_t* key, std::uint32_t& style) {
    WString name;
    if (file.ReadString(kGrid, key, name))
        style = LineStyleFromName(name.c_str());
}

} // namespace

double GridSnapCoordinate(double value, double step) {
    // Written as a negated comparison so that a NaN step is caught together with zero and negative
    // ones; infinity needs the second test.
    if (!(step > 0) || !std::isfinite(step))
        return value;
    // With a step of 0.5, a coordinate of 2.6 becomes 2.5.
    return RoundToStep(value, step);
}

GridObject::GridObject(const core::SettingsFile& file) {
    // The defaults must come first, because ReadSettings leaves a field alone when its key gives
    // no value.
    SetDefaults();
    ReadSettings(file);
}

// Overwrites only the fields the file supplies. It neither invalidates the viewport grids nor
// notifies listeners, so a caller that reloads a live grid has to do both itself.
void GridObject::ReadSettings(const core::SettingsFile& file) {
    GridSettings& s = m_settings;
    file.ReadBool(kGrid, u"ShowGrid", s.display);
    file.ReadBool(kGrid, u"ShowGridAxes", s.showXYAxes);
    // A signed holder for the two counts, copied into the unsigned fields only after a successful
    // read.
    std::int32_t number = 0;
    if (ReadSettingInt(file, kGrid, u"NumSections", number))
        s.sections = static_cast<std::uint32_t>(number);
    if (ReadSettingInt(file, kGrid, u"AccentedFrequency", number))
        s.accentedLineFrequency = static_cast<std::uint32_t>(number);
    ReadSettingDouble(file, kGrid, u"GridSize", s.size);
    ReadSettingDouble(file, kGrid, u"SnapSize", s.snapSize);
    ReadSettingFloat(file, kGrid, u"LineWidth", s.lineWidth);
    ReadSettingFloat(file, kGrid, u"AccentedLineWidth", s.accentedLineWidth);
    file.ReadColor(kGrid, u"LineColor", s.lineColor);
    file.ReadColor(kGrid, u"AccentedLineColor", s.accentedLineColor);
    file.ReadColor(kGrid, u"GridXAxisColor", s.xAxisColor);
    file.ReadColor(kGrid, u"GridYAxisColor", s.yAxisColor);
    ReadStyle(file, u"LineStyle", s.lineStyle);
    ReadStyle(file, u"AccentedLineStyle", s.accentedLineStyle);
    // Forces the alpha byte whatever the file delivered, since WriteSettings saves colours without
    // it. Otherwise the comparison in Put could see two forms of the same colour as different.
    for (std::uint32_t* color : {&s.lineColor, &s.accentedLineColor, &s.xAxisColor, &s.yAxisColor})
        *color |= kOpaque;
}

// Uses the same keys as ReadSettings; a key renamed in only one of the two would lose the setting
// at the next start.
void GridObject::WriteSettings(const core::SettingsFile& file) const {
    const GridSettings& s = m_settings;
    file.WriteBool(kGrid, u"ShowGrid", s.display);
    file.WriteBool(kGrid, u"ShowGridAxes", s.showXYAxes);
    file.WriteInt(kGrid, u"NumSections", s.sections);
    file.WriteInt(kGrid, u"AccentedFrequency", s.accentedLineFrequency);
    WriteSettingDouble(file, kGrid, u"GridSize", s.size, 8);
    WriteSettingDouble(file, kGrid, u"SnapSize", s.snapSize, 8);
    WriteSettingDouble(file, kGrid, u"LineWidth", s.lineWidth, 6);
    WriteSettingDouble(file, kGrid, u"AccentedLineWidth", s.accentedLineWidth, 6);
    // The alpha byte is stripped here and put back on reading: 0xFFC0C5CA is written as 0xC0C5CA.
    file.WriteColor(kGrid, u"LineColor", s.lineColor & 0xFFFFFF);
    file.WriteColor(kGrid, u"AccentedLineColor", s.accentedLineColor & 0xFFFFFF);
    file.WriteColor(kGrid, u"GridXAxisColor", s.xAxisColor & 0xFFFFFF);
    file.WriteColor(kGrid, u"GridYAxisColor", s.yAxisColor & 0xFFFFFF);
    file.WriteString(kGrid, u"LineStyle", LineStyleName(s.lineStyle));
    file.WriteString(kGrid, u"AccentedLineStyle", LineStyleName(s.accentedLineStyle));
}

// Bypasses Put, so the grids are invalidated and listeners told once for the whole set, even if
// nothing differed from the defaults.
void GridObject::RestoreDefaults() {
    SetDefaults();
    InvalidateViewportGrids();
    NotifyAll();
}

// The common end of the setters. The value is converted to the field's type before the comparison,
// so both sides have the same form. The field is stored before the notification, so a listener
// that reads the property back gets the new value.
template <class T, class U> HRESULT GridObject::Put(T& field, const U& value, DISPID dispid) {
    const T stored = static_cast<T>(value);
    if (field == stored)
        return S_OK;
    field = stored;
    InvalidateViewportGrids();
    Notify(dispid);
    return S_OK;
}

// A zero, negative or NaN width is ignored: the old width stays, no one is notified, and the
// script still gets S_OK.
HRESULT GridObject::PutWidth(float& field, float value, DISPID dispid) {
    if (!(value > 0))
        return S_OK;
    return Put(field, value, dispid);
}

// Adds the alpha byte before Put compares. A script that reads 0xC0C5CA and writes it back gives
// 0xFFC0C5CA again, which equals the stored value and triggers no redraw.
HRESULT GridObject::PutColor(std::uint32_t& field, std::uint32_t value, DISPID dispid) {
    return Put(field, value | kOpaque, dispid);
}

// Scripts name the style, while the field holds its code, so two names that map to the same code
// count as no change.
HRESULT GridObject::PutStyle(std::uint32_t& field, BSTR name, DISPID dispid) {
    return Put(field, LineStyleFromName(name), dispid);
}

// clang-format off
HRESULT GridObject::put_display(VARIANT_BOOL v) { return Put(m_settings.display, v != 0, kDisplay); }
HRESULT GridObject::get_display(VARIANT_BOOL* v) { return GetBoolOut(v, m_settings.display); }
HRESULT GridObject::put_size(double v) { return Put(m_settings.size, v, kSize); }
HRESULT GridObject::get_size(double* v) { return GetValueOut(v, m_settings.size); }
HRESULT GridObject::put_snapSize(double v) { return Put(m_settings.snapSize, v, kSnapSize); }
HRESULT GridObject::get_snapSize(double* v) { return GetValueOut(v, m_settings.snapSize); }
HRESULT GridObject::put_sections(std::uint32_t v) { return Put(m_settings.sections, v, kSections); }
HRESULT GridObject::get_sections(std::uint32_t* v) { return GetValueOut(v, m_settings.sections); }
HRESULT GridObject::put_accentedLineFrequency(std::uint32_t v) {
    return Put(m_settings.accentedLineFrequency, v, kAccentedLineFrequency);
}
HRESULT GridObject::get_accentedLineFrequency(std::uint32_t* v) {
    return GetValueOut(v, m_settings.accentedLineFrequency);
}
HRESULT GridObject::put_lineWidth(float v) { return PutWidth(m_settings.lineWidth, v, kLineWidth); }
HRESULT GridObject::get_lineWidth(float* v) { return GetValueOut(v, m_settings.lineWidth); }
HRESULT GridObject::put_lineColor(std::uint32_t v) { return PutColor(m_settings.lineColor, v, kLineColor); }
// Masks off the alpha byte, so scripts see 0xRRGGBB as they would write it.
HRESULT GridObject::get_lineColor(std::uint32_t* v) { return GetValueOut(v, m_settings.lineColor & 0xFFFFFF); }
HRESULT GridObject::put_lineStyle(BSTR v) { return PutStyle(m_settings.lineStyle, v, kLineStyle); }
HRESULT GridObject::get_lineStyle(BSTR* v) { return GetStringOut(v, LineStyleName(m_settings.lineStyle)); }
HRESULT GridObject::put_accentedLineWidth(float v) {
    return PutWidth(m_settings.accentedLineWidth, v, kAccentedLineWidth);
}
HRESULT GridObject::get_accentedLineWidth(float* v) { return GetValueOut(v, m_settings.accentedLineWidth); }
HRESULT GridObject::put_accentedLineColor(std::uint32_t v) {
    return PutColor(m_settings.accentedLineColor, v, kAccentedLineColor);
}
HRESULT GridObject::get_accentedLineColor(std::uint32_t* v) {
    return GetValueOut(v, m_settings.accentedLineColor & 0xFFFFFF);
}
HRESULT GridObject::put_accentedLineStyle(BSTR v) {
    return PutStyle(m_settings.accentedLineStyle, v, kAccentedLineStyle);
}
HRESULT GridObject::get_accentedLineStyle(BSTR* v) {
    return GetStringOut(v, LineStyleName(m_settings.accentedLineStyle));
}
// Any nonzero VARIANT_BOOL counts as true, since the usual true value is -1 and not 1.
HRESULT GridObject::put_showXYAxes(VARIANT_BOOL v) { return Put(m_settings.showXYAxes, v != 0, kShowXYAxes); }
HRESULT GridObject::get_showXYAxes(VARIANT_BOOL* v) { return GetBoolOut(v, m_settings.showXYAxes); }
HRESULT GridObject::put_xAxisColor(std::uint32_t v) { return PutColor(m_settings.xAxisColor, v, kXAxisColor); }
HRESULT GridObject::get_xAxisColor(std::uint32_t* v) { return GetValueOut(v, m_settings.xAxisColor & 0xFFFFFF); }
HRESULT GridObject::put_yAxisColor(std::uint32_t v) { return PutColor(m_settings.yAxisColor, v, kYAxisColor); }
HRESULT GridObject::get_yAxisColor(std::uint32_t* v) { return GetValueOut(v, m_settings.yAxisColor & 0xFFFFFF); }
// clang-format on

VYN_DESCRIBE_INTERFACE(IVynGrid) {
    using G = IVynGrid;
    // The order must follow the DISPID enum above, because listeners are told the enum's number.
    // Bindable marks each property as one that announces its changes.
    b.At(1)
        .Property<&G::get_display, &G::put_display>(u"display")
        .Bindable()
        .Property<&G::get_size, &G::put_size>(u"size")
        .Bindable()
        .Property<&G::get_snapSize, &G::put_snapSize>(u"snapSize")
        .Bindable()
        .Property<&G::get_sections, &G::put_sections>(u"sections")
        .Bindable()
        .Property<&G::get_accentedLineFrequency, &G::put_accentedLineFrequency>(u"accentedLineFrequency")
        .Bindable()
        .Property<&G::get_lineWidth, &G::put_lineWidth>(u"lineWidth")
        .Bindable()
        .Property<&G::get_lineColor, &G::put_lineColor>(u"lineColor")
        .Bindable()
        .Property<&G::get_lineStyle, &G::put_lineStyle>(u"lineStyle")
        .Bindable()
        .Property<&G::get_accentedLineWidth, &G::put_accentedLineWidth>(u"accentedLineWidth")
        .Bindable()
        .Property<&G::get_accentedLineColor, &G::put_accentedLineColor>(u"accentedLineColor")
        .Bindable()
        .Property<&G::get_accentedLineStyle, &G::put_accentedLineStyle>(u"accentedLineStyle")
        .Bindable()
        .Property<&G::get_showXYAxes, &G::put_showXYAxes>(u"showXYAxes")
        .Bindable()
        .Property<&G::get_xAxisColor, &G::put_xAxisColor>(u"xAxisColor")
        .Bindable()
        .Property<&G::get_yAxisColor, &G::put_yAxisColor>(u"yAxisColor")
        .Bindable();
}
