// Reducing object-snap candidates to one location, and the label shown beside the cursor for the snaps
// that hold there.
#pragma once

#include <functional>
#include <vector>

#include "geometry/ObjectSnapInfo.h"

// The depth of a point in a viewport: growing away from the eye.
using SnapDepthFunction = std::function<double(const Point3d&)>;

// Groups the candidates by location (squared distance below 1e-22 from each group's seed, seeds taken from
// the end of the list), keeps the groups nearest the viewer (within 1e-12 of the least depth), picks the
// one whose nearest member is nearest the cursor (the earlier group on ties) and leaves its members in the
// list, sorted by kind.
void ChooseSnapLocation(const SnapDepthFunction& depth, std::vector<ObjectSnapInfo>& snaps);

// The label of a snap list: the kinds present in kind order, joined by ", " (intersection kinds count as
// Int, a point on an object as Pt; On srf only when alone; "Origin (cplane)" for an origin that is not the
// world's; a construction-line division as "Div(k/n)").
platform::WString ComposeSnapLabel(const std::vector<ObjectSnapInfo>& snaps);
