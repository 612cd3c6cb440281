/*
 * Holds geometry objects as counted scripting interfaces and sorts them by kind. To test an item,
 * the code resolves it to its program object and passes that to a small predicate; shared helpers
 * turn the answers into a new list, a count or an array of typed pointers. Bulk property edits and
 * method calls go back to the items by name, over a copy of the list because they may run script
 * code. Bounding boxes are merged from the items' valid boxes. The free functions at the end build
 * lists and group faces and edges by owner B-rep.
 */
#include "document/ObjectList.h"

#include <algorithm>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/topo/IwBrep.h"

namespace {

using KindTest = bool (*)(const GeomObjectBase*);

// These wrappers give the kind predicates the one signature of KindTest, so Count, Filter and
// Collect can take any of them as a plain function pointer.
bool IsBRep(const GeomObjectBase* o) {
    return IsBRepObject(o);
}
bool IsSolid(const GeomObjectBase* o) {
    return IsSolidObject(o);
}
bool IsOpenBRep(const GeomObjectBase* o) {
    return IsOpenBRepObject(o);
}
bool IsSingleFaceBRep(const GeomObjectBase* o) {
    return IsSingleFaceBRepObject(o);
}
bool IsFace(const GeomObjectBase* o) {
    return IsFaceObject(o);
}
bool IsEdge(const GeomObjectBase* o) {
    return IsBRepEdgeCurve(o);
}
bool IsStandaloneCurve(const GeomObjectBase* o) {
    return IsStandaloneCurveObject(o);
}
bool IsCurve(const GeomObjectBase* o) {
    return IsCurveObject(o);
}
bool IsPoint(const GeomObjectBase* o) {
    return IsPointObject(o);
}
bool IsConstructionLine(const GeomObjectBase* o) {
    return IsConstructionLineObject(o);
}
bool IsTopLevel(const GeomObjectBase* o) {
    return IsTopLevelGeomObject(o);
}

// Loops that call into the result check it for null first, while Count, Filter and Collect pass it
// straight to the kind test, so a test added above has to answer for null as well.
GeomObjectBase* ProgramObject(const ComPtr<IVynGeomObject>& item) {
    return GetGeomObjectBaseOf(item.Get());
}

// The one face of a single-face B-rep, else null.
Face* SingleFaceOf(GeomObjectBase* o) {
    // The test has to come first: it is what justifies both the cast to BRep and taking front() of
    // the face list.
    return IsSingleFaceBRep(o) ? static_cast<BRep*>(o)->GetFaces().front() : nullptr;
}

// An object listed twice is counted twice, which keeps the counts in step with the lists Filter
// makes.
std::int32_t Count(const std::vector<ComPtr<IVynGeomObject>>& items, KindTest test) {
    std::int32_t n = 0;
    for (const auto& item : items)
        n += test(ProgramObject(item)) ? 1 : 0;
    return n;
}

HRESULT PutCount(std::int32_t value, std::int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = value;
    return S_OK;
}

// A new list of the items that pass the test, handed out with one reference.
HRESULT Filter(const std::vector<ComPtr<IVynGeomObject>>& items, KindTest test, bool singleFaces,
               IVynObjectList** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The caller's pointer is already null at this point, so running out of memory does not leave
    // an old value in it.
    ComPtr<ObjectList> list = CreateObjectList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const auto& item : items) {
        GeomObjectBase* o = ProgramObject(item);
        // The single-face step is tried only for items that fail the test. For a face F, a B-rep
        // of six faces and a single-face B-rep with face G, getFaces gives F, G.
        if (test(o))
            list->Add(item.Get());
        else if (singleFaces)
            if (Face* face = SingleFaceOf(o))
                list->Add(ToIVynGeomObject(face));
    }
    *out = list.Detach();
    return S_OK;
}

// The static_cast checks nothing, so the test passed in must accept only objects that really are a
// T; a mismatched pair would still compile. The appended pointers carry no reference and stay
// valid only while this list or another owner keeps the objects.
template <class T>
bool Collect(const std::vector<ComPtr<IVynGeomObject>>& items, KindTest test, std::vector<T*>& out) {
    out.reserve(out.size() + items.size());
    // The vector may arrive with entries from earlier calls, so success is judged by growth: 3
    // entries before and 3 after gives false although the vector is not empty.
    const std::size_t before = out.size();
    for (const auto& item : items) {
        GeomObjectBase* o = ProgramObject(item);
        if (test(o))
            out.push_back(static_cast<T*>(o));
    }
    return out.size() > before;
}

bool HasName(BSTR name) {
    // SysStringLen gives 0 for a null BSTR as well as for an empty one, so this one test refuses
    // both.
    return SysStringLen(name) != 0;
}

} // namespace

HRESULT ObjectList::get_length(std::int32_t* count) {
    return PutCount(static_cast<std::int32_t>(m_items.size()), count);
}

HRESULT ObjectList::item(std::int32_t index, IVynGeomObject** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // With three items, 0 to 2 are accepted, while -1 and 3 give E_INVALIDARG with the output
    // already null. The sign is tested before the cast, which would turn -1 into a huge unsigned
    // value.
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    // CopyTo adds a reference for the caller, who has to release it.
    return m_items[index].CopyTo(object);
}

HRESULT ObjectList::addObject(IVynGeomObject* object) {
    // Add appends without this check, so program code calling it has to keep null out itself.
    if (!object)
        return E_INVALIDARG;
    m_items.emplace_back(object);
    return S_OK;
}

HRESULT ObjectList::removeObject(IVynGeomObject* object) {
    // Matches by interface pointer and drops every occurrence: removing A from A, B, A leaves B.
    // An object that is not listed changes nothing and still gives S_OK.
    std::erase_if(m_items, [&](const ComPtr<IVynGeomObject>& item) { return item.Get() == object; });
    return S_OK;
}

HRESULT ObjectList::removeObjectAt(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    // Later items move down by one: after removing index 1 from A, B, C, index 1 is C. Removing
    // several by index therefore works best from the highest down.
    m_items.erase(m_items.begin() + index);
    return S_OK;
}

HRESULT ObjectList::getBReps(IVynObjectList** list) {
    return Filter(m_items, IsBRep, false, list);
}
HRESULT ObjectList::getSolids(IVynObjectList** list) {
    return Filter(m_items, IsSolid, false, list);
}
HRESULT ObjectList::getOpenBReps(IVynObjectList** list) {
    return Filter(m_items, IsOpenBRep, false, list);
}
HRESULT ObjectList::getSingleFaceBReps(IVynObjectList** list) {
    return Filter(m_items, IsSingleFaceBRep, false, list);
}
HRESULT ObjectList::getFaces(IVynObjectList** list) {
    // The only filter that passes true for singleFaces. CountFacesAndSingleFaceBReps follows the
    // same rule for get_numFaces, so the two have to change together.
    return Filter(m_items, IsFace, true, list);
}
HRESULT ObjectList::getEdges(IVynObjectList** list) {
    return Filter(m_items, IsEdge, false, list);
}
HRESULT ObjectList::getStandaloneCurves(IVynObjectList** list) {
    return Filter(m_items, IsStandaloneCurve, false, list);
}
HRESULT ObjectList::getCurves(IVynObjectList** list) {
    return Filter(m_items, IsCurve, false, list);
}
HRESULT ObjectList::getPoints(IVynObjectList** list) {
    return Filter(m_items, IsPoint, false, list);
}
HRESULT ObjectList::getConstructionLines(IVynObjectList** list) {
    return Filter(m_items, IsConstructionLine, false, list);
}
HRESULT ObjectList::getTopLevelObjects(IVynObjectList** list) {
    return Filter(m_items, IsTopLevel, false, list);
}

HRESULT ObjectList::get_numBReps(std::int32_t* count) {
    return PutCount(CountBReps(), count);
}
HRESULT ObjectList::get_numSolids(std::int32_t* count) {
    return PutCount(CountSolids(), count);
}
HRESULT ObjectList::get_numOpenBReps(std::int32_t* count) {
    return PutCount(CountOpenBReps(), count);
}
HRESULT ObjectList::get_numSingleFaceBReps(std::int32_t* count) {
    return PutCount(CountSingleFaceBReps(), count);
}
HRESULT ObjectList::get_numFaces(std::int32_t* count) {
    return PutCount(CountFacesAndSingleFaceBReps(), count);
}
HRESULT ObjectList::get_numEdges(std::int32_t* count) {
    return PutCount(CountEdges(), count);
}
HRESULT ObjectList::get_numStandaloneCurves(std::int32_t* count) {
    return PutCount(CountStandaloneCurves(), count);
}
HRESULT ObjectList::get_numCurves(std::int32_t* count) {
    return PutCount(CountCurves(), count);
}
HRESULT ObjectList::get_numPoints(std::int32_t* count) {
    return PutCount(CountPoints(), count);
}
HRESULT ObjectList::get_numConstructionLines(std::int32_t* count) {
    return PutCount(CountConstructionLines(), count);
}
HRESULT ObjectList::get_numTopLevelObjects(std::int32_t* count) {
    return PutCount(CountTopLevelObjects(), count);
}

HRESULT ObjectList::lockSelection() {
    // The lock is set on the objects, not on this list, so it also holds for them in other lists.
    // Items without a program object are passed over.
    for (const auto& item : m_items)
        if (GeomObjectBase* o = ProgramObject(item))
            o->SetSelectionLocked(true);
    return S_OK;
}

HRESULT ObjectList::unlockSelection() {
    for (const auto& item : m_items)
        if (GeomObjectBase* o = ProgramObject(item))
            o->SetSelectionLocked(false);
    return S_OK;
}

HRESULT ObjectList::setProperty(BSTR name, const Variant& value) {
    if (!HasName(name))
        return E_INVALIDARG;
    // A copy: an item's setter may edit this list through a script.
    const std::vector<ComPtr<IVynGeomObject>> items = m_items;
    // The copy also holds a reference to each item, so one that is removed from the list midway
    // stays alive until the loop is done.
    for (const auto& item : items)
        (void)PutPropertyByName(item.Get(), BStrView(name), value);
    return S_OK;
}

HRESULT ObjectList::invertProperty(BSTR name) {
    if (!HasName(name))
        return E_INVALIDARG;
    // Copied for the same reason as in setProperty: a getter or setter that edits m_items would
    // invalidate a loop running over it directly.
    const std::vector<ComPtr<IVynGeomObject>> items = m_items;
    for (const auto& item : items) {
        Variant value;
        // Items without the property, or with another type under that name, are left alone. Each
        // item is flipped from its own value, so true, false becomes false, true. Comparing
        // boolVal with 0 below treats VARIANT_TRUE, which is -1, and any other non-zero value as
        // true.
        if (FAILED(GetPropertyByName(item.Get(), BStrView(name), &value)) || value.vt != VT_BOOL)
            continue;
        (void)PutPropertyByName(item.Get(), BStrView(name), Variant::Bool(value.boolVal == 0));
    }
    return S_OK;
}

HRESULT ObjectList::callMethod(BSTR name) {
    if (!HasName(name))
        return E_INVALIDARG;
    // A called method may well take its own object out of this list; the copy keeps both the loop
    // and that object valid.
    const std::vector<ComPtr<IVynGeomObject>> items = m_items;
    for (const auto& item : items) {
        Variant result;
        (void)InvokeByName(item.Get(), BStrView(name), DISPATCH_METHOD, nullptr, 0, &result);
    }
    return S_OK;
}

HRESULT ObjectList::sortBySelectionOrder() {
    SortBySelectionOrder();
    return S_OK;
}

HRESULT ObjectList::getBoundingBox(IVynBoundingBox** box) {
    return ComputeScriptBox(false, box);
}

HRESULT ObjectList::getHighAccuracyBoundingBox(IVynBoundingBox** box) {
    return ComputeScriptBox(true, box);
}

// Serves both script methods. The tight branch asks each item for its box in the world frame, the
// other reuses ComputeBoundingBox; in both, an item that fails or reports an invalid box adds
// nothing.
HRESULT ObjectList::ComputeScriptBox(bool tight, IVynBoundingBox** box) const {
    if (!box)
        return E_POINTER;
    *box = nullptr;
    BoundingBox3d total;
    if (tight) {
        const ParamPlane world = MakeWorldFrame();
        for (const auto& item : m_items) {
            GeomObjectBase* o = ProgramObject(item);
            // Declared inside the loop so that the extent of one item cannot carry over to the
            // next.
            BoundingBox3d one;
            if (o && o->GetBoundingBoxInFrame(&one, world) && one.valid)
                total.AddBox(one);
        }
    } else {
        // The return value can be dropped because total.valid gives the same answer and is read
        // below.
        ComputeBoundingBox(&total);
    }
    // No valid item box gives an empty box, not one around the origin: a caller that grows its own box by
    // this one must not take in a point the objects never reach.
    if (total.valid)
        total.UpdateCorners();
    return CreateScriptBoundingBox(total, box);
}

void ObjectList::SortBySelectionOrder() {
    // An item without a program object gets stamp 0 and sorts ahead of higher stamps: 7, none, 3
    // comes out as none, 3, 7. Items that share a stamp keep their order, so sorting twice changes
    // nothing.
    auto stamp = [](const ComPtr<IVynGeomObject>& item) -> std::uint32_t {
        GeomObjectBase* o = GetGeomObjectBaseOf(item.Get());
        return o ? o->GetSelectionBlock().stamp : 0;
    };
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const auto& a, const auto& b) { return stamp(a) < stamp(b); });
}

bool ObjectList::ComputeBoundingBox(BoundingBox3d* box) const {
    BoundingBox3d total;
    for (const auto& item : m_items) {
        GeomObjectBase* o = ProgramObject(item);
        BoundingBox3d one;
        if (o && o->GetBoundingBox(&one) && one.valid)
            total.AddBox(one);
    }
    if (total.valid)
        total.UpdateCorners();
    // A caller that wants only the yes or no may pass null. Otherwise the box is written even when
    // the answer is false, so no earlier value survives in it.
    if (box)
        *box = total;
    return total.valid;
}

bool ObjectList::AllSelectedByClick() const {
    // Needed because the loop below only looks for a counterexample and would answer true for an
    // empty list. An item without a program object counts as one.
    if (m_items.empty())
        return false;
    for (const auto& item : m_items) {
        GeomObjectBase* o = ProgramObject(item);
        if (!o || !o->IsSelected() || o->GetSelectionBlock().method != SelectionMethod_Click)
            return false;
    }
    return true;
}

std::int32_t ObjectList::CountBReps() const {
    return Count(m_items, IsBRep);
}
std::int32_t ObjectList::CountSolids() const {
    return Count(m_items, IsSolid);
}
std::int32_t ObjectList::CountOpenBReps() const {
    return Count(m_items, IsOpenBRep);
}
std::int32_t ObjectList::CountSingleFaceBReps() const {
    return Count(m_items, IsSingleFaceBRep);
}
std::int32_t ObjectList::CountFacesAndSingleFaceBReps() const {
    // The lambda captures nothing, which is what lets it convert to the function pointer type
    // KindTest.
    return Count(m_items, [](const GeomObjectBase* o) { return IsFace(o) || IsSingleFaceBRep(o); });
}
std::int32_t ObjectList::CountEdges() const {
    return Count(m_items, IsEdge);
}
std::int32_t ObjectList::CountStandaloneCurves() const {
    return Count(m_items, IsStandaloneCurve);
}
std::int32_t ObjectList::CountCurves() const {
    return Count(m_items, IsCurve);
}
std::int32_t ObjectList::CountPoints() const {
    return Count(m_items, IsPoint);
}
std::int32_t ObjectList::CountConstructionLines() const {
    return Count(m_items, IsConstructionLine);
}
std::int32_t ObjectList::CountTopLevelObjects() const {
    return Count(m_items, IsTopLevel);
}

bool ObjectList::CollectObjects(std::vector<GeomObjectBase*>& out) const {
    out.reserve(out.size() + m_items.size());
    for (const auto& item : m_items)
        if (GeomObjectBase* o = ProgramObject(item))
            out.push_back(o);
    return !m_items.empty();
}
bool ObjectList::CollectBReps(std::vector<BRep*>& out) const {
    return Collect(m_items, IsBRep, out);
}
bool ObjectList::CollectSolids(std::vector<BRep*>& out) const {
    return Collect(m_items, IsSolid, out);
}
bool ObjectList::CollectOpenBReps(std::vector<BRep*>& out) const {
    return Collect(m_items, IsOpenBRep, out);
}
bool ObjectList::CollectSingleFaceBReps(std::vector<BRep*>& out) const {
    return Collect(m_items, IsSingleFaceBRep, out);
}
bool ObjectList::CollectFaces(std::vector<Face*>& out, bool singleFaceBReps) const {
    out.reserve(out.size() + m_items.size());
    const std::size_t before = out.size();
    for (const auto& item : m_items) {
        GeomObjectBase* o = ProgramObject(item);
        // Collect does not fit here: for a single-face B-rep the pointer to append is its face,
        // not the item itself.
        if (IsFace(o))
            out.push_back(static_cast<Face*>(o));
        else if (singleFaceBReps)
            if (Face* face = SingleFaceOf(o))
                out.push_back(face);
    }
    return out.size() > before;
}
bool ObjectList::CollectEdges(std::vector<Curve*>& out) const {
    return Collect(m_items, IsEdge, out);
}
bool ObjectList::CollectStandaloneCurves(std::vector<Curve*>& out) const {
    return Collect(m_items, IsStandaloneCurve, out);
}
bool ObjectList::CollectCurves(std::vector<Curve*>& out) const {
    return Collect(m_items, IsCurve, out);
}
bool ObjectList::CollectPointObjects(std::vector<PointObject*>& out) const {
    return Collect(m_items, IsPoint, out);
}
bool ObjectList::CollectConstructionLines(std::vector<ConstructionLine*>& out) const {
    return Collect(m_items, IsConstructionLine, out);
}
bool ObjectList::CollectTopLevelObjects(std::vector<IVynGeomObject*>& out) const {
    out.reserve(out.size() + m_items.size());
    const std::size_t before = out.size();
    for (const auto& item : m_items)
        if (IsTopLevel(ProgramObject(item)))
            out.push_back(item.Get());
    return out.size() > before;
}

ComPtr<ObjectList> CreateObjectList() {
    return MakeCom<ObjectList>();
}

ComPtr<ObjectList> CreateObjectListFromVector(const std::vector<GeomObjectBase*>& objects) {
    ComPtr<ObjectList> list = CreateObjectList();
    if (!list)
        return list;
    for (GeomObjectBase* object : objects)
        if (IVynGeomObject* iface = ToIVynGeomObject(object))
            list->Add(iface);
    return list;
}

ComPtr<ObjectList> CreateObjectListFromList(IVynObjectList* source) {
    ComPtr<ObjectList> list = CreateObjectList();
    if (!list || !source)
        return list;
    std::int32_t count = 0;
    // A source that is null or cannot report its length gives an empty list, so a null result
    // means only that the list could not be created.
    if (FAILED(source->get_length(&count)))
        return list;
    // Reads through the interface because the source need not be an ObjectList. An item that fails
    // or comes back null is skipped, so the result can be shorter than the source.
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeomObject> item;
        if (SUCCEEDED(source->item(i, &item)) && item)
            list->Add(item.Get());
    }
    return list;
}

// The map is added to and not cleared, so several calls can build up one grouping. An owner's
// entry is created together with its first face; faces without an owner are left out.
void GroupFacesByOwnerBRep(const std::vector<Face*>& faces, FaceGroups& groups) {
    for (Face* face : faces)
        if (face && face->GetOwner())
            groups[face->GetOwner()].push_back(face);
}

void GroupEdgesByOwnerBRep(const std::vector<Curve*>& edges, EdgeGroups& groups) {
    GroupEdgeArrayByOwnerBRep(edges.data(), edges.size(), groups);
}

// Edges e1 and e3 of owner P and e2 of owner Q give the groups P: e1, e3 and Q: e2. With a count
// of 0 the array pointer is not touched.
void GroupEdgeArrayByOwnerBRep(Curve* const* edges, std::size_t count, EdgeGroups& groups) {
    for (std::size_t i = 0; i < count; ++i)
        if (BRep* owner = AsBRep(GetCurveOwnerBRep(edges[i])))
            groups[owner].push_back(edges[i]);
}

// Pairs edges purely by position, so it relies on the copy listing its edges in the owner's order.
// The caller owns the returned B-rep and has to delete it. The map is cleared before anything can
// fail, so entries of an earlier group do not linger.
IwBrep* CopyOwnerBRepMappingEdges(const EdgeGroups::value_type& group, std::map<IwEdge*, IwEdge*>& edgeMap) {
    edgeMap.clear();
    const BRep* owner = group.first;
    if (!owner || !owner->GetIwBrep())
        return nullptr;
    IwBrep* copy = CopyBrep(owner->GetIwBrep());
    if (!copy)
        return nullptr;
    IwTArray<IwEdge*> ownerEdges, copyEdges;
    owner->GetIwBrep()->GetEdges(ownerEdges);
    copy->GetEdges(copyEdges);
    // Different counts mean positions no longer correspond; the copy is not yet handed out, so it
    // has to be deleted here.
    if (ownerEdges.GetSize() != copyEdges.GetSize()) {
        delete copy;
        return nullptr;
    }
    for (Curve* curve : group.second) {
        IwEdge* edge = curve ? curve->GetEdge() : nullptr;
        std::size_t at = 0;
        // If the owner lists e0, e1, e2 and the copy c0, c1, c2, a curve on e2 is found at 2 and
        // maps e2 to c2. Curves without a kernel edge, or with one the owner does not list, get no
        // entry, so callers should expect gaps.
        if (edge && ownerEdges.FindElement(edge, at))
            edgeMap[edge] = copyEdges[at];
    }
    return copy;
}
