// A shape overlay the viewports draw over the model: an image of the UI folder, centred where a segment
// from the anchor along the direction, lengthPixels long on screen in each view, ends (at the anchor itself
// when the length is 0 or the direction has none). The orientation picker marks its locked axis with one.
#pragma once

#include <string>

#include "document/GeometryDatabase.h"
#include "geometry/BasePoint3D.h"

class ImageOverlay final : public ShapeOverlay {
public:
    Point3d anchor;
    Point3d direction;
    double lengthPixels = 0;
    std::u16string image;
};
