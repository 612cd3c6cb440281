/*
 * Builds a surface or capped solid through a row of section curves. ProcessObjects reads the
 * sections and options from the factory inputs, settles which options can apply, and hands them to
 * BuildLoftBrep. That function matches the section curves to each other, makes one surface, either
 * skinned through them or with them as control rows, and turns it into a B-rep, split at the
 * joints if there are any. CanHaveCaps reads the sections by itself, so it also serves the
 * canHaveCaps property outside a run.
 */
#include "factories/solids/LoftFactory.h"

#include <algorithm>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/ObjectKinds.h"
#include "geometry/SurfaceConstruction.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

namespace {

// The order is fixed by the indexes used in ProcessObjects, from 0 for the sections to 6 for the
// point count. An entry inserted in between would shift every read after it.
constexpr InputDescriptor kLoftInputs[] = {
    {FactoryInput_ObjectList, u"Sections"},
    {FactoryInput_List, u"Orientations"},
    {FactoryInput_String, u"Style"},
    {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Closed"},
    {FactoryInput_String, u"Profile synch type"},
    {FactoryInput_Int, u"Num Profile Points"},
};

HRESULT GetCanHaveCaps(GeometryFactoryBase* factory, Variant* result) {
    // The downcast below relies on this getter being reached only through the table that
    // LoftFactory hands out.
    if (!result)
        return E_POINTER;
    *result = Variant::Bool(static_cast<LoftFactory*>(factory)->CanHaveCaps());
    return S_OK;
}

const FactoryPropertyEntry kLoftMembersEntries[] = {
    {u"canHaveCaps", &GetCanHaveCaps, nullptr},
};
const FactoryPropertyTable kLoftMembers = MakePropertyTable(kLoftMembersEntries);

// Gives an empty vector when the input is absent, so callers need only check the size.
std::vector<Curve*> SectionsOf(GeometryFactoryBase* factory) {
    std::vector<Curve*> curves;
    CComClassPtr<ObjectList> list;
    if (factory->GetObjectListInput(0, list) && list)
        list->CollectCurves(curves);
    return curves;
}

} // namespace

LoftStyle_Type ParseLoftStyle(platform::WStringView text) {
    const platform::WString lower = platform::ToLower(text);
    if (lower == u"loose")
        return LoftStyle_Loose;
    if (lower == u"straight")
        return LoftStyle_Straight;
    return LoftStyle_Normal;
}

LoftFactory::LoftFactory() {
    asyncAllowed = true;
}

void LoftFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kLoftInputs, table, count);
}

const FactoryPropertyTable* LoftFactory::GetPropertyTable() const {
    return &kLoftMembers;
}

bool LoftFactory::CanHaveCaps() {
    const std::vector<Curve*> curves = SectionsOf(this);
    // Also guarantees that front and back below exist and are two different entries.
    if (curves.size() < 2)
        return false;
    for (const Curve* curve : curves)
        if (!curve->IsClosed())
            return false;
    return curves.front()->IsPlanar() && curves.back()->IsPlanar();
}

// The originals parameter is unnamed because a loft replaces nothing: the sections stay beside the
// result.
void LoftFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list) || !list)
        return;
    std::vector<Curve*> sections;
    list->CollectCurves(sections);
    if (sections.size() < 2)
        return;
    std::vector<CurveOrientationData> orientations;
    // Stored orientations count only if there is one per section: 3 records for 4 sections are
    // discarded and worked out anew. The new ones are written back to the input, so a later run
    // with the same sections can start from them.
    if (!GetOrientationListInput(1, orientations) || orientations.size() != sections.size()) {
        orientations.clear();
        OrientSectionCurves(sections, orientations);
        SetOrientationListInput(1, orientations);
    }
    platform::WString styleText;
    GetStringInput(2, styleText);
    const LoftStyle_Type style = ParseLoftStyle(styleText);
    bool cap = false;
    // The cap input is not even read when caps are impossible, so a true left over from other
    // sections has no effect.
    if (CanHaveCaps())
        GetBoolInput(3, cap);
    bool closed = false;
    if (sections.size() >= 3)
        GetBoolInput(4, closed);
    // A closed loft runs back into its first section and has no ends to cap.
    if (closed)
        cap = false;
    // 2 stands when input 5 yields no string.
    int synchType = 2;
    if (platform::WString synch; GetStringInput(5, synch))
        synchType = ParseProfileSynchType(synch);
    std::int32_t pointCount = 10;
    GetIntInput(6, pointCount);
    IwBrep* brep = BuildLoftBrep(sections, orientations, style, closed, synchType, pointCount);
    if (!brep)
        return;
    CComClassPtr<GeomObjectBase> made;
    CreateBRepObjectRef(&made, brep, cap);
    if (!made)
        return;
    std::vector<GeomObjectBase*> sources(sections.begin(), sections.end());
    RelateObjects(sources, made.Get(), Relation_MadeFrom);
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made.Get()));
}

IwBrep* BuildLoftBrep(const std::vector<Curve*>& sections,
                      const std::vector<CurveOrientationData>& orientations, LoftStyle_Type style,
                      bool closed, int synchType, int pointCount) {
    // Checked again here because this function can be called without the factory.
    if (sections.size() < 2)
        return nullptr;
    if (sections.size() < 3)
        closed = false;
    std::vector<GeomObjectBase*> objects(sections.begin(), sections.end());
    const double tolerance = ToleranceForObjectList(objects, true);
    std::vector<IwBSplineCurve*> curves;
    std::vector<double> splits;
    // Fills curves with matched kernel curves, one for each section, and splits with the
    // parameters of the joints. From here on the curves belong to this function.
    if (!PrepareSectionCurves(sections, orientations, tolerance, synchType, pointCount, curves, splits))
        return nullptr;
    IwBSplineSurface* surface = nullptr;
    if (style == LoftStyle_Loose) {
        surface = MakeLooseLoftSurface(curves, closed);
    } else {
        // A skinned surface closes by passing through the first section again: A, B, C becomes A,
        // B, C, A. It has to be a copy, since the loop below deletes every entry and would free a
        // shared pointer twice.
        if (closed)
            curves.push_back(CopyBSplineCurve(curves.front()));
        // Degree 1 gives straight runs between neighbouring sections, degree 3 a smooth passage
        // through them.
        const int degree = style == LoftStyle_Straight ? 1 : 3;
        surface = SkinSurfaceThroughCurves(curves, degree, closed, nullptr);
    }
    // Freed before the surface is tested, so a failed construction releases them as well.
    for (IwBSplineCurve* c : curves)
        delete c;
    if (!surface)
        return nullptr;
    if (!surface->PassesValidityCheck()) {
        delete surface;
        return nullptr;
    }
    // Without joints the surface itself is handed on and not deleted here; the path below deletes
    // it once its pieces have been made.
    if (splits.empty())
        return MakeBRepFromSurface(surface);
    // One face per segment of the sections: the joints run along the sections (v).
    FlattenNearlyPlanarSurface(surface);
    std::vector<IwBSplineSurface*> pieces;
    SplitSurfaceAtParameters(surface, splits, true, pieces);
    delete surface;
    std::vector<IwSurface*> faces(pieces.begin(), pieces.end());
    return MakeBRepFromSurfaces(faces);
}

IwBSplineSurface* MakeLooseLoftSurface(const std::vector<IwBSplineCurve*>& input, bool closed) {
    if (input.size() < 2 || std::find(input.begin(), input.end(), nullptr) != input.end())
        return nullptr;
    // Fewer than three curves cannot form a ring, so closed is ignored for them.
    const bool wrap = closed && input.size() >= 3;
    std::vector<const IwBSplineCurve*> rows(input.begin(), input.end());
    // A, B, C, D becomes D, A, B, C, D, A, B. The three repeated rows are what a periodic cubic
    // needs for its end to run smoothly into its start.
    if (wrap) {
        // The last curve first, then the first three again at the back.
        std::rotate(rows.begin(), rows.end() - 1, rows.end());
        for (int k = 0; k < 3; ++k)
            rows.push_back(rows[k]);
    }
    const long count = static_cast<long>(rows.size());
    // Limited by the number of rows: two give degree 1, three degree 2, four or more degree 3. A
    // wrapped net has at least six rows and so is cubic.
    const long degree = std::min<long>(count - 1, 3);
    std::vector<double> across;
    // Evenly spaced knots without repeats at the ends. Seven rows of degree 3 give the 11 knots -3
    // to 7, with the usable range 0 to 4: one unit for each of the four original curves.
    if (wrap) {
        for (long i = 0; i <= count + degree; ++i)
            across.push_back(static_cast<double>(i - degree));
    } else {
        // Clamped knots, so the surface starts on the first row and ends on the last. Five rows of
        // degree 3 give 0 0 0 0 1 2 2 2 2.
        across.assign(degree + 1, 0.0);
        for (long i = 1; i <= count - degree - 1; ++i)
            across.push_back(static_cast<double>(i));
        across.insert(across.end(), degree + 1, static_cast<double>(count - degree));
    }
    const IwBSplineCurve* first = rows.front();
    const long along = first->GetNumberControlPoints();
    // These knots and the rational flag are applied to all rows, so the curves must already agree
    // in them; the loop below compares only point count and degree.
    const std::vector<double>& alongKnots = first->GetKnots();
    const bool rational = first->IsRational();
    const long per = rational ? 4 : 3;
    std::vector<double> net(static_cast<size_t>(per) * count * along);
    for (long r = 0; r < count; ++r) {
        const IwBSplineCurve* c = rows[r];
        if (c->GetNumberControlPoints() != along || c->GetDegree() != first->GetDegree())
            return nullptr;
        const std::vector<HomogeneousPoint> points = GetCurveControlPointsHomogeneous(c);
        for (long k = 0; k < along; ++k) {
            // The row index runs fastest. With 4 rows and 3 numbers per point, point 2 of row 1
            // lies in slot 2 * 4 + 1 = 9 and starts at net[27]. The strides given to SetExpert,
            // per and per * count, describe this layout and must change with it.
            double* out = &net[static_cast<size_t>(per) * (k * count + r)];
            const HomogeneousPoint& h = points[k];
            // A rational net keeps the weighted coordinates and the weight; otherwise the weight
            // is divided out and only three numbers are stored.
            if (rational)
                out[0] = h[0], out[1] = h[1], out[2] = h[2], out[3] = h[3];
            else
                out[0] = h[0] / h[3], out[1] = h[1] / h[3], out[2] = h[2] / h[3];
        }
    }
    IwBSplineSurface* surface = CopyBSplineSurface(nullptr);
    if (!surface)
        return nullptr;
    if (surface->SetExpert(degree, first->GetDegree(), 9, 0, static_cast<long>(across.size()), across.data(),
                           static_cast<long>(alongKnots.size()), alongKnots.data(), rational, per,
                           per * count, net.data()) != IW_SUCCESS) {
        delete surface;
        return nullptr;
    }
    // The repeated rows make the ends meet; this step then has to make the surface closed, and
    // without it no surface is returned.
    if (wrap && !MakeSurfaceClosed(surface)) {
        delete surface;
        return nullptr;
    }
    return surface;
}
