// Background images: placing with the "backgroundimage" factory (sizes fitted to the picture, any
// quadrant, frames turned upright), the setters' rules, the list's undo records, reload beside the
// document, the align factory, snap points, the document's entries and the picture decoding.
#include "DocumentTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "display/PngImage.h"
#include "document/BackgroundImage.h"
#include "document/BackgroundImageEditor.h"
#include "document/BackgroundImageList.h"
#include "document/BackgroundImagePicture.h"
#include "factories/curves/BackgroundImageFactories.h"
#include "factory/FactoryRegistry.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder that lives as long as the object. Its name carries two random numbers, so
// that test processes running side by side are unlikely to share one.
class PictureFolder {
public:
    PictureFolder() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("vynbgimage-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~PictureFolder() {
        // The error_code form does not throw on a failed removal, which in a destructor would end
        // the program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // A PNG of w × h pixels (a gradient), written into the folder.
    platform::WString Png(const std::string& name, std::uint32_t w, std::uint32_t h) const {
        TextureBitmap bitmap;
        bitmap.width = w, bitmap.height = h;
        bitmap.pixels.resize(std::size_t(w) * h * 4);
        // Opaque pixels as 0xAARRGGBB, with red growing along x and green along y: at w = 200, x =
        // 100 gives 100 * 255 / 200 = 127, and the last column 253.
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                bitmap.Row(y)[x] = 0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8);
        EXPECT_TRUE(WritePngFile(File(name), bitmap));
        return platform::FromUtf8(File(name));
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The image list outlives a single test, so it is emptied on both sides of each one. Place makes a
// sized image through the factory; Image makes one without a picture that is not listed until the
// test inserts it.
class BackgroundImageTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        InstallBackgroundImageServices();
        ClearBackgroundImages();
    }
    void TearDown() override {
        ClearBackgroundImages();
        DocumentTest::TearDown();
    }
    static BackgroundImageList& List() { return GetBackgroundImageList(); }

    // Places a picture from the base frame to the corner through the registry's factory, committed.
    static ComPtr<BackgroundImage> Place(const platform::WString& file, const ParamPlane& base,
                                         const Point3d& corner) {
        ComPtr<IVynGeometryFactory> factory;
        EXPECT_EQ(CreateFactory(u"backgroundimage", nullptr, &factory), S_OK);
        // The registry returns the general interface; the typed setters and GetImage are on the
        // concrete class. Null here yields an empty result, which the callers assert on.
        auto* place = dynamic_cast<BackgroundImageFactory*>(factory.Get());
        if (!place)
            return {};
        // Input 0 is the file, 1 the base frame and 2 the corner; update builds the image from
        // them, so all three come first.
        place->setInput(0, Variant::String(file));
        place->SetCoordinateFrameInput(1, base);
        place->SetPointInput(2, corner);
        place->update();
        // Holds its own reference, since the factory is released when the function returns.
        ComPtr<BackgroundImage> image(place->GetImage());
        place->commit();
        return image;
    }
    static ComPtr<BackgroundImage> Image(double w = 4, double h = 2) {
        ComPtr<BackgroundImage> image = MakeCom<BackgroundImage>();
        image->SetPlacement(ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), w, h);
        return image;
    }
};

void ExpectPoint(const Point3d& a, const Point3d& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

TEST_F(BackgroundImageTest, PlacingFitsThePictureInEveryQuadrant) {
    PictureFolder folder;
    const platform::WString wide = folder.Png("wide.png", 200, 100);
    const ParamPlane world({1, 1, 0}, {1, 0, 0}, {0, 1, 0});
    struct Case {
        Point3d corner;
        double width, height;
        Point3d origin;
    } cases[] = {
        {{11, 3, 0}, 10, 5, {1, 1, 0}},   // the width's proportion wins
        {{3, 11, 0}, 20, 10, {1, 1, 0}},  // the height's wins
        {{-3, -1, 0}, 4, 2, {-3, -1, 0}}, // the origin moves by (-4, -2)
        {{-3, 5, 0}, 8, 4, {-7, 1, 0}},   // left of the base, above it
        {{21, 1, 0}, 20, 10, {1, 1, 0}},  // on the base's x axis: the height follows
    };
    // The fourth row traced: the corner lies (-4, 4) from the base. Height 4 asks for width 8 at
    // 2:1, more than the 4 spanned, so the height wins; the image grows to the left and its origin
    // lands at x = 1 - 8 = -7.
    for (const Case& c : cases) {
        ComPtr<BackgroundImage> image = Place(wide, world, c.corner);
        ASSERT_TRUE(image);
        EXPECT_NEAR(image->GetWidth(), c.width, 1e-12);
        EXPECT_NEAR(image->GetHeight(), c.height, 1e-12);
        ExpectPoint(image->GetFrame().origin, c.origin, "origin");
        EXPECT_EQ(List().images.front().Get(), image.Get()) << "a new image goes first";
    }
    EXPECT_EQ(List().images.size(), std::size(cases));
}

TEST_F(BackgroundImageTest, ACornerOffThePlaneOnAnAxisTurnsTheFrameUpright) {
    PictureFolder folder;
    const platform::WString square = folder.Png("square.png", 50, 50);
    // On the base's x axis, 3 above its plane: the image stands along x with its normal -y.
    ComPtr<BackgroundImage> image = Place(square, ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {4, 0, 3});
    ASSERT_TRUE(image);
    ExpectPoint(image->GetFrame().xAxis, {1, 0, 0}, "x axis");
    // The frame's y axis becomes the base's normal (0, 0, 1), and (1, 0, 0) × (0, 0, 1) = (0, -1,
    // 0) is the new normal.
    ExpectPoint(image->GetFrame().zAxis, {0, -1, 0}, "normal");
    // The corner spans 4 by 3; for a square picture the larger side wins, giving 4 × 4.
    EXPECT_NEAR(image->GetWidth(), 4, 1e-12);
    EXPECT_NEAR(image->GetHeight(), 4, 1e-12);
}

TEST_F(BackgroundImageTest, APictureThatCannotBeReadLeavesTheImageUnsizedAndCancelTakesItOut) {
    PictureFolder folder;
    { std::ofstream(folder.File("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really"; }
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"backgroundimage", nullptr, &factory), S_OK);
    auto* place = dynamic_cast<BackgroundImageFactory*>(factory.Get());
    place->setInput(0, Variant::String(platform::FromUtf8(folder.File("broken.png"))));
    place->SetCoordinateFrameInput(1, ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    place->SetPointInput(2, {5, 5, 0});
    // update already lists the image, before any commit. With no picture there is no proportion to
    // fit, so the width stays 0.
    place->update();
    ASSERT_TRUE(place->GetImage());
    EXPECT_FALSE(place->GetImage()->IsPictureLoaded());
    EXPECT_EQ(place->GetImage()->GetWidth(), 0);
    EXPECT_EQ(List().images.size(), 1u);
    const std::uint64_t before = GetDatabaseRevision();
    // Cancel has to take out what update inserted, and it raises the database revision even though
    // nothing was committed.
    place->cancel();
    EXPECT_TRUE(List().images.empty());
    EXPECT_GT(GetDatabaseRevision(), before);
}

TEST_F(BackgroundImageTest, SettersCountChangesOnlyWhenTheyChangeSomething) {
    ComPtr<BackgroundImage> image = Image();
    // Set beforehand so that both outcomes show: a put of the same value must keep the hover, and
    // a real hide must clear it.
    image->handleHovered[2] = true;
    image->bodyHovered = true;
    std::uint64_t revision = GetDatabaseRevision();
    EXPECT_EQ(image->put_hidden(VARIANT_FALSE), S_OK);
    EXPECT_EQ(GetDatabaseRevision(), revision) << "hidden put to its own value";
    EXPECT_TRUE(image->bodyHovered);
    EXPECT_EQ(image->put_hidden(VARIANT_TRUE), S_OK);
    EXPECT_GT(GetDatabaseRevision(), revision);
    EXPECT_FALSE(image->bodyHovered || image->handleHovered[2]) << "hiding clears the hover";
    // Sizes up to 1e-12 in magnitude are ignored without a new revision; 2e-12, tried after the
    // loop, is just large enough to be taken.
    for (double tiny : {0.0, 1e-12, -1e-12}) {
        revision = GetDatabaseRevision();
        image->put_Width(tiny);
        image->put_Height(tiny);
        EXPECT_EQ(image->GetWidth(), 4);
        EXPECT_EQ(image->GetHeight(), 2);
        EXPECT_EQ(GetDatabaseRevision(), revision);
    }
    image->put_Width(2e-12);
    EXPECT_EQ(image->GetWidth(), 2e-12);
    EXPECT_EQ(image->put_fileName(nullptr), E_INVALIDARG);
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(image->put_fileName(empty), E_INVALIDARG);
    SysFreeString(empty);
    // A frame that is not one is ignored.
    revision = GetDatabaseRevision();
    // A null frame is ignored with S_OK, unlike the null file name above, which is refused.
    EXPECT_EQ(image->put_frame(nullptr), S_OK);
    EXPECT_EQ(GetDatabaseRevision(), revision);
    ComPtr<IVynCoordinateFrame> frame;
    ASSERT_EQ(CreateScriptCoordinateFrame(ParamPlane({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}), &frame), S_OK);
    EXPECT_EQ(image->put_frame(frame.Get()), S_OK);
    ExpectPoint(image->GetFrame().origin, {1, 2, 3}, "frame put");
}

TEST_F(BackgroundImageTest, UndoingARemovalPutsTheImageBackAfterItsPredecessor) {
    // Removals are recorded by the current editor, so one has to exist before the first remove.
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> a = Image(), b = Image(), c = Image();
    for (auto* image : {a.Get(), b.Get(), c.Get()})
        List().Insert(image, List().images.size());
    // The undo record places b after its predecessor a rather than at a fixed index.
    b->remove();
    ASSERT_EQ(List().images.size(), 2u);
    editor->GetUndoStack().Undo();
    ASSERT_EQ(List().images.size(), 3u);
    EXPECT_EQ(List().images[1].Get(), b.Get()) << "back in the middle";
    editor->GetUndoStack().Redo();
    EXPECT_FALSE(List().Contains(b.Get())) << "redo removes it again";

    // With its predecessor gone as well, it goes to the front.
    a->remove();
    EXPECT_EQ(List().images.size(), 1u);
    // The undo list holds: remove b (redone), remove a. Undo a's removal last-first means a comes back;
    // take a out by hand so that b's predecessor is missing when b is undone.
    editor->GetUndoStack().Undo(); // a back at the front
    // Taken straight from the list, this removal leaves no undo record, so the next Undo still
    // belongs to b.
    List().Remove(a.Get());
    editor->GetUndoStack().Undo(); // b: its predecessor a is not listed
    ASSERT_TRUE(List().Contains(b.Get()));
    EXPECT_EQ(List().images.front().Get(), b.Get());
}

TEST_F(BackgroundImageTest, WithoutAnEditorEditsAreNotRecorded) {
    ComPtr<BackgroundImage> a = Image();
    List().Insert(a.Get(), 0);
    ASSERT_EQ(g_currentBackgroundImageEditor, nullptr);
    a->remove();
    // An editor created afterwards starts with an empty stack, since the removal had nowhere to be
    // recorded.
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    EXPECT_FALSE(editor->GetUndoStack().CanUndo());
}

TEST_F(BackgroundImageTest, AnOlderEditorGoingAwayLeavesTheLiveOneRecording) {
    ComPtr<BackgroundImageEditor> older = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImageEditor> live = MakeCom<BackgroundImageEditor>();
    // Dropping the last reference destroys the older editor. Its going may clear the global
    // pointer only when that points to itself, or the live editor would stop recording.
    older = ComPtr<BackgroundImageEditor>();
    EXPECT_EQ(g_currentBackgroundImageEditor, live.Get());
    ComPtr<BackgroundImage> a = Image();
    List().Insert(a.Get(), 0);
    a->remove();
    EXPECT_TRUE(live->GetUndoStack().CanUndo()) << "the live editor still records";
    live = ComPtr<BackgroundImageEditor>();
    EXPECT_EQ(g_currentBackgroundImageEditor, nullptr);
}

TEST_F(BackgroundImageTest, ReloadFindsAPictureMovedBesideTheDocument) {
    PictureFolder elsewhere, model;
    const platform::WString first = elsewhere.Png("trace.png", 40, 20);
    ComPtr<BackgroundImage> image;
    ASSERT_EQ(CreateBackgroundImageFromFile(first, u"", &image), S_OK);
    ASSERT_TRUE(image->IsPictureLoaded());
    EXPECT_EQ(image->GetPixelWidth(), 40u);
    // The picture goes beside the model (now 30 × 30) and away from where the name points.
    model.Png("trace.png", 30, 30);
    fs::remove(elsewhere.File("trace.png"));
    // Only the path matters here; model.3dm itself is not written. Its folder is where Reload
    // finds the picture once the stored name leads nowhere.
    Db()->SetCurrentFile(platform::FromUtf8(model.File("model.3dm")), CurrentFile_Normal);
    image->Reload();
    EXPECT_EQ(image->GetPixelWidth(), 30u);
    // Nothing there at all: the old picture stays.
    fs::remove(model.File("trace.png"));
    image->Reload();
    EXPECT_EQ(image->GetPixelWidth(), 30u);
    // Resets the current file so that a path into the deleted folder does not carry over to later
    // tests.
    Db()->SetCurrentFile(u"", CurrentFile_Normal);
}

TEST_F(BackgroundImageTest, AlignWithFourPointsScalesAndTurnsWithThreeMovesAndCancelRestores) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> image = Image(4, 2);
    image->SetPlacement(ParamPlane({1, 1, 0}, {1, 0, 0}, {0, 1, 0}), 4, 2);
    List().Insert(image.Get(), 0);
    auto makeAlign = [&] {
        ComPtr<IVynGeometryFactory> factory;
        EXPECT_EQ(CreateFactory(u"alignbackgroundimage", nullptr, &factory), S_OK);
        auto* align = dynamic_cast<AlignBackgroundImageFactory*>(factory.Get());
        align->SetImage(image.Get());
        return ComPtr<AlignBackgroundImageFactory>(align);
    };
    {
        // (1, 1)→(2, 1) onto (0, 0)→(0, 2): turned a quarter, twice the size, corner (1, 1) to the origin.
        ComPtr<AlignBackgroundImageFactory> align = makeAlign();
        align->SetPointInput(0, {1, 1, 5}); // projected onto the image's plane
        align->SetPointInput(1, {2, 1, 0});
        align->SetPointInput(2, {0, 0, 0});
        align->SetPointInput(3, {0, 2, 0});
        // The projected first point is (1, 1, 0). The pair's length goes from 1 to 2, so the 4 × 2
        // image becomes 8 × 4, and the direction turns from +x to +y.
        align->update();
        ExpectPoint(image->GetFrame().origin, {0, 0, 0}, "aligned origin");
        ExpectPoint(image->GetFrame().xAxis, {0, 1, 0}, "aligned x axis");
        ExpectPoint(image->GetFrame().yAxis, {-1, 0, 0}, "aligned y axis");
        EXPECT_NEAR(image->GetWidth(), 8, 1e-12);
        EXPECT_NEAR(image->GetHeight(), 4, 1e-12);
        // Update has already changed the image, so cancel must put back the earlier frame and
        // size.
        align->cancel();
        ExpectPoint(image->GetFrame().origin, {1, 1, 0}, "cancelled");
        EXPECT_EQ(image->GetWidth(), 4);
    }
    {
        ComPtr<AlignBackgroundImageFactory> align = makeAlign();
        align->SetPointInput(0, {2, 2, 0});
        // Without a fourth point this one is not used for turning or scaling. The image moves by
        // (5, 3) - (2, 2) = (3, 1), from (1, 1) to (4, 2).
        align->SetPointInput(1, {9, 9, 0});
        align->SetPointInput(2, {5, 3, 0});
        align->commit(); // runs the update it never had
        ExpectPoint(image->GetFrame().origin, {4, 2, 0}, "moved");
        ExpectPoint(image->GetFrame().xAxis, {1, 0, 0}, "not turned");
        EXPECT_EQ(image->GetWidth(), 4);
    }
    editor->GetUndoStack().Undo();
    ExpectPoint(image->GetFrame().origin, {1, 1, 0}, "undone");
    // An argument that is no image is ignored; a wrong count is refused.
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"alignbackgroundimage", nullptr, &factory), S_OK);
    DISPID id = 0;
    const OLECHAR* name = u"setImage";
    // Called through IDispatch, by name and then by id, the way a script reaches the method.
    ASSERT_EQ(factory->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    Variant args[2] = {Variant::Int(3), Variant::Int(4)};
    DISPPARAMS one{args, nullptr, 1, 0}, two{args, nullptr, 2, 0};
    EXPECT_EQ(factory->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(factory->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &two, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(BackgroundImageTest, SnapPointsComeFromShownImagesThatAreNotEdited) {
    ComPtr<BackgroundImage> shown = Image(4, 2), hidden = Image(), edited = Image();
    hidden->SetHiddenQuietly(true);
    edited->beingEdited = true;
    for (auto* image : {shown.Get(), hidden.Get(), edited.Get()})
        List().Insert(image, List().images.size());
    PointPicker picker;
    AddBackgroundImageSnapPoints(picker);
    // Hidden images and the one being edited are skipped, so only `shown` contributes: 4 corners,
    // 4 edge midpoints and the centre make 9.
    ASSERT_EQ(picker.GetCustomSnapPointCount(), 9u);
    // Corners come first, then edge midpoints, then the centre. The labels follow this order, with
    // indices 0 to 3 as end, 4 to 7 as mid and 8 as centre.
    const Point3d expected[9] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {4, 2, 0}, {2, 0, 0},
                                 {2, 2, 0}, {0, 1, 0}, {4, 1, 0}, {2, 1, 0}};
    const platform::WString labels[3] = {SnapKindName(ObjectSnap_End), SnapKindName(ObjectSnap_Mid),
                                         SnapKindName(ObjectSnap_Cen)};
    for (std::size_t i = 0; i < 9; ++i) {
        Point3d p;
        platform::WString label;
        ASSERT_TRUE(picker.GetCustomSnapPoint(i, &p, &label));
        ExpectPoint(p, expected[i], "snap point");
        EXPECT_EQ(label, labels[i < 4 ? 0 : i < 8 ? 1 : 2]);
    }
}

TEST_F(BackgroundImageTest, AddSnapsWantsOnePointPicker) {
    // The temporary pointer dies with this statement; the list's own reference keeps the image.
    List().Insert(Image().Get(), 0);
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"backgroundimage", nullptr, &factory), S_OK);
    DISPID id = 0;
    const OLECHAR* name = u"addSnaps";
    ASSERT_EQ(factory->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    auto call = [&](std::vector<Variant> args) {
        DISPPARAMS params{args.data(), nullptr, std::uint32_t(args.size()), 0};
        return factory->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    };
    ComPtr<PointPickerObject> picker = NewPointPicker();
    ComPtr<IVynPoint> point;
    CreateScriptPoint({0, 0, 0}, &point);
    EXPECT_EQ(call({}), E_INVALIDARG);
    EXPECT_EQ(call({Variant::Int(1)}), E_INVALIDARG);
    EXPECT_EQ(call({Variant::Dispatch(picker.Get()), Variant::Dispatch(picker.Get())}), E_INVALIDARG);
    // A wrong count or an argument that is no object gives E_INVALIDARG; an object that is no
    // point picker gives E_FAIL.
    EXPECT_EQ(call({Variant::Dispatch(point.Get())}), E_FAIL);
    EXPECT_EQ(call({Variant::Dispatch(picker.Get())}), S_OK);
    EXPECT_EQ(picker->Picker().GetCustomSnapPointCount(), 9u);
}

TEST_F(BackgroundImageTest, TheDocumentIsEmptyOnlyWithoutObjectsAndImagesAndNewClearsThem) {
    EXPECT_TRUE(Db()->IsEmpty());
    ComPtr<BackgroundImage> image = Image(4, 2);
    // Origin (10, 0) with size 4 × 2 gives the box from (10, 0, 0) to (14, 2, 0), and with no
    // other objects the image alone supplies it.
    image->SetPlacement(ParamPlane({10, 0, 0}, {1, 0, 0}, {0, 1, 0}), 4, 2);
    List().Insert(image.Get(), 0);
    EXPECT_FALSE(Db()->IsEmpty());
    BoundingBox3d box;
    ASSERT_TRUE(Db()->ComputeBoundingBox(&box, false, false));
    ExpectPoint(box.min, {10, 0, 0}, "box min");
    ExpectPoint(box.max, {14, 2, 0}, "box max");
    image->SetHiddenQuietly(true);
    EXPECT_FALSE(Db()->ComputeBoundingBox(&box, false, false)) << "hidden images add nothing";
    const std::uint64_t before = GetDatabaseRevision();
    // Starting a new document has to clear the images too, since they count as content for
    // IsEmpty.
    Db()->BeginNewDocument();
    EXPECT_TRUE(List().images.empty());
    EXPECT_GT(GetDatabaseRevision(), before);
    EXPECT_TRUE(Db()->IsEmpty());
}

TEST_F(BackgroundImageTest, TheTextureKeyIsTheImagesOwn) {
    ComPtr<BackgroundImage> a = Image(), b = Image();
    // rfind with position 0 can match nowhere but at the start, so this tests the prefix.
    EXPECT_EQ(GetBackgroundImageTextureKey(a.Get()).rfind(u"$$BackgroundImage$$", 0), 0u);
    // Two images alike in placement still get different keys, so one's texture is not taken for
    // the other's.
    EXPECT_NE(GetBackgroundImageTextureKey(a.Get()), GetBackgroundImageTextureKey(b.Get()));
}

TEST_F(BackgroundImageTest, TheRotateWheelTurnsTheKeptFrameAndCommitsOneUndoStep) {
    ComPtr<BackgroundImageEditor> editor = MakeCom<BackgroundImageEditor>();
    ComPtr<BackgroundImage> image = Image(4, 2);
    image->SetPlacement(ParamPlane({2, 1, 0}, {1, 0, 0}, {0, 1, 0}), 4, 2);
    List().Insert(image.Get(), 0);
    ComPtr<BackgroundImageRotateWheelFactory> wheel = NewBackgroundImageRotateWheelFactory(image.Get());
    ASSERT_TRUE(wheel);
    // Each update applies the whole turn so far to the frame kept at creation: two quarter turns about
    // the origin give a half turn only when the second frame says so.
    for (int step = 0; step < 2; ++step) {
        // A quarter turn about the origin takes (2, 1) to (-1, 2). The same frame is sent twice:
        // were the turns to add up, the origin would end at (-2, -1).
        wheel->SetCoordinateFrameInput(1, ParamPlane({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}));
        wheel->update();
    }
    ExpectPoint(image->GetFrame().origin, {-1, 2, 0}, "turned origin");
    ExpectPoint(image->GetFrame().xAxis, {0, 1, 0}, "turned x axis");
    wheel->commit();
    // The updates leave no steps of their own; commit records a single one.
    EXPECT_EQ(editor->GetUndoStack().GetUndoCount(), 1u);
    editor->GetUndoStack().Undo();
    ExpectPoint(image->GetFrame().origin, {2, 1, 0}, "undone");
    editor->GetUndoStack().Redo();
    ExpectPoint(image->GetFrame().origin, {-1, 2, 0}, "redone");
}

TEST(FitBackgroundImageSize, TheLargerProportionWins) {
    // w and h are the spanned size, p and q the picture's proportions, fw and fh the fitted size.
    struct Case {
        double w, h, p, q, fw, fh;
    } cases[] = {
        {10, 2, 200, 100, 10, 5}, {2, 10, 200, 100, 20, 10}, {4, 0, 200, 100, 4, 2},
        {0, 3, 200, 100, 6, 3},   {6, 1, 2, 1, 6, 3},        {6, 3, 2, 1, 6, 3},
    };
    for (const Case& c : cases) {
        double w = c.w, h = c.h;
        // Changes w and h in place. For 2 × 10 at 200:100, height 10 needs width 20, more than 2,
        // so the width grows; a side of 0 is filled in from the other, as 0 × 3 becomes 6 × 3.
        FitBackgroundImageSize(w, h, c.p, c.q);
        EXPECT_DOUBLE_EQ(w, c.fw) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(h, c.fh) << c.w << " x " << c.h;
    }
}

} // namespace
