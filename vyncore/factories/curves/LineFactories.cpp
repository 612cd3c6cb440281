/*
 * Builds straight curves from point inputs, either a single segment or a polyline through many
 * points. The line is made in one pass, while the polyline keeps a live preview in the document:
 * update() holds the settled segments and a separate rubber band for the last stretch, and
 * commit() or cancel() takes both out again. Preview and final curve read their points through the
 * same function, so they agree on which repeats are skipped. Once the factory has left the live
 * state, update, commit and cancel do nothing.
 */
#include "factories/curves/LineFactories.h"

#include "core/KernelContext.h"
#include "document/GeometryDatabase.h"
#include "factory/ActiveFactories.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"

namespace {

constexpr InputDescriptor kLineInputs[] = {
    {FactoryInput_Point, u"Start"},
    {FactoryInput_Point, u"End"},
    {FactoryInput_Bool, u"BothSides"},
};

} // namespace

void LineFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kLineInputs, table, count);
}

void LineFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    Point3d start;
    Point3d end;
    // The limit is a squared length, so points no more than 1e-12 apart give no line.
    if (!GetPointInput(0, start) || !GetPointInput(1, end) || PointDistanceSquared(start, end) <= 1e-24)
        return;
    bool bothSides = false;
    GetBoolInput(2, bothSides);
    if (bothSides) {
        // Moves the start as far behind itself as the end lies ahead, making the picked start the
        // midpoint: start (2,0,0) with end (5,0,0) gives a segment from (-1,0,0) to (5,0,0).
        start = start + (start - end);
        AddUIPoint(start);
    }
    IwBSplineCurve* segment = CreateLineSegmentCurve(start, end, 3);
    if (!segment)
        return;
    if (Curve* curve = CreateCurveObjectFromIwCurve(segment, nullptr, false, false))
        created.emplace_back(ToIVynGeomObject(curve));
}

void GetPolylinePoints(GeometryFactoryBase* factory, std::vector<Point3d>& points, bool& repeated) {
    points.clear();
    repeated = false;
    const std::uint32_t count = static_cast<std::uint32_t>(factory->inputs.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        Point3d point;
        if (!factory->GetPointInput(i, point))
            break;
        if (!points.empty() && PointDistanceSquared(point, points.back()) < 1e-24) {
            // Only the final input sets the flag: A, B, B gives the points A, B with it set, while
            // A, B, B, C gives A, B, C with it clear.
            if (i + 1 == count)
                repeated = true;
            continue;
        }
        points.push_back(point);
    }
}

PolylineFactory::~PolylineFactory() = default;

void PolylineFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnNoInputDescriptors(table, count);
}

void PolylineFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    std::vector<Point3d> points;
    bool repeated = false;
    GetPolylinePoints(this, points, repeated);
    if (points.size() < 2)
        return;
    if (Curve* curve = CreatePolylineObject(points.data(), points.size()))
        created.emplace_back(ToIVynGeomObject(curve));
}

void PolylineFactory::RemoveFixedSegments() {
    for (CComClassPtr<GeomObjectBase>& segment : m_fixedSegments)
        if (segment)
            GetGeometryDatabase()->RemoveObject(segment.Get());
    m_fixedSegments.clear();
    m_fixedPoints.clear();
}

void PolylineFactory::RemoveRubberBand() {
    if (m_rubberBand)
        GetGeometryDatabase()->RemoveObject(m_rubberBand.Get());
    m_rubberBand = nullptr;
}

HRESULT PolylineFactory::update() {
    if (state != FactoryState_Live)
        return S_OK;
    std::vector<Point3d> points;
    bool repeated = false;
    GetPolylinePoints(this, points, repeated);
    const std::size_t n = points.size();
    if (n < 2) {
        RemoveRubberBand();
        RemoveFixedSegments();
        return S_OK;
    }
    GeometryDatabase* database = GetGeometryDatabase();
    // The last point is still moving unless it was repeated. A, B, C fixes A-B and leaves B-C to
    // the rubber band; A, B, C, C fixes both segments.
    const std::size_t fixed = repeated ? n : n - 1;
    if (fixed < 2) {
        RemoveFixedSegments();
    } else {
        bool unchanged = fixed == m_fixedPoints.size();
        for (std::size_t i = 0; unchanged && i < fixed; ++i)
            unchanged = points[i] == m_fixedPoints[i];
        if (!unchanged) {
            for (std::size_t i = 0; i < m_fixedSegments.size(); ++i) {
                if (!m_fixedSegments[i])
                    continue;
                // Segment i joins points i and i + 1, so it stays only if both ends are unchanged
                // and still within the fixed range. This needs the old m_fixedPoints, which are
                // overwritten only afterwards.
                const bool keep = i + 1 < fixed && i + 1 < m_fixedPoints.size() &&
                                  m_fixedPoints[i] == points[i] && m_fixedPoints[i + 1] == points[i + 1];
                if (!keep) {
                    database->RemoveObject(m_fixedSegments[i].Get());
                    m_fixedSegments[i] = nullptr;
                }
            }
            m_fixedPoints.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(fixed));
            // Slots cut off here were already removed from the database by the loop above.
            m_fixedSegments.resize(fixed - 1);
            for (std::size_t i = 0; i + 1 < fixed; ++i) {
                if (m_fixedSegments[i])
                    continue;
                if (Curve* segment = CreateLineObject(m_fixedPoints[i], m_fixedPoints[i + 1])) {
                    m_fixedSegments[i] = segment;
                    database->AddObject(segment);
                }
            }
        }
    }
    // Read after the fixed segments are settled, so that only the rubber band swap falls between
    // this revision and the call below.
    const std::uint64_t revision = GetDatabaseRevision();
    RemoveRubberBand();
    if (!repeated) {
        const Point3d ends[2] = {points[n - 2], points[n - 1]};
        if (Curve* band = CreatePolylineObject(ends, 2)) {
            // The moving segment is no place to snap to or pick.
            band->ClearSnapCandidates();
            band->SetHitTest(false);
            m_rubberBand = band;
            database->AddObject(band);
        }
    }
    PreserveCachedGeometryCalculations(revision);
    return S_OK;
}

HRESULT PolylineFactory::commit() {
    if (state != FactoryState_Live)
        return S_OK;
    // Keeps this object valid to the end of the call, even if RemoveActiveFactory releases a
    // reference to it.
    ComPtr<GeometryFactoryBase> keepAlive(this);
    state = FactoryState_Committed;
    RemoveFixedSegments();
    RemoveRubberBand();
    GeomObjectVector originals;
    GeomObjectVector created;
    HRESULT hr = S_OK;
    try {
        ProcessObjects(originals, created);
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into a result code so that the factory is still taken
        // off the active list below.
        created.clear();
        hr = E_OUTOFMEMORY;
    }
    // Empty when there were fewer than two distinct points; the commit then just ends the factory.
    if (created.size() == 1)
        GetGeometryDatabase()->AddObject(GetGeomObjectBaseOf(created.front().Get()));
    RemoveActiveFactory(this);
    return hr;
}

HRESULT PolylineFactory::cancel() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keepAlive(this);
    state = FactoryState_Cancelled;
    RemoveFixedSegments();
    RemoveRubberBand();
    RemoveActiveFactory(this);
    return S_OK;
}
