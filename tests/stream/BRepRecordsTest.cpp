// B-rep records: the kernel B-rep with face and edge ids, display meshes, attributes of the faces and
// edges, face source ids, verification, and damaged mesh lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/Globals.h"
#include "core/KernelContext.h"
#include "core/ObjectStream.h"
#include "core/ObjectStreamIO.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/topo/IwBrep.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Objects = std::vector<CComClassPtr<GeomObjectBase>>;

// Builds primitive B-reps, writes them into an object stream block, reads the block back and
// compares the copy with its source, down to equal mesh bytes and an equal kernel payload. The
// parameterized tests run once per row of kCases and share three helpers: Decorate sets the
// attributes, WriteBlock makes the block and ReadBlock turns it into objects. The later tests skip
// those two block helpers and drive the writer or reader directly, to choose chunk sizes, lay down
// a record by hand or cut its content. For malformed content, the rule they hold the reader to is
// that it throws serialize_error and nothing else.
struct BRepCase {
    const char* name;
    std::function<BRep*()> make;
    std::size_t faces;
};

// The face counts are expectations in their own right: the cylinder has 3 because its two caps
// count beside the side. A name becomes the suffix of a test name, so it must be unique and made
// of letters, digits or underscores.
const BRepCase kCases[] = {
    {"box", [] { return CreateBoxObject(ParamPlane(), 1, 2, 3); }, 6},
    {"sphere", [] { return CreateSphereObject(ParamPlane(), 2); }, 1},
    {"cylinder", [] { return CreateCylinderObject(ParamPlane(), 1, 4); }, 3},
    {"plane", [] { return CreatePlaneObject(ParamPlane(), 5, 3); }, 1},
};

// The fixed high part of Data1 keeps even number 0 different from GUID_NULL, so an id lost on the
// way cannot pass for one that was kept.
GUID NumberedId(std::uint32_t n) {
    GUID id{};
    id.Data1 = 0xB0000000u + n;
    id.Data4[7] = 0x42;
    return id;
}

// Gives the B-rep, its faces and edge curves ids, names, styles and flags away from their defaults.
void Decorate(BRep* brep) {
    // Number 0 belongs to the B-rep. The counter n starts at 1 and runs on from the faces into the
    // edges without a restart, so no two of these ids are equal: the box uses 1 to 6 for its faces
    // and starts its edges at 7.
    brep->SetId(NumberedId(0));
    brep->SetName(u"Part");
    brep->SetStyleIndex(3, false);
    std::uint32_t n = 1;
    for (Face* face : brep->GetFaces()) {
        face->SetId(NumberedId(n));
        face->SetName(u"Face " + platform::FromUtf8(std::to_string(n)));
        // The style cycles through 1, 2, 3, 0, so neighbouring faces differ and a shift by one
        // face shows up. A box's fourth face gets index 0.
        face->SetStyleIndex(static_cast<std::int32_t>(n % 4), false);
        // The offset of 1000 keeps a source id apart from the face's own id, so a mix-up of the
        // two fields is noticed.
        face->SetSourceId(NumberedId(1000 + n));
        ++n;
    }
    for (Curve* edge : brep->GetEdgeCurves()) {
        edge->SetId(NumberedId(n));
        // Coprime divisors give the two flags different patterns: 9 is hidden only, 10 is locked
        // only and 15 is both. A swap of the flags would therefore fail the comparison.
        edge->SetHidden(n % 3 == 0);
        edge->SetLocked(n % 5 == 0);
        ++n;
    }
    // One hidden face at the end of the list; for the sphere and the plane it is the sole face.
    brep->GetFaces().back()->SetHidden(true);
}

Bytes WriteBlock(GeomObjectBase* object, bool meshes, bool verify, std::size_t chunkSize = 200000,
                 bool interProcess = false) {
    // The chunk size sets how the writer splits its buffer, and the tests vary it to move the
    // places where values straddle two chunks.
    ObjectStreamWriter w(chunkSize);
    w.SetInterProcess(interProcess);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(w.WriteObject(object, false, meshes, verify, nullptr));
    Bytes block;
    w.TakeVector(block);
    return block;
}

Objects ReadBlock(const Bytes& block, bool skipMeshRebuild, std::size_t window = 200000) {
    // The reader works on the caller's bytes, so the block has to outlive this call; a temporary
    // passed as the argument does. A serialize_error from the reader passes through to the test.
    ObjectStreamReader r(window, block.data(), block.size());
    Objects objects;
    r.ReadObjects(objects, skipMeshRebuild, nullptr);
    return objects;
}

bool SameChunks(const DisplayMeshList* a, const DisplayMeshList* b) {
    // Null never matches, not even null against null, so a true result also proves that both faces
    // have meshes. Comparing the sizes here lets the loop step both iterators while testing only
    // one for its end.
    if (a == nullptr || b == nullptr || a->size() != b->size())
        return false;
    for (auto i = a->begin(), j = b->begin(); i != a->end(); ++i, ++j) {
        // The counts must agree before memcmp, which takes its length from the first list alone.
        // The comparison is bitwise, with no tolerance for rounding.
        if (i->vertexCount != j->vertexCount || i->indexCount != j->indexCount)
            return false;
        if (std::memcmp(i->vertices, j->vertices, i->vertexCount * sizeof(DisplayVertex)) != 0 ||
            std::memcmp(i->indices, j->indices, i->indexCount * sizeof(std::uint16_t)) != 0)
            return false;
    }
    return true;
}

class BRepRecordTest : public ::testing::TestWithParam<BRepCase> {};

TEST_P(BRepRecordTest, RoundTripsWithIdsAttributesAndMeshes) {
    CComClassPtr<BRep> brep(GetParam().make());
    ASSERT_TRUE(brep);
    ASSERT_EQ(brep->GetFaces().size(), GetParam().faces);
    Decorate(brep.Get());
    // Small chunks and windows: the kernel form and the meshes run across many of them.
    Objects read = ReadBlock(WriteBlock(brep.Get(), true, true, 997), true, 613);
    ASSERT_EQ(read.size(), 1u);
    // The kind is checked before the static_cast, which checks nothing itself. ASSERT ends the
    // test here if another kind came back.
    ASSERT_EQ(read[0]->GetKind(), GeomObject_BRep);
    auto* copy = static_cast<BRep*>(read[0].Get());
    EXPECT_EQ(copy->GetId(), brep->GetId());
    EXPECT_EQ(copy->GetName(), u"Part");
    EXPECT_EQ(copy->GetStyleIndex(), 3);
    // Both loops below index the two B-reps in step, so unequal counts must stop the test first.
    // Equal indexes also make the order of faces and edges part of what is checked.
    ASSERT_EQ(copy->GetFaces().size(), brep->GetFaces().size());
    ASSERT_EQ(copy->GetEdgeCurves().size(), brep->GetEdgeCurves().size());
    for (std::size_t i = 0; i < brep->GetFaces().size(); ++i) {
        SCOPED_TRACE(i);
        const Face* a = brep->GetFaces()[i];
        const Face* b = copy->GetFaces()[i];
        EXPECT_EQ(b->GetId(), a->GetId());
        EXPECT_EQ(b->GetName(), a->GetName());
        EXPECT_EQ(b->GetStyleIndex(), a->GetStyleIndex());
        EXPECT_EQ(b->IsHidden(), a->IsHidden());
        EXPECT_TRUE(SameChunks(a->GetDisplayMeshes().get(), b->GetDisplayMeshes().get()));
        // Source ids travel only from vyncompute.
        EXPECT_EQ(b->GetSourceId(), GUID_NULL);
    }
    for (std::size_t i = 0; i < brep->GetEdgeCurves().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy->GetEdgeCurves()[i]->GetId(), brep->GetEdgeCurves()[i]->GetId());
        EXPECT_EQ(copy->GetEdgeCurves()[i]->IsHidden(), brep->GetEdgeCurves()[i]->IsHidden());
        EXPECT_EQ(copy->GetEdgeCurves()[i]->IsLocked(), brep->GetEdgeCurves()[i]->IsLocked());
    }
    // The boxes are compared with a small tolerance, unlike the payloads further down, which must
    // be equal byte for byte.
    BoundingBox3d boxA, boxB;
    ASSERT_TRUE(brep->GetBoundingBox(&boxA));
    ASSERT_TRUE(copy->GetBoundingBox(&boxB));
    EXPECT_LT(PointDistance(boxA.min, boxB.min), 1e-9);
    EXPECT_LT(PointDistance(boxA.max, boxB.max), 1e-9);
    // The kernel B-rep reads back in the same form it was written from.
    IwTArray<IwAttribute*> attributesA, attributesB;
    IwBrepData dataA, dataB;
    ASSERT_EQ(dataA.FromBrep(*brep->GetIwBrep(), attributesA), IW_SUCCESS);
    ASSERT_EQ(dataB.FromBrep(*copy->GetIwBrep(), attributesB), IW_SUCCESS);
    EXPECT_EQ(dataA.GetPayload(), dataB.GetPayload());
}

TEST_P(BRepRecordTest, WithoutMeshesFacesAreMeshedUnlessTheRebuildIsSkipped) {
    CComClassPtr<BRep> brep(GetParam().make());
    ASSERT_TRUE(brep);
    // One block without meshes serves both reads, so the skip flag is the only difference between
    // them.
    Bytes block = WriteBlock(brep.Get(), false, false);
    Objects skipped = ReadBlock(block, true);
    ASSERT_EQ(skipped.size(), 1u);
    for (Face* face : static_cast<BRep*>(skipped[0].Get())->GetFaces())
        EXPECT_FALSE(face->HasDisplayMeshes());
    Objects rebuilt = ReadBlock(block, false);
    ASSERT_EQ(rebuilt.size(), 1u);
    auto* copy = static_cast<BRep*>(rebuilt[0].Get());
    // The rebuilt meshes must equal the source's bit for bit, which holds only while meshing the
    // same face gives the same result each time.
    for (std::size_t i = 0; i < copy->GetFaces().size(); ++i)
        EXPECT_TRUE(SameChunks(copy->GetFaces()[i]->GetDisplayMeshes().get(),
                               brep->GetFaces()[i]->GetDisplayMeshes().get()));
}

TEST_P(BRepRecordTest, FaceSourceIdsTravelFromTheComputeProcess) {
    CComClassPtr<BRep> brep(GetParam().make());
    ASSERT_TRUE(brep);
    Decorate(brep.Get());
    // Restores the flag when the scope ends, even if writing throws, so that later tests do not
    // run as the compute process. It resets to false rather than to an earlier value, so it must
    // not be nested.
    struct ComputeProcess {
        ComputeProcess() { g_IsComputeProcess = true; }
        ~ComputeProcess() { g_IsComputeProcess = false; }
    };
    Bytes block;
    {
        // Only the writing happens under the flag. The read below runs with it cleared, as in the
        // receiving process, and has to find the source ids in the block.
        ComputeProcess inWorker;
        block = WriteBlock(brep.Get(), false, false, 200000, true);
    }
    Objects read = ReadBlock(block, true);
    ASSERT_EQ(read.size(), 1u);
    auto* copy = static_cast<BRep*>(read[0].Get());
    for (std::size_t i = 0; i < copy->GetFaces().size(); ++i)
        EXPECT_EQ(copy->GetFaces()[i]->GetSourceId(), brep->GetFaces()[i]->GetSourceId());
}

INSTANTIATE_TEST_SUITE_P(Primitives, BRepRecordTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BRepRecordsTest, VerificationReadsTheBufferedBytesAcrossChunks) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 1, 1));
    ASSERT_TRUE(box);
    // Chunks of a few bytes: the kernel form spans hundreds of them and must be read straight from them.
    for (std::size_t chunk : {7u, 64u, 200000u}) {
        SCOPED_TRACE(chunk);
        ObjectStreamWriter w(chunk);
        EXPECT_NO_THROW(w.WriteObject(box.Get(), false, false, true, nullptr));
    }
}

TEST(BRepRecordsTest, VerifyReaderStopsAtTheBufferedBytes) {
    ObjectStreamWriter w(5);
    auto slot = w.BeginRecord(77);
    const std::uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // With 5-byte chunks the payload lies as 4 bytes in chunk 1, 5 in chunk 2 and 3 in chunk 3.
    // The long below ends exactly at a chunk's end and the double spans two chunks.
    w.Write(bytes, sizeof bytes);
    // From chunk 1, offset 1: the record header took 6 bytes of the first two chunks.
    ObjectStreamVerifyIO io(w, 1, 1);
    std::int32_t value = 0;
    // The first four payload bytes are 1, 2, 3, 4, and the lowest comes first in the stream.
    EXPECT_EQ(io.ReadLong(value), IW_SUCCESS);
    EXPECT_EQ(value, 0x04030201);
    double d = 0;
    EXPECT_EQ(io.ReadDouble(d), IW_SUCCESS);
    // The long and the double took 4 + 8 = 12 bytes, the whole payload. The next read must report
    // an error instead of running past what is buffered.
    std::int16_t s = 0;
    EXPECT_EQ(io.ReadShort(s), IW_ERR_GENERAL);
    // The record stays open during the reads above: verification works on bytes of a record that
    // is not yet closed.
    w.EndRecord(slot);
}

// A B-rep record whose mesh list is hand-made after the kernel form, so that its values can lie.
Bytes BlockWithMeshList(const std::function<void(ObjectStreamWriter&)>& writeList) {
    CComClassPtr<BRep> plane(CreatePlaneObject(ParamPlane(), 1, 1));
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    ObjectStreamWriter w(200000);
    // A sound record goes first, so the tests can tell whether objects read before a broken record
    // are kept.
    w.WriteObject(point.Get(), false, false, false, nullptr);
    auto slot = w.BeginRecord(ObjectStreamRecord_BRep);
    w.WriteId(GUID_NULL);
    IwTArray<IwAttribute*> attributes;
    IwBrepData data;
    EXPECT_EQ(data.FromBrep(*plane->GetIwBrep(), attributes), IW_SUCCESS);
    // Lets the kernel write its form straight into the open record, between the id above and the
    // values below.
    ObjectStreamWriterIO io(w);
    IwMapPtrToPtr map(100);
    EXPECT_EQ(data.WriteToDB(GetKernelContext(), 40, attributes, map, io), IW_SUCCESS);
    // These values stand between the kernel form and the mesh list. Their order and widths must
    // match what the reader expects, or it would refuse the record before it reaches the list
    // under test.
    w.WriteUInt32(1);
    w.WriteUInt32(0);
    w.WriteId(GUID_NULL);
    w.WriteUInt8(1);
    writeList(w);
    // The record is closed around whatever writeList wrote, so false counts sit inside a properly
    // framed record.
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);
    return block;
}

// Lays out one chunk as vertex count, raw vertices, index count and 16-bit indices. The vertices
// are copied as they lie in memory. They sit on the x axis at 0, 1, 2 and so on, so a triangle of
// them has no area, yet the test expects it to be accepted.
void WriteChunk(ObjectStreamWriter& w, std::uint32_t vertices, const std::vector<std::uint16_t>& indices) {
    w.WriteUInt32(vertices);
    std::vector<DisplayVertex> v(vertices, DisplayVertex{0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0});
    for (std::uint32_t i = 0; i < vertices; ++i)
        v[i].x = float(i);
    w.Write(v.data(), v.size() * sizeof(DisplayVertex));
    w.WriteUInt32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t index : indices)
        w.WriteUInt16(index);
}

TEST(BRepRecordsTest, MeshListsThatTheDisplayCannotDrawAreRefused) {
    struct Case {
        const char* name;
        std::function<void(ObjectStreamWriter&)> list;
        bool good;
    };
    const Case cases[] = {
        {"one triangle",
         [](ObjectStreamWriter& w) {
             w.WriteUInt32(1), WriteChunk(w, 3, {0, 1, 2});
         },
         true},
        {"no chunks", [](ObjectStreamWriter& w) { w.WriteUInt32(0); }, true},
        {"index past the vertices",
         [](ObjectStreamWriter& w) {
             // Three vertices allow indexes 0 to 2, so 3 is the first one out of range.
             w.WriteUInt32(1), WriteChunk(w, 3, {0, 1, 3});
         },
         false},
        {"part of a triangle",
         [](ObjectStreamWriter& w) {
             // Both indexes are in range; the list is refused because 2 is not a multiple of 3.
             w.WriteUInt32(1), WriteChunk(w, 3, {0, 1});
         },
         false},
        {"more chunks than bytes", [](ObjectStreamWriter& w) { w.WriteUInt32(0x10000000); }, false},
        {"more vertices than bytes",
         [](ObjectStreamWriter& w) { w.WriteUInt32(1), w.WriteUInt32(0x7FFFFFFF); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = BlockWithMeshList(c.list);
        ObjectStreamReader r(256, block.data(), block.size());
        Objects objects;
        if (c.good) {
            r.ReadObjects(objects, true, nullptr);
            ASSERT_EQ(objects.size(), 2u);
            ASSERT_EQ(objects[1]->GetKind(), GeomObject_BRep);
        } else {
            // The exact exception type matters: a count taken at its word could end in a failed
            // allocation, and that exception would fail the test.
            EXPECT_THROW(r.ReadObjects(objects, true, nullptr), serialize_error);
            // The point before the broken record stays.
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(objects[0]->GetKind(), GeomObject_PointObject);
        }
    }
}

TEST(BRepRecordsTest, DamagedKernelFormIsRefused) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ObjectStreamWriter w(200000);
    auto slot = w.BeginRecord(ObjectStreamRecord_BRep);
    w.WriteId(GUID_NULL);
    // Two bytes are set and the other 38 are zero. They stand where the kernel form belongs, right
    // after the id.
    const std::uint8_t garbage[40] = {0x13, 0x37};
    w.Write(garbage, sizeof garbage);
    w.EndRecord(slot);
    Bytes block;
    w.TakeVector(block);
    ObjectStreamReader r(256, block.data(), block.size());
    Objects objects;
    EXPECT_THROW(r.ReadObjects(objects, true, nullptr), serialize_error);
    EXPECT_TRUE(objects.empty());
}

TEST(BRepRecordsTest, TruncatedBRepBlocksOnlyThrowSerializeError) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    Decorate(box.Get());
    ObjectStreamWriter w(4096);
    w.WriteObject(box.Get(), false, true, false, nullptr);
    // The uncompressed content, cut at steps through it and framed as a block of its own.
    Bytes block;
    w.TakeVector(block);
    ObjectStreamReader whole(1 << 20, block.data(), block.size());
    Bytes content(whole.GetUncompressedSize());
    whole.Read(content.data(), content.size());
    // The step grows with the position: single bytes up to 16, then 2, and 11 at offset 160. The
    // start of the record is cut densely while the long tail costs few rounds.
    for (std::size_t cut = 0; cut < content.size(); cut += 1 + cut / 16) {
        ObjectStreamWriter part(4096);
        // Each prefix is compressed anew, so the deflate stream is whole and only the record
        // parsing can notice the cut. Cutting the compressed bytes would stop at the inflater
        // instead.
        part.Write(content.data(), cut);
        Bytes truncated;
        part.TakeVector(truncated);
        // An empty block holds no record to refuse.
        if (truncated.empty())
            continue;
        ObjectStreamReader r(512, truncated.data(), truncated.size());
        Objects objects;
        EXPECT_THROW(r.ReadObjects(objects, true, nullptr), serialize_error) << cut;
    }
}

} // namespace
