// Solids made by the modelling factories keep their shape through a 3DM save and open: a filleted box,
// a box with a hole, and both, come back with the volumes they had.
#include <cmath>
#include <filesystem>
#include <random>

#include "BooleanTestSupport.h"
#include "SolidTestSupport.h"
#include "document/Convert3dm.h"
#include "document/Reader3dm.h"
#include "document/Retained3dmModel.h"
#include "document/Writer3dm.h"
#include "factories/solids/BooleanFactories.h"
#include "factories/solids/FilletFactories.h"
#include "file3dm/ON_Brep.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

namespace {

// Fixture whose helpers chain: Box puts a solid in the document, and Fillet and Hole each take a
// solid, run a factory on it through update and commit, and return the result. The pointers these
// two return are raw, and null means the step made nothing, so callers check before going on.
struct SavedSolidsTest : BooleanTest {
    // The box of the designer's first steps: 8 x 6 x 6 with its corner at (-12, -10, 0).
    CComClassPtr<BRep> Box() {
        // Only the origin is set. With sides 8, 6 and 6 the box spans x -12 to -4, y -10 to -4 and
        // z 0 to 6, which the edge and hole coordinates below depend on.
        ParamPlane frame;
        frame.origin = {-12, -10, 0};
        CComClassPtr<BRep> box(CreateBoxObject(frame, 8, 6, 6));
        Db()->AddObject(box.Get());
        return box;
    }
    // The box's top edge on its +y side rounded by 1.5; the result is in the document.
    BRep* Fillet(BRep* box) {
        Curve* edge = EdgeBetween(box, {-12, -4, 6}, {-4, -4, 6});
        EXPECT_NE(edge, nullptr);
        // EXPECT_NE records the failure but does not stop, and ASSERT cannot be used in a function
        // that returns a value, so the null edge needs its own way out.
        if (!edge)
            return nullptr;
        auto factory = Make<FilletFactory>();
        factory->SetObjectListInput(0, ListOf({edge}).Get());
        factory->SetDoubleInput(3, 1.5);
        EXPECT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        EXPECT_EQ(created.size(), 1u);
        EXPECT_EQ(factory->commit(), S_OK);
        return created.empty() ? nullptr : created[0];
    }
    // A cylinder of radius 1.5 along y through the box below the fillet, taken from it.
    BRep* Hole(BRep* solid) {
        // The axis runs from y = 0 to y = -14, so the cylinder overshoots the box by 4 at both
        // ends. It spans z 1 to 4, while the fillet starts at z = 4.5, so the two cuts never meet
        // and their volumes simply add up.
        ParamPlane frame({-8, 0, 2.5}, {1, 0, 0}, {0, 0, 1}); // z axis along -y
        CComClassPtr<BRep> cylinder(CreateCylinderObject(frame, 1.5, 14));
        Db()->AddObject(cylinder.Get());
        auto factory = Make<BooleanDifferenceFactory>();
        // Input 0 holds the solid that is cut and input 1 the solid taken away; swapping them
        // would leave pieces of the cylinder instead.
        factory->SetObjectListInput(0, ListOf({solid}).Get());
        factory->SetObjectListInput(1, ListOf({cylinder.Get()}).Get());
        EXPECT_EQ(factory->update(), S_OK);
        auto created = CreatedAs<BRep>(factory.Get());
        EXPECT_EQ(created.size(), 1u);
        EXPECT_EQ(factory->commit(), S_OK);
        return created.empty() ? nullptr : created[0];
    }
};

TEST_F(SavedSolidsTest, FilletsAndHolesComeBackFromAFileWithTheirVolumes) {
    constexpr double kPi = 3.14159265358979323846;
    // The fillet removes a square of side 1.5 less its quarter circle, along the 8 long edge:
    // about 3.86. The hole removes about 42.41 over the 6 deep box. From 288 the three cases leave
    // about 284.14, 245.59 and 241.73.
    const double box = 8 * 6 * 6, fillet = (1 - kPi / 4) * 1.5 * 1.5 * 8, hole = kPi * 1.5 * 1.5 * 6;
    struct Case {
        const char* what;
        bool fillet, hole;
        double volume;
    };
    const Case cases[] = {{"fillet", true, false, box - fillet},
                          {"hole", false, true, box - hole},
                          {"fillet and hole", true, true, box - fillet - hole}};
    // The random suffix keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vyn-saved-solids-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ClearRetained3dmModel();
        // The smart pointer from Box ends with this statement; the document's hold on the box
        // keeps the raw pointer usable.
        BRep* solid = Box().Get();
        if (c.fillet)
            solid = Fillet(solid);
        ASSERT_NE(solid, nullptr);
        if (c.hole)
            solid = Hole(solid);
        ASSERT_NE(solid, nullptr);
        ASSERT_TRUE(solid->IsManifoldSolid());
        // Checking the volume before any conversion tells a modelling error from a saving error.
        ASSERT_NEAR(VolumeOf(solid), c.volume, 1e-6 * box) << "as made";
        // The archive's form of the B-rep and back, then the file.
        {
            std::string why;
            std::unique_ptr<ON_Brep> on = OnBrepFromKernelBrep(solid->GetIwBrep(), &why);
            ASSERT_TRUE(on) << why;
            std::unique_ptr<IwBrep> back(BrepFromOnBrep(*on, &why));
            ASSERT_TRUE(back) << why;
            // release hands the kernel B-rep over, so the unique_ptr no longer deletes it.
            CComClassPtr<BRep> again(CreateBRepObject(back.release(), nullptr, nullptr, true));
            EXPECT_NEAR(VolumeOf(again.Get()), c.volume, 1e-6 * box) << "converted both ways";
        }
        const platform::WString path = platform::FromUtf8((folder / "solid.3dm").string());
        Write3dmReport written;
        ASSERT_TRUE(Write3dmFile(path, &written)) << written.error;

        // The document is emptied between writing and reading, so the single object counted below
        // can only come from the file.
        Db()->BeginNewDocument();
        ClearRetained3dmModel();
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        ASSERT_TRUE(Read3dmFile(path, false, results)) << report.error;
        ASSERT_EQ(Db()->GetObjects().size(), 1u);
        BRep* read = AsBRep(Db()->GetObjects()[0].Get());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->IsManifoldSolid());
        EXPECT_NEAR(VolumeOf(read), c.volume, 1e-6 * box) << "read back";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(SavedSolidsTest, ACylinderCutAslantComesBackWithItsVolume) {
    // The cut leaves the cylinder's side face a trim that is no iso-curve of its surface.
    ParamPlane axis;
    CComClassPtr<BRep> cylinder(CreateCylinderObject(axis, 2, 10));
    Db()->AddObject(cylinder.Get());
    const double c = std::cos(0.5), s = std::sin(0.5);
    // The cutter's lower face climbs along y at 0.5 radians. For an upright cylinder from z = 0 to
    // 10 it crosses the side between z of about 7.64 at y = -2 and 9.82 at y = 2, so the top cap
    // goes completely and a slanted ellipse remains.
    ParamPlane tilted({-5, -5, 6}, {1, 0, 0}, {0, c, s});
    CComClassPtr<BRep> cutter(CreateBoxObject(tilted, 10, 20, 10));
    Db()->AddObject(cutter.Get());
    auto factory = Make<BooleanDifferenceFactory>();
    factory->SetObjectListInput(0, ListOf({cylinder.Get()}).Get());
    factory->SetObjectListInput(1, ListOf({cutter.Get()}).Get());
    ASSERT_EQ(factory->update(), S_OK);
    auto created = CreatedAs<BRep>(factory.Get());
    ASSERT_EQ(created.size(), 1u);
    // The volume measured here, not a formula, is the reference for the converted solid. It must
    // be above zero, as the tolerance at the end is a fraction of it.
    const double made = VolumeOf(created[0]);
    ASSERT_GT(made, 0);
    std::string why;
    std::unique_ptr<ON_Brep> on = OnBrepFromKernelBrep(created[0]->GetIwBrep(), &why);
    ASSERT_TRUE(on) << why;
    std::unique_ptr<IwBrep> back(BrepFromOnBrep(*on, &why));
    ASSERT_TRUE(back) << why;
    CComClassPtr<BRep> again(CreateBRepObject(back.release(), nullptr, nullptr, true));
    EXPECT_NEAR(VolumeOf(again.Get()), made, 1e-6 * made);
}

} // namespace
