// What a line factory made: the ends of the one curve it created.
#pragma once

#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DocumentListInterfaces.h"
#include "objectmodel/FactoryInterfaces.h"

// The one created curve's ends, when there is exactly one.
inline bool CreatedLine(IVynGeometryFactory* factory, Point3d* start, Point3d* end) {
    ComPtr<IVynObjectList> list;
    if (FAILED(factory->getCreatedObjects(&list)) || !list)
        return false;
    std::int32_t length = 0;
    list->get_length(&length);
    if (length != 1)
        return false;
    ComPtr<IVynGeomObject> object;
    list->item(0, &object);
    Curve* curve = QueryKind<Curve>(object.Get());
    if (!curve)
        return false;
    *start = curve->GetStartPoint();
    *end = curve->GetEndPoint();
    return true;
}
