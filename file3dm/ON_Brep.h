// A boundary representation: 2D trim curves, 3D edge curves and surfaces, and the topology that ties
// them together (vertices, edges, trims, loops, faces), all referring to each other by index.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file3dm/ON_Geometry.h"

struct ON_BrepVertex {
    int m_vertex_index = -1;
    ON_3dPoint point;
    std::vector<int32_t> m_ei;
    double m_tolerance = ON_UNSET_VALUE;
};

struct ON_BrepEdge {
    int m_edge_index = -1;
    int m_c3i = -1;
    // The edge runs against its 3D curve.
    bool m_bRev = false;
    // Part of the 3D curve that the edge uses, and the edge's own parameter interval.
    ON_Interval m_proxy_domain;
    ON_Interval m_domain;
    int m_vi[2] = {-1, -1};
    std::vector<int32_t> m_ti;
    double m_tolerance = ON_UNSET_VALUE;
};

enum class ON_BrepTrimType_Type : int {
    Unknown = 0,
    Boundary = 1,
    Mated = 2,
    Seam = 3,
    Singular = 4,
    CurveOnSurface = 5,
    PointOnSurface = 6,
    Slit = 7,
};

// Which side or iso-line of the surface's parameter rectangle a trim lies on.
enum class ON_SurfaceIso_Type : int {
    NotIso = 0,
    XIso = 1,
    YIso = 2,
    WIso = 3,
    SIso = 4,
    EIso = 5,
    NIso = 6
};

struct ON_BrepTrim {
    int m_trim_index = -1;
    int m_c2i = -1;
    ON_Interval m_proxy_domain;
    int m_ei = -1;
    int m_vi[2] = {-1, -1};
    // The trim runs against its edge.
    bool m_bRev3d = false;
    ON_BrepTrimType_Type m_type = ON_BrepTrimType_Type::Unknown;
    ON_SurfaceIso_Type m_iso = ON_SurfaceIso_Type::NotIso;
    int m_li = -1;
    double m_tolerance[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};
    ON_BoundingBox m_pbox;
    double m_legacy_2d_tol = ON_UNSET_VALUE;
    double m_legacy_3d_tol = ON_UNSET_VALUE;
};

enum class ON_BrepLoopType_Type : int {
    Unknown = 0,
    Outer = 1,
    Inner = 2,
    Slit = 3,
    CurveOnSurface = 4,
    PointOnSurface = 5
};

struct ON_BrepLoop {
    int m_loop_index = -1;
    std::vector<int32_t> m_ti;
    ON_BrepLoopType_Type m_type = ON_BrepLoopType_Type::Unknown;
    int m_fi = -1;
};

struct ON_BrepFace {
    int m_face_index = -1;
    std::vector<int32_t> m_li;
    int m_si = -1;
    // The face's normal is opposite to its surface's.
    bool m_bRev = false;
    int m_face_material_channel = 0;
    ON_UUID m_face_uuid;
};

class ON_Brep : public ON_ObjectImpl<ON_Brep, ON_Geometry> {
public:
    ON_Brep() = default;
    ON_Brep(const ON_Brep& other);
    ON_Brep& operator=(const ON_Brep& other);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_Brep"; }
    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::Brep; }
    int Dimension() const override { return 3; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    // Every index refers to an existing element (or is -1 where that is allowed); the message says what
    // is wrong otherwise.
    bool IsValidTopology(std::string* message = nullptr) const;
    // Every edge is used by exactly two trims, in opposite directions once face orientation is counted.
    bool IsManifold() const;
    bool IsSolid() const;

    std::vector<std::unique_ptr<ON_Curve>> m_C2;
    std::vector<std::unique_ptr<ON_Curve>> m_C3;
    std::vector<std::unique_ptr<ON_Surface>> m_S;
    std::vector<ON_BrepVertex> m_V;
    std::vector<ON_BrepEdge> m_E;
    std::vector<ON_BrepTrim> m_T;
    std::vector<ON_BrepLoop> m_L;
    std::vector<ON_BrepFace> m_F;
    ON_BoundingBox m_bbox;
};
