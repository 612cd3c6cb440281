// The component "grid" of the root object: the construction-plane grid every viewport draws and the
// grid-snap step of point picking, kept in section "Grid" of vyn.ini. The display code and point
// tracking read the plain fields (Settings()); scripts and pages go through IVynGrid.
#pragma once

#include <cstdint>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/SettingsValues.h"

struct IVynGrid : IDispatch {
    static constexpr IID kIid = IID_IVynGrid;
    using InterfaceBase = IDispatch;
    virtual HRESULT put_display(VARIANT_BOOL value) = 0;
    virtual HRESULT get_display(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_size(double value) = 0;
    virtual HRESULT get_size(double* value) = 0;
    virtual HRESULT put_snapSize(double value) = 0;
    virtual HRESULT get_snapSize(double* value) = 0;
    virtual HRESULT put_sections(std::uint32_t value) = 0;
    virtual HRESULT get_sections(std::uint32_t* value) = 0;
    virtual HRESULT put_accentedLineFrequency(std::uint32_t value) = 0;
    virtual HRESULT get_accentedLineFrequency(std::uint32_t* value) = 0;
    virtual HRESULT put_lineWidth(float value) = 0;
    virtual HRESULT get_lineWidth(float* value) = 0;
    virtual HRESULT put_lineColor(std::uint32_t value) = 0;
    virtual HRESULT get_lineColor(std::uint32_t* value) = 0;
    virtual HRESULT put_lineStyle(BSTR value) = 0;
    virtual HRESULT get_lineStyle(BSTR* value) = 0;
    virtual HRESULT put_accentedLineWidth(float value) = 0;
    virtual HRESULT get_accentedLineWidth(float* value) = 0;
    virtual HRESULT put_accentedLineColor(std::uint32_t value) = 0;
    virtual HRESULT get_accentedLineColor(std::uint32_t* value) = 0;
    virtual HRESULT put_accentedLineStyle(BSTR value) = 0;
    virtual HRESULT get_accentedLineStyle(BSTR* value) = 0;
    virtual HRESULT put_showXYAxes(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showXYAxes(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_xAxisColor(std::uint32_t value) = 0;
    virtual HRESULT get_xAxisColor(std::uint32_t* value) = 0;
    virtual HRESULT put_yAxisColor(std::uint32_t value) = 0;
    virtual HRESULT get_yAxisColor(std::uint32_t* value) = 0;
};

// Colours are 0xAARRGGBB with the alpha byte always 0xFF; line styles are LineStyle_Type codes.
struct GridSettings {
    bool display = true;
    double size = 1.0;
    double snapSize = 1.0;
    std::uint32_t sections = 150;
    std::uint32_t accentedLineFrequency = 5;
    float lineWidth = 1.0f;
    std::uint32_t lineColor = 0xFFC0C5CA;
    std::uint32_t lineStyle = 2; // Dashed
    float accentedLineWidth = 1.0f;
    std::uint32_t accentedLineColor = 0xFFC0C5CA;
    std::uint32_t accentedLineStyle = 0; // Solid
    bool showXYAxes = true;
    std::uint32_t xAxisColor = 0xFFB5BABF;
    std::uint32_t yAxisColor = 0xFFB5BABF;
};

// The coordinate rounded to the nearest multiple of the grid-snap step. A step that is not positive and
// finite (a snap size of 0 set by a script) leaves the coordinate as it is, rather than collapsing every
// snapped coordinate onto 0.
double GridSnapCoordinate(double value, double step);

class GridObject final : public MarshalMonitor<VynIDispatchImpl<IVynGrid, IExternalConnection>>,
                         public SettingsNotifier {
public:
    // Sets the defaults and reads section "Grid" of the settings file.
    explicit GridObject(const core::SettingsFile& file);

    const GridSettings& Settings() const { return m_settings; }

    void SetDefaults() { m_settings = GridSettings(); }
    // Defaults, the viewports' grids rebuilt, every property notified.
    void RestoreDefaults();
    void ReadSettings(const core::SettingsFile& file);
    void WriteSettings(const core::SettingsFile& file) const;

    HRESULT put_display(VARIANT_BOOL value) override;
    HRESULT get_display(VARIANT_BOOL* value) override;
    HRESULT put_size(double value) override;
    HRESULT get_size(double* value) override;
    HRESULT put_snapSize(double value) override;
    HRESULT get_snapSize(double* value) override;
    HRESULT put_sections(std::uint32_t value) override;
    HRESULT get_sections(std::uint32_t* value) override;
    HRESULT put_accentedLineFrequency(std::uint32_t value) override;
    HRESULT get_accentedLineFrequency(std::uint32_t* value) override;
    HRESULT put_lineWidth(float value) override;
    HRESULT get_lineWidth(float* value) override;
    HRESULT put_lineColor(std::uint32_t value) override;
    HRESULT get_lineColor(std::uint32_t* value) override;
    HRESULT put_lineStyle(BSTR value) override;
    HRESULT get_lineStyle(BSTR* value) override;
    HRESULT put_accentedLineWidth(float value) override;
    HRESULT get_accentedLineWidth(float* value) override;
    HRESULT put_accentedLineColor(std::uint32_t value) override;
    HRESULT get_accentedLineColor(std::uint32_t* value) override;
    HRESULT put_accentedLineStyle(BSTR value) override;
    HRESULT get_accentedLineStyle(BSTR* value) override;
    HRESULT put_showXYAxes(VARIANT_BOOL value) override;
    HRESULT get_showXYAxes(VARIANT_BOOL* value) override;
    HRESULT put_xAxisColor(std::uint32_t value) override;
    HRESULT get_xAxisColor(std::uint32_t* value) override;
    HRESULT put_yAxisColor(std::uint32_t value) override;
    HRESULT get_yAxisColor(std::uint32_t* value) override;

private:
    template <class T, class U> HRESULT Put(T& field, const U& value, DISPID dispid);
    HRESULT PutWidth(float& field, float value, DISPID dispid);
    HRESULT PutColor(std::uint32_t& field, std::uint32_t value, DISPID dispid);
    HRESULT PutStyle(std::uint32_t& field, BSTR name, DISPID dispid);

    GridSettings m_settings;
};
