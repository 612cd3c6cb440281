// A layer record: name, colour, visibility, lock state and the ids that tie it into a layer tree.
#pragma once

#include "file3dm/ON_Object.h"
#include "platform/Text.h"

class ON_Layer : public ON_ObjectImpl<ON_Layer, ON_Object> {
public:
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_Layer"; }
    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::Layer; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    bool IsVisible() const { return m_bVisible; }
    bool IsLocked() const { return m_bLocked; }
    // 0 normal, 1 hidden, 2 locked: the older single-state form.
    int Mode() const { return !m_bVisible ? 1 : (m_bLocked ? 2 : 0); }

    platform::WString m_name;
    int m_layer_index = 0;
    int m_iges_level = -1;
    int m_material_index = -1;
    int m_linetype_index = -1;
    ON_Color m_color;
    ON_Color m_plot_color{ON_Color::UnsetColor};
    double m_plot_weight_mm = 0.0;
    bool m_bVisible = true;
    bool m_bLocked = false;
    bool m_bExpanded = true;
    ON_UUID m_layer_id;
    ON_UUID m_parent_layer_id;
    ON_UUID m_display_material_id;
};
