// One block holding every record kind the stream carries, read back whole: curve, B-reps with and without
// display meshes, point, construction line, attributes and history of objects and sub-objects, face source
// ids, styles and the construction plane.
#include <gtest/gtest.h>

#include <vector>

#include "core/Globals.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "document/ObjectStyle.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"

namespace {

// Gives objects of several kinds distinct ids and attributes, writes them with two styles and a
// plane into one block, and checks what the reader hands back. Objects come out in the order they
// were written, while styles and the plane arrive through outputs of their own, so positions in
// the object list ignore them. The global compute flag is raised only while writing, since face
// source ids depend on it. A second test writes one point twice and compares the two ways of
// taking the finished block from a writer.
GUID Id(std::uint32_t n) {
    GUID id{};
    id.Data1 = n;
    id.Data4[0] = 0x5A;
    return id;
}

TEST(MixedBlockTest, EveryRecordKindReadsBackFromOneBlock) {
    // Three corners make two segments, so the segment with index 1 that gets an id below is the
    // last one.
    const Point3d corners[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(corners, 3));
    curve->SetId(Id(1));
    curve->SetName(u"Outline");
    curve->SetStyleIndex(2, false);
    curve->SetLocked(true);
    curve->SetHistoryData(u"Polyline");
    curve->GetSegment(1)->SetId(Id(2));

    // This box is written with its meshes and the cylinder below without, so one block shows both
    // outcomes.
    CComClassPtr<BRep> meshed(CreateBoxObject(ParamPlane(), 1, 1, 1));
    meshed->SetId(Id(3));
    meshed->GetFaces()[1]->SetName(u"Lid");
    meshed->GetFaces()[1]->SetSourceId(Id(30));
    meshed->GetEdgeCurves()[4]->SetHidden(true);
    CComClassPtr<BRep> bare(CreateCylinderObject(ParamPlane(), 1, 2));
    bare->SetId(Id(4));
    bare->SetHidden(true);

    CComClassPtr<PointObject> point(CreatePointObject({5, 6, 7}));
    point->SetId(Id(5));
    point->SetLabel(u"P");
    CComClassPtr<ConstructionLine> line(CreateConstructionLine({{0, 0, 0}, {0, 0, 9}}, false));
    line->SetId(Id(6));

    ComPtr<ObjectStyle> red, blue;
    ASSERT_EQ(CreateObjectStyle(0xFF0000, u"Red", &red), S_OK);
    ASSERT_EQ(CreateObjectStyle(0x0000FF, u"Blue", &blue), S_OK);
    ParamPlane plane;
    plane.origin = {1, 2, 3};

    std::vector<std::uint8_t> block;
    {
        // As vyncompute sends a factory's results: inter-process, so face source ids travel too.
        g_IsComputeProcess = true;
        ObjectStreamWriter w(4096);
        w.SetInterProcess(true);
        // EXPECT is used while the flag is up: a failed ASSERT would return from the test and
        // leave the flag set for the tests after it.
        EXPECT_TRUE(w.WriteObject(curve.Get(), false, false, false, nullptr));
        EXPECT_TRUE(w.WriteObject(meshed.Get(), false, true, true, nullptr));
        EXPECT_TRUE(w.WriteObject(bare.Get(), false, false, true, nullptr));
        EXPECT_TRUE(w.WriteObject(point.Get(), false, false, false, nullptr));
        EXPECT_TRUE(w.WriteObject(line.Get(), false, false, false, nullptr));
        w.WriteStyleRecord(*red);
        w.WriteStyleRecord(*blue);
        w.WritePlaneRecord(plane);
        // Cleared before the block is read, so the reader does not run as the compute process.
        g_IsComputeProcess = false;
        w.TakeVector(block);
    }

    ObjectStreamReader r(1000, block.data(), block.size());
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    std::vector<ComPtr<ObjectStyle>> styles;
    ParamPlane readPlane;
    // The rebuild is skipped, so a mesh found on a face afterwards can only have come from the
    // block.
    r.ReadObjects(objects, true, &styles, &readPlane);
    // Reading must use up the whole block, including the plane record at its end.
    EXPECT_TRUE(r.AtEnd());
    // Eight records were written, but the two styles and the plane are not objects.
    ASSERT_EQ(objects.size(), 5u);
    const GeomObject_Type kinds[] = {GeomObject_Curve, GeomObject_BRep, GeomObject_BRep,
                                     GeomObject_PointObject, GeomObject_ConstructionLine};
    // Ids 2 and 30 are absent because they belong to a segment and to a face's source, not to an
    // object of the list.
    const std::uint32_t ids[] = {1, 3, 4, 5, 6};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(objects[i]->GetKind(), kinds[i]);
        EXPECT_EQ(objects[i]->GetId(), Id(ids[i]));
    }

    auto* c = static_cast<Curve*>(objects[0].Get());
    EXPECT_EQ(c->GetName(), u"Outline");
    EXPECT_EQ(c->GetStyleIndex(), 2);
    EXPECT_TRUE(c->IsLocked());
    EXPECT_EQ(c->GetHistoryData(), u"Polyline");
    // Guards the access to segment 1 on the next line.
    ASSERT_EQ(c->GetSegmentCount(), curve->GetSegmentCount());
    EXPECT_EQ(c->GetSegment(1)->GetId(), Id(2));

    auto* m = static_cast<BRep*>(objects[1].Get());
    EXPECT_EQ(m->GetFaces()[1]->GetName(), u"Lid");
    EXPECT_EQ(m->GetFaces()[1]->GetSourceId(), Id(30));
    EXPECT_TRUE(m->GetEdgeCurves()[4]->IsHidden());
    // Checks each face, not just the named one, since meshes are stored per face.
    for (Face* face : m->GetFaces())
        EXPECT_TRUE(face->HasDisplayMeshes()) << "meshes came with the block";

    auto* b = static_cast<BRep*>(objects[2].Get());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_EQ(b->GetFaces().size(), bare->GetFaces().size());
    for (Face* face : b->GetFaces())
        EXPECT_FALSE(face->HasDisplayMeshes()) << "no meshes written, none rebuilt";

    EXPECT_EQ(static_cast<PointObject*>(objects[3].Get())->GetLabel(), u"P");
    EXPECT_EQ(static_cast<ConstructionLine*>(objects[4].Get())->GetLine().end, Point3d(0, 0, 9));

    ASSERT_EQ(styles.size(), 2u);
    // The styles read back are new objects, so they are compared by content and not by pointer.
    // Red was written first and must come first.
    EXPECT_TRUE(StylesEqual(styles[0].Get(), red.Get()));
    EXPECT_TRUE(StylesEqual(styles[1].Get(), blue.Get()));
    EXPECT_EQ(readPlane.origin, Point3d(1, 2, 3));
}

TEST(MixedBlockTest, BufferFormHoldsTheSameBlock) {
    CComClassPtr<PointObject> point(CreatePointObject({1, 1, 1}));
    // Equal chunk sizes and the same point, so the two writers differ only in how their block is
    // taken.
    ObjectStreamWriter a(64), b(64);
    a.WriteObject(point.Get(), false, false, false, nullptr);
    b.WriteObject(point.Get(), false, false, false, nullptr);
    std::vector<std::uint8_t> vector;
    a.TakeVector(vector);
    std::size_t size = 0;
    // The caller owns the buffer and learns its length through the out parameter, as the pointer
    // carries none.
    std::unique_ptr<std::uint8_t[]> buffer = b.TakeBuffer(&size);
    // The sizes must match before the comparison below, which takes its length from the vector and
    // would otherwise run past a shorter buffer.
    ASSERT_EQ(size, vector.size());
    EXPECT_TRUE(std::equal(vector.begin(), vector.end(), buffer.get()));
    // The block is a 16-byte header followed by the compressed stream. The compressed size is
    // asked for after the buffer was taken, so the writer must still know it then.
    EXPECT_EQ(size, 16 + b.GetCompressedSize());
}

} // namespace
