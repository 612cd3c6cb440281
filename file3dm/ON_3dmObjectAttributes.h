// What the object table stores beside each object's geometry: id, name, layer, colour, mode.
#pragma once

#include <vector>

#include "file3dm/ON_Object.h"
#include "platform/Text.h"

// The values are stored as a byte in archives. A new mode also needs the range test in ModeFrom
// widened, or it is read back as Normal.
enum class ON_ObjectMode_Type : int { Normal = 0, Hidden = 1, Locked = 2, IdefObject = 3 };
enum class ON_ColorSource_Type : int { FromLayer = 0, FromObject = 1, FromMaterial = 2, FromParent = 3 };

// The initial values below belong to the file format: the compact layout leaves out fields that
// equal them.
class ON_3dmObjectAttributes : public ON_ObjectImpl<ON_3dmObjectAttributes, ON_Object> {
public:
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_3dmObjectAttributes"; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_ObjectMode_Type Mode() const { return m_mode; }
    // Reports the flag alone, so an object in mode Hidden still returns true while the flag is
    // set.
    bool IsVisible() const { return m_bVisible; }

    ON_UUID m_uuid;
    platform::WString m_name;
    platform::WString m_url;
    int m_layer_index = 0;
    // With -1, here and for the material, the compact layout writes no index.
    int m_linetype_index = -1;
    int m_material_index = -1;
    ON_Color m_color;
    ON_Color m_plot_color;
    double m_plot_weight_mm = 0.0;
    int m_object_decoration = 0;
    int m_wire_density = 1;
    bool m_bVisible = true;
    ON_ObjectMode_Type m_mode = ON_ObjectMode_Type::Normal;
    ON_ColorSource_Type m_color_source = ON_ColorSource_Type::FromLayer;
    // The four source fields from here on are raw stored values without a range check; writing
    // narrows them to one byte.
    int m_plot_color_source = 0;
    int m_plot_weight_source = 0;
    int m_material_source = 0;
    int m_linetype_source = 0;
    std::vector<int32_t> m_group;
    // 0 model space, 1 page space.
    int m_space = 0;
    ON_UUID m_viewport_id;

private:
    // Both readers expect Read to have consumed the version pair already.
    bool ReadV5(ON_BinaryArchive& archive, int minor_version);
    bool ReadV1(ON_BinaryArchive& archive, int minor_version);
    // The fixed layout (version 1.2) that readers of archives before version 5 expect.
    bool WriteV1(ON_BinaryArchive& archive) const;
};
