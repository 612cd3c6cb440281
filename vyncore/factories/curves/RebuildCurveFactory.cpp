/*
 * Rebuilds each curve of an object list, either by refitting it within a tolerance or by passing a
 * new curve through a set number of points. ProcessObjects first saves and hides the inputs'
 * display, then cuts each curve into pieces, replaces the pieces one by one and joins them into a
 * new object. Commit and cancel both restore the saved display before the base class finishes, and
 * commit also names the inputs to be replaced. The map of saved control-point states links these
 * steps.
 */
#include "factories/curves/RebuildCurveFactory.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/KernelContext.h"
#include "document/ObjectList.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "platform/Text.h"

namespace {

constexpr InputDescriptor kRebuildcurveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_String, u"Mode"},
    {FactoryInput_Double, u"Tolerance"},   {FactoryInput_Int, u"Point count"},
    {FactoryInput_Bool, u"Delete inputs"}, {FactoryInput_Bool, u"Keep corners"},
};

// Edge curves of B-reps are rebuilt as new curves but never replaced.
bool IsReplaceable(GeomObjectBase* object) {
    // Both the replacement relation and the list built in commit use this test, so a locked curve
    // is left out of both.
    Curve* curve = AsCurve(object);
    return curve && !curve->GetOwnerBRep() && !curve->IsLocked();
}

} // namespace

IwBSplineCurve* RebuildWithPointCount(int count, const IwBSplineCurve* piece, bool closed) {
    if (!piece || piece->IsEmpty())
        return nullptr;
    const int n = std::max(count, 2);
    // Two control points mean a straight line, so the new control points are simply spaced along
    // it. A count of 5 on a line from 0 to 8 gives 0, 2, 4, 6 and 8. The degree stays below the
    // number of points: 3 here, but 1 for a count of 2.
    if (piece->GetNumberControlPoints() == 2) {
        const std::vector<Point3d> ends = GetCurveControlPoints(piece);
        std::vector<Point3d> points;
        for (int i = 0; i < n; ++i)
            points.push_back(InterpolatePoints(double(i) / (n - 1), ends.front(), ends.back()));
        return CurveFromControlPoints(points.data(), n, std::min(3, n - 1));
    }
    // On a closed curve the start and end are the same point, so a count of 10 is passed on as 11.
    return RebuildCurveThroughEqualPoints(piece, closed ? n + 1 : n, closed);
}

IwBSplineCurve* RefitToTolerance(const IwBSplineCurve* piece, double tolerance) {
    if (!piece || piece->IsEmpty())
        return nullptr;
    std::vector<IwBSplineCurve*> in{const_cast<IwBSplineCurve*>(piece)}, out;
    if (!MatchCurveParameterizations(in, tolerance, 1, out) || out.size() != 1 || !out[0]) {
        // The output curves belong to this function, so a partial result is freed here; the piece
        // stays the caller's.
        for (IwBSplineCurve* c : out)
            delete c;
        return nullptr;
    }
    std::unique_ptr<IwBSplineCurve> fitted(out[0]);
    if (fitted->EditParameterization(piece->GetNaturalInterval()) != IW_SUCCESS)
        return nullptr;
    return fitted.release();
}

RebuildCurveFactory::RebuildCurveFactory() {
    selectCreatedAfterUpdate = true;
}

void RebuildCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kRebuildcurveInputs, table, count);
}

void RebuildCurveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return;
    const GeomObjectVector items = list->Items();
    // Runs only while nothing is saved. A later pass would otherwise record the hidden state as
    // the original one. The selection is saved before the loop clears it.
    if (m_savedShowPoints.empty() && !computingInBackground) {
        SaveOriginalObjectsSelection(items, true);
        for (const ComPtr<IVynGeomObject>& item : items) {
            GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
            if (!base)
                continue;
            m_savedShowPoints.emplace(item, base->GetShowPoints());
            base->SetSelected(false);
            base->SetShowPoints(false);
        }
    }
    platform::WString mode;
    const bool refit = GetStringInput(1, mode) && platform::EqualsNoCase(mode, u"refit");
    double tolerance = 0;
    // The tolerance is required in both modes, though only refitting uses it.
    if (!GetDoubleInput(2, tolerance) || tolerance < 1e-12)
        return;
    std::int32_t count = 10;
    GetIntInput(3, count);
    bool keepCorners = true, deleteInputs = true;
    GetBoolInput(5, keepCorners);
    GetBoolInput(4, deleteInputs);

    for (const ComPtr<IVynGeomObject>& item : items) {
        Curve* source = AsCurve(GetGeomObjectBaseOf(item.Get()));
        IwBSplineCurve* kernel = source ? source->GetIwCurve() : nullptr;
        if (!kernel)
            continue;
        std::vector<IwBSplineCurve*> pieces;
        // Either way the pieces are owned here, so deleting them below leaves the source's own
        // curve alone.
        if (refit || keepCorners) {
            SplitCurveAtKinks(kernel, pieces);
        } else if (IwBSplineCurve* copy = CopyBSplineCurve(kernel)) {
            pieces.push_back(copy);
        }
        if (pieces.empty())
            continue;
        // Without splitting, a closed source is rebuilt as periodic even if it has a corner at its
        // seam. After splitting, only a single piece that is smooth across its seam counts as
        // closed; several pieces are each open.
        bool closed = false;
        if (!refit && !keepCorners)
            closed = source->IsClosed();
        else if (pieces.size() == 1)
            closed = IsCurvePeriodicSmooth(pieces[0]);
        for (IwBSplineCurve*& piece : pieces) {
            IwBSplineCurve* rebuilt =
                refit ? RefitToTolerance(piece, tolerance) : RebuildWithPointCount(count, piece, closed);
            // A piece that can't be rebuilt stays as it was, so the joined curve gets no gap. With
            // corners kept, the point count applies to each piece, not to the whole curve.
            if (rebuilt) {
                delete piece;
                piece = rebuilt;
            }
        }
        Curve* made = CreateCurveObjectFromVector(pieces, source, false, false);
        for (IwBSplineCurve* left : pieces)
            delete left;
        if (!made)
            continue;
        // The source's points are hidden by now, so the new curve takes the saved state instead.
        if (auto saved = m_savedShowPoints.find(item); saved != m_savedShowPoints.end())
            made->SetShowPoints(saved->second);
        created.emplace_back(ToIVynGeomObject(made));
        // Objects made from a replaced curve follow its rebuilt form.
        if (deleteInputs && IsReplaceable(source))
            RelateObjects(source, made, Relation_ReplacesOneForOne);
    }
}

void RebuildCurveFactory::RestoreInputDisplay() {
    CComClassPtr<ObjectList> list;
    if (GetObjectListInput(0, list))
        RestoreOriginalObjects(list->Items());
    for (const auto& [object, showPoints] : m_savedShowPoints)
        if (GeomObjectBase* base = GetGeomObjectBaseOf(object.Get()))
            base->SetShowPoints(showPoints);
}

HRESULT RebuildCurveFactory::commit() {
    if (!IsLive())
        return S_OK;
    // The default must match the one in ProcessObjects, or commit and the relations made there
    // would disagree.
    bool deleteInputs = true;
    GetBoolInput(4, deleteInputs);
    // The display comes back whether or not the inputs go.
    RestoreInputDisplay();
    // The saved map supplies the originals only when the list is still empty, so entries already
    // there are not added twice.
    if (deleteInputs && originalObjects.empty())
        for (const auto& entry : m_savedShowPoints)
            if (IsReplaceable(GetGeomObjectBaseOf(entry.first.Get())))
                originalObjects.push_back(entry.first);
    return GeometryFactoryBase::commit();
}

HRESULT RebuildCurveFactory::cancel() {
    if (!IsLive())
        return S_OK;
    RestoreInputDisplay();
    return GeometryFactoryBase::cancel();
}
