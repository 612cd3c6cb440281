// Straight snaps: guide lines from the base point at angle steps of the working frame, along its normal, and
// along the tangent, perpendicular and surface normal at the base point. The tracker measures each line's
// screen distance from the cursor, groups the nearest parallel ones and activates them near enough.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/ObjectSnapInfo.h"

struct ViewCamera;
struct DrawingAidsSettings;

enum StraightSnap_Type : int {
    StraightSnap_Angle = 1,
    StraightSnap_Vertical = 2,
    StraightSnap_Tangent = 3,
    StraightSnap_Perpendicular = 4,
    StraightSnap_Normal = 5,
    StraightSnap_ExtraAngle = 6,
};

struct StraightSnapRecord {
    int kind = StraightSnap_Angle;
    double angle = 0; // radians in the frame; 0 for the kinds that are not angle steps
    Point3d direction;
    double screenDist = 0; // pixels (not squared) from the cursor to the line on screen
    Point3d nearest;       // the point of the line nearest the cursor ray (ChooseStraightSnap)
    ParamPlane frame;
};

using StraightSnapList = std::vector<StraightSnapRecord>;

// Everything the collection reads besides the camera: the picker's switches and the drawing aids.
struct StraightSnapInputs {
    const DrawingAidsSettings* aids = nullptr;
    ParamPlane frame; // the working frame of the point
    bool hasBase = false;
    Point3d base;
    const std::vector<ObjectSnapInfo>* baseSnaps = nullptr;
    bool lineEdit = false; // a construction line is being created or moved
    bool disableStraightSnap = false;
    bool disableVerticalStraightSnap = false;
    bool noTangentPerpendicularNormal = false;
    bool angleConstraintOn = false;
    double angleConstraint = 0; // radians
    bool signedAngles = false;
    const std::vector<double>* disabledAngles = nullptr;                            // degrees
    const std::vector<std::pair<double, platform::WString>>* extraAngles = nullptr; // degrees, label
    bool orthoView = false;
    // The normal of the one face the base point lies on (false when there is no such face).
    std::function<bool(Point3d* normal)> baseSurfaceNormal;
};

// Empties the list, then adds every straight snap from the base point for the cursor.
void CollectStraightSnaps(const ViewCamera& camera, double x, double y, const StraightSnapInputs& in,
                          StraightSnapList& out);
// Appends one record along the direction unless its screen line is degenerate or its angle is disabled.
void AddStraightSnapDirection(const ViewCamera& camera, double x, double y, const StraightSnapInputs& in,
                              const Point3d& direction, int kind, StraightSnapList& out);
bool IsStraightSnapAngleDisabled(const StraightSnapRecord& record, const StraightSnapInputs& in);
// The label beside the active straight snap; axisLabels are +x, +y, +z directions of the axis labels.
platform::WString StraightSnapLabel(const StraightSnapList& active, bool signedAngles,
                                    const std::vector<std::pair<double, platform::WString>>* extraAngles,
                                    const Point3d axisLabels[3]);

// The nearest record with every record parallel to it; each record's nearest point to the cursor ray, its
// direction reversed when that point lies behind the base point.
StraightSnapList ChooseStraightSnap(const ViewCamera& camera, double x, double y, const Point3d& base,
                                    const StraightSnapList& records);
// Distance from a screen point to the infinite screen line through a and b (pixels).
double ScreenLineDistance(double x, double y, double ax, double ay, double bx, double by);
