/*
 * Keeps a local copy of the factory's orientation records and shows them as seam markers and
 * highlights while the user edits. Setup stores the curves and calls Refresh, which either loads
 * the records or registers for the factory's next update and is run again from OnFactoryUpdated.
 * Records and curves are matched by index, so an edit changes the local record first and then goes
 * out through WriteBack. End undoes the visible effects and Detach drops the registration; both
 * must run before the curves or the factory are replaced.
 */
#include "geometry/CurveOrientationEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/ViewCamera.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/PointObject.h"

namespace {

// The seam is a fraction of the domain, not a curve parameter: on a domain of 2 to 6, a seam of
// 0.25 is evaluated at parameter 3.
Point3d SeamPoint(const Curve* curve, double seam) {
    return curve->EvaluatePoint(curve->GetDomain().Evaluate(seam));
}

} // namespace

CurveOrientationEditor::~CurveOrientationEditor() {
    End();
    // The factory holds a plain pointer to this listener, so a registration left in place could
    // notify a destroyed object.
    Detach();
}

bool CurveOrientationEditor::Setup(const std::vector<Curve*>& curves, OrientationListFactory* factory,
                                   int input) {
    // The new list is built before the running session is touched, so a refused call leaves the
    // earlier curves, markers and registration as they were.
    std::vector<CComClassPtr<Curve>> kept;
    for (Curve* c : curves)
        if (c)
            kept.emplace_back(c);
    if (kept.empty() || !factory)
        return false;
    // Both calls work on the old members: End reselects the old curves and Detach needs the old
    // factory pointer, so neither can move below the assignments.
    End();
    Detach();
    m_curves = std::move(kept);
    m_factory = factory;
    m_input = input;
    // One open curve is enough to turn the seam markers off for the whole set.
    m_allClosed = std::all_of(m_curves.begin(), m_curves.end(),
                              [](const CComClassPtr<Curve>& c) { return c->IsClosed(); });
    Refresh();
    return true;
}

void CurveOrientationEditor::Refresh() {
    if (!m_factory)
        return;
    // The factory appends to the list it is given, so it gets an empty one; m_records changes only
    // once the read has succeeded.
    std::vector<CurveOrientationData> records;
    if (!m_factory->GetOrientationListInput(m_input, records)) {
        // The factory makes its records when it first computes: wait for it.
        if (!m_attached) {
            // The flag keeps repeated refreshes from registering the same listener twice.
            m_factory->AttachNotify(this);
            m_attached = true;
        }
        return;
    }
    m_records = std::move(records);
    for (const CComClassPtr<Curve>& c : m_curves)
        c->SetSelected(false);
    if (m_allClosed)
        ShowSeamMarkers();
    InvalidateViewports();
}

void CurveOrientationEditor::OnFactoryUpdated() {
    // Leaving the listener list first makes each wait a single shot; if the records are still
    // missing, Refresh registers again.
    Detach();
    Refresh();
}

void CurveOrientationEditor::ShowSeamMarkers() {
    // Old markers go first, so a second refresh replaces them instead of adding a second set to
    // the document.
    RemoveMarkers();
    GeometryDatabase* document = GetGeometryDatabase();
    for (size_t i = 0; i < m_curves.size(); ++i) {
        // A curve without a record gets its marker at fraction 0, the start of its domain.
        const double seam = i < m_records.size() ? m_records[i].seam : 0;
        CComClassPtr<PointObject> marker(CreatePointObject(SeamPoint(m_curves[i].Get(), seam)));
        if (!marker)
            continue;
        if (document)
            document->AddObject(marker.Get());
        m_markers.push_back(marker);
    }
}

void CurveOrientationEditor::RemoveMarkers() {
    GeometryDatabase* document = GetGeometryDatabase();
    // A marker may have left the document by another route, so only those still in it are removed;
    // the references are dropped in either case.
    for (const CComClassPtr<PointObject>& marker : m_markers)
        if (document && marker->GetDatabaseState() == ObjectDatabaseState_InDatabase)
            document->RemoveObject(marker.Get());
    m_markers.clear();
}

int CurveOrientationEditor::FindMarker(const GeomObjectBase* object) const {
    for (size_t i = 0; i < m_markers.size(); ++i)
        if (object && static_cast<const GeomObjectBase*>(m_markers[i].Get()) == object)
            return static_cast<int>(i);
    return -1;
}

int CurveOrientationEditor::FindCurve(const GeomObjectBase* object) const {
    for (size_t i = 0; i < m_curves.size(); ++i)
        if (object && static_cast<const GeomObjectBase*>(m_curves[i].Get()) == object)
            return static_cast<int>(i);
    return -1;
}

bool CurveOrientationEditor::Highlight(GeomObjectBase* hit) {
    bool changed = false;
    // Flags are written only where they differ, so moving the mouse over the same object causes no
    // redraw. With a null hit no object matches and each one is cleared.
    auto set = [&](GeomObjectBase* object) {
        const bool on = object == hit;
        if (object->TestFlag(GeomObjectFlag_Highlighted) != on) {
            object->SetFlag(GeomObjectFlag_Highlighted, on);
            changed = true;
        }
    };
    for (const CComClassPtr<PointObject>& marker : m_markers)
        set(marker.Get());
    for (const CComClassPtr<Curve>& c : m_curves)
        set(c.Get());
    if (changed)
        InvalidateViewports();
    return changed;
}

namespace {

// The projection onto the segment is clamped to its ends: for a = (0, 0), b = (10, 0) and p = (13,
// 4) the raw 1.3 becomes 1 and the distance is 5. A segment of zero length is measured from a.
double SegmentDistance2d(const Point2d& p, const Point2d& a, const Point2d& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    const double s = l > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + s * dx), p.y - (a.y + s * dy));
}

} // namespace

GeomObjectBase* CurveOrientationEditor::HitTest(const ViewCamera& camera, double x, double y,
                                                double pickRadius) {
    if (m_records.empty())
        return nullptr;
    const Point2d click{x, y};
    GeomObjectBase* hit = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const CComClassPtr<PointObject>& marker : m_markers) {
        const Point3d p = marker->GetPoint();
        // A marker hidden by BeginSeamPick cannot be hit while its seam is being dragged.
        if (marker->IsHidden() || camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(p) < 0)
            continue;
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        const double d = std::hypot(s.x - x, s.y - y);
        if (d <= pickRadius && d < best)
            best = d, hit = marker.Get();
    }
    // Curves are tried only when no marker was hit. A marker lies on its own curve, so comparing
    // both by distance would often let the curve win.
    if (!hit)
        for (const CComClassPtr<Curve>& curve : m_curves)
            for (const auto& segment : curve->GetSegments()) {
                LinearizedCurve line;
                LinearizeCurveForDisplay(segment->GetIwCurve(), line);
                std::vector<Point2d> screen(line.points.size());
                camera.ProjectPoints(line.points.size(), line.points.data(), screen.data());
                for (size_t k = 0; k + 1 < screen.size(); ++k) {
                    // A piece is dropped only when both of its ends are behind the near plane; one
                    // that crosses the plane still counts.
                    if (camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(line.points[k]) < 0 &&
                        camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(line.points[k + 1]) < 0)
                        continue;
                    const double d = SegmentDistance2d(click, screen[k], screen[k + 1]);
                    if (d <= pickRadius && d < best)
                        best = d, hit = curve.Get();
                }
            }
    Highlight(hit);
    return hit;
}

bool CurveOrientationEditor::OnCurveClicked(size_t i) {
    // A flip needs exactly one record per curve, since otherwise index i could name another
    // curve's record. The seam pick below asks only that record i exists.
    if (i >= m_curves.size() || m_records.size() != m_curves.size())
        return false;
    m_records[i].flipped = !m_records[i].flipped;
    WriteBack();
    return true;
}

bool CurveOrientationEditor::BeginSeamPick(size_t i) {
    if (i >= m_markers.size())
        return false;
    m_markers[i]->SetFlag(GeomObjectFlag_Hidden, true);
    InvalidateViewports();
    return true;
}

bool CurveOrientationEditor::OnSeamPicked(size_t i, double t) {
    if (i >= m_curves.size() || i >= m_records.size())
        return false;
    const Curve* curve = m_curves[i].Get();
    const IwExtent1d d = curve->GetDomain();
    // Written as a negation so that a NaN length is refused along with zero, before the division.
    if (!(d.GetLength() > 0))
        return false;
    // On a domain of 2 to 6, t = 3 is stored as 0.25, while t = 7 is clamped to 6 and stored as 1.
    m_records[i].seam = (std::clamp(t, d.GetMin(), d.GetMax()) - d.GetMin()) / d.GetLength();
    if (i < m_markers.size()) {
        m_markers[i]->SetPoint(SeamPoint(curve, m_records[i].seam));
        m_markers[i]->SetFlag(GeomObjectFlag_Hidden, false);
    }
    IncrementDatabaseRevision();
    WriteBack();
    return true;
}

void CurveOrientationEditor::CancelSeamPick(size_t i) {
    if (i >= m_markers.size())
        return;
    m_markers[i]->SetFlag(GeomObjectFlag_Hidden, false);
    InvalidateViewports();
}

void CurveOrientationEditor::WriteBack() {
    if (!m_factory)
        return;
    // The list has to reach the factory before the update, or the factory would compute with the
    // previous orientations.
    m_factory->SetOrientationListInput(m_input, m_records);
    m_factory->Update();
}

void CurveOrientationEditor::End() {
    // With nothing left to undo the call returns at once, so End can be repeated, as Setup and the
    // destructor do.
    if (m_curves.empty() && m_markers.empty())
        return;
    // Highlight and the reselection below walk the curve and marker lists, so they have to run
    // before those are emptied.
    Highlight(nullptr);
    RemoveMarkers();
    for (const CComClassPtr<Curve>& c : m_curves)
        c->SetSelected(true);
    m_curves.clear();
    m_records.clear();
    InvalidateViewports();
}

void CurveOrientationEditor::Detach() {
    if (m_attached && m_factory)
        m_factory->DetachNotify(this);
    m_attached = false;
}
