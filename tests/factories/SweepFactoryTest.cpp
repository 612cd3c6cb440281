// The sweep factory: one-rail sweeps (mitred corners, pointy ends, closed rails) and two-rail sweeps,
// checked against exact volumes and dense sampling of the rails they follow.
#include <cmath>
#include <functional>
#include <random>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "core/KernelContext.h"
#include "factories/solids/SweepCornerMiter.h"
#include "factories/solids/SweepFactory.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"

namespace {

using SweepFactoryTest = FactoryTest;

// Fixture for one factory run: it binds a profile list to input 0 and a rail list to input 1, and
// each test fills them through Profile() and Rail(). The tests set the rest by number: 4 takes the
// pointy-end choice, 6 keep height, 7 cap ends, 8 maintain tangent and 9 a scaling rail.
struct Sweep {
    ComPtr<SweepFactory> factory = MakeFactory<SweepFactory>();
    Scene profiles, rails;

    Sweep() {
        // Computed here; the factory process is exercised by the end-to-end tests.
        factory->asyncAllowed = false;
        // Both lists are bound while still empty. Profile() and Rail() add to the same list
        // objects later, so the inputs need no second binding before update().
        factory->SetObjectListInput(0, profiles.list.Get());
        factory->SetObjectListInput(1, rails.list.Get());
        // A sweep needs this input: the case that replaces it with an empty Variant gets no
        // result, so it is set here for the other tests.
        factory->setInput(5, Variant::String(u"freeform"));
    }
    // The added object is handed back as a Curve, so that a test can go on evaluating or selecting
    // the very object the factory works on.
    Curve* Profile(Curve* c) { return static_cast<Curve*>(profiles.Add(c)); }
    Curve* Rail(Curve* c) { return static_cast<Curve*>(rails.Add(c)); }
    // Runs the factory on the inputs as they stand, so a test may change an input and call it
    // again. Refused input still has to return S_OK: the sign of a refusal is an empty vector, not
    // an error code.
    std::vector<BRep*> Results() {
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<BRep*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(AsBRep(GetGeomObjectBaseOf(object.Get())));
        return out;
    }
};

// Repeating the first point at the end gives a closed rail, as the square rail below does.
Curve* Polyline(std::initializer_list<Point3d> points) {
    std::vector<Point3d> p(points);
    return CreatePolylineObject(p.data(), p.size());
}

// A circle about the point, in the plane normal to the direction.
Curve* CircleAcross(const Point3d& centre, const Point3d& normal, double radius) {
    ParamPlane plane;
    plane.SetOriginAndNormal(centre, normal);
    return CreateCircleObject(plane, radius, nullptr);
}

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

bool HasNakedEdges(BRep* brep) {
    return BRepHasNakedEdges(brep->GetIwBrep());
}

// The largest distance from random points of the faces (caps left out) to the nearest rail segment, less
// the radius; for a polyline rail each segment counts as its whole line, so mitred ends count too.
double MaxTubeDeviation(BRep* brep, const Curve* rail, double radius, int samples) {
    // The fixed seed makes the sample points the same on each run, so a failure can be reproduced.
    std::mt19937 random(7103);
    std::uniform_real_distribution<double> unit(0, 1);
    double worst = 0;
    for (Face* face : brep->GetFaces()) {
        // Points inside a flat cap lie nearer to the rail than the radius, up to the whole radius
        // at its centre, and would swamp the deviation of the walls.
        if (IsPlanarFace(face->GetIwFace(), nullptr, nullptr))
            continue;
        const IwSurface* surface = face->GetIwFace()->GetSurface();
        const IwExtent2d d = face->GetIwFace()->GetUVDomain();
        for (int i = 0; i < samples; ++i) {
            IwPoint3d p;
            surface->EvaluatePoint(IwPoint2d(d.GetMin().x + unit(random) * (d.GetMax().x - d.GetMin().x),
                                             d.GetMin().y + unit(random) * (d.GetMax().y - d.GetMin().y)),
                                   p);
            // The smallest mismatch over the segments counts, since a wall point belongs to the
            // tube of one segment and may be far from the others. The mismatch is absolute: with
            // radius 1, distances of 0.9 and 1.1 both give 0.1.
            double best = HUGE_VAL;
            for (const auto& segment : rail->GetSegments()) {
                Point3d q;
                if (segment->IsLine()) {
                    // The foot of the point is taken on the endless line. On the outside of the
                    // L's corner at (10, 0, 0), the wall point (10.5, -1, 0) is 1.118 from the
                    // segment but exactly 1 from its line.
                    const Line3d line(segment->GetStartPoint(), segment->GetEndPoint());
                    const Point3d d = line.Direction() * (1 / line.Direction().Length());
                    q = line.start + d * (FromIwPoint(p) - line.start).Dot(d);
                    best = std::min(best, std::abs((FromIwPoint(p) - q).Length() - radius));
                } else {
                    // A dense polyline of the segment: its chords lie far closer than the tolerance.
                    const IwExtent1d d = segment->GetDomain();
                    Point3d a = segment->EvaluatePoint(d.GetMin());
                    double nearest = HUGE_VAL;
                    // The parameter runs over the domain as a fraction from 0 to 1, and each chord
                    // starts where the last one ended, so the curve is evaluated once per step.
                    for (int k = 1; k <= 4000; ++k) {
                        const Point3d b = segment->EvaluatePoint(d.Evaluate(k / 4000.0));
                        const Point3d ab = b - a;
                        // The clamp keeps the foot on the chord, so a curved segment is not
                        // continued past its ends as a straight one is.
                        const double f = std::clamp((FromIwPoint(p) - a).Dot(ab) / ab.Dot(ab), 0.0, 1.0);
                        nearest = std::min(nearest, (FromIwPoint(p) - (a + ab * f)).Length());
                        a = b;
                    }
                    best = std::min(best, std::abs(nearest - radius));
                }
            }
            // Taking the largest of the best fits means that one stray sample on one face is
            // enough to fail the caller's bound.
            worst = std::max(worst, best);
        }
    }
    return worst;
}

TEST_F(SweepFactoryTest, ACircleAlongAnLPolylineMakesOneMitredTube) {
    // Both passes use the same geometry, so the differences between a solid and an open tube come
    // from the cap input alone.
    for (bool cap : {true, false}) {
        SCOPED_TRACE(cap);
        Db()->BeginNewDocument();
        Sweep s;
        Curve* rail = s.Rail(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}));
        s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
        s.factory->SetBoolInput(7, cap);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        BRep* tube = results[0];
        ASSERT_NE(tube, nullptr);
        EXPECT_TRUE(IsValidShape(tube));
        // The mitred tube's volume is exactly that of straight tubes along the centre line.
        if (cap) {
            EXPECT_TRUE(tube->IsManifoldSolid());
            EXPECT_FALSE(HasNakedEdges(tube));
            // The centre line is 10 + 8 = 18 long and the section's area is pi, giving about
            // 56.55. The miter plane passes through the centre line, so what it cuts off the
            // inside of the bend equals what it adds outside.
            EXPECT_NEAR(VolumeOf(tube), M_PI * 18, 1e-3 * M_PI * 18);
        } else {
            EXPECT_FALSE(tube->IsManifoldSolid());
        }
        EXPECT_LT(MaxTubeDeviation(tube, rail, 1, 40), 2e-3);
        EXPECT_TRUE(tube->TestFlag2(GeomObjectFlag2_UpdateWithHistory));
        EXPECT_TRUE(s.factory->GetOriginalObjectVector().empty());
    }
}

TEST_F(SweepFactoryTest, OneRailCases) {
    struct Case {
        const char* what;
        // Fills a fresh Sweep with curves and inputs; the loop below then runs the factory, so the
        // cases must not call Results() themselves.
        std::function<void(Sweep&)> build;
        size_t count;
        bool solid;
        double volume; // 0: not checked
    };
    const Case cases[] = {
        {"two profiles: no miter, the segments meet without trimming",
         [](Sweep& s) {
             // Same rail as the mitred L above, but with a profile at each end. The result is two
             // separate bodies, one for each segment, and neither is a solid because capping is
             // not asked for.
             s.Rail(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}));
             s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
             s.Profile(CircleAcross({10, 8, 0}, {0, 1, 0}, 1));
         },
         2, false, 0},
        {"pointy start and end: a closed spindle",
         [](Sweep& s) {
             // The profile sits at the middle of the rail, x = 5, so both ends are free to shrink
             // to points. That closes the body without the cap input.
             s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
             s.Profile(CircleAcross({5, 0, 0}, {1, 0, 0}, 1));
             s.factory->setInput(4, Variant::String(u"PointyStartAndEnd"));
         },
         1, true, 0},
        {"two profiles at one parameter make nothing",
         [](Sweep& s) {
             // Both circles meet the rail at x = 5. Two different sections at one rail parameter
             // leave no order to loft them in, so the whole sweep is refused rather than one
             // profile dropped.
             s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
             s.Profile(CircleAcross({5, 0, 0}, {1, 0, 0}, 1));
             s.Profile(CircleAcross({5, 0, 0}, {1, 0, 0}, 2));
         },
         0, false, 0},
        {"a closed square rail: four miters, a closed ring",
         [](Sweep& s) {
             // The profile stands in the middle of a side, away from the corners. The centre line
             // is 4 x 10 = 40 long, so the ring's volume is 40 pi; the cap input is on although
             // there is no end to cap.
             s.Rail(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}));
             s.Profile(CircleAcross({5, 0, 0}, {1, 0, 0}, 1));
             s.factory->SetBoolInput(7, true);
         },
         1, true, M_PI * 40},
        {"a closed circle rail with three profiles closes up and is never capped",
         [](Sweep& s) {
             // The circles stand at 0, 120 and 240 degrees on the rail: 10 cos 120 = -5 and 10 sin
             // 120 = 8.66. Their normals are the rail's tangents there, such as (-0.866, -0.5) at
             // 120 degrees.
             ParamPlane plane;
             s.Rail(CreateCircleObject(plane, 10, nullptr));
             s.Profile(CircleAcross({10, 0, 0}, {0, 1, 0}, 1));
             s.Profile(CircleAcross({-5, 8.660254037844386, 0}, {-0.8660254037844386, -0.5, 0}, 1.5));
             s.Profile(CircleAcross({-5, -8.660254037844386, 0}, {0.8660254037844386, -0.5, 0}, 1));
             s.factory->SetBoolInput(7, true);
         },
         1, true, 0},
        {"a rectangle along an L: its four sides mitred, a solid of area times centre line",
         [](Sweep& s) {
             s.Rail(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 8, 0}}));
             ParamPlane frame;
             // The corner at y = -1, z = -0.5 centres the 2 x 1 rectangle on the rail. Its
             // centroid then travels the rail's own length, which makes the volume 2 x 18 = 36; an
             // off-centre section would travel a different length around the corner.
             frame.Set({0, -1, -0.5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
             s.Profile(CreateRectangleObject(frame, 2, 1));
             s.factory->SetBoolInput(7, true);
         },
         1, true, 2 * 18},
        {"no twist input makes nothing",
         [](Sweep& s) {
             // Clears the value that the Sweep constructor set, leaving a rail and profile that
             // would otherwise sweep.
             s.factory->setInput(5, Variant());
             s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
             s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
         },
         0, false, 0},
        {"no rail makes nothing",
         [](Sweep& s) {
             s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
         },
         0, false, 0},
        {"three rails make three sweeps",
         [](Sweep& s) {
             // Two rails would make one two-rail sweep; three are swept one by one. The profile
             // touches the first rail and has to be carried to the other two, and each body must
             // still have the full volume of 10 pi.
             for (double y : {0.0, 5.0, 10.0})
                 s.Rail(CreateLineObject({0, y, 0}, {10, y, 0}));
             s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
             s.factory->SetBoolInput(7, true);
         },
         3, true, M_PI * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Sweep s;
        c.build(s);
        auto results = s.Results();
        // Where the expected count is 0 the loop below does not run, so the solid and volume
        // entries of those cases have no effect.
        ASSERT_EQ(results.size(), c.count);
        for (BRep* brep : results) {
            ASSERT_NE(brep, nullptr);
            EXPECT_TRUE(IsValidShape(brep));
            EXPECT_EQ(brep->IsManifoldSolid(), c.solid);
            if (c.volume > 0) {
                EXPECT_NEAR(VolumeOf(brep), c.volume, 1e-3 * c.volume);
            }
        }
    }
}

TEST_F(SweepFactoryTest, PointyEndsCollapseToTheRailEndsUnlessAProfileIsThere) {
    Db()->BeginNewDocument();
    Sweep s;
    s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    // The circle stands at the rail's start, so the point section is wanted at x = 10 alone
    // although both ends are asked to be pointy.
    s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
    // Written in lower case here and in mixed case in the spindle case above: both spellings have
    // to be understood.
    s.factory->setInput(4, Variant::String(u"pointystartandend"));
    auto results = s.Results();
    ASSERT_EQ(results.size(), 1u);
    BoundingBox3d box;
    ASSERT_TRUE(results[0]->GetBoundingBox(&box));
    EXPECT_NEAR(box.min.x, 0, 1e-6);
    EXPECT_NEAR(box.max.x, 10, 1e-6);
    // The start keeps the whole profile: no point section was added in front of it.
    EXPECT_NEAR(box.max.y, 1, 1e-3);
    EXPECT_NEAR(box.min.z, -1, 1e-3);
}

TEST_F(SweepFactoryTest, ACircleAlongACurvedRailStaysAtItsRadius) {
    std::mt19937 random(7102);
    std::uniform_real_distribution<double> jitter(-2, 2);
    for (int run = 0; run < 6; ++run) {
        // The profile at the rail's start, or across it further along (carried from the frame there).
        const bool alongTheRail = run % 2 == 1;
        SCOPED_TRACE(testing::Message() << "run " << run << (alongTheRail ? ", profile along the rail" : ""));
        Db()->BeginNewDocument();
        std::vector<Point3d> points;
        // The points step by 6 in x, from 0 to 30, while y strays within 4 and z within 2 of zero.
        // The rail bends in space but keeps moving forward.
        for (int k = 0; k < 6; ++k)
            points.push_back({6.0 * k, jitter(random) * 2, jitter(random)});
        Sweep s;
        Curve* rail = s.Rail(CreateCurveObjectFromIwCurve(CurveThroughPoints(points.data(), 6, 3, false, 0),
                                                          nullptr, false, true));
        const IwExtent1d domain = rail->GetDomain();
        const double at = alongTheRail ? domain.Evaluate(0.37) : domain.GetMin();
        // Centred on the rail and square to its tangent, the circle defines a tube whose wall is
        // 0.5 from the rail throughout, which is what the deviation below measures.
        s.Profile(CircleAcross(rail->EvaluatePoint(at), rail->EvaluateTangent(at, 0), 0.5));
        s.factory->SetBoolInput(7, true);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        EXPECT_TRUE(results[0]->IsManifoldSolid());
        EXPECT_LT(MaxTubeDeviation(results[0], rail, 0.5, 60), 2e-3);
    }
}

// The rail's segments one after another as one curve object.
Curve* JoinedRail(std::initializer_list<Curve*> pieces) {
    // Takes over the pieces given to it: the caller must read whatever it needs from a piece, such
    // as its end point, before the call and not use the piece afterwards.
    std::vector<IwBSplineCurve*> curves;
    for (Curve* piece : pieces) {
        // The holder lets go of the piece at the end of this pass. The joined curve is therefore
        // built from a copy of the kernel curve, not from the piece's own.
        CComClassPtr<Curve> owned(piece);
        curves.push_back(CopyBSplineCurve(owned->GetIwCurve()));
    }
    return JoinCurvesToObject(curves);
}

// An arc of the radius starting at the point along the tangent (in the XY plane), turning left through the
// angle.
Curve* ArcFrom(const Point3d& start, const Point3d& tangent, double radius, double degrees) {
    // The left-hand normal of (x, y) is (-y, x), so the tangent must have unit length for the
    // centre to lie one radius away. From the origin along +x with radius 6, the centre is (0, 6,
    // 0) and the start angle -90 degrees; a turn of 40 ends at -50.
    const Point3d centre = start + Point3d(-tangent.y, tangent.x, 0) * radius;
    const double from = std::atan2(start.y - centre.y, start.x - centre.x) * 180 / M_PI;
    ParamPlane plane;
    // The plane's axes stay at their defaults, so the angles count from the x axis as atan2 gave
    // them.
    plane.origin = centre;
    return CreateArcObject(plane, radius, from, from + degrees, nullptr);
}

// The ideal tube of a circle along one segment of a rail that never runs along z: the circle's centre
// follows the segment, continued past either end along its osculating circle (a straight line where it is
// straight).
struct IdealTube {
    // Borrowed from the rail's segment, so the rail must outlive the tube.
    const IwCurve* curve;
    double radius;

    IwExtent1d Domain() const { return curve->GetNaturalInterval(); }
    // Centre and unit tangent at u, the parameter running on at the end speed beyond the domain.
    void Centre(double u, IwVector3d& centre, IwVector3d& tangent) const {
        // The curve is evaluated no further than the nearest end of its domain; anything beyond is
        // continued from the point and two derivatives found there.
        const IwExtent1d d = Domain();
        const double end = std::clamp(u, d.GetMin(), d.GetMax());
        IwVector3d e[3];
        curve->Evaluate(end, 2, u < d.GetMin() ? IW_EVAL_FROM_ABOVE : IW_EVAL_FROM_BELOW, e);
        const double speed = e[1].Length();
        const IwVector3d t = e[1] * (1 / speed);
        centre = e[0], tangent = t;
        if (u == end)
            return;
        // The parameter excess turned into arc length at the end speed. It is negative before the
        // start, and the formulas below then run backwards along the same circle.
        const double beyond = (u - end) * speed;
        // The curvature vector: the part of the second derivative across the tangent, over the
        // speed squared. A circle of radius 10 run at speed 10 has a second derivative of length
        // 10, and 10 / 100 = 0.1 is one over the radius.
        const IwVector3d bend = (e[2] - t * e[2].Dot(t)) * (1 / (speed * speed));
        const double k = bend.Length();
        // A straight end has no bending direction, and the division by k below would break down.
        if (k < 1e-12) {
            centre = e[0] + t * beyond;
            return;
        }
        const IwVector3d n = bend * (1 / k);
        // Moves along a circle of radius 1 / k. With k = 0.1 and 1 unit beyond the end, the centre
        // goes 0.998 forward and 0.050 towards the bend, and the tangent turns by 0.1 radians.
        centre = e[0] + t * (std::sin(k * beyond) / k) + n * ((1 - std::cos(k * beyond)) / k);
        tangent = t * std::cos(k * beyond) + n * std::sin(k * beyond);
    }
    // Converts lengths along the rail into parameter steps. Beyond the domain it stays at the
    // end's value, matching the way Centre() continues the curve.
    double Speed(double u) const {
        const IwExtent1d d = Domain();
        IwVector3d e[2];
        curve->Evaluate(std::clamp(u, d.GetMin(), d.GetMax()), 1, IW_EVAL_FROM_ABOVE, e);
        return e[1].Length();
    }
    // For a tangent along +x, phi = 0 points along +y and phi = 90 degrees along +z. A tangent
    // along z would make the cross product zero and the normal undefined, so rails must keep away
    // from that direction.
    IwVector3d Point(double u, double phi) const {
        IwVector3d c, t;
        Centre(u, c, t);
        // Any smooth frame across the rail serves a circle: here one square to the rail and to +z.
        IwVector3d normal = IwVector3d(0, 0, 1).Cross(t);
        normal = normal * (1 / normal.Length());
        const IwVector3d binormal = t.Cross(normal);
        return c + (normal * std::cos(phi) + binormal * std::sin(phi)) * radius;
    }
};

// Where a's circle at phi meets b's tube near the joint: a's parameter there, by Newton's method from a's
// parameter at the joint (u), b's at the joint (w) and the angle psi on b.
bool MeetIdealTubes(const IdealTube& a, const IdealTube& b, double phi, double& u, double& w, double& psi) {
    // Three unknowns, u, w and psi, against the three coordinates of the gap f between the two
    // points. On success they hold the values that closed the gap; on failure they are left
    // part-way and must not be used.
    for (int iteration = 0; iteration < 60; ++iteration) {
        const IwVector3d f = a.Point(u, phi) - b.Point(w, psi);
        if (f.Length() < 1e-11)
            return true;
        const double h = 1e-7;
        // The columns are the derivatives of f by u, w and psi, taken as central differences. b is
        // subtracted in f, hence the minus sign in the second and third.
        const IwVector3d c0 = (a.Point(u + h, phi) - a.Point(u - h, phi)) * (0.5 / h);
        const IwVector3d c1 = (b.Point(w + h, psi) - b.Point(w - h, psi)) * (-0.5 / h);
        const IwVector3d c2 = (b.Point(w, psi + h) - b.Point(w, psi - h)) * (-0.5 / h);
        // The linear system is solved by Cramer's rule, with triple products as determinants. A
        // vanishing determinant means the three directions lie in one plane and give no step.
        const double det = c0.Dot(c1.Cross(c2));
        if (std::abs(det) < 1e-300)
            return false;
        const IwVector3d r = f * -1.0;
        u += r.Dot(c1.Cross(c2)) / det;
        w += c0.Dot(r.Cross(c2)) / det;
        psi += c0.Dot(c1.Cross(r)) / det;
    }
    return false;
}

// The volume of the ideal mitred tube along the rail, each corner cut where the two tubes,
// continued past it, meet; an open rail capped at both ends. By the divergence theorem over the tube
// walls (and the caps), integrated densely. Zero when a corner cannot be solved.
double IdealMitredTubeVolume(const Curve* rail, double radius) {
    std::vector<IdealTube> tubes;
    for (const auto& segment : rail->GetSegments())
        tubes.push_back({segment->GetIwCurve(), radius});
    const size_t n = tubes.size();
    const bool closed = rail->IsClosed();
    // With five Gauss points in each span this makes 256 x 64 x 5 = 81920 wall samples per
    // segment.
    constexpr int kAngles = 256, kSpans = 64;
    // Kept parameter range of every tube at every angle.
    std::vector<std::vector<double>> from(n, std::vector<double>(kAngles)),
        to(n, std::vector<double>(kAngles));
    // Start from the whole segments. The joints below overwrite the ends that meet a neighbour, so
    // the two free ends of an open rail keep these values and are cut square.
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < kAngles; ++k) {
            from[i][size_t(k)] = tubes[i].Domain().GetMin();
            to[i][size_t(k)] = tubes[i].Domain().GetMax();
        }
    for (size_t i = 0; i < n; ++i) {
        if (i + 1 == n && !closed)
            break;
        // On a closed rail the last segment is joined to the first.
        const size_t j = (i + 1) % n;
        // Each joint is solved from both sides: first tube i is trimmed at its end against tube j,
        // then tube j at its start against tube i. In both passes a is the tube being trimmed and
        // b the one that cuts it.
        for (bool fromA : {true, false}) {
            const IdealTube& a = fromA ? tubes[i] : tubes[j];
            const IdealTube& b = fromA ? tubes[j] : tubes[i];
            const double ua = fromA ? a.Domain().GetMax() : a.Domain().GetMin();
            const double wb = fromA ? b.Domain().GetMin() : b.Domain().GetMax();
            IwVector3d joint, ta, tb;
            a.Centre(ua, joint, ta);
            b.Centre(wb, joint, tb);
            // The sum of the unit tangents is the normal of the plane halfway between them: (1, 0,
            // 0) and (0, 1, 0) give (0.707, 0.707, 0). A rail doubling straight back would make
            // the sum zero, so kinks must stay below 180 degrees.
            IwVector3d miter = ta + tb;
            miter = miter * (1 / miter.Length());
            for (int k = 0; k < kAngles; ++k) {
                // From the point where the straight tubes along the joint's tangents would meet: on the
                // plane halfway between them, the same angle on both sides.
                const double phi = 2 * M_PI * k / kAngles;
                const IwVector3d p = a.Point(ua, phi);
                // The distance along a's tangent to the miter plane. At a right-angled left turn
                // with radius 1, the inner side gives -0.707 / 0.707 = -1 and the outer side +1:
                // the wall is shortened inside and lengthened outside.
                const double along = (joint - p).Dot(miter) / ta.Dot(miter);
                const IwVector3d q = p + ta * along;
                // Lengths become parameter steps through the end speeds. This start is exact for
                // two straight tubes bent in the XY plane; with curved segments Newton's method
                // moves it to where the continued tubes meet.
                double u = ua + along / a.Speed(ua), w = wb + (q - joint).Dot(tb) / b.Speed(wb), psi = phi;
                // One unsolved angle spoils the integral, so the whole volume is given up; the
                // caller asserts that the result is above 0.
                if (!MeetIdealTubes(a, b, phi, u, w, psi))
                    return 0;
                (fromA ? to[i] : from[j])[size_t(k)] = u;
            }
        }
    }
    // Nodes and weights of the five-point Gauss-Legendre rule on [-1, 1]. The weights add up to 2,
    // which is why half the span multiplies them in the sum.
    static const double gx[] = {-0.9061798459386640, -0.5384693101056831, 0, 0.5384693101056831,
                                0.9061798459386640};
    static const double gw[] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                0.4786286704993665, 0.2369268850561891};
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < kAngles; ++k) {
            // The kept range differs from angle to angle, which is how the slanted miter cut
            // enters the integral. Equal steps in phi suit an integrand that is periodic around
            // the circle.
            const double phi = 2 * M_PI * k / kAngles, u0 = from[i][size_t(k)], u1 = to[i][size_t(k)];
            // The step h is scaled to the domain, as segments may be parametrized over very
            // different ranges. It may reach past an end, where Centre() still gives points.
            const double span = (u1 - u0) / kSpans, h = 1e-6 * tubes[i].Domain().GetLength();
            for (int m = 0; m < kSpans; ++m)
                for (int g = 0; g < 5; ++g) {
                    const double u = u0 + span * (m + 0.5 + 0.5 * gx[g]);
                    const IwVector3d x = tubes[i].Point(u, phi);
                    const IwVector3d xu =
                        (tubes[i].Point(u + h, phi) - tubes[i].Point(u - h, phi)) * (0.5 / h);
                    const IwVector3d xphi =
                        (tubes[i].Point(u, phi + 1e-6) - tubes[i].Point(u, phi - 1e-6)) * (0.5 / 1e-6);
                    // The position times the outward area element. The order of the cross product
                    // fixes the sign: for a tube along +x at phi = 0, xphi points along +z and xu
                    // along +x, so their product points along +y, away from the axis.
                    sum += gw[g] * 0.5 * span * (2 * M_PI / kAngles) * x.Dot(xphi.Cross(xu));
                }
        }
    if (!closed) {
        IwVector3d c, t;
        tubes.front().Centre(tubes.front().Domain().GetMin(), c, t);
        // On a flat cap the position's component along the normal is the same everywhere, so
        // centre times tangent times area is exact. The start cap faces against the tangent and is
        // subtracted, the end cap is added.
        sum -= c.Dot(t) * M_PI * radius * radius;
        tubes.back().Centre(tubes.back().Domain().GetMax(), c, t);
        sum += c.Dot(t) * M_PI * radius * radius;
    }
    // The position field has divergence 3. For a straight tube of radius 1 from x = 0 to 10, the
    // wall gives 20 pi and the end cap 10 pi, and 30 pi / 3 is the volume 10 pi.
    return sum / 3;
}

TEST_F(SweepFactoryTest, AKinkNextToACurvedSegmentIsMitredIntoOneClosedTube) {
    // Random kinks between lines, arcs and B-splines, and the tube's radius, all seeded.
    std::mt19937 random(7108);
    std::uniform_real_distribution<double> unit(0, 1);
    // Draws from the one shared generator, so adding, removing or reordering draws changes the
    // shapes of the cases that follow.
    auto between = [&](double a, double b) { return a + (b - a) * unit(random); };
    struct Case {
        const char* what;
        std::function<Curve*()> rail;
        double largestRadius = 1.0;
    };
    const Case cases[] = {
        {"an L of two lines",
         [&] {
             return Polyline({{0, 0, 0}, {between(6, 10), 0, 0}, {10, between(5, 9), 0}});
         }},
        {"a closed rail of two arcs meeting at two kinks",
         [&] {
             // Over the chord of 10, a bulge of 2 makes each arc leave it at 2 atan(2 / 5) = 43.6
             // degrees, so the rail turns by 180 - 87.2 = 92.8 degrees at each kink. Flatter arcs
             // make sharper kinks, up to about 144 degrees at a bulge of 0.8.
             const double bulge = between(0.8, 2);
             return JoinedRail({CreateArcObjectThroughPoints({0, 0, 0}, {5, -bulge, 0}, {10, 0, 0}, nullptr),
                                CreateArcObjectThroughPoints({10, 0, 0}, {5, bulge, 0}, {0, 0, 0}, nullptr)});
         },
         // Where both sides bend, the extended surfaces follow their arcs' curvature only so far: thicker
         // tubes drift from the ideal continuation by more than the bound.
         0.6},
        {"a line, then an arc",
         [&] {
             // The arc leaves the line's end at this angle to +x. The direction is built from a
             // cosine and a sine, so it has the unit length ArcFrom needs.
             const double kink = between(30, 100) * M_PI / 180;
             const Point3d end(between(6, 10), 0, 0), turn(std::cos(kink), std::sin(kink), 0);
             return JoinedRail(
                 {CreateLineObject({0, 0, 0}, end), ArcFrom(end, turn, between(6, 12), between(40, 90))});
         }},
        {"an arc, then a line",
         [&] {
             Curve* arc = ArcFrom({0, 0, 0}, {1, 0, 0}, between(6, 12), between(40, 90));
             // Read before JoinedRail takes the arc over.
             const Point3d end = arc->GetEndPoint(), t = arc->GetEndTangent();
             // Negative, so the rail turns right at the kink although the arc before it turns
             // left.
             const double kink = -between(30, 90) * M_PI / 180;
             const Point3d turn(t.x * std::cos(kink) - t.y * std::sin(kink),
                                t.x * std::sin(kink) + t.y * std::cos(kink), 0);
             return JoinedRail({arc, CreateLineObject(end, end + turn * between(6, 10))});
         }},
        {"two B-splines meeting at a kink out of their planes",
         [&] {
             // The height of a[2] is random and b starts exactly there, so the pieces join without
             // a gap while the two tangents at the kink need not share a plane with the curves.
             const Point3d a[] = {{0, 0, 0}, {4, between(-1, 1), between(-1, 1)}, {8, 0, between(-1, 1)}};
             const Point3d b[] = {a[2], {a[2].x + between(1, 3), 4, between(-1, 1)}, {a[2].x + 2, 9, 0}};
             return JoinedRail(
                 {CreateCurveObjectFromIwCurve(CurveThroughPoints(a, 3, 3, false, 0), nullptr, false, true),
                  CreateCurveObjectFromIwCurve(CurveThroughPoints(b, 3, 3, false, 0), nullptr, false, true)});
         }},
        {"two B-splines in a plane meeting at a kink",
         [&] {
             const Point3d a[] = {{0, 0, 0}, {4, between(-1, 1), 0}, {8, 0, 0}};
             const Point3d b[] = {a[2], {8 + between(1, 3), 4, 0}, {10, 9, 0}};
             return JoinedRail(
                 {CreateCurveObjectFromIwCurve(CurveThroughPoints(a, 3, 3, false, 0), nullptr, false, true),
                  CreateCurveObjectFromIwCurve(CurveThroughPoints(b, 3, 3, false, 0), nullptr, false, true)});
         }},
    };
    // The generator runs on between the passes, so the second run tries new shapes and radii for
    // the same six kinds of rail.
    for (int run = 0; run < 2; ++run)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", run " << run);
            Db()->BeginNewDocument();
            Sweep s;
            Curve* rail = s.Rail(c.rail());
            ASSERT_NE(rail, nullptr);
            // The kink must have survived the joining as a segment boundary, since the ideal
            // volume looks for corners only between segments.
            ASSERT_GE(rail->GetSegmentCount(), 2u);
            const double radius = between(0.4, c.largestRadius);
            // The profile across the middle of the first segment, away from any kink.
            const CurveSegment* first = rail->GetSegment(0);
            const double middle = first->GetDomain().Evaluate(0.5);
            s.Profile(CircleAcross(first->EvaluatePoint(middle), first->GetTangentAt(middle, 0), radius));
            s.factory->SetBoolInput(7, true);
            auto results = s.Results();
            ASSERT_EQ(results.size(), 1u);
            BRep* tube = results[0];
            EXPECT_TRUE(IsValidShape(tube));
            EXPECT_TRUE(tube->IsManifoldSolid());
            EXPECT_FALSE(HasNakedEdges(tube));
            // Against the ideal tube, continued past each kink along its segment's osculating circle.
            const double ideal = IdealMitredTubeVolume(rail, radius);
            // Zero means that a corner of the ideal tube could not be solved; comparing against it
            // would say nothing about the sweep.
            ASSERT_GT(ideal, 0);
            EXPECT_NEAR(VolumeOf(tube), ideal, 1e-3 * ideal);

            // Uncapped, the mitred tube is open only at the rail's two ends, each one closed edge.
            s.factory->SetBoolInput(7, false);
            // The same factory is run again with one input changed, so this also covers an update
            // over an earlier result.
            results = s.Results();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_TRUE(IsValidShape(results[0]));
            const IwBrep* open = results[0]->GetIwBrep();
            int ends = 0;
            // A lamina edge borders a single face, so it marks an opening. Degenerate edges are
            // mere points and are left out. As each opening has to be one closed edge, the number
            // of edges equals the number of open ends.
            for (size_t i = 0; i < open->GetEdgeCount(); ++i)
                if (open->GetEdge(i)->IsLamina() && !open->GetEdge(i)->IsDegenerate()) {
                    EXPECT_TRUE(open->GetEdge(i)->IsClosed());
                    ++ends;
                }
            EXPECT_EQ(ends, rail->IsClosed() ? 0 : 2);
        }
}

TEST_F(SweepFactoryTest, ATangentJointHasNoCorner) {
    CornerMiter corner;
    // The directions differ by half a degree, which has to count as a smooth joint rather than a
    // corner to miter.
    corner.Compute({1, 0, 0}, {std::cos(0.5 * 0.0174533), std::sin(0.5 * 0.0174533), 0}, {0, 0, 0});
    EXPECT_FALSE(corner.valid);
    // The same object is used again, so valid has to be set anew by each Compute() and not remain
    // false from the first.
    corner.Compute({1, 0, 0}, {0, 1, 0}, {2, 0, 0});
    ASSERT_TRUE(corner.valid);
    // The miter plane's normal is the unit vector halfway between the two directions.
    ExpectNear(corner.miterPlane.zAxis, Point3d(std::sqrt(0.5), std::sqrt(0.5), 0));
}

TEST_F(SweepFactoryTest, ShowCapEndsOnlyForOpenRailsAndClosedPlanarProfiles) {
    Db()->BeginNewDocument();
    Sweep open;
    // With no rail and no profile there is nothing to cap.
    EXPECT_FALSE(open.factory->ShowCapEnds());
    open.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    open.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
    EXPECT_TRUE(open.factory->ShowCapEnds());
    Sweep closed;
    ParamPlane plane;
    // The profile is as good as the one above, so the closed rail alone turns the option off.
    closed.Rail(CreateCircleObject(plane, 10, nullptr));
    closed.Profile(CircleAcross({10, 0, 0}, {0, 1, 0}, 1));
    EXPECT_FALSE(closed.factory->ShowCapEnds());
    Variant value;
    // The table's first entry must hand its value out as a VT_BOOL, and must answer a null
    // destination with E_POINTER instead of writing to it.
    EXPECT_EQ(open.factory->GetPropertyTable()->entries[0].getter(open.factory.Get(), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(open.factory->GetPropertyTable()->entries[0].getter(open.factory.Get(), nullptr), E_POINTER);
}

TEST_F(SweepFactoryTest, TheScriptsListKeepsItsOrder) {
    Db()->BeginNewDocument();
    Sweep s;
    s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
    // Given in the order a, b although b comes first along the rail, at x = 2 against 8. The
    // selection below is made in the order b, a, so neither ordering may find its way into the
    // list.
    Curve* a = s.Profile(CircleAcross({8, 0, 0}, {1, 0, 0}, 1));
    Curve* b = s.Profile(CircleAcross({2, 0, 0}, {1, 0, 0}, 2));
    b->SetSelected(true);
    a->SetSelected(true);
    // Called for the update alone; what matters is the list afterwards.
    s.Results();
    ASSERT_EQ(s.profiles.list->Items().size(), 2u);
    EXPECT_EQ(GetGeomObjectBaseOf(s.profiles.list->Items()[0].Get()), a);
    EXPECT_EQ(GetGeomObjectBaseOf(s.profiles.list->Items()[1].Get()), b);
}

// Points of the faces' boundaries (sampled densely) that lie on no face edge near rail 2: the largest
// distance from the surface's side along rail 2 to rail 2.
double MaxDistanceFromRail(BRep* brep, const Curve* rail2, double side) {
    double worst = 0;
    const IwBSplineCurve* curve = rail2->GetIwCurve();
    for (Face* face : brep->GetFaces()) {
        const IwSurface* surface = face->GetIwFace()->GetSurface();
        const IwExtent2d d = face->GetIwFace()->GetUVDomain();
        // The two sides of the surface are its lowest and highest v. Which of them follows a given
        // rail is not fixed, so callers measure both and keep the smaller result.
        const double v = side == 0 ? d.GetMin().y : d.GetMax().y;
        for (int k = 0; k <= 400; ++k) {
            IwPoint3d p;
            surface->EvaluatePoint(IwPoint2d(d.GetMin().x + (d.GetMax().x - d.GetMin().x) * k / 400.0, v), p);
            IwSolutionArray solutions;
            curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE, p, 1e-9, nullptr, nullptr,
                                    solutions);
            // With no nearest point found, the infinite distance makes the caller's bound fail
            // instead of passing unnoticed.
            if (solutions.GetSize() == 0)
                return HUGE_VAL;
            IwPoint3d q;
            curve->EvaluatePoint(solutions[0].m_vEnd[0], q);
            // The largest value over the faces counts, so on a sheet of several faces the chosen
            // side of each one must follow the rail.
            worst = std::max(worst, (p - q).Length());
        }
    }
    return worst;
}

Curve* ArcThrough(const Point3d& a, const Point3d& top, const Point3d& b) {
    return CreateArcObjectThroughPoints(a, top, b, nullptr);
}

TEST_F(SweepFactoryTest, TwoRailsTheWidthFollowsAndTheSurfaceMeetsRail2) {
    std::mt19937 random(7107);
    std::uniform_real_distribution<double> wobble(-1.5, 1.5);
    // The four runs cover the four pairs of settings: even runs keep the height, and the last two
    // place the profile halfway.
    for (int run = 0; run < 4; ++run) {
        // The profile at the rails' starts, or across them halfway along.
        const bool keepHeight = run % 2 == 0, halfway = run >= 2;
        SCOPED_TRACE(testing::Message() << "keep height " << keepHeight << ", halfway " << halfway);
        Db()->BeginNewDocument();
        Sweep s;
        std::vector<Point3d> second;
        for (int k = 0; k < 5; ++k)
            second.push_back({5.0 * k, 4 + k * 0.5 + wobble(random), wobble(random) * 0.3});
        // Pins rail 2's start to the end of the arc used in the first two runs, which spans from
        // (0, 0, 0) to (0, 4, 0).
        second.front() = {0, 4, 0};
        Curve* rail1 = s.Rail(CreateLineObject({0, 0, 0}, {20, 0, 0}));
        Curve* rail2 = s.Rail(CreateCurveObjectFromIwCurve(CurveThroughPoints(second.data(), 5, 3, false, 0),
                                                           nullptr, false, true));
        if (halfway) {
            // The rail 2 curve passes through its points: the profile spans the rails at x = 10.
            const Point3d across = second[2];
            // The arc's ends lie on the two rails, and its middle point is 1 above the middle of
            // the chord.
            s.Profile(ArcThrough({10, 0, 0}, {10, 0.5 * across.y, 0.5 * across.z + 1}, across));
        } else {
            s.Profile(ArcThrough({0, 0, 0}, {0, 2, 1}, {0, 4, 0}));
        }
        s.factory->SetBoolInput(6, keepHeight);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        BRep* sheet = results[0];
        EXPECT_TRUE(IsValidShape(sheet));
        EXPECT_FALSE(sheet->IsManifoldSolid());
        // One side of the sheet runs along rail 2 within the model tolerance.
        const double far =
            std::min(MaxDistanceFromRail(sheet, rail2, 0), MaxDistanceFromRail(sheet, rail2, 1));
        EXPECT_LT(far, 1e-3);
        // The arc's height: kept, or scaled with the width at the far end.
        const Point3d end = rail2->GetEndPoint();
        // Rail 1 lies on the x axis, so the distance from it in y and z is the width at the far
        // end.
        const double width = std::hypot(end.y, end.z);
        BoundingBox3d box;
        ASSERT_TRUE(sheet->GetBoundingBox(&box));
        // At the start the arc is 4 wide and 1 high, a ratio of 0.25. Scaled with the width it
        // would be 1.5 high at a width of 6; kept, it stays at 1, to which the rise of rail 2
        // itself is allowed. The halfway profile has a random width, so these numbers do not apply
        // to it.
        if (!halfway) {
            if (keepHeight)
                EXPECT_LT(box.max.z, 1 + std::abs(end.z) + 0.05);
            else
                EXPECT_GT(box.max.z, 0.25 * width - 0.05);
        }
        // Rail 1 along the sheet's other side.
        EXPECT_LT(std::min(MaxDistanceFromRail(sheet, rail1, 0), MaxDistanceFromRail(sheet, rail1, 1)), 1e-3);
    }
}

TEST_F(SweepFactoryTest, TwoRailCases) {
    struct Case {
        const char* what;
        std::function<void(Sweep&)> build;
        size_t count;
    };
    const Case cases[] = {
        {"rails meeting at their starts end in a point there",
         [](Sweep& s) {
             // The profile spans the open ends at x = 10, and the rails run together at the
             // origin. Although capping is asked for, the result must stay an open sheet.
             s.Rail(CreateLineObject({0, 0, 0}, {10, -2, 0}));
             s.Rail(CreateLineObject({0, 0, 0}, {10, 2, 0}));
             s.Profile(ArcThrough({10, -2, 0}, {10, 0, 1}, {10, 2, 0}));
             s.factory->SetBoolInput(7, true);
         },
         1},
        {"one closed and one open rail make nothing",
         [](Sweep& s) {
             ParamPlane plane;
             // There is no way to pair the ends of an open rail with a rail that has none, so the
             // pair is refused.
             s.Rail(CreateCircleObject(plane, 5, nullptr));
             s.Rail(CreateLineObject({0, 0, 0}, {10, 2, 0}));
             s.Profile(CreateLineObject({5, 0, 0}, {0, 0, 0}));
         },
         0},
        {"profiles going backwards along rail 2 make nothing",
         [](Sweep& s) {
             s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
             s.Rail(CreateLineObject({0, 4, 0}, {10, 4, 0}));
             // Along rail 1 the profiles follow at x = 0, 5 and 9, but along rail 2 at 0, 8 and 6.
             // The third would make the surface fold back over itself.
             s.Profile(CreateLineObject({0, 0, 0}, {0, 4, 0}));
             s.Profile(CreateLineObject({5, 0, 0}, {8, 4, 0}));
             s.Profile(CreateLineObject({9, 0, 0}, {6, 4, 0}));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db()->BeginNewDocument();
        Sweep s;
        c.build(s);
        auto results = s.Results();
        ASSERT_EQ(results.size(), c.count);
        for (BRep* brep : results) {
            EXPECT_TRUE(IsValidShape(brep));
            EXPECT_FALSE(brep->IsManifoldSolid()) << "a pointy end is not capped";
        }
    }
}

TEST_F(SweepFactoryTest, AReversedRail2GivesTheSameUntwistedSurface) {
    double areas[2];
    for (int reversed = 0; reversed < 2; ++reversed) {
        Db()->BeginNewDocument();
        Sweep s;
        s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
        // The same line with its ends swapped. Matched start to start, rail 1's beginning would be
        // tied to the far end of rail 2 and the surface would cross over.
        s.Rail(reversed ? CreateLineObject({10, 5, 0}, {0, 4, 0}) : CreateLineObject({0, 4, 0}, {10, 5, 0}));
        s.Profile(ArcThrough({0, 0, 0}, {0, 2, 1}, {0, 4, 0}));
        s.Profile(ArcThrough({10, 0, 0}, {10, 2.5, 1}, {10, 5, 0}));
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        GProp_GProps props;
        BRepGProp::SurfaceProperties(ShapeOf(results[0]), props, 1e-9);
        areas[reversed] = props.Mass();
    }
    // The flat strip has a mean width of (4 + 5) / 2 = 4.5 and so an area of 45. The arcs are
    // somewhat longer than their chords, about 4.64 and 5.52, which brings the sheet to about 51,
    // under the limit of 58.5.
    EXPECT_NEAR(areas[0], areas[1], 1e-4 * areas[0]);
    // Untwisted: close to the flat strip's area, far below that of a surface turned over on itself.
    EXPECT_LT(areas[0], 1.3 * 10 * 4.5);
}

TEST_F(SweepFactoryTest, ProfilesDrawnAwayFromTheRailArePlacedAlongIt) {
    // Two circles drawn side by side in the top plane, far from a rail along Y at x = 50.
    Db()->BeginNewDocument();
    Sweep s;
    s.Rail(CreateLineObject({50, 0, 5}, {50, 20, 5}));
    // Both circles lie flat in the XY plane, which contains the rail's direction, so they have to
    // be turned upright as well as moved.
    ParamPlane a, b;
    a.origin = {-10, 0, 0};
    b.origin = {-4, 0, 0};
    s.Profile(CreateCircleObject(a, 1, nullptr));
    s.Profile(CreateCircleObject(b, 2, nullptr));
    s.factory->SetBoolInput(7, true);
    auto results = s.Results();
    ASSERT_EQ(results.size(), 1u);
    BRep* body = results[0];
    EXPECT_TRUE(IsValidShape(body));
    EXPECT_TRUE(body->IsManifoldSolid());
    BoundingBox3d box;
    ASSERT_TRUE(body->GetBoundingBox(&box));
    // The first profile (the one farther left) sits at the rail's start, the second at its end.
    EXPECT_NEAR(box.min.y, 0, 1e-6);
    EXPECT_NEAR(box.max.y, 20, 1e-6);
    // The larger circle has radius 2, so the body is 4 high where that profile sits.
    EXPECT_NEAR(box.max.z - box.min.z, 4, 1e-3);
    // A loft between radius 1 and 2 along 20: the frustum's volume.
    const double frustum = M_PI * 20 / 3 * (1 + 2 + 4);
    // A frustum's volume is pi h / 3 times (r1² + r1 r2 + r2²). With 1, 2 and a length of 20 that
    // is about 146.6.
    EXPECT_NEAR(VolumeOf(body), frustum, 2e-3 * frustum);
}

TEST_F(SweepFactoryTest, AScalingRailStretchesTheProfileTowardsIt) {
    for (bool keepHeight : {true, false}) {
        SCOPED_TRACE(keepHeight);
        Db()->BeginNewDocument();
        Sweep s;
        s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
        s.Profile(CircleAcross({0, 0, 0}, {1, 0, 0}, 1));
        // Starts on the circle, 1 from the rail, and ends 2 from it, so the section's scale grows
        // from 1 to 2.
        Curve* scaling = CreateLineObject({0, 1, 0}, {10, 2, 0});
        // Added to the scene's objects and the database by hand. Going through Rail() would also
        // put it in the list on input 1, where it would count as a second rail.
        s.rails.objects.emplace_back(scaling);
        GetGeometryDatabase()->AddObject(scaling);
        s.factory->setInput(9, Variant::Dispatch(ToIVynGeomObject(scaling)));
        s.factory->SetBoolInput(6, keepHeight);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(IsValidShape(results[0]));
        BoundingBox3d box;
        ASSERT_TRUE(results[0]->GetBoundingBox(&box));
        // Towards the scaling rail the section reaches it, 2 at the far end (scaled about the rail, so on the
        // other side as well); across it only when the height is not kept.
        EXPECT_NEAR(box.max.y, 2, 2e-3);
        EXPECT_NEAR(box.min.y, -2, 2e-3);
        EXPECT_NEAR(box.max.z, keepHeight ? 1 : 2, 2e-3);
        ASSERT_EQ(s.factory->GetRelations().size(), 1u);
    }
}

TEST_F(SweepFactoryTest, TwoClosedRailsCloseTheSweepUp) {
    Db()->BeginNewDocument();
    Sweep s;
    ParamPlane plane;
    s.Rail(CreateCircleObject(plane, 5, nullptr));
    s.Rail(CreateCircleObject(plane, 8, nullptr));
    // The line joins the two circles at the same angle, so carried round at that angle it sweeps
    // out the flat ring between them.
    s.Profile(CreateLineObject({5, 0, 0}, {8, 0, 0}));
    s.factory->SetBoolInput(7, true);
    auto results = s.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(IsValidShape(results[0]));
    EXPECT_FALSE(results[0]->IsManifoldSolid()) << "closed rails are never capped";
    GProp_GProps props;
    // The sheet encloses no volume, so its area is measured: pi (8² - 5²), about 122.5.
    BRepGProp::SurfaceProperties(ShapeOf(results[0]), props, 1e-9);
    EXPECT_NEAR(props.Mass(), M_PI * (64 - 25), 1e-3 * M_PI * 39) << "the annulus between the rails";
}

TEST_F(SweepFactoryTest, MaintainTangentKeepsTheProfilesStartDirectionAlongRail1) {
    double turn[2];
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        Db()->BeginNewDocument();
        Sweep s;
        s.Rail(CreateLineObject({0, 0, 0}, {10, 0, 0}));
        // The width grows from 4 to 7 along the sweep, so the profile has to change shape on the
        // way.
        Curve* rail2 = s.Rail(CreateLineObject({0, 4, 0}, {10, 7, 0}));
        Curve* arc = s.Profile(ArcThrough({0, 0, 0}, {0, 2, 1.5}, {0, 4, 0}));
        s.factory->SetBoolInput(8, keep == 1);
        auto results = s.Results();
        ASSERT_EQ(results.size(), 1u);
        BRep* sheet = results[0];
        EXPECT_TRUE(IsValidShape(sheet));
        EXPECT_LT(std::min(MaxDistanceFromRail(sheet, rail2, 0), MaxDistanceFromRail(sheet, rail2, 1)), 1e-3);
        // The sheet's direction leaving rail 1 at its far end, against the profile's start tangent.
        const Point3d start = arc->GetStartTangent();
        ASSERT_EQ(sheet->GetFaces().size(), 1u);
        const IwFace* face = sheet->GetFaces()[0]->GetIwFace();
        const IwExtent2d d = face->GetUVDomain();
        double worst = 0;
        // Either end of v may be the rail 1 side, so both are tried at the far end of u.
        for (double v : {d.GetMin().y, d.GetMax().y}) {
            IwPoint3d p;
            IwVector3d du, dv;
            face->GetSurface()->Evaluate1stDerivatives(IwPoint2d(d.GetMax().x, v), p, du, dv);
            // Rail 1 ends at (10, 0, 0) and rail 2 at (10, 7, 0), so y and z near zero single out
            // the rail 1 side.
            if (std::abs(p.y) > 1e-3 || std::abs(p.z) > 1e-3)
                continue; // the rail 2 side
            Point3d along(dv.x, dv.y, dv.z);
            along.Normalize();
            // The derivative points towards growing v. At the upper end that is back into rail 1,
            // so it is turned round to leave the rail like the profile's start tangent.
            if (v == d.GetMax().y)
                along = -along;
            // Rounding can bring the product of two unit vectors slightly above 1, where acos has
            // no value; the clamp prevents that.
            worst = std::acos(std::clamp(along.Dot(start), -1.0, 1.0));
        }
        turn[keep] = worst;
    }
    // The angles are in radians: 0.05 is about 2.9 degrees and 1e-3 about 0.06. The first check
    // shows that the setup really turns the profile, without which the second would prove little.
    EXPECT_GT(turn[0], 0.05) << "without it the profile turns as rail 2 moves away";
    EXPECT_LT(turn[1], 1e-3) << "with it the start direction stays";
}

} // namespace
