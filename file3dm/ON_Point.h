// A point object.
#pragma once

#include "file3dm/ON_Geometry.h"

// A geometry object that holds one 3D point and stores it in the archive; its duplicate operation
// comes from ON_ObjectImpl and uses the implicit copy constructor.
class ON_Point : public ON_ObjectImpl<ON_Point, ON_Geometry> {
public:
    ON_Point() = default;
    explicit ON_Point(const ON_3dPoint& p) : point(p) {}
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_Point"; }
    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::Point; }
    int Dimension() const override { return 3; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_3dPoint point;
};
