/*
 * Lofts surfaces through section curves and measures how far the results stray from those
 * sections, and whether they close, cap and split into faces as expected. Each case starts a new
 * document, adds its sections to a Loft, sets options on numbered factory inputs and then asks for
 * the results, which is when the update runs. Options therefore have to be set before Results() is
 * called. Input 0 takes the sections, 2 the style, 3 the caps, 4 closing and 5 the way sections
 * are made compatible.
 */
#include <cmath>
#include <random>

#include "FactoryScene.h"
#include "FactoryTestSupport.h"
#include "SurfaceTestSupport.h"
#include "factories/solids/LoftFactory.h"
#include "geometry/CurveBuilders.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineSurface.h"

namespace {

using LoftFactoryTest = FactoryTest;

// The scene's list is connected while still empty; curves added afterwards reach the factory
// through that same list when it updates.
struct Loft {
    ComPtr<LoftFactory> factory = MakeFactory<LoftFactory>();
    Scene scene;
    Loft() { factory->SetObjectListInput(0, scene.list.Get()); }
    Curve* Add(Curve* curve) { return static_cast<Curve*>(scene.Add(curve)); }
    void Style(const char16_t* text) { EXPECT_EQ(factory->setInput(2, Variant::String(text)), S_OK); }
    // This factory may work asynchronously, so the wait must come between update() and reading the
    // vector. An object that is not a B-rep would appear as a null entry, which is why tests check
    // the pointer as well as the count.
    std::vector<BRep*> Results() {
        EXPECT_EQ(factory->update(), S_OK);
        factory->WaitForAsyncUpdate();
        std::vector<BRep*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

// Sets only the origin and leaves the default axes, on which CircleAt depends for circles lying
// parallel to the xy plane.
ParamPlane FrameAt(const Point3d& origin) {
    ParamPlane frame;
    frame.origin = origin;
    return frame;
}

Curve* CurveThroughPoints(const std::vector<Point3d>& points) {
    return CreateCurveObjectFromIwCurve(
        FitCurveThroughPoints(points.data(), nullptr, points.size(), 3, false, 1, nullptr, nullptr, nullptr),
        nullptr, false, false);
}

// A circle of the radius about the z axis at height z.
Curve* CircleAt(double z, double radius) {
    return CreateCircleObject(FrameAt({0, 0, z}), radius, nullptr);
}

// The radii 1, 3, 1 at heights 0, 1, 2: interpolating lofts pass through the wide middle circle.
TEST_F(LoftFactoryTest, StylesDecideWhetherTheMiddleSectionIsReached) {
    struct Case {
        const char16_t* style;
        bool reachesMiddle;
        bool ruled;
    };
    // A null style leaves the input unset and must behave like "normal". The upper-case entry
    // shows that letter case is ignored.
    const Case cases[] = {{nullptr, true, false},
                          {u"normal", true, false},
                          {u"loose", false, false},
                          {u"straight", true, true},
                          {u"STRAIGHT", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style ? platform::ToUtf8(c.style) : std::string("unset"));
        Db()->BeginNewDocument();
        Loft loft;
        loft.Add(CircleAt(0, 1));
        Curve* middle = loft.Add(CircleAt(1, 3));
        loft.Add(CircleAt(2, 1));
        if (c.style)
            loft.Style(c.style);
        std::vector<BRep*> out = loft.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        // A loose loft has to miss the middle circle clearly, by more than 0.1, so a style that
        // silently fell back to interpolation would fail.
        const double deviation = CurveDeviationFromShape(out[0], middle, 24);
        if (c.reachesMiddle)
            EXPECT_LT(deviation, 1e-6);
        else
            EXPECT_GT(deviation, 0.1);
        if (c.ruled)
            SampleFaces(out[0], 12, [](const IwPoint3d& p) {
                const double r = std::hypot(p.x, p.y);
                // Straight sections give two cones: the radius grows from 1 to 3 up to height 1
                // and shrinks again above it. At z = 0.5 and at z = 1.5 it is 2.
                EXPECT_NEAR(r, p.z <= 1 ? 1 + 2 * p.z : 3 - 2 * (p.z - 1), 1e-9);
            });
    }
    EXPECT_EQ(ParseLoftStyle(u"STRAIGHT"), LoftStyle_Straight);
    EXPECT_EQ(ParseLoftStyle(u"Loose"), LoftStyle_Loose);
    // An unknown word falls back to the normal style and is not an error.
    EXPECT_EQ(ParseLoftStyle(u"fancy"), LoftStyle_Normal);
}

// Random open sections at increasing heights: the surface passes through every one of them, within the
// model tolerance when the sections are made compatible exactly, within the refit's ten times that by
// default.
TEST_F(LoftFactoryTest, TheLoftPassesThroughRandomSections) {
    // The fixed seed makes every run draw the same sequence, so a failing trial can be repeated.
    std::mt19937 rng(35105);
    std::uniform_real_distribution<double> jitter(-0.6, 0.6);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        const bool exact = trial % 2 == 0;
        Db()->BeginNewDocument();
        Loft loft;
        std::vector<Curve*> sections;
        // Trials run in pairs with 3, 4 and 5 sections, the even one exact and the odd one with
        // the default, so both modes meet every section count.
        const int count = 3 + trial / 2;
        for (int s = 0; s < count; ++s) {
            std::vector<Point3d> points;
            // Sections alternate between five and six points, so their curves differ in structure
            // and must be made compatible first. Heights are 2 apart with at most 0.3 of jitter
            // each, which keeps neighbouring sections at least 1.4 apart.
            for (int k = 0; k < 5 + s % 2; ++k)
                points.push_back({k + jitter(rng), jitter(rng), 2.0 * s + jitter(rng) * 0.5});
            sections.push_back(loft.Add(CurveThroughPoints(points)));
        }
        if (exact) {
            EXPECT_EQ(loft.factory->setInput(5, Variant::String(u"Exact")), S_OK);
        }
        std::vector<BRep*> out = loft.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        for (Curve* section : sections)
            EXPECT_LT(CurveDeviationFromShape(out[0], section, 40), exact ? 1e-3 : 1e-2);
    }
}

TEST_F(LoftFactoryTest, CapsNeedClosedPlanarEndsAndClosedNeedsThreeSections) {
    struct Case {
        const char* what;
        int sections;
        bool openMiddle;
        bool cap, closed;
        // The first tells whether the sections would allow caps, whatever the options say; the
        // second whether the result encloses a volume. The closed ring allows caps and is solid
        // without using them.
        bool canHaveCaps, solid;
    };
    const Case cases[] = {
        {"two circles capped: a solid", 2, false, true, false, true, true},
        {"two circles closed: closed is ignored", 2, false, false, true, true, false},
        {"three circles capped and closed: a closed ring without caps", 3, false, true, true, true, true},
        {"an open section: no caps", 3, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Loft loft;
        std::vector<Curve*> sections;
        for (int s = 0; s < c.sections; ++s) {
            // Only the middle section is open, and the end circles could be capped by themselves.
            // One open section is enough to rule out caps.
            if (c.openMiddle && s == 1) {
                const Point3d points[] = {{-1, 0, 1}, {0, 1, 1}, {1, 0, 1}};
                sections.push_back(loft.Add(CreatePolylineObject(points, 3)));
            } else if (c.closed && c.sections == 3) {
                // Circles standing round the z axis, so that the closed loft is a ring.
                ParamPlane frame;
                // The three circles sit 120 degrees apart, 5 from the z axis. Each lies in the
                // plane of its outward direction and z, so the loft runs round the axis like a
                // ring.
                const double a = 2 * M_PI * s / 3;
                frame.Set({5 * std::cos(a), 5 * std::sin(a), 0}, {std::cos(a), std::sin(a), 0}, {0, 0, 1},
                          {-std::sin(a), std::cos(a), 0});
                sections.push_back(loft.Add(CreateCircleObject(frame, 1, nullptr)));
            } else {
                sections.push_back(loft.Add(CircleAt(2.0 * s, 1)));
            }
        }
        loft.factory->SetBoolInput(3, c.cap);
        loft.factory->SetBoolInput(4, c.closed);
        // Asked before any update, so the answer has to come from the inputs and not from a
        // finished loft.
        EXPECT_EQ(loft.factory->CanHaveCaps(), c.canHaveCaps);
        Variant canHaveCaps;
        // The first entry of the property table must report the same answer. It is compared with
        // VARIANT_FALSE because a true VARIANT_BOOL is -1, not 1.
        ASSERT_EQ(loft.factory->GetPropertyTable()->entries[0].getter(loft.factory.Get(), &canHaveCaps),
                  S_OK);
        EXPECT_EQ(canHaveCaps.vt, VT_BOOL);
        EXPECT_EQ(canHaveCaps.boolVal != VARIANT_FALSE, c.canHaveCaps);
        std::vector<BRep*> out = loft.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        EXPECT_EQ(out[0]->IsManifoldSolid(), c.solid);
        if (c.solid && !c.closed) {
            // Two unit circles 2 apart enclose a cylinder of volume 2π. The sign is dropped, as it
            // depends on which way the faces point.
            EXPECT_NEAR(std::abs(VolumeOf(out[0])), M_PI * 2, 1e-6 * M_PI * 2);
        }
        for (Curve* section : sections)
            EXPECT_LT(CurveDeviationFromShape(out[0], section, 24), c.openMiddle ? 1e-2 : 1e-6);
        if (c.closed && c.sections == 3) {
            // A ring: one face, its surface closed across the sections.
            ASSERT_EQ(out[0]->GetIwBrep()->GetFaceCount(), 1u);
            auto* s = dynamic_cast<IwBSplineSurface*>(out[0]->GetIwBrep()->GetFace(0)->GetSurface());
            ASSERT_NE(s, nullptr);
            const IwExtent2d d = s->GetNaturalUVDomain();
            for (double v : {0.1, 0.5, 0.9}) {
                // The surface's first parameter runs across the sections. At three positions along
                // them, its two ends must give the same point, which shows the ring closes without
                // a gap.
                const double t = d.GetMin().y + v * (d.GetMax().y - d.GetMin().y);
                IwPoint3d a, b;
                s->EvaluatePoint(IwPoint2d(d.GetMin().x, t), a);
                s->EvaluatePoint(IwPoint2d(d.GetMax().x, t), b);
                EXPECT_LT((a - b).Length(), 1e-9);
            }
        }
    }
}

TEST_F(LoftFactoryTest, SectionsOfTwoSegmentsGiveTwoFaces) {
    for (const char16_t* style : {u"normal", u"loose", u"straight"}) {
        SCOPED_TRACE(platform::ToUtf8(style));
        Db()->BeginNewDocument();
        Loft loft;
        std::vector<Curve*> sections;
        for (int s = 0; s < 3; ++s) {
            // The corner moves by 0.5 in y from section to section, so the faces are not simple
            // extrusions. It splits the loft into two faces in every style; the middle section
            // adds no further split, even when straight.
            const Point3d points[] = {{0, 0, 2.0 * s}, {2, s * 0.5, 2.0 * s}, {3, 2, 2.0 * s}};
            sections.push_back(loft.Add(CreatePolylineObject(points, 3)));
        }
        loft.Style(style);
        std::vector<BRep*> out = loft.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        EXPECT_EQ(out[0]->GetIwBrep()->GetFaceCount(), 2u);
        EXPECT_TRUE(IsValidShape(out[0]));
    }
}

// Too few sections is not an error: the update succeeds and creates nothing. The same holds for a
// factory with no list connected, which also has to answer the caps question with no.
TEST_F(LoftFactoryTest, FewerThanTwoSectionsMakeNothing) {
    Loft loft;
    loft.Add(CircleAt(0, 1));
    EXPECT_TRUE(loft.Results().empty());
    ComPtr<LoftFactory> unset = MakeFactory<LoftFactory>();
    EXPECT_EQ(unset->update(), S_OK);
    EXPECT_TRUE(unset->GetCreatedObjectVector().empty());
    EXPECT_FALSE(unset->CanHaveCaps());
}

} // namespace
