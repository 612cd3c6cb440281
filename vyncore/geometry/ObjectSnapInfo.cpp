/*
 * Fills in the curve parameters a snap record still lacks and turns snap kinds into display names.
 * Resolving sends each of the record's two objects through one helper, which asks the finder held
 * in a process-wide atomic pointer, so replacing that finder affects later calls on any record.
 * Names come from a fixed table and pass through the strings table for translation.
 */
#include "geometry/ObjectSnapInfo.h"

#include <atomic>

#include "core/StringsTable.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Objects of this process: the segment's own kernel curve. A proxy of another process's segment has no
// curve here, so its parameter stays open.
bool FindSegmentParameterNear(IVynGeomObject* segment, const Point3d& point, double* parameter) {
    GeomObjectBase* base = GetGeomObjectBaseOf(segment);
    if (!base || !IsCurveSegmentObject(base))
        return false;
    return FindCurveParameterAtPoint(static_cast<CurveSegment*>(base)->GetIwCurve(), point, *parameter);
}

std::atomic<CurveParameterFinder> g_curveParameterFinder{&FindSegmentParameterNear};

bool ResolveOne(IVynGeomObject* object, const Point3d& point, double& parameter) {
    // Nothing to compute counts as success, so a one-object snap with a null second object still
    // resolves.
    if (!object || parameter != kSnapParameterNotComputed || !IsCurveSegmentInterface(object))
        return true;
    // Loaded once, so the null test and the call use the same finder even if another thread swaps
    // it meanwhile.
    CurveParameterFinder finder = g_curveParameterFinder.load();
    double t = 0;
    // The finder writes to a local: after a failure the parameter keeps its marker and a later
    // call tries again.
    if (!finder || !finder(object, point, &t))
        return false;
    parameter = t;
    return true;
}

} // namespace

void SetCurveParameterFinder(CurveParameterFinder finder) {
    g_curveParameterFinder = finder;
}

CurveParameterFinder GetCurveParameterFinder() {
    return g_curveParameterFinder.load();
}

bool ObjectSnapInfo::ResolveCurveParameters() {
    if (type == ObjectSnap_None || type == ObjectSnap_Cen || type == ObjectSnap_Pt)
        return false;
    // If the first search fails the second is skipped; if only the second fails, the first result
    // stays stored.
    return ResolveOne(object.Get(), point, parameter) && ResolveOne(otherObject.Get(), point, otherParameter);
}

bool IsSnapKindOnCurve(std::int32_t type) {
    return type != ObjectSnap_None && type != ObjectSnap_Origin && type != ObjectSnap_Cen &&
           type != ObjectSnap_Pt && type != ObjectSnap_OnSrf;
}

platform::WString SnapKindName(std::int32_t type) {
    static const char16_t* const kNames[] = {nullptr, u"Origin", u"On axis",   u"End",     u"Mid",
                                             u"Cen",  u"Int",    u"Int",       u"Int",     u"CPlane Int",
                                             u"Quad", u"Pt",     u"Pt",        u"On",      u"On srf",
                                             u"Perp", u"Tan",    u"Perp/Perp", u"Tan/Tan", u"Div"};
    if (type < ObjectSnap_Origin || type > ObjectSnap_Div)
        return {};
    // The kind is the index, so kNames must keep the enum's order.
    const platform::WString& text = core::GetStringsTable().GetText(kNames[type]);
    return text.empty() ? platform::WString(kNames[type]) : text;
}
