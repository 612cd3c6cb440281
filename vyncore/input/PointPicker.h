// The point picker: while a command waits for a point, every mouse event over a viewport tracks a point
// under the cursor (script snaps, object snaps, straight snaps, grid, construction plane), pushes it into
// the bound factory inputs and finishes at a click. Dragging out of a press draws a construction line.
//
// This class holds the picker's state and behaviour; its script face (PointPickerObject) adds the wait and
// the IVynPointPicker members. Program code may drive a picker directly and set its switches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "com/Unknown.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/ObjectSnapInfo.h"
#include "input/PickerDisplayState.h"
#include "input/SnapCaches.h"
#include "input/StraightSnaps.h"

class Viewport;
class GeomObjectBase;
class ConstructionLine;
struct DrawingAidsSettings;
struct GridSettings;

enum RestrictionMode_Type : std::int32_t {
    Restriction_None = 0,
    Restriction_PlaneThroughPoint = 1,
    Restriction_Plane = 2,
    Restriction_Line = 3,
    Restriction_Object = 4,
};

enum StickToSurfaces_Type : std::int32_t {
    StickToSurfaces_Default = 0,
    StickToSurfaces_Max = 1,
    StickToSurfaces_MaxPlanes = 2,
    StickToSurfaces_Min = 3,
    StickToSurfaces_None = 4,
};
// The mode named by a text (case ignored); false for a name that is none of the five. Null or empty: 0.
bool StickToSurfacesModeFromName(const char16_t* name, std::int32_t* mode);
const char16_t* StickToSurfacesModeName(std::int32_t mode);

// A dispatch target with the member to call (empty: the target's default member).
struct BoundFunction {
    ComPtr<IDispatch> target;
    platform::WString name;
};

class PointPicker : public PickerDisplayState {
public:
    PointPicker();
    ~PointPicker() override;
    PointPicker(const PointPicker&) = delete;
    PointPicker& operator=(const PointPicker&) = delete;

    // What the picker asks of its owner: the dispatch face handed to bound functions and used for picked
    // points, and ending the wait with "finished".
    void SetOwner(IDispatch* self, std::function<void()> finish) {
        m_self = self;
        m_finish = std::move(finish);
    }
    IDispatch* GetSelf() const { return m_self; }

    // Wait lifecycle (the owner calls these around its modal wait).
    void BeginWait(bool nested);
    void EndWait(bool nested);
    bool HasPicked() const { return m_picked; }

    // Mouse slots (client pixels of the viewport that sent the event).
    bool TrackMouse(Viewport* viewport, double x, double y);
    void OnMouseMove(Viewport* viewport, int x, int y);
    void OnMouseDown(Viewport* viewport, int x, int y);
    void OnMouseUp(Viewport* viewport, int x, int y);
    void OnMouseLeave();

    void PickPoint();
    void FireBindings(bool reset);
    void SetTypedPoint(const Point3d& point);
    // A coordinate typed alone (0 x, 1 y, 2 z): locks it; the third lock finishes the pick.
    void SetCoordinate(int axis, double value);
    bool GetBasePoint(Point3d* point, std::vector<ObjectSnapInfo>* snaps = nullptr) const;
    void SetDistanceConstraint(double distance);
    void SetAngleConstraint(double degrees);
    void Reset();
    void ClearCurrentSnaps();

    // Restrictions and base point.
    void RestrictToPlaneThroughPoint(const Point3d& point, bool projectAll);
    void RestrictToPlane(const ParamPlane& plane, bool projectAll);
    bool RestrictToLine(const Point3d& start, const Point3d& end, bool projectAll);
    void RestrictToObject(GeomObjectBase* object);
    void SetBasePoint(const Point3d& point, const std::vector<ObjectSnapInfo>* snaps = nullptr);
    void ClearBasePoint();
    std::int32_t GetRestrictionMode() const { return m_restrictionMode; }
    double GetRestrictionParameter() const { return m_restrictionParameter; }
    bool HasRelocatedBasePoint() const;
    const Point3d& GetRelocatedBasePointValue() const { return m_relocatedBasePoint; }
    std::int32_t stickToSurfacesMode = StickToSurfaces_Default;

    // Frames of the current point.
    const ParamPlane& GetWorkingFrame() const { return m_workingFrame; }
    ParamPlane GetPointFrame() const;
    ParamPlane GetOrientedPointFrame() const;

    // Binding lists.
    std::vector<BoundFunction> boundFunctions, postUpdateFunctions, snapFunctions, snapPostFunctions;
    std::vector<ComPtr<IDispatch>> pointTargets, cplaneTargets, frameTargets, orientationTargets,
        basePointTargets;
    void ClearBindings();
    // Program code without a script: a function taking the picker, appended to the bound functions.
    void BindCallback(std::function<void(PointPicker*)> callback);
    void BindPostUpdateCallback(std::function<void(PointPicker*)> callback);

    // Script snaps.
    void AddCustomSnapPoint(const Point3d& point, platform::WStringView label);
    void ClearSnapPoints();
    void SetSnapFuncPoint(const Point3d& point, platform::WStringView label);
    void ClearSnapFuncs();
    void ClearSnapFuncPoint();
    void SetRadialIntersection(const ParamPlane& frame, const Point3d& point);
    // What script snaps offered: the custom snap points in order, and the snap-function point (true while
    // its set flag is on).
    std::size_t GetCustomSnapPointCount() const { return m_scriptSnapPoints.size(); }
    bool GetCustomSnapPoint(std::size_t index, Point3d* point, platform::WString* label = nullptr) const;
    bool GetSnapFuncPoint(Point3d* point, platform::WString* label = nullptr) const;
    // Of the points, the index of the one nearest the cursor on the picker's viewport among those in front
    // of the eye and inside the viewport, within the object-snap radius; -1 when none is (or no viewport).
    int NearestScreenPointIndex(const Point3d* points, std::size_t count) const;

    // Switches (bytes 0/1), in the order of the script members.
    bool disableStraightSnap = false;
    bool disableVerticalStraightSnap = false;
    bool noTangentPerpendicularNormalStraightSnaps = false;
    bool disableObjectSnap = false;
    bool enableOnObjectSnap = false;
    bool allowMidObjectSnap = false;
    bool disableTanPerpObjectSnap = false;
    bool disableSnapToBasePt = false;
    bool finishOnMouseDown = false;
    bool finishOnMouseUp = false;
    bool receivingTypedInput = false;
    bool signedAngles = false;
    bool keepCommandDisplay = false;
    bool onlyUseSnapFunc = false;
    bool disableBasePt = false;
    bool resetOnMouseLeave = false;
    bool shiftDown = false, controlDown = false, altDown = false;
    bool inMouseDown = false, inMouseUp = false;
    // A dragged point's start kind (End, Mid, Quad or Cen): a marker with the kind's name follows the point
    // while nothing else snaps it (or only an On, On axis or On srf snap that the picker does not label).
    std::int32_t dragStartSnapKind = 0;
    std::vector<double> disabledStraightSnapAngles;
    std::vector<std::pair<double, platform::WString>> scriptStraightSnapAngles;

    // The current point.
    bool HasPoint() const { return m_hasPoint; }
    const Point3d& GetCurrentPoint() const { return m_currentPoint; }
    const std::vector<ObjectSnapInfo>& GetCurrentSnaps() const { return m_currentSnaps; }
    Viewport* GetViewport() const { return m_viewport; }
    // The cursor in client pixels of the viewport, as the last mouse move left it.
    void GetCursorPosition(double* x, double* y) const {
        *x = m_cursorX;
        *y = m_cursorY;
    }
    double GetCursorX() const { return m_cursorX; }
    double GetCursorY() const { return m_cursorY; }
    bool IsDistanceConstraintOn() const { return m_distanceOn; }
    bool IsAngleConstraintOn() const { return m_angleOn; }
    double GetAngleConstraintRadians() const { return m_angle; }
    void SetTypedOffset(const Point3d& offset) { m_typedOffset = offset; }
    bool IsLocked(int axis) const { return m_locks[axis]; }

    // Construction lines.
    bool IsCreatingLine() const { return m_creatingLine; }
    bool IsMovingLine() const { return m_movingLine; }
    bool IsLineEdit() const { return m_creatingLine || m_movingLine; }
    void RepositionConstructionLine(bool rotate);
    void RotateConstructionLine(double degrees);
    void SetConstructionLineDivSnap(double divisions);
    void ProjectConstructionLine();
    bool IsProjectionOn() const { return m_projectionOn; }

    // Snap caches: every entry, or the entries that depend on the base point.
    void ClearSnapCaches();
    void ClearBaseRelativeSnapCaches();
    SnapCaches& GetSnapCaches() { return m_caches; }

    // PickerDisplayState.
    bool HasDisplayPoint() const override { return m_hasPoint; }
    Point3d DisplayPoint() const override { return m_currentPoint; }
    const std::vector<ObjectSnapInfo>& DisplaySnaps() const override { return m_currentSnaps; }
    platform::WString DisplaySnapLabel() const override;
    const StraightSnapList& DisplayStraightSnaps() const override { return m_previousStraightSnaps; }
    platform::WString DisplayStraightSnapLabel() const override;
    bool DisplayProjection(Point3d* from, Point3d* to) const override;
    bool DisplayConstructionLine(Line3d* line) const override;
    bool DisplayRelocatedBasePoint(Point3d* point) const override;
    bool SuppressSingleSurfaceSnapLabel() const override { return m_singleOnSurfaceSnap; }

    // The picker currently picking (its owner's wait is current and running), else null.
    static PointPicker* GetActive();
    static void SetActive(PointPicker* picker);

private:
    friend class ObjectSnapEvaluator;

    // Tracking (PointTracking.cpp).
    StraightSnapInputs MakeStraightSnapInputs(Viewport* viewport) const;
    bool EvaluateScriptSnaps(Viewport* viewport);
    bool ActivateStraightSnap(const StraightSnapList& group, bool wasActive, Point3d* point);
    bool PointUnderCursor(Viewport* viewport, Point3d* point);
    void AddStraightSnapsThroughPoint(const Point3d& point);
    void StoreCurrentPoint(const Point3d& point);
    void ApplyConstraints();
    ParamPlane ComputeWorkingFrame(Viewport* viewport) const;
    bool GridSnapActive() const;
    void SnapToGridInPlane(const ParamPlane& plane, Point3d& point) const;
    void SnapToGridOnLine(const Line3d& line, Point3d& point) const;
    bool EvaluateObjectSnaps(Viewport* viewport, const StraightSnapList& group, bool straightActivated,
                             const Point3d* required);

    // Typed distance and angle kept in the history before a picker could take them.
    void TakePendingConstraints();
    void CallFunctions(const std::vector<BoundFunction>& functions);
    void SetTarget(IDispatch* target, int step, bool reset);
    void StartConstructionLine();
    void FollowConstructionLine();
    void FinishConstructionLine();
    void ReplayMouseMove();

    IDispatch* m_self = nullptr;
    std::function<void()> m_finish;
    bool m_picked = false;

    Point3d m_currentPoint;
    bool m_hasPoint = false;
    bool m_forceRetrack = false;
    bool m_changedSinceNotify = false;
    bool m_locks[3] = {false, false, false};
    double m_cursorX = -1e300, m_cursorY = -1e300;
    ParamPlane m_workingFrame;
    Viewport* m_viewport = nullptr;
    Point3d m_typedOffset;
    std::vector<ObjectSnapInfo> m_currentSnaps;
    StraightSnapList m_previousStraightSnaps;
    StraightSnapList m_straightSnaps;
    bool m_singleOnSurfaceSnap = false;
    bool m_projectionRecorded = false;
    Point3d m_projectionFrom, m_projectionTo;

    bool m_distanceOn = false, m_angleOn = false;
    double m_distance = 0, m_angle = 0;
    bool m_parkedDistanceOn = false, m_parkedAngleOn = false;
    double m_parkedDistance = 0, m_parkedAngle = 0;

    // Restrictions.
    std::int32_t m_restrictionMode = Restriction_None;
    Point3d m_restrictionPoint;
    ParamPlane m_restrictionPlane;
    bool m_restrictionProjectAll = false;
    Point3d m_restrictionLineStart, m_restrictionLineEnd;
    bool m_restrictionLineProjectAll = false;
    ComPtr<IVynGeomObject> m_restrictionObject;
    double m_restrictionParameter = 0;
    Point3d m_explicitBasePoint;
    bool m_hasExplicitBasePoint = false;
    std::vector<ObjectSnapInfo> m_basePointSnaps;
    Point3d m_relocatedBasePoint;

    // Script snaps.
    struct LabelledPoint {
        Point3d point;
        platform::WString label;
    };
    std::vector<LabelledPoint> m_scriptSnapPoints;
    int m_chosenScriptSnapPoint = -1;
    LabelledPoint m_snapFuncPoint;
    bool m_snapFuncPointSet = false;
    ComPtr<IVynGeomObject> m_radialCurve;

    // Construction lines.
    bool m_creatingLine = false, m_movingLine = false, m_rotateMode = false;
    Point3d m_dragStart, m_lineStart, m_lineEnd;
    std::vector<ObjectSnapInfo> m_startSnaps;
    bool m_projectionOn = false;
    Line3d m_projectionLine;

    SnapCaches m_caches;
    std::vector<std::shared_ptr<std::function<void(PointPicker*)>>> m_callbacks;
};

// Puts the picker's entries into the drawing aids' construction-line hooks and the viewports' services
// (done whenever a picker becomes the active one).
void InstallPointPickerHooks();
// What the viewport paint shows of a picker: its current point, snap and straight-snap labels, the picked
// points and its own candidates.
struct PaintPickerState;
void FillPaintPickerState(const PointPicker& picker, PaintPickerState& state);

// The construction line a picker made last while it is in the document, else null.
ConstructionLine* GetCurrentConstructionLine();

// What the picker reads on every mouse move; tests and the bench put their own settings in place. Empty
// entries read the object model's drawing aids and grid.
struct PointPickerSettings {
    std::function<const DrawingAidsSettings&()> drawingAids;
    std::function<double()> gridSnapSize;
    std::function<bool()> showHiddenLines;
    // The global construction plane when one is set.
    std::function<bool(ParamPlane*)> globalConstructionPlane;
    // Distance and angle read-out fields; empty: nothing shown.
    std::function<void(const Point3d&, const double* distance, const double* angle)> setPointTextFields;
    std::function<void()> clearPointTextFields;
    // Ends the command display after a wait when no command runs.
    std::function<void()> resetCommandDisplay;
};
PointPickerSettings& GetPointPickerSettings();
const DrawingAidsSettings& PickerDrawingAids();
