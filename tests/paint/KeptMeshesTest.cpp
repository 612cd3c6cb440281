// The shaded meshes kept on the device between paints (real OpenGL, surfaceless EGL on Mesa): what is drawn
// from them is the picture the batch draws, a face given new meshes shows them, an object that goes frees
// what was kept for it, and a list made where a freed one lay never shows the old one's triangles.
// Beside them, the depth the edges pass reads back from the same device.
#include "PaintTestSupport.h"

#include <random>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "MesherTestModels.h"
#include "core/KernelContext.h"
#include "display/Direct3D.h"
#include "display/MeshBuffers.h"
#include "display/ShadedFaces.h"
#include "geometry/Face.h"
#include "kernel/occt/IwOcctConvert.h"

namespace painttest {
namespace {

constexpr int kWidth = 400, kHeight = 300;

struct Frame {
    TextureBitmap pixels;
    MeshBufferCache* cache = nullptr;
};

Frame Render(Viewport& viewport) {
    Frame frame;
    DeviceRecord* record = nullptr;
    if (!viewport.Render(false, kWidth, kHeight, &record) || !record ||
        !Direct3D::CopyRenderTargetToBitmap(*record, frame.pixels))
        return {};
    for (std::size_t i = 3; i < frame.pixels.pixels.size(); i += 4)
        frame.pixels.pixels[i] = 255;
    frame.cache = record->meshBuffers.get();
    return frame;
}

// The picture with every mesh sent through the batch, as before any was kept.
TextureBitmap RenderUncached(Viewport& viewport) {
    SetMeshBufferCaching(false);
    Frame frame = Render(viewport);
    SetMeshBufferCaching(true);
    return frame.pixels;
}

// The face's meshes moved by the offset, as new lists (the old ones freed once nothing holds them).
void MoveFaceMeshes(Face& face, const Point3d& offset) {
    DisplayMeshList moved;
    const Matrix4d shift = Matrix4d::Translation(offset);
    const Matrix4d identity;
    for (const DisplayMeshChunk& chunk : *face.GetDisplayMeshes()) {
        DisplayMeshChunk& copy = moved.emplace_back();
        CopyChunk(chunk, copy);
        TransformChunk(copy, shift.m, identity.m);
    }
    face.SetDisplayMeshes(moved);
}

class KeptMeshes : public PaintTest {
protected:
    void TearDown() override {
        SetMeshBufferCaching(true);
        SetSurfaceOcclusion(true);
        PaintTest::TearDown();
    }
};

TEST_F(KeptMeshes, DrawnFromTheDeviceTheyMatchTheBatchExactly) {
    BRep* block = Add(CreateBRepObject(FromTopoDS(GetKernelContext(), mesher_models::PlateWithHoles(3, 2)),
                                       nullptr, nullptr, false));
    ASSERT_NE(block, nullptr);
    Face* selected = AddBox({-12, -5, 0}, 6, 6, 6)->GetFaces()[2];
    for (const bool perspective : {true, false}) {
        const std::string name = perspective ? "kept-meshes-3d" : "kept-meshes-parallel";
        auto viewport = MakeViewport(ViewportKind_3D);
        if (!perspective)
            viewport->GetCamera().SetParallel();
        selected->SetFlag(GeomObjectFlag_Selected, false);
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
        selected->SetFlag(GeomObjectFlag_Selected, true);
        const TextureBitmap expected = RenderUncached(*viewport);
        const Frame first = Render(*viewport);
        ASSERT_NE(first.cache, nullptr) << "the device keeps no buffers";
        const std::uint64_t uploads = first.cache->Uploads();
        EXPECT_GT(first.cache->ChunkCount(), block->GetFaces().size()) << name;
        const Frame again = Render(*viewport);
        WritePngFile(OutputPath(name + ".png"), again.pixels);
        EXPECT_EQ(first.pixels.pixels, expected.pixels) << name << ": the frame that sent them";
        EXPECT_EQ(again.pixels.pixels, expected.pixels) << name << ": the frame drawn from the kept copies";
        EXPECT_EQ(again.cache->Uploads(), uploads) << name << ": nothing was sent again";
        // Another view draws them from the same copies, still as the batch does.
        viewport->Pan(3, -2, 0);
        const TextureBitmap panned = RenderUncached(*viewport);
        EXPECT_NE(panned.pixels, expected.pixels) << name;
        EXPECT_EQ(Render(*viewport).pixels.pixels, panned.pixels) << name << ": panned";
    }
}

// The runs of a closed solid's kept triangles that all face away from the eye are left out; the culling of
// back sides drew none of their pixels, so every view keeps the batch's picture exactly: planar faces,
// curved ones turning away in part, a torus hiding parts of itself, from all round and from close by.
TEST_F(KeptMeshes, TrianglesFacingAwayAreLeftOutWithoutChangingAPixel) {
    const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(16, 0, 4), gp_Dir(0.3, 0.2, 1)), 6, 2.5);
    for (const TopoDS_Shape& shape : {mesher_models::PlateWithHoles(3, 2), torus})
        ASSERT_NE(Add(CreateBRepObject(FromTopoDS(GetKernelContext(), shape), nullptr, nullptr, false)),
                  nullptr);
    AddBox({-12, -5, 0}, 6, 6, 6);
    std::mt19937 random(26);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    for (const bool perspective : {true, false}) {
        auto viewport = MakeViewport(ViewportKind_3D);
        if (!perspective)
            viewport->GetCamera().SetParallel();
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
        MeshBufferCache* cache = Render(*viewport).cache;
        ASSERT_NE(cache, nullptr) << "the device keeps no buffers";
        const std::uint64_t before = cache->TrianglesLeftOut();
        for (int view = 0; view < 12; ++view) {
            viewport->Rotate(angle(random), angle(random) / 2, 0, true);
            if (view == 8 && perspective)
                viewport->Zoom(0.25, nullptr, false); // the eye among the objects
            const TextureBitmap expected = RenderUncached(*viewport);
            const Frame kept = Render(*viewport);
            const std::string name =
                std::string(perspective ? "facing-3d-" : "facing-parallel-") + std::to_string(view);
            if (view % 4 == 0)
                WritePngFile(OutputPath(name + ".png"), kept.pixels);
            ASSERT_EQ(kept.pixels.pixels, expected.pixels) << name;
        }
        EXPECT_GT(cache->TrianglesLeftOut(), before) << (perspective ? "perspective" : "parallel");
    }
}

// With many triangles the depth is read half way through the surfaces and the kept meshes after that whose
// boxes it hides are left out; the depth test would have rejected every pixel of theirs, so each view keeps
// the picture drawn with all of them exactly: plates stacked with their holes in line (much of each lower
// one hidden by the one above, some of it seen through the holes and between the plates), from all round,
// from close by and from among them, with the edges (drawn against the depth read part way).
TEST_F(KeptMeshes, MeshesTheDepthHidesAreLeftOutWithoutChangingAPixel) {
    BRep_Builder builder;
    TopoDS_Compound plates;
    builder.MakeCompound(plates);
    const TopoDS_Shape plate = mesher_models::PlateWithHoles(10, 10);
    for (int k = 0; k < 4; ++k) {
        gp_Trsf up;
        up.SetTranslation(gp_Vec(0, 0, 5.0 * k));
        builder.Add(plates, BRepBuilderAPI_Transform(plate, up, true).Shape());
    }
    ASSERT_NE(Add(CreateBRepObject(FromTopoDS(GetKernelContext(), plates), nullptr, nullptr, false)),
              nullptr);
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    for (const bool perspective : {true, false}) {
        auto viewport = MakeViewport(ViewportKind_3D);
        if (!perspective)
            viewport->GetCamera().SetParallel();
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
        MeshBufferCache* cache = Render(*viewport).cache;
        ASSERT_NE(cache, nullptr) << "the device keeps no buffers";
        const std::uint64_t before = cache->TrianglesOccluded();
        for (int view = 0; view < 10; ++view) {
            if (view > 0)
                viewport->Rotate(angle(random), angle(random) / 2, 0, true);
            if (view == 6)
                viewport->Zoom(perspective ? 0.1 : 0.3, nullptr, false); // close by, among the plates
            SetSurfaceOcclusion(false);
            const Frame all = Render(*viewport);
            SetSurfaceOcclusion(true);
            const Frame kept = Render(*viewport);
            const std::string name =
                std::string(perspective ? "occluded-3d-" : "occluded-parallel-") + std::to_string(view);
            if (view % 3 == 0)
                WritePngFile(OutputPath(name + ".png"), kept.pixels);
            ASSERT_EQ(kept.pixels.pixels, all.pixels.pixels) << name;
        }
        EXPECT_GT(cache->TrianglesOccluded(), before) << (perspective ? "perspective" : "parallel");
    }
}

// The depth read as the buffer stores it is the depth read as numbers, the rows the other way up; the
// edges pass reads it so to leave out the wide-line quads that surfaces hide.
TEST_F(KeptMeshes, PackedDepthReadsTheDepthAsNumbersDo) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    AddBox({3, 2, 4}, 4, 6, 9);
    auto viewport = MakeViewport(ViewportKind_3D);
    DeviceRecord* record = nullptr;
    ASSERT_TRUE(viewport->Render(false, kWidth, kHeight, &record) && record && record->device);
    std::vector<float> numbers;
    std::vector<std::uint32_t> packed;
    ASSERT_TRUE(SUCCEEDED(record->device->ReadDepth(numbers)));
    ASSERT_TRUE(SUCCEEDED(record->device->ReadPackedDepth(packed)));
    ASSERT_EQ(numbers.size(), std::size_t(kWidth) * kHeight);
    ASSERT_EQ(packed.size(), numbers.size());
    int near = 0, mismatched = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double stored = double(packed[std::size_t(kHeight - 1 - y) * kWidth + x] >> 8) / 16777215.0;
            const float number = numbers[std::size_t(y) * kWidth + x];
            near += number < 1;
            mismatched += std::fabs(stored - number) > 1e-7;
        }
    EXPECT_GT(near, kWidth * kHeight / 20) << "the boxes cover part of the view";
    EXPECT_EQ(mismatched, 0);
}

TEST_F(KeptMeshes, AFaceGivenNewMeshesOrANewColourShowsThem) {
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    const Frame before = Render(*viewport);
    ASSERT_NE(before.cache, nullptr) << "the device keeps no buffers";
    Face& face = *box->GetFaces()[1];
    const std::uint64_t uploads = before.cache->Uploads();
    MoveFaceMeshes(face, {0, 0, 1.5});
    const Frame moved = Render(*viewport);
    WritePngFile(OutputPath("kept-meshes-moved-face.png"), moved.pixels);
    EXPECT_NE(moved.pixels.pixels, before.pixels.pixels);
    EXPECT_EQ(moved.pixels.pixels, RenderUncached(*viewport).pixels);
    EXPECT_EQ(moved.cache->Uploads(), uploads + face.GetDisplayMeshes()->size())
        << "only the new meshes are sent";
    face.SetFlag(GeomObjectFlag_Selected, true);
    const Frame selected = Render(*viewport);
    EXPECT_NE(selected.pixels.pixels, moved.pixels.pixels);
    EXPECT_EQ(selected.pixels.pixels, RenderUncached(*viewport).pixels) << "the selection colour";
    face.SetFlag(GeomObjectFlag_Selected, false);
    EXPECT_EQ(Render(*viewport).pixels.pixels, moved.pixels.pixels) << "the colour back";
}

TEST_F(KeptMeshes, AnObjectThatGoesFreesWhatWasKeptForIt) {
    auto viewport = MakeViewport(ViewportKind_3D);
    {
        CComClassPtr<GeomObjectBase> box(
            static_cast<GeomObjectBase*>(CreateBoxObject(MakeWorldFrame(), 8, 8, 8)));
        ASSERT_TRUE(GetGeometryDatabase()->AddObject(box.Get()));
        const Frame shown = Render(*viewport);
        ASSERT_NE(shown.cache, nullptr) << "the device keeps no buffers";
        EXPECT_EQ(shown.cache->ListCount(), 6u);
        EXPECT_EQ(shown.cache->ChunkCount(), 6u);
        GetGeometryDatabase()->RemoveObject(box.Get());
    }
    // Its undo record still holds it; a new document lets it go.
    GetGeometryDatabase()->BeginNewDocument();
    AddBox({-2, -2, 0}, 4, 4, 4);
    const Frame after = Render(*viewport);
    EXPECT_EQ(after.cache->ListCount(), 6u) << "the other box's faces only";
    EXPECT_EQ(after.cache->ChunkCount(), 6u);
}

TEST_F(KeptMeshes, AListMadeWhereAFreedOneLayNeverShowsTheOldMesh) {
    BRep* box = AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    ASSERT_NE(Render(*viewport).cache, nullptr) << "the device keeps no buffers";
    Face& face = *box->GetFaces()[1];
    // Moved up and down again and again: the allocator hands the freed list's place (and often its
    // arrays') to the next list; each picture must still be the one its meshes make.
    int reused = 0;
    for (int k = 0; k < 8; ++k) {
        const DisplayMeshList* old = face.GetDisplayMeshes().get();
        const DisplayVertex* oldVertices = face.GetDisplayMeshes()->front().vertices;
        MoveFaceMeshes(face, {0, 0, k % 2 ? -2.0 : 2.0});
        reused +=
            face.GetDisplayMeshes().get() == old && face.GetDisplayMeshes()->front().vertices == oldVertices;
        const Frame frame = Render(*viewport);
        ASSERT_EQ(frame.pixels.pixels, RenderUncached(*viewport).pixels) << "move " << k;
    }
    RecordProperty("ReusedPlaces", reused);
}

TEST_F(KeptMeshes, AListBuiltInTheStorageOfAFreedOneIsSentAgain) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    MeshBufferCache* cache = Render(*viewport).cache;
    ASSERT_NE(cache, nullptr) << "the device keeps no buffers";
    alignas(DisplayMeshList) unsigned char storage[sizeof(DisplayMeshList)];
    auto make = [&](float x) {
        auto* list = new (storage) DisplayMeshList();
        DisplayMeshChunk& chunk = list->emplace_back();
        chunk.SetVertexCount(3);
        chunk.SetIndexCount(3);
        for (std::uint16_t k = 0; k < 3; ++k) {
            chunk.vertices[k] = {x + k, float(k % 2), 0, 0, 0, 1, 0xFF000000u, 0, 0};
            chunk.indices[k] = k;
        }
        return std::shared_ptr<DisplayMeshList>(list, [](DisplayMeshList* p) { p->~DisplayMeshList(); });
    };
    MeshBufferCache::Drawable drawable;
    std::uint64_t uploads = 0;
    std::size_t chunks = 0;
    {
        const std::shared_ptr<DisplayMeshList> first = make(0);
        ASSERT_TRUE(cache->Prepare(first, 0, first->front(), 0xFFFF0000u, drawable));
        uploads = cache->Uploads();
        chunks = cache->ChunkCount();
        ASSERT_TRUE(cache->Prepare(first, 0, first->front(), 0xFFFF0000u, drawable));
        EXPECT_EQ(cache->Uploads(), uploads) << "the same list is drawn from what was kept";
    }
    // No paint in between: the freed list is still in the cache when the new one takes its place.
    const std::shared_ptr<DisplayMeshList> second = make(5);
    ASSERT_EQ(static_cast<void*>(second.get()), static_cast<void*>(storage));
    ASSERT_TRUE(cache->Prepare(second, 0, second->front(), 0xFFFF0000u, drawable));
    EXPECT_EQ(cache->Uploads(), uploads + 1) << "the new list's triangles are sent";
    EXPECT_EQ(cache->ChunkCount(), chunks) << "in place of the freed list's";
}

} // namespace
} // namespace painttest
