// The settings section: units and tolerances, the current layer and the model views.
#pragma once

#include <vector>

#include "file3dm/ON_Base.h"
#include "platform/Text.h"

// Holds the model's settings as plain data with working defaults: units and tolerances, current
// layer, material and colour, and two lists of views. ON_3dmSettings is the container and has no
// Read or Write itself. The units and each view carry their own pair, and a view is made of a
// viewport, a construction plane and window bounds that can also be read and written apart.
class ON_BinaryArchive;

struct ON_3dmUnitsAndTolerances {
    int m_unit_system = int(ON_LengthUnitSystem_Type::Millimeters);
    double m_absolute_tolerance = 0.001;
    double m_angle_tolerance = 0.017453292519943295; // one degree in radians
    double m_relative_tolerance = 0.01;
    // 0 decimal, 1 fractional, 2 feet and inches.
    int m_distance_display_mode = 0;
    int m_distance_display_precision = 3;
    // ON_MetersPerUnit gives 0 for custom units, so ON_UnitScale does not apply this scale and
    // returns 1 for them.
    double m_custom_unit_scale = 1.0;
    platform::WString m_custom_unit_name;

    bool Read(ON_BinaryArchive& archive);
    bool Write(ON_BinaryArchive& archive) const;
};

enum class ON_ViewProjection_Type : int { Unknown = 0, Parallel = 1, Perspective = 2 };

class ON_Viewport {
public:
    bool m_bValidCamera = true;
    bool m_bValidFrustum = true;
    bool m_bValidPort = true;
    ON_ViewProjection_Type m_projection = ON_ViewProjection_Type::Parallel;
    ON_3dPoint m_CamLoc{0, 0, 100};
    // The default camera looks down the z axis. m_CamZ points the opposite way to m_CamDir, so X,
    // Y and Z form a right-handed frame.
    ON_3dVector m_CamDir{0, 0, -1};
    ON_3dVector m_CamUp{0, 1, 0};
    ON_3dVector m_CamX{1, 0, 0};
    ON_3dVector m_CamY{0, 1, 0};
    ON_3dVector m_CamZ{0, 0, 1};
    double m_frus_left = -20, m_frus_right = 20, m_frus_bottom = -20, m_frus_top = 20;
    double m_frus_near = 0.1, m_frus_far = 1000;
    int m_port_left = 0, m_port_right = 1000, m_port_bottom = 0, m_port_top = 1000, m_port_near = 0,
        m_port_far = 1;

    // With an Unknown projection both tests are false, so a false result here does not mean the
    // view is parallel.
    bool IsPerspectiveProjection() const { return m_projection == ON_ViewProjection_Type::Perspective; }
    bool IsParallelProjection() const { return m_projection == ON_ViewProjection_Type::Parallel; }
    // Half of the smaller frustum angle, from the frustum at the near plane; 0 when it has no size.
    double CameraAngle() const;

    bool Read(ON_BinaryArchive& archive);
    bool Write(ON_BinaryArchive& archive) const;
};

struct ON_3dmConstructionPlane {
    ON_Plane m_plane;
    double m_grid_spacing = 1.0;
    double m_snap_spacing = 1.0;
    int m_grid_line_count = 70;
    int m_grid_thick_frequency = 5;
    platform::WString m_name;
    bool m_bDepthBuffer = true;

    bool Read(ON_BinaryArchive& archive);
    bool Write(ON_BinaryArchive& archive) const;
};

struct ON_3dmView {
    platform::WString m_name;
    ON_Viewport m_vp;
    ON_3dmConstructionPlane m_cplane;
    ON_3dPoint m_target;
    bool m_bTargetSet = false;
    bool m_bMaximized = false;
    // By default top is 0 and bottom is 1, the reverse of the port defaults in ON_Viewport.
    double m_wnd_left = 0, m_wnd_right = 1, m_wnd_top = 0, m_wnd_bottom = 1;

    bool Read(ON_BinaryArchive& archive);
    bool Write(ON_BinaryArchive& archive) const;
};

struct ON_3dmSettings {
    ON_3dmUnitsAndTolerances m_ModelUnitsAndTolerances;
    std::vector<ON_3dmView> m_views;
    std::vector<ON_3dmView> m_named_views;
    int m_current_layer_index = 0;
    int m_current_material_index = -1;
    ON_Color m_current_color;
    int m_current_wire_density = 1;
};
