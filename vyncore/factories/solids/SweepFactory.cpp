/*
 * Turns the script's inputs for a sweep of profiles along rails into one request and hands it to
 * the sweeping routines. ProcessObjects reads the curve lists, settles which rails run backwards,
 * decides whether the profiles must first be placed on the rails, then runs one two-rail sweep or
 * a separate sweep per rail. The request carries pointers to the caller's result vectors, so those
 * must outlive the sweep; AddSweepResults appends the finished objects there. PrepareSweepSections
 * readies section curves for sweeping, and SweepSections owns them.
 */
#include "factories/solids/SweepFactory.h"

#include <cmath>

#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"

namespace {

// Inputs are read elsewhere by their position here (0 profiles, 1 rails, 7 cap ends, 11 point
// count), so inserting or reordering an entry silently shifts what those reads return.
constexpr InputDescriptor kSweepInputs[] = {
    {FactoryInput_ObjectList, u"Profiles"},       {FactoryInput_ObjectList, u"Rails"},
    {FactoryInput_List, u"Orientations"},         {FactoryInput_List, u"RailOrientations"},
    {FactoryInput_String, u"Pointy ends"},        {FactoryInput_String, u"Twist"},
    {FactoryInput_Bool, u"Maintain height"},      {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Maintain tangent"},     {FactoryInput_Object, u"Scaling rail"},
    {FactoryInput_String, u"Profile synch type"}, {FactoryInput_Int, u"Num Profile Points"},
    {FactoryInput_Point, u"Flat direction"},
};

// The downcast holds because this table is internal to the file and handed out only by
// SweepFactory::GetPropertyTable.
HRESULT GetShowCapEnds(GeometryFactoryBase* factory, Variant* result) {
    if (!result)
        return E_POINTER;
    *result = Variant::Bool(static_cast<SweepFactory*>(factory)->ShowCapEnds());
    return S_OK;
}

const FactoryPropertyEntry kSweepMembersEntries[] = {
    {u"showCapEnds", &GetShowCapEnds, nullptr},
};
const FactoryPropertyTable kSweepMembers = MakePropertyTable(kSweepMembersEntries);

// The curves of a list input, in selection order when asked (a sorted copy: the script's list keeps its
// order).
bool ReadCurveList(GeometryFactoryBase* factory, std::uint32_t index, bool selectionOrder,
                   std::vector<Curve*>& out, CComClassPtr<ObjectList>& keep) {
    CComClassPtr<ObjectList> list;
    if (!factory->GetObjectListInput(index, list) || !list)
        return false;
    // The caller gets raw curve pointers in out, so it must hold keep for as long as it uses them.
    keep = list;
    if (selectionOrder) {
        ComPtr<ObjectList> copy = CreateObjectList();
        for (const auto& item : list->Items())
            copy->Add(item.Get());
        copy->SortBySelectionOrder();
        keep = CComClassPtr<ObjectList>(copy.Get());
    }
    keep->CollectCurves(out);
    return true;
}

// Measures each control point against the height of the first, not against zero, so a curve in any
// plane parallel to the frame passes: heights 5, 5, 5 fit, 5, 5, 6 do not. A curve without control
// points fails.
bool AllPointsInPlane(const Curve* curve, const ParamPlane& frame, double tolerance) {
    const std::vector<Point3d>& points = curve->GetControlPolygon();
    if (points.empty())
        return false;
    const double level = frame.LocalZ(points.front());
    for (const Point3d& p : points)
        if (std::abs(frame.LocalZ(p) - level) > tolerance)
            return false;
    return true;
}

} // namespace

SweepFactory::SweepFactory() {
    asyncAllowed = true;
}

void SweepFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSweepInputs, table, count);
}

const FactoryPropertyTable* SweepFactory::GetPropertyTable() const {
    return &kSweepMembers;
}

// Capping is offered when no rail is closed, since a closed rail leaves no ends, and at least one
// profile is closed and planar. One such profile is enough, even beside open ones.
bool SweepFactory::ShowCapEnds() {
    std::vector<Curve*> profiles, rails;
    CComClassPtr<ObjectList> a, b;
    if (!ReadCurveList(this, 0, false, profiles, a) || !ReadCurveList(this, 1, false, rails, b))
        return false;
    for (Curve* rail : rails)
        if (rail->IsClosed())
            return false;
    for (Curve* profile : profiles)
        if (profile->IsClosed() && profile->IsPlanar())
            return true;
    return false;
}

// True when the profiles were drawn away from the rails and flat in a plane parallel to one of
// three frames, which then becomes their placement plane. A profile whose box touches the rails'
// box counts as already in position, and the answer is false.
bool FindProfilePlacementPlane(const std::vector<Curve*>& rails, const std::vector<Curve*>& profiles,
                               ParamPlane& plane) {
    if (rails.empty())
        return false;
    BoundingBox3d box;
    bool any = false;
    for (Curve* rail : rails) {
        BoundingBox3d b;
        if (!rail->GetBoundingBox(&b))
            continue;
        if (!any)
            box = b;
        else
            box.AddBox(b);
        any = true;
    }
    if (!any)
        return false;
    // The margin scales with the model: rails whose box has a diagonal of 200 get an inflation of
    // 2, so a profile just short of the rails still counts as being at them.
    box.Inflate(0.01 * box.GetDiagonalLength());
    for (Curve* profile : profiles) {
        BoundingBox3d b;
        if (profile->GetBoundingBox(&b) && !b.IsDisjoint(box))
            return false;
    }
    // The first frame keeps its default construction. The frames are tried in order and the first
    // that fits wins, so a straight profile lying in two of them takes the earlier.
    ParamPlane frames[3];
    frames[1].Set({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    frames[2].Set({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    if (profiles.empty()) {
        plane = frames[0];
        return true;
    }
    for (const ParamPlane& frame : frames) {
        bool fits = true;
        for (Curve* profile : profiles)
            fits = fits && AllPointsInPlane(profile, frame, GetGeometryTolerance());
        if (fits) {
            plane = frame;
            return true;
        }
    }
    return false;
}

void SweepFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    std::vector<CurveOrientationData> orientations;
    // Selection order stands in only when no orientation list was given; with one, the lists keep
    // the script's order so that records and curves still pair by index.
    const bool selectionOrder = !GetOrientationListInput(2, orientations);
    std::vector<Curve*> profiles, rails;
    CComClassPtr<ObjectList> profileList, railList;
    if (!ReadCurveList(this, 0, selectionOrder, profiles, profileList) ||
        !ReadCurveList(this, 1, selectionOrder, rails, railList) || profiles.empty() || rails.empty())
        return;

    std::vector<CurveOrientationData> railRecords;
    GetOrientationListInput(3, railRecords);
    // Records that do not match the rails one to one are rebuilt as a whole: with three rails and
    // two records, all three start afresh. An open rail picked near its end is flipped, so the
    // sweep starts at the picked end; a closed rail never is. The result is stored back in the
    // input, then read again.
    if (railRecords.size() != rails.size()) {
        railRecords.assign(rails.size(), CurveOrientationData());
        for (size_t i = 0; i < rails.size(); ++i)
            railRecords[i].flipped = !rails[i]->IsClosed() && rails[i]->IsPickedNearEnd();
        SetOrientationListInput(3, railRecords);
        railRecords.clear();
        GetOrientationListInput(3, railRecords);
    }
    // Holds a reference to each rail, which keeps a reversed copy alive through the sweep. If
    // reversing yields nothing, the rail is used in its original direction.
    std::vector<CComClassPtr<Curve>> oriented;
    for (size_t i = 0; i < rails.size(); ++i) {
        CComClassPtr<Curve> rail(rails[i]);
        if (railRecords.size() == rails.size() && railRecords[i].flipped)
            if (Curve* reversed = CreateReversedCurveObject(rails[i]))
                rail = CComClassPtr<Curve>(reversed);
        oriented.push_back(rail);
    }

    RailSweepRequest request;
    GetBoolInput(7, request.capEnds);
    ComPtr<IVynGeomObject> scaling;
    if (GetObjectInput(9, scaling) && scaling && IsCurveInterface(scaling.Get()))
        request.scalingRail = CComClassPtr<Curve>(QueryCurve(scaling.Get()));
    platform::WString synch;
    request.synchType = GetStringInput(10, synch) ? ParseProfileSynchType(synch) : 2;
    std::int32_t points = 10;
    if (GetIntInput(11, points))
        request.numProfilePoints = points;
    request.profiles = profiles;
    // The sources stay the rails as picked, not their reversed copies, so that results can be
    // related to the user's own objects.
    request.railSources = rails;
    request.placeProfiles = FindProfilePlacementPlane(rails, profiles, request.placementPlane);
    request.originals = &originals;
    request.created = &created;

    if (oriented.size() == 2) {
        SweepTwoRails(oriented[0], oriented[1], request);
        return;
    }
    // Reached with one rail, or three and more. Each pass copies the shared request and narrows it
    // to its own rail and source; all copies append to the same result vectors.
    for (size_t i = 0; i < oriented.size(); ++i) {
        RailSweepRequest one = request;
        one.rail = oriented[i];
        one.railSources = {rails[i]};
        SweepOneRail(one);
    }
}

void SweepFactory::AddSweepResults(std::vector<IwBrep*>& pieces, bool cap,
                                   const std::vector<GeomObjectBase*>& sources, RailSweepRequest& request) {
    // A piece that yields no object is skipped and the rest still go through. The list is emptied
    // at the end, so the caller cannot use the pieces again.
    for (IwBrep* piece : pieces) {
        CComClassPtr<GeomObjectBase> made;
        CreateBRepObjectRef(&made, piece, cap);
        if (!made)
            continue;
        made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        RelateObjects(sources, made.Get(), Relation_MadeFrom);
        request.created->emplace_back(ToIVynGeomObject(made.Get()));
    }
    pieces.clear();
}

SweepSections::~SweepSections() {
    DeleteCurveRun(curves);
}

// Succeeds only if every section gave exactly one curve, so curves and sections can be matched by
// index. On failure out may be partly filled; its destructor frees those curves.
bool PrepareSweepSections(const std::vector<CComClassPtr<Curve>>& sections,
                          const std::vector<CurveOrientationData>& orientations,
                          const RailSweepRequest& request, SweepSections& out) {
    std::vector<Curve*> objects;
    for (const auto& s : sections)
        objects.push_back(s.Get());
    return PrepareSectionCurves(objects, orientations, GetGeometryTolerance(), request.synchType,
                                request.numProfilePoints, out.curves, out.splits) &&
           out.curves.size() == sections.size();
}
