// The point picker's caches of snap candidates that cost kernel work: intersections of object pairs,
// self-intersections, construction-plane crossings, tangent and perpendicular points from the base point,
// Tan/Tan and Perp/Perp pairs, and the helper lines (straight-snap lines, axis lines, the distance circle).
// Entries are computed on first use. Any change of the document empties them all (the objects they name
// may be gone); a new base point empties the base-relative ones.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectSnapInfo.h"

struct SnapCaches {
    using Key = const GeomObjectBase*;
    using PairKey = std::pair<Key, Key>;

    std::map<PairKey, std::vector<ObjectSnapInfo>> intersections;
    std::map<Key, std::vector<ObjectSnapInfo>> selfIntersections;
    std::map<Key, std::vector<ObjectSnapInfo>> cplaneIntersections;
    ParamPlane cplaneOfIntersections;
    std::map<Key, std::vector<ObjectSnapInfo>> tangents;
    std::map<Key, std::vector<ObjectSnapInfo>> perpendiculars;
    std::map<PairKey, std::vector<ObjectSnapInfo>> tanTanPairs;
    std::map<PairKey, std::vector<ObjectSnapInfo>> perpPerpPairs;
    // Helper objects that take part in intersections.
    std::vector<std::pair<Point3d, CComClassPtr<GeomObjectBase>>> straightSnapLines; // per direction
    double straightSnapLinesStep = -1;
    CComClassPtr<GeomObjectBase> axisLines[2];
    int activeAxis = -1;
    CComClassPtr<GeomObjectBase> distanceCircle;
    double distanceCircleRadius = 0;
    Point3d distanceCircleCentre;
    // What the entries were made for.
    std::uint64_t revision = 0;
    std::uint64_t clears = 0;

    void Clear();
    void ClearBaseRelative();
    // Empties everything when the document changed or a cache notice came since the last call.
    void Validate();
};
