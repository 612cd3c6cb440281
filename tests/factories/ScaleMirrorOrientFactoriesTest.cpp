// The scale, mirror and orient factories: where points go under each factor, plane and frame rule, the
// "scale" member, "Last used normal", and scaled or mirrored solids measured by OpenCASCADE.
#include <cmath>
#include <functional>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "factories/curves/MirrorFactories.h"
#include "factories/curves/ScaleFactories.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"

namespace {

using ScaleFactoriesTest = FactoryTest;
using MirrorOrientFactoriesTest = FactoryTest;

// Only the origin is set; the axes stay as ParamPlane makes them. The expected values below count
// on them running along world X, Y and Z.
ParamPlane FrameAt(const Point3d& origin) {
    ParamPlane frame;
    frame.origin = origin;
    return frame;
}

// Where the factory takes the point (2, 3, 4); false when it makes nothing.
bool MovedPoint(TransformFactoryBase* factory, Point3d& moved) {
    // Fills input 0 itself, so callers set just the remaining inputs before the call. When the
    // result is false, moved keeps its earlier value.
    Scene scene;
    scene.Add(CreatePointObject({2, 3, 4}));
    factory->SetObjectListInput(0, scene.list.Get());
    // update has to return S_OK even for inputs that give no transform; such a failure shows only
    // as an empty list of created objects.
    EXPECT_EQ(factory->update(), S_OK);
    const auto& created = factory->GetCreatedObjectVector();
    if (created.size() != 1)
        return false;
    PointObject* point = AsPointObject(GetGeomObjectBaseOf(created[0].Get()));
    if (!point)
        return false;
    moved = point->GetPoint();
    return true;
}

// Reads the member by name, as a script would, and without running update, so the value comes from
// the inputs set so far.
double ScaleMember(GeometryFactoryBase* factory) {
    Variant value;
    EXPECT_EQ(GetPropertyByName(factory, u"scale", &value), S_OK);
    // VT_R8 marks a double, which is what makes dblVal the right field to read.
    EXPECT_EQ(value.vt, VT_R8);
    return value.dblVal;
}

// Each case stores a maker rather than a factory, so the factory is created only after the loop
// has begun a new document for it.
TEST_F(ScaleFactoriesTest, WherePointsGo) {
    struct Case {
        const char* what;
        std::function<ComPtr<MatrixTransformFactoryBase>()> make;
        bool made;
        Point3d expected; // where (2, 3, 4) goes
    };
    using Make = std::function<ComPtr<MatrixTransformFactoryBase>()>;
    // Turns a set-up function into a maker that creates a ScaleFactory, applies the set-up and
    // returns it by its common base, so that one table can hold different factories. The next two
    // helpers do the same for their own types.
    auto scale = [](std::function<void(ScaleFactory&)> set) -> Make {
        // The set-up is captured by value because the maker runs long after this call has
        // returned.
        return [set] {
            auto f = MakeFactory<ScaleFactory>();
            set(*f);
            return ComPtr<MatrixTransformFactoryBase>(f);
        };
    };
    auto scale2d = [](std::function<void(Scale2DFactory&)> set) -> Make {
        return [set] {
            auto f = MakeFactory<Scale2DFactory>();
            set(*f);
            return ComPtr<MatrixTransformFactoryBase>(f);
        };
    };
    auto scale1d = [](std::function<void(Scale1DFactory&)> set) -> Make {
        return [set] {
            auto f = MakeFactory<Scale1DFactory>();
            set(*f);
            return ComPtr<MatrixTransformFactoryBase>(f);
        };
    };
    auto nonUniform = [](const Point3d& factors) -> Make {
        return [factors] {
            auto f = MakeFactory<ScaleNonUniformFactory>();
            // With the frame at (1, 1, 1) the test point lies at offset (1, 2, 3). Factors (2, 3,
            // 0.5) make that (2, 6, 1.5), hence (3, 7, 2.5). Zero is a real factor here and
            // flattens its direction; only three zeros together make nothing.
            f->SetCoordinateFrameInput(1, FrameAt({1, 1, 1}));
            f->SetDoubleInput(2, factors.x);
            f->SetDoubleInput(3, factors.y);
            f->SetDoubleInput(4, factors.z);
            return ComPtr<MatrixTransformFactoryBase>(f);
        };
    };
    const Case cases[] = {
        {"by the references",
         scale([](ScaleFactory& f) {
             // No factor is set, so it comes from the distances to the origin: 3 / 1 = 3.
             f.SetPointInput(1, {0, 0, 0});
             f.SetPointInput(3, {1, 0, 0});
             f.SetPointInput(4, {3, 0, 0});
         }),
         true,
         {6, 9, 12}},
        {"by a factor about a point",
         scale([](ScaleFactory& f) {
             // x is already at the centre and stays 2, while y and z halve to 1.5 and 2.
             f.SetPointInput(1, {2, 0, 0});
             f.SetDoubleInput(2, 0.5);
         }),
         true,
         {2, 1.5, 2}},
        {"factor 0 is the identity",
         scale([](ScaleFactory& f) {
             f.SetPointInput(1, {0, 0, 0});
             // Uniform scaling treats 0 as no scaling, so the point does not collapse onto the
             // origin. The 1d factory below takes 0 literally.
             f.SetDoubleInput(2, 0);
         }),
         true,
         {2, 3, 4}},
        {"Ref A on the origin fails",
         scale([](ScaleFactory& f) {
             f.SetPointInput(1, {0, 0, 0});
             // Ref A at distance 0 leaves no ratio to compute, so no object is made.
             f.SetPointInput(3, {0, 0, 0});
             f.SetPointInput(4, {3, 0, 0});
         }),
         false,
         {}},
        {"no origin fails", scale([](ScaleFactory& f) { f.SetDoubleInput(2, 2); }), false, {}},
        {"2d keeps frame Z",
         scale2d([](Scale2DFactory& f) {
             // Scaling acts only in the frame's plane. Scaling z as well would take 4 to 7 about
             // the frame's z = 1.
             f.SetCoordinateFrameInput(1, FrameAt({0, 0, 1}));
             f.SetDoubleInput(2, 2);
         }),
         true,
         {4, 6, 4}},
        {"1d by -2 is the identity",
         scale1d([](Scale1DFactory& f) {
             f.SetPointInput(1, {0, 0, 0});
             f.SetPointInput(3, {1, 0, 0});
             // A negative factor leaves the point where it is; plain scaling by -2 would have
             // given x = -4.
             f.SetDoubleInput(2, -2);
         }),
         true,
         {2, 3, 4}},
        {"1d by 0 flattens onto the plane through Origin",
         scale1d([](Scale1DFactory& f) {
             f.SetPointInput(1, {1, 0, 0});
             // With a factor given, Ref A serves only as a direction: its distance of 4 from the
             // origin has no effect, and x goes to the origin's 1.
             f.SetPointInput(3, {5, 0, 0});
             f.SetDoubleInput(2, 0);
         }),
         true,
         {1, 3, 4}},
        {"1d by 3 along y",
         scale1d([](Scale1DFactory& f) {
             f.SetPointInput(1, {0, 1, 0});
             f.SetPointInput(3, {0, 2, 0});
             // y lies 2 above the origin's 1, so it goes to 1 + 3 * 2 = 7; x and z lie across the
             // direction and stay.
             f.SetDoubleInput(2, 3);
         }),
         true,
         {2, 7, 4}},
        {"1d without Ref A fails",
         scale1d([](Scale1DFactory& f) {
             f.SetPointInput(1, {0, 1, 0});
             // The factor alone is not enough, since without Ref A there is no direction to scale
             // along.
             f.SetDoubleInput(2, 3);
         }),
         false,
         {}},
        {"non-uniform (2, 0, 0) onto the x line", nonUniform({2, 0, 0}), true, {3, 1, 1}},
        {"non-uniform (2, 3, 0.5)", nonUniform({2, 3, 0.5}), true, {3, 7, 2.5}},
        {"non-uniform (0, 0, 0) fails", nonUniform({0, 0, 0}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        ComPtr<MatrixTransformFactoryBase> factory = c.make();
        Point3d moved;
        // Whether something was made is compared first, because moved means nothing for the cases
        // that fail.
        ASSERT_EQ(MovedPoint(factory.Get(), moved), c.made);
        if (c.made) {
            EXPECT_NEAR(PointDistance(moved, c.expected), 0, 1e-12)
                << moved.x << " " << moved.y << " " << moved.z;
        }
    }
}

TEST_F(ScaleFactoriesTest, TheScaleMemberReadsTheReferenceRatio) {
    auto scale = MakeFactory<ScaleFactory>();
    EXPECT_EQ(ScaleMember(scale.Get()), 1); // nothing to compute
    scale->SetPointInput(1, {0, 0, 0});
    scale->SetPointInput(3, {1, 0, 0});
    scale->SetPointInput(4, {3, 0, 0});
    EXPECT_DOUBLE_EQ(ScaleMember(scale.Get()), 3);
    // A zero reference length reads as 1, the same as with no inputs; the 1d factory reads 0 in
    // that case.
    scale->SetPointInput(3, {0, 0, 0});
    EXPECT_EQ(ScaleMember(scale.Get()), 1);

    auto scale2d = MakeFactory<Scale2DFactory>();
    scale2d->SetCoordinateFrameInput(1, FrameAt({1, 0, 0}));
    scale2d->SetPointInput(3, {2, 0, 0});
    // The reference points lie at distances 1 and 0.5 from the origin in different directions, so
    // the ratio 0.5 shows that lengths count and not the position along Ref A.
    scale2d->SetPointInput(4, {1, 0.5, 0});
    EXPECT_DOUBLE_EQ(ScaleMember(scale2d.Get()), 0.5);

    auto scale1d = MakeFactory<Scale1DFactory>();
    EXPECT_EQ(ScaleMember(scale1d.Get()), 1);
    scale1d->SetPointInput(1, {0, 0, 0});
    scale1d->SetPointInput(3, {0, 0, 0});
    scale1d->SetPointInput(4, {3, 0, 0});
    EXPECT_EQ(ScaleMember(scale1d.Get()), 0); // Ref A on the origin
    // Replacing Ref A is enough to get a proper ratio again: 3 / 2 = 1.5.
    scale1d->SetPointInput(3, {2, 0, 0});
    EXPECT_DOUBLE_EQ(ScaleMember(scale1d.Get()), 1.5);
}

TEST_F(ScaleFactoriesTest, ScaledSolidsHaveTheScaledVolume) {
    // The fixed seed repeats the same solids and factors in each run. The factors stay between 0.2
    // and 4, so the volume ratio is positive and can scale the tolerance too.
    std::mt19937 random(6132);
    std::uniform_real_distribution<double> factor(0.2, 4), coordinate(-5, 5);
    for (int i = 0; i < 6; ++i) {
        Db()->BeginNewDocument();
        Scene scene;
        ParamPlane base = FrameAt({coordinate(random), coordinate(random), coordinate(random)});
        scene.Add(CreateBoxObject(base, 1, 2, 3));
        scene.Add(CreateSphereObject(base, 1.5));
        const double x = factor(random), y = factor(random), z = factor(random);
        ComPtr<MatrixTransformFactoryBase> factory;
        double ratio = 0;
        // Six rounds take each of the three factories twice. A volume grows by the product of the
        // factors in three directions, wherever the solid and the centre lie.
        switch (i % 3) {
        case 0: {
            auto f = MakeFactory<ScaleFactory>();
            f->SetPointInput(1, {coordinate(random), 0, 0});
            f->SetDoubleInput(2, x);
            ratio = x * x * x;
            factory = f;
            break;
        }
        case 1: {
            auto f = MakeFactory<Scale1DFactory>();
            f->SetPointInput(1, {0, 0, 0});
            // The direction is a diagonal, so neither the box sides nor the frame axes line up
            // with it. Just one direction is stretched, and the volume grows by y alone.
            f->SetPointInput(3, {1, 1, 0});
            f->SetDoubleInput(2, y);
            ratio = y;
            factory = f;
            break;
        }
        default: {
            auto f = MakeFactory<ScaleNonUniformFactory>();
            f->SetCoordinateFrameInput(1, FrameAt({0, 0, 0}));
            f->SetDoubleInput(2, x);
            f->SetDoubleInput(3, y);
            f->SetDoubleInput(4, z);
            ratio = x * y * z;
            factory = f;
        }
        }
        factory->SetObjectListInput(0, scene.list.Get());
        ASSERT_EQ(factory->update(), S_OK);
        const auto& created = factory->GetCreatedObjectVector();
        ASSERT_EQ(created.size(), 2u);
        // The values are in the order of the scene, box then sphere, and created objects are
        // expected in that order.
        const double volumes[] = {6, 4.0 / 3.0 * M_PI * 1.5 * 1.5 * 1.5};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            BRep* brep = AsBRep(GetGeomObjectBaseOf(created[k].Get()));
            ASSERT_NE(brep, nullptr);
            EXPECT_TRUE(IsValidShape(brep));
            EXPECT_NEAR(VolumeOf(brep), volumes[k] * ratio, 1e-6 * volumes[k] * ratio);
        }
    }
}

TEST_F(MirrorOrientFactoriesTest, MirrorThroughThePlaneOfTheLineAndTheFrameZ) {
    auto mirror = MakeFactory<MirrorFactory>();
    mirror->SetCoordinateFrameInput(1, FrameAt({1, 0, 0}));
    // Dropped onto the frame's plane the end becomes (1, 5, 0). The mirror plane holds the line to
    // it and the frame's Z, so x = 2 goes to 0 while y and z stay.
    mirror->SetPointInput(2, {1, 5, 7}); // projected: the plane x = 1
    Point3d moved;
    ASSERT_TRUE(MovedPoint(mirror.Get(), moved));
    EXPECT_NEAR(PointDistance(moved, {0, 3, 4}), 0, 1e-12);
    // The end straight above the base point gives no plane.
    auto above = MakeFactory<MirrorFactory>();
    above->SetCoordinateFrameInput(1, FrameAt({1, 0, 0}));
    // Dropped onto the frame's plane this end falls on the base point itself, which leaves no line
    // to build the plane from.
    above->SetPointInput(2, {1, 0, 7});
    EXPECT_FALSE(MovedPoint(above.Get(), moved));
}

TEST_F(MirrorOrientFactoriesTest, MirroredCopiesKeepTheOriginalsAndFollowThemByHistory) {
    // Both settings must give the same copy; only the display of the originals and their fate at
    // commit differ.
    for (bool deleteInputs : {false, true}) {
        SCOPED_TRACE(deleteInputs);
        Db()->BeginNewDocument();
        Scene scene;
        GeomObjectBase* box = scene.Add(CreateBoxObject(FrameAt({1, 1, 0}), 1, 2, 3));
        auto mirror = MakeFactory<MirrorFactory>();
        mirror->SetObjectListInput(0, scene.list.Get());
        mirror->SetCoordinateFrameInput(1, MakeWorldFrame());
        // The plane runs through the world origin, (1, 1, 0) and Z, so mirroring swaps x and y.
        mirror->SetPointInput(2, {1, 1, 0});
        mirror->SetBoolInput(3, deleteInputs);
        ASSERT_EQ(mirror->update(), S_OK);
        ASSERT_EQ(mirror->GetCreatedObjectVector().size(), 1u);
        BRep* copy = AsBRep(GetGeomObjectBaseOf(mirror->GetCreatedObjectVector()[0].Get()));
        ASSERT_NE(copy, nullptr);
        // The flag has to be on the copy already after update, before anything is committed.
        EXPECT_TRUE(copy->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
        // Originals that commit will delete are ghosted during the preview; those that stay are
        // shown as usual.
        EXPECT_EQ(mirror->originalsMode, deleteInputs ? OriginalsGhosted : OriginalsShown);
        // A mirrored solid is still a valid solid with its outward sides out.
        EXPECT_TRUE(IsValidShape(copy));
        EXPECT_NEAR(VolumeOf(copy), 6, 1e-9);
        BoundingBox3d bounds;
        ASSERT_TRUE(copy->GetBoundingBox(&bounds));
        // The box spans x 1 to 2 and y 1 to 3, so after the swap the copy's x range is 1 to 3.
        EXPECT_NEAR(bounds.min.x, 1, 1e-9); // (1, 1) to (2, 3) mirrored through x = y
        EXPECT_NEAR(bounds.max.x, 3, 1e-9);
        ASSERT_EQ(mirror->commit(), S_OK);
        // The original is looked up by address alone, so the pointer is never followed even when
        // commit has taken the box out of the document.
        bool kept = false;
        for (const auto& object : Db()->GetObjects())
            kept |= object.Get() == box;
        EXPECT_EQ(kept, !deleteInputs);
    }
}

TEST_F(MirrorOrientFactoriesTest, OrientMapsTheBaseFrameOntoTheTarget) {
    auto orient = MakeFactory<OrientFactory>();
    ParamPlane target;
    // The arguments are the origin and the x, y and z axes. Coordinates (2, 3, 4) in this frame
    // give (5, 0, 0) + 2 * (0, 1, 0) + 3 * (-1, 0, 0) + 4 * (0, 0, 1).
    target.Set({5, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    orient->SetCoordinateFrameInput(1, MakeWorldFrame());
    orient->SetCoordinateFrameInput(2, target);
    Point3d moved;
    ASSERT_TRUE(MovedPoint(orient.Get(), moved));
    EXPECT_NEAR(PointDistance(moved, {2, 2, 4}), 0, 1e-12); // (2, 3, 4) turned a quarter, moved by 5
    auto missing = MakeFactory<OrientFactory>();
    // With the base frame alone there is no target to map onto, so nothing is made.
    missing->SetCoordinateFrameInput(1, MakeWorldFrame());
    EXPECT_FALSE(MovedPoint(missing.Get(), moved));
}

// Two orient steps chained: the first is finished (its object moved in the document, one for one) and
// the second, made before the first was committed, shows its own originals ghosted at once.
TEST_F(MirrorOrientFactoriesTest, CommitAndPrepOtherFinishesThisStepAndPreparesTheNext) {
    Scene first, second;
    GeomObjectBase* line = first.Add(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    GeomObjectBase* other = second.Add(CreateLineObject({0, 2, 0}, {1, 2, 0}));
    auto step = MakeFactory<OrientFactory>();
    step->SetObjectListInput(0, first.list.Get());
    step->SetCoordinateFrameInput(1, MakeWorldFrame());
    ParamPlane target = MakeWorldFrame();
    target.origin = {5, 5, 0};
    step->SetCoordinateFrameInput(2, target);
    auto next = MakeFactory<OrientFactory>();
    next->SetObjectListInput(0, second.list.Get());
    // The object starts selected so that the test can follow its selection: off while the next
    // step holds it, back on after cancel.
    other->SetSelected(true);
    ASSERT_EQ(other->GetGhosted(), 0);

    // The next factory travels as a dispatch variant, the form in which the member receives its
    // argument; the cast picks the interface to pass.
    Variant argument = Variant::Dispatch(static_cast<IVynGeometryFactory*>(next.Get()));
    Variant none;
    ASSERT_EQ(CallFactoryMember(step.Get(), u"commitAndPrepOther", &none, &argument, 1), S_OK);
    EXPECT_FALSE(Db()->Contains(line)); // replaced by its moved copy
    // Counts the curves apart from the second step's original. Exactly one proves that the line
    // was moved and not copied; its ends shift by (5, 5, 0).
    std::size_t moved = 0;
    for (const auto& object : Db()->GetObjects())
        if (Curve* curve = AsCurve(object.Get()); curve && curve != other) {
            ++moved;
            EXPECT_NEAR(PointDistance(curve->GetStartPoint(), {5, 5, 0}), 0, 1e-12);
            EXPECT_NEAR(PointDistance(curve->GetEndPoint(), {6, 5, 0}), 0, 1e-12);
        }
    EXPECT_EQ(moved, 1u);
    EXPECT_EQ(other->GetGhosted(), 1); // the next step's original, ghosted while it moves
    EXPECT_FALSE(other->IsSelected());
    // Cancelling has to undo both changes that preparing made to the original, the ghosting and
    // the lost selection.
    next->cancel();
    EXPECT_EQ(other->GetGhosted(), 0);
    EXPECT_TRUE(other->IsSelected());

    // Without a factory to prepare, the step is finished all the same.
    auto alone = MakeFactory<OrientFactory>();
    Scene third;
    third.Add(CreateLineObject({0, 0, 0}, {0, 1, 0}));
    alone->SetObjectListInput(0, third.list.Get());
    alone->SetCoordinateFrameInput(1, MakeWorldFrame());
    alone->SetCoordinateFrameInput(2, target);
    // The argument is left out here. No factory may stay active afterwards, which also needs the
    // earlier two to have ended, one by commit and one by cancel.
    EXPECT_EQ(CallFactoryMember(alone.Get(), u"commitAndPrepOther", &none), S_OK);
    EXPECT_FALSE(HasActiveFactories());
}

// Input 7 works in both directions: it can carry the last used normal in, and after update it
// holds the normal that was really used. The normal chooses the turning axis when the lines point
// opposite ways, where the two directions alone do not settle it.
TEST_F(MirrorOrientFactoriesTest, OrientLineToLine) {
    struct Case {
        const char* what;
        Point3d targetEnd;
        const char16_t* scaling; // null: not set
        bool hasNormal;
        Point3d normal;
        Point3d expected; // where (2, 3, 4) goes
        Point3d writtenNormal;
    };
    // The quarter turn takes (2, 3, 4) to (-3, 2, 4). The target is twice as long as the base, so
    // by default all coordinates double to (-6, 4, 8); "Stretch" doubles only y, which runs along
    // the target, and "none" leaves the turned point as it is.
    const Case cases[] = {
        // Base (0,0,0)-(1,0,0); the target starts at the origin.
        {"a quarter turn, scaled", {0, 2, 0}, nullptr, false, {}, {-6, 4, 8}, {0, 0, 1}},
        {"stretched along the target only", {0, 2, 0}, u"Stretch", false, {}, {-3, 4, 4}, {0, 0, 1}},
        {"no scaling", {0, 2, 0}, u"none", false, {}, {-3, 2, 4}, {0, 0, 1}},
        {"antiparallel without a normal turns about the perpendicular",
         {-1, 0, 0},
         nullptr,
         false,
         {},
         {-2, 3, -4},
         {0, -1, 0}},
        {"antiparallel about the last normal", {-1, 0, 0}, nullptr, true, {0, 0, 1}, {-2, -3, 4}, {0, 0, 1}},
        {"a last normal along the line is not used",
         {-1, 0, 0},
         nullptr,
         true,
         {1, 0, 0},
         {-2, 3, -4},
         {0, -1, 0}},
    };
    // For the opposite target, half a turn about y gives (-2, 3, -4) and about z gives (-2, -3,
    // 4), so the expected point reveals which axis was chosen. A normal along the line cannot
    // serve as an axis and gives the same result as no normal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        auto orient = MakeFactory<OrientLineToLineFactory>();
        orient->SetPointInput(1, {0, 0, 0});
        orient->SetPointInput(2, {1, 0, 0});
        orient->SetPointInput(3, {0, 0, 0});
        orient->SetPointInput(4, c.targetEnd);
        // The input stays unset for null, so those cases test the factory's own default.
        if (c.scaling) {
            ASSERT_EQ(orient->setInput(6, Variant::String(c.scaling)), S_OK);
        }
        if (c.hasNormal)
            orient->SetPointInput(7, c.normal);
        Point3d moved;
        ASSERT_TRUE(MovedPoint(orient.Get(), moved));
        EXPECT_NEAR(PointDistance(moved, c.expected), 0, 1e-9) << moved.x << " " << moved.y << " " << moved.z;
        Point3d written;
        // Read only after MovedPoint has run update, since that is what writes the normal back. It
        // is normalized because only its direction is compared.
        ASSERT_TRUE(orient->GetPointInput(7, written));
        written.Normalize();
        EXPECT_NEAR(PointDistance(written, c.writtenNormal), 0, 1e-12);
    }
}

// The boxes differ in height, position and z, so a shared shift or a move in a wrong direction
// would show up.
TEST_F(MirrorOrientFactoriesTest, AlignMovesEachObjectAlongTheFrameOnly) {
    struct Case {
        const char16_t* mode;
        bool byY; // the line runs along X and objects move along Y
    };
    // Boxes 1 and 3 high, aligned at y = 10 (or x = 10).
    const Case cases[] = {{u"HorizontalTop", true}, {u"horizontalbottom", true}, {u"HorizontalCenter", true},
                          {u"sideways", true},      {u"VerticalLeft", false},    {u"VerticalRight", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.mode));
        Db()->BeginNewDocument();
        Scene scene;
        scene.Add(CreateBoxObject(FrameAt({0, 0, 0}), 2, 1, 1));
        // This box spans x 5 to 7 and y 2 to 5. HorizontalTop takes its y range to 7 to 10,
        // HorizontalCenter to 8.5 to 11.5, and VerticalLeft its x range to 10 to 12.
        scene.Add(CreateBoxObject(FrameAt({5, 2, 3}), 2, 3, 1));
        auto align = MakeFactory<AlignFactory>();
        align->SetObjectListInput(0, scene.list.Get());
        align->SetCoordinateFrameInput(1, FrameAt({10, 10, 0}));
        ASSERT_EQ(align->setInput(2, Variant::String(c.mode)), S_OK);
        align->previewing = false;
        ASSERT_EQ(align->update(), S_OK);
        const auto& created = align->GetCreatedObjectVector();
        ASSERT_EQ(created.size(), 2u);
        // Held as a string so that the comparisons below look at the text and not at pointers.
        const platform::WString mode(c.mode);
        for (int k = 0; k < 2; ++k) {
            BoundingBox3d before, after;
            // There has been no commit, so the scene's own boxes still give the bounds from before
            // the move.
            ASSERT_TRUE(AsBRep(scene.objects[k].Get())->GetBoundingBox(&before));
            ASSERT_TRUE(AsBRep(GetGeomObjectBaseOf(created[k].Get()))->GetBoundingBox(&after));
            // Only the moved direction changes.
            const int moved = c.byY ? 1 : 0, kept = c.byY ? 0 : 1;
            // Index 0 is x and 1 is y, which lets one set of checks serve both the horizontal and
            // the vertical modes.
            const double movedLow[] = {after.min.x, after.min.y}, movedHigh[] = {after.max.x, after.max.y};
            const double keptBefore[] = {before.min.x, before.min.y},
                         keptAfter[] = {after.min.x, after.min.y};
            EXPECT_NEAR(keptAfter[kept], keptBefore[kept], 1e-9);
            // The frame's z is 0 but the second box stays at z = 3: aligning ignores height above
            // the frame.
            EXPECT_NEAR(after.min.z, before.min.z, 1e-9);
            const double low = movedLow[moved], high = movedHigh[moved];
            if (mode == u"HorizontalTop" || mode == u"VerticalRight")
                EXPECT_NEAR(high, 10, 1e-9);
            else if (mode == u"horizontalbottom" || mode == u"VerticalLeft")
                EXPECT_NEAR(low, 10, 1e-9);
            else
                EXPECT_NEAR((low + high) / 2, 10, 1e-9); // an unknown mode is HorizontalCenter
        }
    }
}

TEST_F(MirrorOrientFactoriesTest, AlignMovesOnlyTheSelectedControlPoints) {
    Scene scene;
    const Point3d points[] = {{0, 0, 0}, {1, 2, 0}, {2, 3, 0}, {3, 1, 0}};
    GeomObjectBase* curve = scene.Add(CreatePolylineObject(points, 4));
    curve->SetShowPoints(true);
    // Points 1 and 3 are selected with an unselected one between them, so moving the whole curve
    // or a continuous range would fail.
    ASSERT_TRUE(curve->SetControlPointSelected(1, true));
    ASSERT_TRUE(curve->SetControlPointSelected(3, true));
    auto align = MakeFactory<AlignFactory>();
    align->SetObjectListInput(0, scene.list.Get());
    align->SetCoordinateFrameInput(1, FrameAt({0, 5, 0}));
    ASSERT_EQ(align->setInput(2, Variant::String(u"HorizontalTop")), S_OK);
    ASSERT_EQ(align->update(), S_OK);
    ASSERT_EQ(align->GetCreatedObjectVector().size(), 1u);
    Curve* moved = AsCurve(GetGeomObjectBaseOf(align->GetCreatedObjectVector()[0].Get()));
    ASSERT_NE(moved, nullptr);
    const std::vector<Point3d>& polygon = moved->GetControlPolygon();
    ASSERT_EQ(polygon.size(), 4u);
    // Both selected points reach y = 5 on their own, from 2 and from 1. Had they moved together by
    // 3, the last one would have stopped at y = 4.
    const Point3d expected[] = {{0, 0, 0}, {1, 5, 0}, {2, 3, 0}, {3, 5, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(PointDistance(polygon[i], expected[i]), 0, 1e-12) << i;
}

} // namespace
