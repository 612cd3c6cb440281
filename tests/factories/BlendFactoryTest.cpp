/*
 * Checks the curves a blend factory makes between two input curves: which ends it joins, what a
 * closed input does, and the degree and end match each continuity word gives. The factory tests
 * build a Blend, add curves to its scene, in some cases mark them as picked, and call Results,
 * which updates, waits and returns the created curves. The tie between equal distances and the
 * parsing of the continuity word are checked on the free functions directly.
 */
#include <cmath>

#include "FactoryScene.h"
#include "FactoryTestSupport.h"
#include "factories/solids/BlendFactory.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using BlendFactoryTest = FactoryTest;

// The factory gets the scene's list while it is still empty, so the tests rely on curves added
// later being seen by the time update runs.
struct Blend {
    ComPtr<BlendFactory> factory = MakeFactory<BlendFactory>();
    Scene scene;
    Blend() { factory->SetObjectListInput(0, scene.list.Get()); }
    Curve* Add(Curve* c) { return static_cast<Curve*>(scene.Add(c)); }
    // The wait has to stand between update and the reading of the created objects, which may
    // otherwise not be there yet. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::vector<Curve*> Results() {
        EXPECT_EQ(factory->update(), S_OK);
        factory->WaitForAsyncUpdate();
        std::vector<Curve*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsCurve(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

// Marks the curve as picked by a click at the parameter.
void PickAt(Curve* curve, double t) {
    SelectionBlock block;
    block.selected = true;
    block.method = SelectionMethod_Click;
    // The pick starts one unit above the curve point and looks straight down, so its ray passes
    // through that point.
    block.pickPoint = curve->EvaluatePoint(t) + Point3d(0, 0, 1);
    block.pickDirection = {0, 0, -1};
    curve->SetSelectionBlock(block);
}

// Direction counts: the blend must start at a and end at b. A failed ASSERT leaves only this
// helper, not the calling test.
void ExpectJoins(const Curve* blend, const Point3d& a, const Point3d& b) {
    ASSERT_NE(blend, nullptr);
    EXPECT_LT(PointDistance(blend->GetStartPoint(), a), 1e-9);
    EXPECT_LT(PointDistance(blend->GetEndPoint(), b), 1e-9);
}

TEST_F(BlendFactoryTest, CurveBlendsJoinThePickedEndsElseTheNearestPair) {
    struct Case {
        const char* what;
        double pickA, pickB; // < 0: not picked
        Point3d from, to;
    };
    // A from (0, 0) to (2, 0); B from (3, 1) to (3, 3).
    const Case cases[] = {
        {"not picked: the nearest ends", -1, -1, {2, 0, 0}, {3, 1, 0}},
        {"picked near the far ends", 0.2, 1.8, {0, 0, 0}, {3, 3, 0}},
        {"picked near the near ends", 1.7, 0.1, {2, 0, 0}, {3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Blend blend;
        Curve* a = blend.Add(CreateLineObject({0, 0, 0}, {2, 0, 0}));
        Curve* b = blend.Add(CreateLineObject({3, 1, 0}, {3, 3, 0}));
        if (c.pickA >= 0) {
            PickAt(a, c.pickA * a->GetDomain().GetMax() / 2);
            PickAt(b, c.pickB * b->GetDomain().GetMax() / 2);
        }
        std::vector<Curve*> out = blend.Results();
        ASSERT_EQ(out.size(), 1u);
        ExpectJoins(out[0], c.from, c.to);
    }
}

TEST_F(BlendFactoryTest, EqualEndDistancesTakeTheEarlierPair) {
    // Start–start and end–end lie equally far apart: start–start wins.
    ComPtr<Curve> a(CreateLineObject({0, 0, 0}, {1, 0, 0}));
    ComPtr<Curve> b(CreateLineObject({0, 1, 0}, {1, 1, 0}));
    // Both matching pairs are 1 apart and the crossed pairs √2, so only the order of comparison
    // can decide.
    const std::vector<CurveOrientationData> records = BlendCurveOrientations(a.Get(), b.Get());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].flipped);
    EXPECT_FALSE(records[1].flipped);
}

TEST_F(BlendFactoryTest, AClosedCurveWithAnOpenOneMakesNothing) {
    Blend blend;
    ParamPlane frame;
    blend.Add(CreateCircleObject(frame, 1, nullptr));
    blend.Add(CreateLineObject({3, 0, 0}, {4, 0, 0}));
    // Results also expects update to return S_OK, so an unsuitable pair shows as an empty result
    // and not as an error.
    EXPECT_TRUE(blend.Results().empty());
}

// Curvature vector and its change by arc length of a kernel curve at t, along the direction sign.
void ArcLengthFrame(const IwCurve* c, double t, double sign, IwVector3d& tangent, IwVector3d& curvature) {
    IwVector3d d[3];
    c->Evaluate(t, 2, IW_EVAL_FROM_BELOW, d);
    const double v = d[1].Length();
    tangent = d[1] * (sign / v);
    // Removing the part of the second derivative along the tangent leaves the bend alone. On a
    // circle of radius 2 by angle, v is 2 and the rest is 2 long, giving 2 / 4 = 1/2. The speed v
    // must not be zero.
    curvature = (d[2] - tangent * d[2].Dot(tangent)) / (v * v);
}

TEST_F(BlendFactoryTest, ContinuityChoosesTheMatchAtTheEnds) {
    struct Case {
        const char16_t* continuity;
        long degree;
    };
    // Unset is g2.
    const Case cases[] = {{u"g1", 3}, {nullptr, 5}, {u"G2", 5}, {u"g3", 7}, {u"other", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.continuity ? platform::ToUtf8(c.continuity) : std::string("unset"));
        Db()->BeginNewDocument();
        Blend blend;
        ParamPlane frame;
        // An arc ending at (0, 2) and a line from (-1, 4): the blend leaves the arc at its end.
        Curve* arc = blend.Add(CreateArcObject(frame, 2, 0, 90, nullptr));
        blend.Add(CreateLineObject({-1, 4, 0}, {-4, 4, 0}));
        if (c.continuity) {
            EXPECT_EQ(blend.factory->setInput(2, Variant::String(c.continuity)), S_OK);
        }
        std::vector<Curve*> out = blend.Results();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0], nullptr);
        const IwBSplineCurve* k = out[0]->GetSegment(0)->GetIwCurve();
        // Matching k derivatives besides the position at both ends takes 2(k + 1) conditions,
        // hence degree 2k + 1: 3, 5 and 7.
        EXPECT_EQ(k->GetDegree(), c.degree);
        // Tangent continuity always; the curvature from g2 on (the arc's is 1/2 towards its centre).
        IwVector3d tb, kb, ta, ka;
        ArcLengthFrame(k, k->GetNaturalInterval().GetMin(), 1, tb, kb);
        const IwBSplineCurve* source = arc->GetSegment(0)->GetIwCurve();
        ArcLengthFrame(source, source->GetNaturalInterval().GetMax(), 1, ta, ka);
        EXPECT_LT((tb - ta).Length(), 1e-9);
        if (c.degree > 3) {
            EXPECT_LT((kb - ka).Length(), 1e-6);
        }
    }
    // The parsed value is 0, 1 or 2 for g1, g2 and g3, whatever the case of the letter; empty text
    // counts as g2.
    EXPECT_EQ(ParseBlendContinuity(u""), 1);
    EXPECT_EQ(ParseBlendContinuity(u"G1"), 0);
    EXPECT_EQ(ParseBlendContinuity(u"g3"), 2);
}

} // namespace
