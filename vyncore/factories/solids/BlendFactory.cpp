/*
 * Joins two open curves with a blend curve that leaves one chosen end and arrives at another.
 * ProcessObjects reads the objects and settings, takes the orientation records from input 1 or
 * works them out, and passes everything to BlendCurveBetweenCurves. In those records flipped means
 * that the curve is met at its end, and both the choosing and the building depend on this reading.
 */
#include "factories/solids/BlendFactory.h"

#include "document/ObjectList.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveOrientation.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "platform/Text.h"

namespace {

constexpr InputDescriptor kBlendInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_List, u"Orientations"},
    {FactoryInput_String, u"Continuity"},
    {FactoryInput_Double, u"Bulge"},
};

bool PickedByClick(const Curve* curve) {
    return curve->GetSelectionBlock().method == SelectionMethod_Click;
}

} // namespace

int ParseBlendContinuity(platform::WStringView text) {
    const platform::WString lower = platform::ToLower(text);
    if (lower == u"g1")
        return 0;
    if (lower == u"g3")
        return 2;
    // Unrecognised text falls back to the middle level and is not reported as an error.
    return 1;
}

BlendFactory::BlendFactory() {
    asyncAllowed = true;
}

void BlendFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBlendInputs, table, count);
}

std::vector<CurveOrientationData> BlendCurveOrientations(const Curve* a, const Curve* b) {
    std::vector<CurveOrientationData> records(2);
    // Both curves must have been clicked for the picked halves to count; one click alone falls
    // through to the distances. Neither pointer may be null here.
    if (PickedByClick(a) && PickedByClick(b)) {
        records[0].flipped = a->IsPickedNearEnd();
        records[1].flipped = b->IsPickedNearEnd();
        return records;
    }
    // The index encodes the ends: 2 and 3 use the end of a, 1 and 3 the end of b. With a from x =
    // 0 to 10 and b from 12 to 20 the distances are 12, 20, 2 and 10, so index 2 wins: a is
    // flipped, b is not.
    const double distances[4] = {PointDistance(a->GetStartPoint(), b->GetStartPoint()),
                                 PointDistance(a->GetStartPoint(), b->GetEndPoint()),
                                 PointDistance(a->GetEndPoint(), b->GetStartPoint()),
                                 PointDistance(a->GetEndPoint(), b->GetEndPoint())};
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (distances[k] < distances[best])
            best = k;
    records[0].flipped = best >= 2;
    records[1].flipped = best == 1 || best == 3;
    return records;
}

void BlendCurveBetweenCurves(const Curve* a, const Curve* b,
                             const std::vector<CurveOrientationData>& orientations, int continuity,
                             double bulge, GeometryFactoryBase* factory, GeomObjectVector& created) {
    // A closed curve has no free end to blend from, and exactly one record per curve is needed.
    if (!a || !b || a->IsClosed() || b->IsClosed() || orientations.size() != 2)
        return;
    const IwBSplineCurve* ka = a->GetIwCurve();
    const IwBSplineCurve* kb = b->GetIwCurve();
    if (!ka || !kb)
        return;
    // A reversed curve is met at its end, another at its start.
    const bool atStartA = !orientations[0].flipped, atStartB = !orientations[1].flipped;
    const IwExtent1d ia = ka->GetNaturalInterval(), ib = kb->GetNaturalInterval();
    // The kernel helper counts continuity one higher than the records here: 0, 1 and 2 are passed
    // as 1, 2 and 3.
    IwBSplineCurve* blend =
        BlendKernelCurves(ka, atStartA ? ia.GetMin() : ia.GetMax(), atStartA, kb,
                          atStartB ? ib.GetMin() : ib.GetMax(), atStartB, continuity + 1, bulge);
    if (!blend)
        return;
    CComClassPtr<GeomObjectBase> made(CreateCurveObjectFromIwCurve(blend, nullptr, false, true));
    if (!made)
        return;
    // Both sources are tied to the blend; the casts are there because the relation takes non-const
    // objects.
    factory->RelateObjects(std::vector<GeomObjectBase*>{const_cast<Curve*>(a), const_cast<Curve*>(b)},
                           made.Get(), Relation_MadeFrom);
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made.Get()));
}

void BlendFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<Curve*> curves, edges;
    list->CollectStandaloneCurves(curves);
    list->CollectEdges(edges);
    platform::WString continuityText;
    GetStringInput(2, continuityText);
    const int continuity = ParseBlendContinuity(continuityText);
    double bulge = 1;
    GetDoubleInput(3, bulge);
    // Nothing is made unless the list holds exactly two standalone curves and no edges.
    if (curves.size() == 2 && edges.empty()) {
        std::vector<CurveOrientationData> orientations;
        if (!GetOrientationListInput(1, orientations) || orientations.size() != 2) {
            orientations = BlendCurveOrientations(curves[0], curves[1]);
            // Writing the chosen ends back keeps them with the inputs, so they need not be picked
            // anew from curves that have since moved.
            SetOrientationListInput(1, orientations);
        }
        BlendCurveBetweenCurves(curves[0], curves[1], orientations, continuity, bulge, this, created);
    }
}
