// Inset: picked faces of boxes and cylinders sunk, raised and grooved, every result a valid solid of its
// exact volume (OpenCASCADE's checker and adaptive volumes), measured heights, and what makes nothing.
#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shell.hxx>

#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/InsetFactory.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

using InsetFactoryTest = FactoryTest;

// The tables below fill this by position, as in {0.2, false, false, true, 0.5}, so reordering the
// fields would change what those rows mean.
struct InsetOptions {
    double thickness = 0.2;
    bool outwards = false;
    bool expand = false;
    bool separateHeight = false;
    double height = 0;
    bool grooved = false;
    double grooveWidth = 0;
};

// The faces of the B-rep whose planes face along the normal (within 1°).
std::vector<Face*> FacesFacing(BRep* brep, const Point3d& normal) {
    std::vector<Face*> out;
    for (Face* face : brep->GetFaces()) {
        Point3d p, n;
        // The dot product of unit normals is the cosine of the angle between them. Faces that give
        // no plane normal are passed over before n is read.
        if (face->GetPlaneNormal(&p, &n) && n.x * normal.x + n.y * normal.y + n.z * normal.z > 0.9998)
            out.push_back(face);
    }
    return out;
}

// Feeds the faces and options to the factory by slot number and runs it. The factory itself is
// returned, because the tests read both the created and the original objects from it.
ComPtr<InsetFactory> RunInset(const std::vector<Face*>& faces, const InsetOptions& o) {
    ComPtr<ObjectList> list = CreateObjectList();
    for (Face* face : faces)
        list->Add(ToIVynGeomObject(face));
    ComPtr<InsetFactory> inset = MakeFactory<InsetFactory>();
    // Has to be set before update, so that the result is computed in this process.
    inset->asyncAllowed = false;
    inset->SetObjectListInput(0, list.Get());
    inset->SetDoubleInput(1, o.thickness);
    // The two mode words differ in their first letter's case, and the factory must accept both
    // spellings.
    EXPECT_EQ(inset->setInput(2, Variant::String(o.outwards ? u"outwards" : u"Inwards")), S_OK);
    inset->SetBoolInput(3, o.expand);
    inset->SetBoolInput(4, o.separateHeight);
    inset->SetDoubleInput(5, o.height);
    inset->SetBoolInput(6, o.grooved);
    inset->SetDoubleInput(7, o.grooveWidth);
    EXPECT_EQ(inset->update(), S_OK);
    return inset;
}

// Adds an entry for each created object without filtering, so the size of the result is also the
// count of objects made.
std::vector<BRep*> MadeBReps(const ComPtr<InsetFactory>& inset) {
    std::vector<BRep*> out;
    for (const auto& object : inset->GetCreatedObjectVector())
        out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
    return out;
}

Bnd_Box BoxOf(BRep* brep) {
    Bnd_Box box;
    // The two false flags ignore triangulation and shape tolerances. Otherwise the box would be
    // padded, and heights could not be compared to within 1e-6.
    BRepBndLib::AddOptimal(ShapeOf(brep), box, Standard_False, Standard_False);
    return box;
}

TopAbs_State StateAt(BRep* brep, const gp_Pnt& p) {
    // Points within 1e-7 of the boundary count as on it, neither in nor out, so probes must keep
    // clear of the faces.
    BRepClass3d_SolidClassifier classify(ShapeOf(brep), p, 1e-7);
    return classify.State();
}

TEST_F(InsetFactoryTest, TheTopOfABoxSinksRisesAndGroovesToItsExactVolume) {
    // A 2 × 2 × 2 box, its top picked; the wall leaves a (2 - 2t) square, the groove a (2 - 2t - 2w) one.
    struct Case {
        const char* what;
        InsetOptions options;
        std::vector<double> volumes; // of the pieces, in order
        double top;                  // the highest z of the first piece
    };
    // Each case is a difference of square prisms: the side is 1.6 inside the 0.2 wall and 1.4
    // inside a further groove of 0.1.
    const auto area = [](double side) { return side * side; };
    // Sinking gives 8 - 2.56 · 0.2 = 7.488, and a groove removes just the ring, 8 - (2.56 - 1.96)
    // · 0.2 = 7.88. Expanding the 2 × 2 top by 0.2 adds a strip along its perimeter of 8 and four
    // quarter circles: 4 + 1.6 + 0.126 = 5.726 of area. A zero groove width differs by direction:
    // sunk, it gives two pieces of 7.488 and 0.512; raised, it gives one ungrooved solid.
    const Case cases[] = {
        {"sunk by the thickness", {0.2}, {8 - area(1.6) * 0.2}, 2},
        {"sunk by a separate height", {0.2, false, false, true, 0.5}, {8 - area(1.6) * 0.5}, 2},
        {"raised by the thickness", {0.2, true}, {8 + area(1.6) * 0.2}, 2.2},
        // The border pushed out by the thickness, its corners rounded as an offset rounds them.
        {"raised and expanded over the border",
         {0.2, true, true},
         {8 + (4 + 8 * 0.2 + M_PI * 0.04) * 0.2},
         2.2},
        {"raised by a separate height", {0.2, true, false, true, 0.3}, {8 + area(1.6) * 0.3}, 2.3},
        // Expand only counts outwards.
        {"sunk, expand ignored", {0.2, false, true}, {8 - area(1.6) * 0.2}, 2},
        {"sunk with a groove",
         {0.2, false, false, false, 0, true, 0.1},
         {8 - (area(1.6) - area(1.4)) * 0.2},
         2},
        {"raised with a groove: a rim",
         {0.2, true, false, false, 0, true, 0.1},
         {8 + (area(1.6) - area(1.4)) * 0.2},
         2.2},
        {"sunk, grooved without width: the inset piece handed out",
         {0.2, false, false, false, 0, true, 0},
         {8 - area(1.6) * 0.2, area(1.6) * 0.2},
         2},
        {"raised, grooved without width: not grooved",
         {0.2, true, false, false, 0, true, 0},
         {8 + area(1.6) * 0.2},
         2.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        BRep* box = AsBRep(scene.Add(CreateBoxObject(MakeWorldFrame(), 2, 2, 2)));
        const std::vector<Face*> top = FacesFacing(box, {0, 0, 1});
        ASSERT_EQ(top.size(), 1u);
        const ComPtr<InsetFactory> inset = RunInset(top, c.options);
        const std::vector<BRep*> made = MadeBReps(inset);
        // Checked before the loop, since the volumes are matched to the pieces by index.
        ASSERT_EQ(made.size(), c.volumes.size());
        for (size_t i = 0; i < made.size(); ++i) {
            ASSERT_NE(made[i], nullptr);
            EXPECT_TRUE(made[i]->IsManifoldSolid());
            EXPECT_TRUE(IsValidShape(made[i]));
            // The tolerance is relative, one millionth of the expected volume, so it suits the
            // small cut-out piece as well as the whole box.
            EXPECT_NEAR(VolumeOf(made[i]), c.volumes[i], 1e-6 * c.volumes[i]) << "piece " << i;
        }
        double x0, y0, z0, x1, y1, z1;
        // Only the first piece is measured. A sunk face must leave the top of the wall at 2, a
        // raised one lifts it, and the underside stays at 0 in each case.
        BoxOf(made[0]).Get(x0, y0, z0, x1, y1, z1);
        EXPECT_NEAR(z1, c.top, 1e-6);
        EXPECT_NEAR(z0, 0, 1e-6);
        // The picked object was a face, but what the result replaces is the box that owns it.
        EXPECT_EQ(Bases(inset->GetOriginalObjectVector()), (std::vector<GeomObjectBase*>{box}));
    }
}

TEST_F(InsetFactoryTest, RaisedFacesStandTheThicknessAboveTheirBorder) {
    Db()->BeginNewDocument();
    Scene scene;
    BRep* box = AsBRep(scene.Add(CreateBoxObject(MakeWorldFrame(), 3, 2, 1)));
    InsetOptions o;
    o.thickness = 0.25;
    o.outwards = true;
    const std::vector<BRep*> made = MadeBReps(RunInset(FacesFacing(box, {0, 0, 1}), o));
    ASSERT_EQ(made.size(), 1u);
    // Inside the border the top is 0.25 higher; on the border it stays.
    EXPECT_EQ(StateAt(made[0], gp_Pnt(1.5, 1, 1.24)), TopAbs_IN);
    // This probe and the one before it lie 0.01 to either side of the raised height, 1 + 0.25.
    EXPECT_EQ(StateAt(made[0], gp_Pnt(1.5, 1, 1.26)), TopAbs_OUT);
    // x = 0.1 lies within the 0.25 wide border, which keeps its height of 1, while x = 0.3 is just
    // past it under the raised part.
    EXPECT_EQ(StateAt(made[0], gp_Pnt(0.1, 1, 1.1)), TopAbs_OUT);
    EXPECT_EQ(StateAt(made[0], gp_Pnt(0.3, 1, 1.1)), TopAbs_IN);
}

// Insets the top and the bottom of six random boxes in one run, alternately sunk and raised, and
// compares with the closed formula.
TEST_F(InsetFactoryTest, SeededBoxesAndTwoSeparateFacesMatchTheirExactVolumes) {
    std::mt19937 random(36);
    std::uniform_real_distribution<double> size(1.0, 4.0), share(0.05, 0.2);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        Db()->BeginNewDocument();
        Scene scene;
        const double dx = size(random), dy = size(random), dz = size(random);
        BRep* box = AsBRep(scene.Add(CreateBoxObject(MakeWorldFrame(), dx, dy, dz)));
        InsetOptions o;
        // At most a fifth of the shorter side goes to each wall, so at least three fifths remain
        // and the inset outline cannot vanish. The height below is limited in the same way, so
        // pockets from top and bottom cannot meet.
        o.thickness = share(random) * std::min(dx, dy);
        o.separateHeight = true;
        o.height = share(random) * dz;
        o.outwards = trial % 2 == 1;
        // The top and the bottom: two groups, each inset on its own.
        std::vector<Face*> picked = FacesFacing(box, {0, 0, 1});
        const std::vector<Face*> bottom = FacesFacing(box, {0, 0, -1});
        picked.insert(picked.end(), bottom.begin(), bottom.end());
        ASSERT_EQ(picked.size(), 2u);
        const std::vector<BRep*> made = MadeBReps(RunInset(picked, o));
        // Both groups change the same solid, so they must end in one result rather than one each.
        ASSERT_EQ(made.size(), 1u);
        // For a 2 × 2 × 3 box with thickness 0.2 and height 0.5 a pocket is 1.6 · 1.6 · 0.5 =
        // 1.28, so sinking both faces leaves 12 - 2.56 = 9.44.
        const double pocket = (dx - 2 * o.thickness) * (dy - 2 * o.thickness) * o.height;
        const double expected = dx * dy * dz + (o.outwards ? 2 : -2) * pocket;
        EXPECT_TRUE(IsValidShape(made[0]));
        EXPECT_NEAR(VolumeOf(made[0]), expected, 1e-6 * expected);
    }
}

TEST_F(InsetFactoryTest, TheTopOfACylinderSinksInsideARoundWall) {
    Db()->BeginNewDocument();
    Scene scene;
    BRep* cylinder = AsBRep(scene.Add(CreateCylinderObject(MakeWorldFrame(), 2, 3)));
    InsetOptions o;
    o.thickness = 0.3;
    o.separateHeight = true;
    o.height = 1;
    const std::vector<Face*> top = FacesFacing(cylinder, {0, 0, 1});
    ASSERT_EQ(top.size(), 1u);
    const std::vector<BRep*> made = MadeBReps(RunInset(top, o));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(IsValidShape(made[0]));
    // The round wall leaves a radius of 2 - 0.3 = 1.7, and the pocket is 1 deep: 12π - 2.89π,
    // about 28.62.
    const double expected = M_PI * 4 * 3 - M_PI * 1.7 * 1.7 * 1;
    EXPECT_NEAR(VolumeOf(made[0]), expected, 1e-5 * expected);
}

TEST_F(InsetFactoryTest, WhatCannotBeInsetMakesNothingAndLeavesTheSource) {
    struct Case {
        const char* what;
        double thickness;
        double height; // 0: the thickness
        bool oneFace;
    };
    // The second row needs 1.2 of wall on both sides of a face only 2 wide. The third gives a
    // separate height of 1e-14, which must count as none instead of making a sliver.
    const Case cases[] = {
        {"a face of a one-face B-rep", 0.2, 0, true},
        {"a wall wider than half the face", 1.2, 0.3, false},
        {"no height", 0.2, 1e-14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Scene scene;
        BRep* brep = AsBRep(scene.Add(c.oneFace ? CreatePlaneObject(MakeWorldFrame(), 2, 2)
                                                : CreateBoxObject(MakeWorldFrame(), 2, 2, 2)));
        // Face count and volume are taken before the run, to show afterwards that the source was
        // not altered in place. The one-face sheet encloses no volume, so it is compared by its
        // face count alone.
        const size_t faceCount = brep->GetIwBrep()->GetFaceCount();
        const double volume = c.oneFace ? 0 : VolumeOf(brep);
        std::vector<Face*> picked = FacesFacing(brep, {0, 0, 1});
        ASSERT_EQ(picked.size(), 1u);
        InsetOptions o;
        o.thickness = c.thickness;
        // A zero in the table leaves the separate height off, so the thickness serves as the
        // height.
        o.separateHeight = c.height != 0;
        o.height = c.height;
        const ComPtr<InsetFactory> inset = RunInset(picked, o);
        // Both lists must be empty: an original listed without a result would stand for a source
        // replaced by nothing.
        EXPECT_TRUE(inset->GetCreatedObjectVector().empty());
        EXPECT_TRUE(inset->GetOriginalObjectVector().empty());
        EXPECT_EQ(brep->GetIwBrep()->GetFaceCount(), faceCount);
        if (!c.oneFace) {
            EXPECT_NEAR(VolumeOf(brep), volume, 1e-9);
        }
    }
}

} // namespace

namespace {

// The Mass of surface properties is the area, which can be measured on an open shell where a
// volume would mean nothing.
double AreaOf(BRep* brep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ShapeOf(brep), props, 1e-9);
    return props.Mass();
}

TEST_F(InsetFactoryTest, AnOpenBoxGetsAPocketInItsTop) {
    // A 2 x 2 x 2 box without its bottom: the top's middle goes, the pocket's walls and floor come.
    TopoDS_Shell open;
    BRep_Builder builder;
    // The builder can add faces only after MakeShell has given the shell its underlying object.
    builder.MakeShell(open);
    for (TopExp_Explorer f(BRepPrimAPI_MakeBox(2, 2, 2).Shape(), TopAbs_FACE); f.More(); f.Next()) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        // The centre of the bottom face lies at z = 0, those of the sides at 1 and of the top at
        // 2, so this drops just the bottom.
        if (props.CentreOfMass().Z() > 1e-9)
            builder.Add(open, f.Current());
    }
    Db()->BeginNewDocument();
    Scene scene;
    BRep* box =
        AsBRep(scene.Add(CreateBRepObject(FromTopoDS(GetKernelContext(), open), nullptr, nullptr, false)));
    ASSERT_FALSE(box->IsManifoldSolid());
    const std::vector<BRep*> made = MadeBReps(RunInset(FacesFacing(box, {0, 0, 1}), InsetOptions{}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(IsValidShape(made[0]));
    // The pocket must not close the shell: the missing bottom stays missing.
    EXPECT_FALSE(made[0]->IsManifoldSolid());
    // Five faces of 4 make 20. The opening takes away 2.56, the four pocket walls add 4 · 1.6 ·
    // 0.2 = 1.28 and the floor brings 2.56 back, 21.28 in total.
    EXPECT_NEAR(AreaOf(made[0]), 20 - 1.6 * 1.6 + 4 * 1.6 * 0.2 + 1.6 * 1.6, 1e-6);
    // The default pocket is 0.2 deep, so a point 0.1 below the old top is in the hollow.
    EXPECT_EQ(StateAt(made[0], gp_Pnt(1, 1, 1.9)), TopAbs_OUT);
}

} // namespace
