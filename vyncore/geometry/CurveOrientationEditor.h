// The orientation editor: while a loft, sweep or blend factory waits, the user flips section curves and
// drags the seams of closed ones. It reads and writes the factory's orientation-list input, shows one seam
// marker (a point object in the document) per closed curve and updates the factory after each change.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/CComClassPtr.h"
#include "geometry/CurveOrientation.h"

class Curve;
class GeomObjectBase;
class PointObject;
struct ViewCamera;

// Called by a factory after it updated.
class OrientationListListener {
public:
    virtual void OnFactoryUpdated() = 0;

protected:
    ~OrientationListListener() = default;
};

// The factory side the editor needs: its orientation-list input by index, its update and its listeners.
class OrientationListFactory {
public:
    // Appends the records of the input's list; true when out is not empty afterwards.
    virtual bool GetOrientationListInput(int input, std::vector<CurveOrientationData>& out) = 0;
    virtual void SetOrientationListInput(int input, const std::vector<CurveOrientationData>& records) = 0;
    virtual void Update() = 0;
    virtual void AttachNotify(OrientationListListener* listener) = 0;
    virtual void DetachNotify(OrientationListListener* listener) = 0;

protected:
    ~OrientationListFactory() = default;
};

class CurveOrientationEditor final : public OrientationListListener {
public:
    CurveOrientationEditor() = default;
    // Ends the editing and detaches from the factory.
    ~CurveOrientationEditor();
    CurveOrientationEditor(const CurveOrientationEditor&) = delete;
    CurveOrientationEditor& operator=(const CurveOrientationEditor&) = delete;

    // Keeps the curves (null entries are skipped), the factory and its input index, then refreshes; false
    // (nothing kept) without curves or factory.
    bool Setup(const std::vector<Curve*>& curves, OrientationListFactory* factory, int input);
    // Reads the factory's records: with records every curve is deselected and, when all curves are closed,
    // a seam marker per curve goes into the document; without records yet the editor waits for the
    // factory's next update and refreshes then.
    void Refresh();

    // The object under a click: markers are looked for first (the caller's pick order), then curves.
    int FindMarker(const GeomObjectBase* object) const;
    int FindCurve(const GeomObjectBase* object) const;
    // Highlights the object and clears the highlight of every other marker and curve (null clears all).
    // True when any highlight changed.
    bool Highlight(GeomObjectBase* hit);
    // The object under the window point (x, y): with records present, the nearest seam marker within
    // pickRadius pixels (markers behind the near plane skipped), else the nearest curve whose drawn
    // polyline passes within pickRadius; it is highlighted and every other one unhighlighted. Null when
    // nothing is hit or there are no records.
    GeomObjectBase* HitTest(const ViewCamera& camera, double x, double y, double pickRadius);

    // A click on curve i: its flipped flag toggles (with one record per curve), the list goes back to the
    // factory and the factory updates. False when nothing changed.
    bool OnCurveClicked(std::size_t i);
    // The user starts dragging marker i: it is hidden until the pick ends.
    bool BeginSeamPick(std::size_t i);
    // The pick on curve i ended at parameter t: the seam becomes its fraction of the curve's domain
    // (clamped), the marker moves there and shows again, the document's revision advances, and the list
    // goes back to the factory, which updates. False when there is no such record.
    bool OnSeamPicked(std::size_t i, double t);
    // The pick was abandoned: the marker shows again.
    void CancelSeamPick(std::size_t i);

    // The wait ended: highlight cleared, markers taken out of the document, curves selected again, lists
    // emptied.
    void End();

    const std::vector<CurveOrientationData>& GetRecords() const { return m_records; }
    const std::vector<CComClassPtr<PointObject>>& GetMarkers() const { return m_markers; }
    bool AllClosed() const { return m_allClosed; }
    bool IsWaitingForRecords() const { return m_attached; }

    void OnFactoryUpdated() override;

private:
    void ShowSeamMarkers();
    void RemoveMarkers();
    void WriteBack();
    void Detach();

    std::vector<CComClassPtr<Curve>> m_curves;
    std::vector<CComClassPtr<PointObject>> m_markers;
    std::vector<CurveOrientationData> m_records;
    OrientationListFactory* m_factory = nullptr;
    int m_input = 0;
    bool m_allClosed = false;
    bool m_attached = false;
};
