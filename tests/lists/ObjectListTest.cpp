// Object lists: item access and removal, kind filters and counters, bulk edits through late binding,
// selection order, boxes, collectors and grouping by owner B-rep.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "document/ObjectList.h"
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

// The -1 start makes a call that writes nothing stand out, and makes the loop in Contents run zero
// times.
std::int32_t Length(IVynObjectList* list) {
    std::int32_t n = -1;
    EXPECT_EQ(list->get_length(&n), S_OK);
    return n;
}

// Reads the list through its script interface and returns bare pointers, so comparisons are by
// object identity and order. Each ComPtr lets go at the end of its pass; the caller must keep the
// objects alive.
std::vector<GeomObjectBase*> Contents(IVynObjectList* list) {
    std::vector<GeomObjectBase*> out;
    for (std::int32_t i = 0; i < Length(list); ++i) {
        ComPtr<IVynGeomObject> item;
        EXPECT_EQ(list->item(i, &item), S_OK);
        out.push_back(GetGeomObjectBaseOf(item.Get()));
    }
    return out;
}

// One object of every kind the filters tell apart.
struct Mixed : ::testing::Test {
    // The box is the closed solid and the sheet the open B-rep with a single face. The filters
    // tell them apart by these traits.
    CComClassPtr<BRep> box{CreateBoxObject(ParamPlane(), 1, 2, 3)};
    CComClassPtr<BRep> sheet{CreatePlaneObject(ParamPlane(), 4, 4)};
    CComClassPtr<Curve> polyline;
    CComClassPtr<PointObject> point{CreatePointObject({7, 8, 9})};
    CComClassPtr<ConstructionLine> line{CreateConstructionLine({{0, 0, 0}, {1, 0, 0}}, false)};
    ComPtr<ObjectList> list = CreateObjectList();
    // Plain pointers into the box, good for as long as the fixture holds it.
    Face* boxFace = nullptr;
    Curve* boxEdge = nullptr;

    void SetUp() override {
        const Point3d corners[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
        polyline = CComClassPtr<Curve>(CreatePolylineObject(corners, 3));
        // Must come before the next lines, which dereference the box.
        ASSERT_TRUE(box && sheet && polyline && point && line && list);
        boxFace = box->GetFaces()[2];
        boxEdge = box->GetEdgeCurves()[5];
        // Seven items, in the order the expected results below depend on: box, sheet, box face,
        // box edge, polyline, point, construction line.
        for (GeomObjectBase* o : std::vector<GeomObjectBase*>{box.Get(), sheet.Get(), boxFace, boxEdge,
                                                              polyline.Get(), point.Get(), line.Get()})
            list->Add(ToIVynGeomObject(o));
    }
};

// Runs each filter beside its counter, so a kind test changed in one but not in the other shows up
// as a mismatch.
TEST_F(Mixed, FiltersAndCountersAgreeByKind) {
    using Getter = HRESULT (ObjectList::*)(IVynObjectList**);
    using Counter = HRESULT (ObjectList::*)(std::int32_t*);
    struct Case {
        const char* name;
        Getter get;
        Counter count;
        std::vector<GeomObjectBase*> expected;
    };
    // This face was not added to the list itself; it stands for the sheet wherever single-face
    // B-reps count as faces.
    Face* sheetFace = sheet->GetFaces().front();
    // Expected items are in list order. The sheet precedes the box face in the list, so its face
    // comes first under "faces"; "top level" drops the box face and box edge, leaving five of the
    // seven.
    const Case cases[] = {
        {"breps", &ObjectList::getBReps, &ObjectList::get_numBReps, {box.Get(), sheet.Get()}},
        {"solids", &ObjectList::getSolids, &ObjectList::get_numSolids, {box.Get()}},
        {"open breps", &ObjectList::getOpenBReps, &ObjectList::get_numOpenBReps, {sheet.Get()}},
        {"single-face breps",
         &ObjectList::getSingleFaceBReps,
         &ObjectList::get_numSingleFaceBReps,
         {sheet.Get()}},
        // A single-face B-rep counts with its face, in list order.
        {"faces", &ObjectList::getFaces, &ObjectList::get_numFaces, {sheetFace, boxFace}},
        {"edges", &ObjectList::getEdges, &ObjectList::get_numEdges, {boxEdge}},
        {"standalone curves",
         &ObjectList::getStandaloneCurves,
         &ObjectList::get_numStandaloneCurves,
         {polyline.Get()}},
        {"curves", &ObjectList::getCurves, &ObjectList::get_numCurves, {boxEdge, polyline.Get()}},
        {"points", &ObjectList::getPoints, &ObjectList::get_numPoints, {point.Get()}},
        {"construction lines",
         &ObjectList::getConstructionLines,
         &ObjectList::get_numConstructionLines,
         {line.Get()}},
        {"top level",
         &ObjectList::getTopLevelObjects,
         &ObjectList::get_numTopLevelObjects,
         {box.Get(), sheet.Get(), polyline.Get(), point.Get(), line.Get()}},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        ComPtr<IVynObjectList> filtered;
        ASSERT_EQ((list.Get()->*c.get)(&filtered), S_OK);
        EXPECT_EQ(Contents(filtered.Get()), c.expected);
        // Preset to a value no count can have, so a counter that returns S_OK without writing
        // fails the comparison.
        std::int32_t n = -1;
        ASSERT_EQ((list.Get()->*c.count)(&n), S_OK);
        EXPECT_EQ(n, static_cast<std::int32_t>(c.expected.size()));
        EXPECT_EQ((list.Get()->*c.get)(nullptr), E_POINTER);
        EXPECT_EQ((list.Get()->*c.count)(nullptr), E_POINTER);
    }
}

TEST_F(Mixed, CollectorsAppendTypedObjectsInListOrder) {
    // The leading null must survive the first call, which shows that collectors append and do not
    // clear their output.
    std::vector<Face*> faces{nullptr};
    EXPECT_TRUE(list->CollectFaces(faces, true));
    EXPECT_EQ(faces, (std::vector<Face*>{nullptr, sheet->GetFaces().front(), boxFace}));
    faces.clear();
    // With false, the sheet no longer contributes its face and just the face object listed itself
    // remains.
    EXPECT_TRUE(list->CollectFaces(faces, false));
    EXPECT_EQ(faces, (std::vector<Face*>{boxFace}));
    std::vector<BRep*> solids;
    EXPECT_TRUE(list->CollectSolids(solids));
    EXPECT_EQ(solids, (std::vector<BRep*>{box.Get()}));
    std::vector<Curve*> curves;
    EXPECT_TRUE(list->CollectCurves(curves));
    EXPECT_EQ(curves, (std::vector<Curve*>{boxEdge, polyline.Get()}));
    std::vector<IVynGeomObject*> top;
    EXPECT_TRUE(list->CollectTopLevelObjects(top));
    // Seven items less the box face and the box edge, which belong to the box.
    EXPECT_EQ(top.size(), 5u);

    ComPtr<ObjectList> empty = CreateObjectList();
    std::vector<GeomObjectBase*> all;
    // The result tells whether anything was found, so an empty list gives false.
    EXPECT_FALSE(empty->CollectObjects(all));
    std::vector<PointObject*> points;
    EXPECT_FALSE(empty->CollectPointObjects(points));
    // The vector is reused after the failed collection; exactly 7 entries also shows that the
    // empty list added nothing to it.
    EXPECT_TRUE(list->CollectObjects(all));
    EXPECT_EQ(all.size(), 7u);
}

TEST(ObjectListTest, ItemAndRemovalFollowTheirIndexRules) {
    CComClassPtr<PointObject> a(CreatePointObject({1, 0, 0}));
    CComClassPtr<PointObject> b(CreatePointObject({2, 0, 0}));
    CComClassPtr<PointObject> c(CreatePointObject({3, 0, 0}));
    // The same point sits at 0 and 2 on purpose, to show how counting and removal treat
    // duplicates.
    ComPtr<ObjectList> list = CreateObjectListFromVector({a.Get(), b.Get(), a.Get(), c.Get()});
    ASSERT_EQ(Length(list.Get()), 4);
    EXPECT_EQ(list->CountPoints(), 4) << "a duplicate counts twice";

    // A non-null filler that is never dereferenced. It lets the check after the failed call prove
    // that item() cleared the output.
    IVynGeomObject* out = reinterpret_cast<IVynGeomObject*>(0x1);
    // Index 4 equals the length, the first one past the end.
    EXPECT_EQ(list->item(4, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list->item(-1, &out), E_INVALIDARG);
    EXPECT_EQ(list->item(0, nullptr), E_POINTER);
    EXPECT_EQ(list->addObject(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->removeObjectAt(4), E_INVALIDARG);

    CComClassPtr<PointObject> stranger(CreatePointObject({9, 9, 9}));
    // Removing an object that is not in the list succeeds and changes nothing, unlike a bad index,
    // which is an error.
    EXPECT_EQ(list->removeObject(ToIVynGeomObject(stranger.Get())), S_OK);
    EXPECT_EQ(Length(list.Get()), 4);
    // Removal by object takes out every occurrence: a, b, a, c becomes b, c. Removal by index,
    // below, drops a single entry.
    EXPECT_EQ(list->removeObject(ToIVynGeomObject(a.Get())), S_OK);
    EXPECT_EQ(Contents(list.Get()), (std::vector<GeomObjectBase*>{b.Get(), c.Get()}));
    EXPECT_EQ(list->removeObjectAt(0), S_OK);
    EXPECT_EQ(Contents(list.Get()), (std::vector<GeomObjectBase*>{c.Get()}));

    // The copy holds the same objects in the same order, not clones, because Contents compares
    // pointers.
    ComPtr<ObjectList> copy = CreateObjectListFromList(list.Get());
    EXPECT_EQ(Contents(copy.Get()), Contents(list.Get()));
}

TEST(ObjectListTest, BulkEditsGoThroughEachItemsDispatch) {
    CComClassPtr<PointObject> a(CreatePointObject({1, 0, 0}));
    CComClassPtr<PointObject> b(CreatePointObject({2, 0, 0}));
    // The two points start in opposite states, so the inversion must read each item's own value: a
    // goes from false to true and b from true to false. Writing one common value to both would
    // fail.
    b->SetSelected(true);
    ComPtr<ObjectList> list = CreateObjectListFromVector({a.Get(), b.Get()});

    EXPECT_EQ(list->invertProperty(BStr(u"selected")), S_OK);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(list->setProperty(BStr(u"hidden"), Variant::Bool(true)), S_OK);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    // An item that lacks the property does not make the bulk call fail.
    EXPECT_EQ(list->setProperty(BStr(u"noSuchProperty"), Variant::Bool(true)), S_OK);
    // A property that does not read as a boolean changes nothing.
    a->SetName(u"Keep");
    EXPECT_EQ(list->invertProperty(BStr(u"name")), S_OK);
    EXPECT_EQ(a->GetName(), u"Keep");

    // Errors of the items are ignored; a missing name is the caller's.
    EXPECT_EQ(list->callMethod(BStr(u"deleteHistoryData")), S_OK);
    EXPECT_EQ(list->callMethod(BStr(u"noSuchMethod")), S_OK);
    // Both members take just a name, so one loop covers them; setProperty has a second argument
    // and is checked on its own below. Null and empty names are refused alike.
    for (auto member : {&ObjectList::invertProperty, &ObjectList::callMethod}) {
        EXPECT_EQ((list.Get()->*member)(nullptr), E_INVALIDARG);
        EXPECT_EQ((list.Get()->*member)(BStr(u"")), E_INVALIDARG);
    }
    EXPECT_EQ(list->setProperty(nullptr, Variant::Bool(true)), E_INVALIDARG);

    // Locking goes through the flag on the items themselves, so it can be read from the points
    // without asking the list.
    EXPECT_EQ(list->lockSelection(), S_OK);
    EXPECT_TRUE(a->TestFlag(GeomObjectFlag_SelectionLock));
    EXPECT_EQ(list->unlockSelection(), S_OK);
    EXPECT_FALSE(b->TestFlag(GeomObjectFlag_SelectionLock));
}

TEST(ObjectListTest, SortBySelectionOrderIsStable) {
    std::vector<CComClassPtr<PointObject>> points;
    std::vector<GeomObjectBase*> objects;
    // Stamps 5, 2, 5, 2, 0: equal stamps keep their order.
    const std::uint32_t stamps[] = {5, 2, 5, 2, 0};
    for (std::uint32_t stamp : stamps) {
        // The size is read before the new point is added, so the x coordinates run 0, 1, 2, 3, 4
        // and match the positions in the input.
        points.emplace_back(CreatePointObject({double(points.size()), 0, 0}));
        SelectionBlock block;
        block.selected = true;
        block.stamp = stamp;
        points.back()->SetSelectionBlock(block);
        // Bare pointers in input order, used for the expected result; the smart pointers in the
        // other vector keep the points alive.
        objects.push_back(points.back().Get());
    }
    ComPtr<ObjectList> list = CreateObjectListFromVector(objects);
    EXPECT_EQ(list->sortBySelectionOrder(), S_OK);
    // Ascending by stamp: 0 from position 4, then the two 2s from 1 and 3, then the two 5s from 0
    // and 2. An unstable sort could swap either pair.
    EXPECT_EQ(Contents(list.Get()),
              (std::vector<GeomObjectBase*>{objects[4], objects[1], objects[3], objects[0], objects[2]}));
}

TEST(ObjectListTest, AllSelectedByClickNeedsEveryItemClicked) {
    CComClassPtr<PointObject> a(CreatePointObject({1, 0, 0}));
    CComClassPtr<PointObject> b(CreatePointObject({2, 0, 0}));
    // An empty list answers false, although "every item" would hold trivially for it.
    EXPECT_FALSE(CreateObjectList()->AllSelectedByClick());
    for (PointObject* p : {a.Get(), b.Get()}) {
        SelectionBlock block;
        block.selected = true;
        block.method = SelectionMethod_Click;
        p->SetSelectionBlock(block);
    }
    ComPtr<ObjectList> list = CreateObjectListFromVector({a.Get(), b.Get()});
    EXPECT_TRUE(list->AllSelectedByClick());
    // Starts from the block b already has and changes the method alone. The point stays selected,
    // so the false below comes from the method and not from a lost selection.
    SelectionBlock window = b->GetSelectionBlock();
    window.method = SelectionMethod_Window;
    b->SetSelectionBlock(window);
    EXPECT_FALSE(list->AllSelectedByClick());
}

TEST(ObjectListTest, BoundingBoxesUniteTheItemsAndAnEmptyListHasNone) {
    CComClassPtr<PointObject> a(CreatePointObject({1, 2, 3}));
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 1, 1));
    ComPtr<ObjectList> list = CreateObjectListFromVector({a.Get(), box.Get()});
    // Both variants must agree on the result, on a null output and on the empty case, so they
    // share one body.
    for (auto member : {&ObjectList::getBoundingBox, &ObjectList::getHighAccuracyBoundingBox}) {
        ComPtr<IVynBoundingBox> script;
        ASSERT_EQ((list.Get()->*member)(&script), S_OK);
        double b[6];
        // Values come as the minimum x, y, z and then the maximum. The box spans 0 to 1 on each
        // axis and the point is (1, 2, 3), so the union runs from (0, 0, 0) to (1, 2, 3).
        ASSERT_EQ(script->get(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), S_OK);
        EXPECT_NEAR(b[0], 0, 1e-6);
        EXPECT_NEAR(b[1], 0, 1e-6);
        EXPECT_NEAR(b[2], 0, 1e-6);
        EXPECT_NEAR(b[3], 1, 1e-6);
        EXPECT_NEAR(b[4], 2, 1e-6);
        EXPECT_NEAR(b[5], 3, 1e-6);
        EXPECT_EQ((list.Get()->*member)(nullptr), E_POINTER);

        // Without items the box is empty: it must not reach out to the origin when merged.
        ComPtr<IVynBoundingBox> none;
        // The call succeeds even without items; emptiness shows when the box is asked for its
        // minimum, which then fails.
        ASSERT_EQ((CreateObjectList().Get()->*member)(&none), S_OK);
        ComPtr<IVynPoint> min;
        EXPECT_EQ(none->get_min(&min), E_FAIL);
        ComPtr<IVynBoundingBox> far;
        ASSERT_EQ(CreateScriptBoundingBox(BoundingBox3d(Point3d(5, 5, 5), Point3d(6, 6, 6)), &far), S_OK);
        ASSERT_EQ(far->addBoundingBox(none.Get()), S_OK);
        ASSERT_EQ(far->get(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), S_OK);
        // Had the empty box been merged as a point at the origin, the minimum x would drop from 5
        // to 0.
        EXPECT_EQ(b[0], 5);
    }
    BoundingBox3d box3;
    // The native call reports the lack of items through its result and leaves the box marked
    // invalid.
    EXPECT_FALSE(CreateObjectList()->ComputeBoundingBox(&box3));
    EXPECT_FALSE(box3.valid);
}

TEST(ObjectListGrouping, FacesAndEdgesGroupByOwnerInInputOrder) {
    CComClassPtr<BRep> first(CreateBoxObject(ParamPlane(), 1, 1, 1));
    CComClassPtr<BRep> second(CreateBoxObject(ParamPlane(), 2, 2, 2));
    const Point3d corners[] = {{0, 0, 0}, {1, 1, 0}};
    CComClassPtr<Curve> loose(CreatePolylineObject(corners, 2));

    FaceGroups faceGroups;
    // The owners alternate in the input, so a group must gather faces that are not neighbours. The
    // second box gets its faces as 3, 0, the order given, not sorted by index.
    GroupFacesByOwnerBRep({second->GetFaces()[3], first->GetFaces()[1], second->GetFaces()[0]}, faceGroups);
    ASSERT_EQ(faceGroups.size(), 2u);
    EXPECT_EQ(faceGroups[second.Get()], (std::vector<Face*>{second->GetFaces()[3], second->GetFaces()[0]}));
    EXPECT_EQ(faceGroups[first.Get()], (std::vector<Face*>{first->GetFaces()[1]}));
    // Ordered by the owner's address.
    EXPECT_LT(faceGroups.begin()->first, std::next(faceGroups.begin())->first);

    EdgeGroups edgeGroups;
    // The loose polyline has no owner B-rep and is left out, so three curves give one group of two
    // edges.
    GroupEdgesByOwnerBRep({first->GetEdgeCurves()[7], loose.Get(), first->GetEdgeCurves()[2]}, edgeGroups);
    ASSERT_EQ(edgeGroups.size(), 1u);
    EXPECT_EQ(edgeGroups[first.Get()],
              (std::vector<Curve*>{first->GetEdgeCurves()[7], first->GetEdgeCurves()[2]}));

    std::map<IwEdge*, IwEdge*> edgeMap;
    // Takes one group, copies its owner and fills the map from each grouped edge to its
    // counterpart in the copy. Two edges were grouped, so the map has 2 entries, not the box's 12.
    IwBrep* copy = CopyOwnerBRepMappingEdges(*edgeGroups.begin(), edgeMap);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(edgeMap.size(), 2u);
    IwTArray<IwEdge*> ownerEdges, copyEdges;
    first->GetIwBrep()->GetEdges(ownerEdges);
    copy->GetEdges(copyEdges);
    // Counterparts are recognised by position: an edge and its copy must have the same index in
    // their B-reps' edge lists, yet be different objects. Code that reorders edges while copying
    // would break this.
    for (auto [from, to] : edgeMap) {
        std::size_t i = 0, j = 0;
        ASSERT_TRUE(ownerEdges.FindElement(from, i));
        ASSERT_TRUE(copyEdges.FindElement(to, j));
        EXPECT_EQ(i, j);
        EXPECT_NE(from, to);
    }
    // The copy belongs to the caller, separate from the owner that the smart pointer holds.
    delete copy;
}

} // namespace
