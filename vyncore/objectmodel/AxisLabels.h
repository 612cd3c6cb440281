// The axis-label assignment of the view: for each of the labels x, y and z the signed world axis it stands
// for (0 x, 1 y, 2 z, 3 -x, 4 -y, 5 -z). "x,z,-y" means what the user calls y is the world z axis and
// what the user calls z is the world -y axis. Typed and shown coordinates go through these conversions.
#pragma once

#include "geometry/BasePoint3D.h"
#include "platform/Text.h"

#include <array>

using AxisLabelCodes = std::array<int, 3>;

// "x", "y", "z", "-x", "-y", "-z" for the codes 0..5; empty for others.
platform::WString AxisName(int code);
// The code of a name (any case, no blanks), -1 when it is none.
int AxisFromName(platform::WStringView name);
// Three names joined by commas that together name each world axis once; false (codes unchanged) otherwise.
bool ParseAxisLabels(platform::WStringView text, AxisLabelCodes& codes);
platform::WString FormatAxisLabels(const AxisLabelCodes& codes);

// The process's assignment (standard until set).
const AxisLabelCodes& GetAxisLabelCodes();
void SetAxisLabelCodes(const AxisLabelCodes& codes);
bool AxisLabelsAreStandard();

// A vector in label coordinates (component i belongs to label i) in world coordinates, and back.
BasePoint3D<double> AxisLabelToWorld(const BasePoint3D<double>& v);
BasePoint3D<double> WorldToAxisLabel(const BasePoint3D<double>& v);
// The unit vector of label space that world axis k (0 x, 1 y, 2 z) maps to; zero when no label is it.
BasePoint3D<double> AxisLabelDirection(int k);
