// The script-visible ordered list of geometry objects: counted references in insertion order, duplicates
// and objects outside the document allowed. Filters and counters by kind, bulk property edits through
// late binding, the collectors program code pulls typed objects out with, and grouping by owner B-rep.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "com/Unknown.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/DocumentListInterfaces.h"

class BoundingBox3d;
class BRep;
class ConstructionLine;
class Curve;
class Face;
class GeomObjectBase;
class IwBrep;
class IwEdge;
class PointObject;

class ObjectList final : public MarshalMonitor<VynIDispatchImpl<IVynObjectList, IExternalConnection>> {
public:
    // IVynObjectList.
    HRESULT get_length(std::int32_t* count) override;
    HRESULT item(std::int32_t index, IVynGeomObject** object) override;
    HRESULT addObject(IVynGeomObject* object) override;
    HRESULT removeObject(IVynGeomObject* object) override;
    HRESULT removeObjectAt(std::int32_t index) override;
    HRESULT getBReps(IVynObjectList** list) override;
    HRESULT getSolids(IVynObjectList** list) override;
    HRESULT getOpenBReps(IVynObjectList** list) override;
    HRESULT getSingleFaceBReps(IVynObjectList** list) override;
    // The faces and the one face of each single-face B-rep, in list order.
    HRESULT getFaces(IVynObjectList** list) override;
    HRESULT getEdges(IVynObjectList** list) override;
    HRESULT getStandaloneCurves(IVynObjectList** list) override;
    HRESULT getCurves(IVynObjectList** list) override;
    HRESULT getPoints(IVynObjectList** list) override;
    HRESULT getConstructionLines(IVynObjectList** list) override;
    HRESULT getTopLevelObjects(IVynObjectList** list) override;
    HRESULT get_numBReps(std::int32_t* count) override;
    HRESULT get_numSolids(std::int32_t* count) override;
    HRESULT get_numOpenBReps(std::int32_t* count) override;
    HRESULT get_numSingleFaceBReps(std::int32_t* count) override;
    // Faces and single-face B-reps.
    HRESULT get_numFaces(std::int32_t* count) override;
    HRESULT get_numEdges(std::int32_t* count) override;
    HRESULT get_numStandaloneCurves(std::int32_t* count) override;
    HRESULT get_numCurves(std::int32_t* count) override;
    HRESULT get_numPoints(std::int32_t* count) override;
    HRESULT get_numConstructionLines(std::int32_t* count) override;
    HRESULT get_numTopLevelObjects(std::int32_t* count) override;
    HRESULT lockSelection() override;
    HRESULT unlockSelection() override;
    // Puts the named property on every item through its IDispatch; failures of single items are ignored.
    HRESULT setProperty(BSTR name, const Variant& value) override;
    // Negates the named property of every item where it reads as a VT_BOOL.
    HRESULT invertProperty(BSTR name) override;
    // Calls the named method without arguments on every item; results and failures are ignored.
    HRESULT callMethod(BSTR name) override;
    HRESULT sortBySelectionOrder() override;
    // The union of the items' boxes; an empty list (or one without a valid box) gives an empty box, whose
    // min and max answer E_FAIL.
    HRESULT getBoundingBox(IVynBoundingBox** box) override;
    // The same from each item's tight box in the world frame.
    HRESULT getHighAccuracyBoundingBox(IVynBoundingBox** box) override;

    void Add(IVynGeomObject* object) { m_items.emplace_back(object); }
    const std::vector<ComPtr<IVynGeomObject>>& Items() const { return m_items; }
    std::size_t GetLength() const { return m_items.size(); }

    // A stable sort by selection stamp, oldest selection first.
    void SortBySelectionOrder();
    // The union of the items' valid boxes; false (and an invalid box) when none is valid.
    bool ComputeBoundingBox(BoundingBox3d* box) const;
    // True when the list is not empty and every item is selected by a click.
    bool AllSelectedByClick() const;

    std::int32_t CountBReps() const;
    std::int32_t CountSolids() const;
    std::int32_t CountOpenBReps() const;
    std::int32_t CountSingleFaceBReps() const;
    std::int32_t CountFacesAndSingleFaceBReps() const;
    std::int32_t CountEdges() const;
    std::int32_t CountStandaloneCurves() const;
    std::int32_t CountCurves() const;
    std::int32_t CountPoints() const;
    std::int32_t CountConstructionLines() const;
    std::int32_t CountTopLevelObjects() const;

    // Collectors: append the program objects of the kind in list order (the vector is reserved for its
    // size plus the list's length first); true when at least one was appended.
    bool CollectObjects(std::vector<GeomObjectBase*>& out) const;
    bool CollectBReps(std::vector<BRep*>& out) const;
    bool CollectSolids(std::vector<BRep*>& out) const;
    bool CollectOpenBReps(std::vector<BRep*>& out) const;
    bool CollectSingleFaceBReps(std::vector<BRep*>& out) const;
    // With the flag also the one face of each single-face B-rep.
    bool CollectFaces(std::vector<Face*>& out, bool singleFaceBReps) const;
    bool CollectEdges(std::vector<Curve*>& out) const;
    bool CollectStandaloneCurves(std::vector<Curve*>& out) const;
    bool CollectCurves(std::vector<Curve*>& out) const;
    bool CollectPointObjects(std::vector<PointObject*>& out) const;
    bool CollectConstructionLines(std::vector<ConstructionLine*>& out) const;
    bool CollectTopLevelObjects(std::vector<IVynGeomObject*>& out) const;

private:
    HRESULT ComputeScriptBox(bool tight, IVynBoundingBox** box) const;

    std::vector<ComPtr<IVynGeomObject>> m_items;
};

// A new empty list (null when memory runs out).
ComPtr<ObjectList> CreateObjectList();
// A new list of the objects' scripting interfaces, in order; null items are skipped.
ComPtr<ObjectList> CreateObjectListFromVector(const std::vector<GeomObjectBase*>& objects);
// A new list holding the items of another list (a script's or ours), in order.
ComPtr<ObjectList> CreateObjectListFromList(IVynObjectList* list);

// Faces or edge curves grouped by owner B-rep: ordered by the owner's address, elements in input order.
using FaceGroups = std::map<BRep*, std::vector<Face*>>;
using EdgeGroups = std::map<BRep*, std::vector<Curve*>>;
void GroupFacesByOwnerBRep(const std::vector<Face*>& faces, FaceGroups& groups);
// Curves without an owner B-rep are skipped.
void GroupEdgesByOwnerBRep(const std::vector<Curve*>& edges, EdgeGroups& groups);
void GroupEdgeArrayByOwnerBRep(Curve* const* edges, std::size_t count, EdgeGroups& groups);

// A copy of the owner's kernel B-rep with the map from each listed edge curve's kernel edge to the copy's
// edge at the same position; null (and an empty map) when the copy's edge count differs or the owner has
// no kernel B-rep.
IwBrep* CopyOwnerBRepMappingEdges(const EdgeGroups::value_type& group, std::map<IwEdge*, IwEdge*>& edgeMap);
