// Every name of the factory registry made by name, given small inputs, updated and checked by what it made
// against the exact form (lengths, areas, volumes, positions); the two background-image factories by the
// image they place and align.
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "display/PngImage.h"
#include "display/Viewport.h"
#include "document/BackgroundImageList.h"
#include "factories/curves/BackgroundImageFactories.h"
#include "factories/curves/FontOutlineSource.h"
#include "factories/solids/TrimFactory.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/PickedPoint.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

using RegistryEndToEndTest = FactoryTest;

// What a row's inputs are made of: objects in the document and the factory's inputs.
struct Inputs {
    // Not owned: the test holds the factory for as long as this struct is in use.
    GeometryFactoryBase* f = nullptr;
    // References to the objects made for the row. They keep each one alive until the test is done
    // with it, even if the factory removes it from the document.
    std::vector<CComClassPtr<GeomObjectBase>> held;

    // Takes the reference before adding the object and hands the same pointer back, so a row can
    // create an object and use it as an input in one expression.
    template <class T> T* Doc(T* object) {
        held.emplace_back(object);
        GetGeometryDatabase()->AddObject(object);
        return object;
    }
    // Builds a new list on each call, so a second call for the same input replaces the list and
    // does not add to it.
    void List(std::uint32_t i, std::initializer_list<GeomObjectBase*> objects) {
        ComPtr<ObjectList> list = CreateObjectList();
        for (GeomObjectBase* object : objects)
            list->Add(ToIVynGeomObject(object));
        f->SetObjectListInput(i, list.Get());
    }
    void Object(std::uint32_t i, GeomObjectBase* object) {
        EXPECT_EQ(f->setInput(i, Variant::Dispatch(ToIVynGeomObject(object))), S_OK);
    }
    void Pt(std::uint32_t i, const Point3d& p) { f->SetPointInput(i, p); }
    // A picked point snapped "On" the curve there.
    void Snapped(std::uint32_t i, const Point3d& p, Curve* curve) {
        // The snap carries a curve parameter as well as a position. It is the parameter nearest to
        // p and names segment 0, so the curve has to be a single segment with p on it, as the
        // lines used here are.
        double t = 0;
        EXPECT_TRUE(curve->GetClosestParameter(p, t));
        std::vector<ObjectSnapInfo> snaps{
            ObjectSnapInfo(0, ToIVynGeomObject(curve->GetSegment(0)), t, ObjectSnap_On, p)};
        EXPECT_EQ(f->setInput(i, Variant::Dispatch(NewPickedPoint(p, 0, 0, snaps, nullptr).Get())), S_OK);
    }
    void Frame(std::uint32_t i, const Point3d& origin) {
        f->SetCoordinateFrameInput(i, WorldFrameAt(origin));
    }
    void Frame(std::uint32_t i, const ParamPlane& frame) { f->SetCoordinateFrameInput(i, frame); }
    void D(std::uint32_t i, double v) { f->SetDoubleInput(i, v); }
    void I(std::uint32_t i, std::int32_t v) { f->SetIntInput(i, v); }
    void B(std::uint32_t i, bool v) { f->SetBoolInput(i, v); }
    void S(std::uint32_t i, const char16_t* v) { EXPECT_EQ(f->setInput(i, Variant::String(v)), S_OK); }
    // The points of a factory whose inputs are made one per point.
    void Points(std::initializer_list<Point3d> points) {
        // These factories begin without point inputs, so one is created before each value is set,
        // and its index is the number made so far. The type string remains the caller's and is
        // freed after the call.
        std::uint32_t i = 0;
        for (const Point3d& p : points) {
            BSTR type = SysAllocString(u"point");
            EXPECT_EQ(f->createInput(type), S_OK);
            SysFreeString(type);
            Pt(i++, p);
        }
    }
    Curve* Line(const Point3d& a, const Point3d& b) { return Doc(CreateLineObject(a, b)); }
    Curve* Circle(const Point3d& centre, double r) {
        return Doc(CreateCircleObject(WorldFrameAt(centre), r, nullptr));
    }
    // The corner is the one with the smallest coordinates and the sizes run along the world axes,
    // which is what lets the rows read expected bounds straight off the arguments.
    BRep* Box(const Point3d& corner, double x, double y, double z) {
        return Doc(CreateBoxObject(WorldFrameAt(corner), x, y, z));
    }
    PointObject* Point(const Point3d& p) { return Doc(CreatePointObject(p)); }
};

// What an update made.
struct Made {
    GeometryFactoryBase* f = nullptr;
    std::vector<Curve*> curves;
    std::vector<BRep*> breps;
    std::vector<Point3d> points;
    // Counts every object, including kinds that have no list above, such as a label.
    std::size_t objects = 0;
    // Number of input objects the factory reports as originals, for rows that replace or delete.
    std::size_t originals = 0;

    double Length() const {
        double total = 0;
        for (Curve* c : curves)
            total += c->GetLength();
        return total;
    }
    double Volume() const {
        double total = 0;
        for (BRep* b : breps)
            total += VolumeOf(b);
        return total;
    }
    double Area() const {
        double total = 0;
        for (BRep* b : breps) {
            // The mass of surface properties is the area, summed over all faces, so a solid would
            // give its whole skin and an open surface its one side.
            GProp_GProps props;
            BRepGProp::SurfaceProperties(ShapeOf(b), props, 1e-9);
            total += props.Mass();
        }
        return total;
    }
    BoundingBox3d Box() const {
        // Starts out invalid and grows with each curve and solid. Points are not included, so a
        // result made only of points leaves it invalid, which BoxFrom reports as a failure.
        BoundingBox3d box;
        for (Curve* c : curves)
            box.AddBox(c->GetHighAccuracyBoundingBox());
        for (BRep* b : breps) {
            BoundingBox3d one;
            if (b->GetBoundingBox(&one))
                box.AddBox(one);
        }
        return box;
    }
};

void Near(const Point3d& a, const Point3d& b, double tolerance = 1e-6) {
    EXPECT_NEAR(PointDistance(a, b), 0, tolerance)
        << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}
// One circle of the radius about the centre.
void CircleOf(const Made& m, const Point3d& centre, double radius) {
    // Checks the count first, because the next lines read curves[0].
    ASSERT_EQ(m.curves.size(), 1u);
    ParamPlane frame;
    double r = 0;
    ASSERT_TRUE(m.curves[0]->GetCircle(frame, r));
    EXPECT_NEAR(r, radius, 1e-9);
    Near(frame.origin, centre, 1e-9);
}
// One arc of the radius and sweep (radians).
void ArcOf(const Made& m, double radius, double sweep) {
    ASSERT_EQ(m.curves.size(), 1u);
    ParamPlane frame;
    double r = 0, a = 0;
    // The sweep is compared as well as the radius, so the larger arc through the same ends would
    // fail.
    ASSERT_TRUE(m.curves[0]->GetArcData(frame, r, a));
    EXPECT_NEAR(r, radius, 1e-9);
    EXPECT_NEAR(a, sweep, 1e-9);
}
// Exactly n curves of total length L.
void CurvesOf(const Made& m, std::size_t n, double length, double tolerance = 1e-6) {
    // The count matters beside the total: two separate lines of 1 and one polyline of 2 have the
    // same length.
    ASSERT_EQ(m.curves.size(), n);
    EXPECT_NEAR(m.Length(), length, tolerance);
}
// Exactly n solids of total volume V (relative tolerance).
void SolidsOf(const Made& m, std::size_t n, double volume, double relative = 1e-6) {
    // The volume is the sum over all solids, with a tolerance relative to it. Each shape must also
    // pass the validity check, since a broken solid can still measure the right volume.
    ASSERT_EQ(m.breps.size(), n);
    for (BRep* b : m.breps)
        EXPECT_TRUE(IsValidShape(b));
    EXPECT_NEAR(m.Volume(), volume, relative * volume);
}
void SurfacesOf(const Made& m, std::size_t n, double area, double relative = 1e-6) {
    ASSERT_EQ(m.breps.size(), n);
    EXPECT_NEAR(m.Area(), area, relative * area);
}
void PointsAt(const Made& m, std::vector<Point3d> expected) {
    // Both lists are copied and sorted by x, then y, then z, so the order in which a factory makes
    // its points does not matter, while a missing or extra one fails the size check.
    std::vector<Point3d> got = m.points;
    auto byX = [](const Point3d& a, const Point3d& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    };
    std::sort(got.begin(), got.end(), byX);
    std::sort(expected.begin(), expected.end(), byX);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        Near(got[i], expected[i]);
}
// One curve running from a to b.
void CurveFromTo(const Made& m, const Point3d& a, const Point3d& b, double tolerance = 1e-9) {
    // The direction counts: the same curve running from b to a fails, which is what the flip and
    // mirror rows depend on.
    ASSERT_EQ(m.curves.size(), 1u);
    Near(m.curves[0]->GetStartPoint(), a, tolerance);
    Near(m.curves[0]->GetEndPoint(), b, tolerance);
}
void BoxFrom(const Made& m, const Point3d& min, const Point3d& max, double tolerance = 1e-6) {
    const BoundingBox3d box = m.Box();
    ASSERT_TRUE(box.valid);
    Near(box.min, min, tolerance);
    Near(box.max, max, tolerance);
}

// Inputs several rows share.
void FrameAndCorner(Inputs& in) {
    // A rectangle of 3 by 2 from a corner has length 10 and area 6. About a centre the same point
    // gives 6 by 4, so 20 and 24.
    in.Frame(0, {0, 0, 0}), in.Pt(1, {3, 2, 0});
}
void ThreeCorners(Inputs& in) {
    in.Pt(0, {0, 0, 0}), in.Pt(1, {3, 0, 0}), in.Pt(2, {3, 2, 0});
}
void FourPoints(Inputs& in) {
    in.Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 2, 0}});
}
// Picks on two lines crossing at right angles at the origin, and radius 2.
void TwoCrossingLines(Inputs& in) {
    // The picks also choose the corner: (3, 0, 0) and (0, 3, 0) are on the positive halves, so of
    // the four circles of radius 2 that touch both lines the one at (2, 2, 0) is expected.
    in.Snapped(1, {3, 0, 0}, in.Line({-10, 0, 0}, {10, 0, 0}));
    in.Snapped(2, {0, 3, 0}, in.Line({0, -10, 0}, {0, 10, 0}));
    in.D(4, 2);
}
// Radius 1 from the origin, the end point 3 above.
void RadiusAndEnd(Inputs& in) {
    // The cylinder of radius 1 and height 3 has volume 3 pi, and the cone on the same inputs a
    // third of that, pi.
    in.B(0, true), in.Frame(1, {0, 0, 0}), in.Pt(2, {1, 0, 0}), in.Pt(4, {0, 0, 3});
}
// A unit box moved from the origin to (1, 2, 3).
void UnitBoxByOffset(Inputs& in) {
    // The offset is the second point less the first. Starting from the origin makes it equal to
    // (1, 2, 3), so the box ends between that and (2, 3, 4).
    in.List(0, {in.Box({0, 0, 0}, 1, 1, 1)}), in.Pt(1, {0, 0, 0}), in.Pt(2, {1, 2, 3});
}
// A 2-cube and one overlapping it in a unit cube.
void BaseAndCutter(Inputs& in) {
    // The overlap runs from (1, 1, 1) to (2, 2, 2), a volume of 1. So the difference is 8 - 1 = 7
    // and the intersection 1.
    in.List(0, {in.Box({0, 0, 0}, 2, 2, 2)}), in.List(1, {in.Box({1, 1, 1}, 2, 2, 2)});
}
// One edge along x of a 2-cube, and the radius (or the chamfer's first distance) 0.2.
void BoxEdge(Inputs& in) {
    BRep* box = in.Box({0, 0, 0}, 2, 2, 2);
    Curve* edge = nullptr;
    // Takes the first edge whose ends are more than 1 apart in x. On a cube of 2 only the four
    // edges along x qualify, and any of them gives the same volume.
    for (Curve* c : box->GetEdgeCurves())
        if (std::fabs(c->GetStartPoint().x - c->GetEndPoint().x) > 1 && !edge)
            edge = c;
    in.List(0, {edge}), in.D(3, 0.2);
}

struct Row {
    // The registry's name, which the test passes to Create and also uses to tick the entry off as
    // covered.
    const char16_t* name;
    // Fills a new factory before its update. Objects added here go into the row's own empty
    // document.
    std::function<void(Inputs&)> inputs;
    std::function<void(const Made&)> check;
    // Checked in the document after a commit (the factory shows only a preview of its own before).
    bool committed = false;
};

const double kPi = M_PI;

// Each row is one factory: a name, a function that sets its inputs and one that checks the result
// against a value worked out by hand. A new registry name needs a row here, or the coverage check
// at the end of the test fails. ASSERT inside a row's function leaves only that function.
const Row kRows[] = {
    {u"line",
     [](Inputs& in) {
         in.Pt(0, {0, 0, 0}), in.Pt(1, {3, 4, 0});
     },
     [](const Made& m) { CurvesOf(m, 1, 5); }},
    {u"polyline",
     [](Inputs& in) {
         // Two edges of 1 give a length of 2. The row adds no object to the document, so after the
         // commit the polyline is the only curve there.
         in.Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
     },
     [](const Made& m) { CurvesOf(m, 1, 2, 1e-9); }, true},
    {u"circle",
     [](Inputs& in) {
         // Input 0 selects the form with a centre, and the point is 3 - 1 = 2 away from it.
         in.B(0, true), in.Frame(1, {1, 1, 0}), in.Pt(2, {3, 1, 0});
     },
     [](const Made& m) {
         CircleOf(m, {1, 1, 0}, 2);
     }},
    {u"circlediameter",
     [](Inputs& in) {
         // The frame's origin and the point are the two ends of the diameter, so the centre is
         // halfway, at (2, 0, 0).
         in.Frame(0, {0, 0, 0}), in.Pt(1, {4, 0, 0});
     },
     [](const Made& m) {
         CircleOf(m, {2, 0, 0}, 2);
     }},
    {u"circle3pt",
     [](Inputs& in) {
         in.Pt(0, {1, 0, 0}), in.Pt(1, {0, 1, 0}), in.Pt(2, {-1, 0, 0});
     },
     [](const Made& m) {
         CircleOf(m, {0, 0, 0}, 1);
     }},
    // Tangent to two lines crossing at right angles, of radius 2: centred 2 from each.
    {u"circletangent", TwoCrossingLines,
     [](const Made& m) {
         CircleOf(m, {2, 2, 0}, 2);
     }},
    {u"curve", FourPoints,
     [](const Made& m) {
         CurveFromTo(m, {0, 0, 0}, {0, 2, 0});
     }},
    {u"interpcurve", FourPoints,
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 1u);
         // Only the two inner points are tried. An interpolating curve has to pass through them,
         // while one that merely uses them as control points would miss them.
         for (const Point3d& p : {Point3d(1, 0, 0), Point3d(1, 1, 0)}) {
             double t = 0;
             ASSERT_TRUE(m.curves[0]->GetClosestParameter(p, t));
             Near(m.curves[0]->EvaluatePoint(t), p, 1e-6);
         }
     }},
    {u"sketchcurve",
     [](Inputs& in) {
         in.Points({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}});
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 0, 0}, {3, 1, 0}, 1e-6);
     }},
    {u"rectangle", FrameAndCorner, [](const Made& m) { CurvesOf(m, 1, 10); }},
    {u"rectcenter", FrameAndCorner, [](const Made& m) { CurvesOf(m, 1, 20); }},
    {u"rect3pts", ThreeCorners, [](const Made& m) { CurvesOf(m, 1, 10); }},
    {u"ellipse",
     [](Inputs& in) {
         in.Pt(0, {0, 0, 0}), in.Pt(1, {3, 0, 0}), in.Pt(2, {1, 2, 0});
     },
     [](const Made& m) {
         BoxFrom(m, {-3, -2, 0}, {3, 2, 0});
     }},
    {u"ellipsediameter",
     [](Inputs& in) {
         in.Pt(0, {-3, 0, 0}), in.Pt(1, {3, 0, 0}), in.Pt(2, {0, 2, 0});
     },
     [](const Made& m) {
         BoxFrom(m, {-3, -2, 0}, {3, 2, 0});
     }},
    {u"ellipsecorner",
     [](Inputs& in) {
         in.Frame(0, {0, 0, 0}), in.Pt(1, {6, 4, 0});
     },
     [](const Made& m) {
         BoxFrom(m, {0, 0, 0}, {6, 4, 0});
     }},
    {u"polygon",
     [](Inputs& in) {
         // A square with its corners at radius 2 has sides of 2 * sqrt(2), four of which make 8 *
         // sqrt(2).
         in.Frame(0, {0, 0, 0}), in.Pt(1, {2, 0, 0}), in.I(2, 4);
     },
     [](const Made& m) { CurvesOf(m, 1, 8 * std::sqrt(2.0)); }},
    {u"polygonedge",
     [](Inputs& in) {
         in.Frame(0, {0, 0, 0}), in.Pt(1, {1, 0, 0}), in.I(2, 4);
     },
     [](const Made& m) { CurvesOf(m, 1, 4); }},
    {u"polygonstar",
     [](Inputs& in) {
         // By the cosine rule an edge between radii 2 and 1 has the squared length 4 + 1 - 2 * 2 *
         // 1 * cos(45°), which is the 5 - 4 cos(pi / 4) below.
         in.Frame(0, {0, 0, 0}), in.Pt(1, {2, 0, 0}), in.I(2, 4), in.Pt(3, {1, 0, 0});
     },
     // Eight edges from radius 2 to radius 1, 45 degrees apart.
     [](const Made& m) { CurvesOf(m, 1, 8 * std::sqrt(5 - 4 * std::cos(kPi / 4))); }},
    {u"arccenter",
     [](Inputs& in) {
         in.Frame(0, {0, 0, 0}), in.Pt(1, {2, 0, 0}), in.Pt(2, {0, 2, 0});
     },
     [](const Made& m) { ArcOf(m, 2, kPi / 2); }},
    // From A to B through C.
    {u"arc3pt",
     [](Inputs& in) {
         // The ends come first and the point between them last; (sqrt(2), sqrt(2)) is at distance
         // 2, halfway round the quarter turn.
         in.Pt(0, {2, 0, 0}), in.Pt(1, {0, 2, 0}), in.Pt(2, {std::sqrt(2.0), std::sqrt(2.0), 0});
     },
     [](const Made& m) { ArcOf(m, 2, kPi / 2); }},
    {u"arctangent", TwoCrossingLines,
     [](const Made& m) {
         // Samples the start, middle and end for a distance of 2 from (2, 2, 0), so the row
         // accepts either of the arcs between the two tangent points.
         ASSERT_EQ(m.curves.size(), 1u);
         const IwExtent1d d = m.curves[0]->GetDomain();
         for (double u : {0.0, 0.5, 1.0})
             EXPECT_NEAR(PointDistance(m.curves[0]->EvaluatePoint(d.Evaluate(u)), {2, 2, 0}), 2, 1e-9);
     }},
    // On from the end of a line: a quarter turn to (14, 4).
    {u"arccontinue",
     [](Inputs& in) {
         // The line arrives along x, so the arc's centre is straight above its end. Both (10, 0)
         // and (14, 4) are 4 from (10, 4), which makes the radius 4 and the sweep a quarter turn.
         Curve* line = in.Line({0, 0, 0}, {10, 0, 0});
         in.Snapped(0, {10, 0, 0}, line), in.Pt(1, {14, 4, 0});
     },
     [](const Made& m) {
         CurveFromTo(m, {10, 0, 0}, {14, 4, 0});
         ArcOf(m, 4, kPi / 2);
     }},
    {u"conic",
     [](Inputs& in) {
         in.Pt(0, {0, 0, 0}), in.Pt(1, {2, 0, 0}), in.Pt(2, {1, 1, 0}), in.D(4, 0.5);
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 0, 0}, {2, 0, 0});
     }},
    {u"point",
     [](Inputs& in) {
         in.Pt(0, {1, 2, 3});
     },
     [](const Made& m) {
         PointsAt(m, {{1, 2, 3}});
     }},
    {u"label",
     [](Inputs& in) {
         // The result is neither curve, solid nor point, so the object count is the only thing to
         // check.
         in.Pt(0, {1, 2, 3}), in.S(1, u"A1");
     },
     [](const Made& m) { EXPECT_EQ(m.objects, 1u); }},
    {u"plane", FrameAndCorner, [](const Made& m) { SurfacesOf(m, 1, 6); }},
    {u"planecenter", FrameAndCorner, [](const Made& m) { SurfacesOf(m, 1, 24); }},
    {u"plane3pts", ThreeCorners, [](const Made& m) { SurfacesOf(m, 1, 6); }},
    {u"box",
     [](Inputs& in) {
         in.Frame(0, {0, 0, 0}), in.Pt(1, {2, 3, 0}), in.D(4, 4);
     },
     [](const Made& m) { SolidsOf(m, 1, 24); }},
    {u"boxcenter",
     [](Inputs& in) {
         // The point gives half sizes of 1 and 2, so the base is 2 by 4. The height of 4 is the
         // full one: 2 * 4 * 4 = 32.
         in.Frame(0, {0, 0, 0}), in.Pt(1, {1, 2, 0}), in.D(4, 4);
     },
     [](const Made& m) { SolidsOf(m, 1, 32); }},
    {u"box3pts",
     [](Inputs& in) {
         in.Pt(0, {0, 0, 0}), in.Pt(1, {2, 0, 0}), in.Pt(2, {2, 3, 0}), in.D(5, 4);
     },
     [](const Made& m) { SolidsOf(m, 1, 24); }},
    {u"boundingbox",
     [](Inputs& in) {
         // A flat circle has bounds without height, so the result is a square curve of 2 by 2 and
         // not a solid, with length 8.
         in.List(0, {in.Circle({0, 0, 0}, 1)});
     },
     [](const Made& m) { CurvesOf(m, 1, 8); }},
    {u"boundingboxcenter",
     [](Inputs& in) {
         in.List(0, {in.Circle({1, 2, 0}, 1)});
     },
     [](const Made& m) {
         PointsAt(m, {{1, 2, 0}});
     }},
    {u"sphere",
     [](Inputs& in) {
         in.B(0, true), in.Frame(1, {0, 0, 0}), in.Pt(2, {2, 0, 0});
     },
     [](const Made& m) { SolidsOf(m, 1, 4.0 / 3 * kPi * 8, 1e-9); }},
    {u"cylinder", RadiusAndEnd, [](const Made& m) { SolidsOf(m, 1, 3 * kPi, 1e-9); }},
    {u"cone", RadiusAndEnd, [](const Made& m) { SolidsOf(m, 1, kPi, 1e-9); }},
    {u"extrude",
     [](Inputs& in) {
         // Input 5 closes the ends. The 3 by 2 rectangle raised by 2 then is a solid of volume 12.
         in.List(0, {in.Doc(CreateRectangleObject(MakeWorldFrame(), 3, 2))}), in.D(2, 2), in.B(5, true);
     },
     [](const Made& m) { SolidsOf(m, 1, 12); }},
    {u"revolve",
     [](Inputs& in) {
         // A line of height 2 at distance 1 from the axis sweeps a cylinder without ends: 2 pi * 1
         // * 2 = 4 pi. The rail revolve and the loft below build that same surface in other ways.
         in.List(0, {in.Line({1, 0, 0}, {1, 0, 2})}), in.Pt(1, {0, 0, 0}), in.Pt(2, {0, 0, 1}), in.D(3, 360);
     },
     [](const Made& m) { SurfacesOf(m, 1, 4 * kPi, 1e-6); }},
    {u"railrevolve",
     [](Inputs& in) {
         in.Object(0, in.Line({1, 0, 0}, {1, 0, 2})), in.Object(1, in.Circle({0, 0, 0}, 1)),
             in.Pt(2, {0, 0, 0}), in.Pt(3, {0, 0, 1});
     },
     [](const Made& m) { SurfacesOf(m, 1, 4 * kPi, 1e-4); }},
    {u"loft",
     [](Inputs& in) {
         in.List(0, {in.Circle({0, 0, 0}, 1), in.Circle({0, 0, 2}, 1)});
     },
     [](const Made& m) { SurfacesOf(m, 1, 4 * kPi, 1e-4); }},
    {u"move", UnitBoxByOffset,
     [](const Made& m) {
         BoxFrom(m, {1, 2, 3}, {2, 3, 4});
     }},
    {u"drag", UnitBoxByOffset,
     [](const Made& m) {
         BoxFrom(m, {1, 2, 3}, {2, 3, 4});
     }},
    {u"copy", UnitBoxByOffset,
     [](const Made& m) {
         BoxFrom(m, {1, 2, 3}, {2, 3, 4});
     }},
    {u"rotate",
     [](Inputs& in) {
         // A quarter turn takes (1, 0, 0) to (0, 1, 0). The end points show the sense of rotation,
         // since a turn the other way would give negative y.
         in.List(0, {in.Line({1, 0, 0}, {2, 0, 0})}), in.Frame(1, {0, 0, 0}), in.D(2, 90);
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 1, 0}, {0, 2, 0});
     }},
    {u"rotateaxis",
     [](Inputs& in) {
         in.List(0, {in.Line({1, 0, 0}, {2, 0, 0})}), in.Pt(1, {0, 0, 0}), in.Pt(2, {0, 0, 1}), in.D(3, 90);
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 1, 0}, {0, 2, 0});
     }},
    {u"scale",
     [](Inputs& in) {
         // Distances from the base at the origin are multiplied by 3, so both the position and the
         // length change.
         in.List(0, {in.Line({1, 0, 0}, {2, 0, 0})}), in.Pt(1, {0, 0, 0}), in.D(2, 3);
     },
     [](const Made& m) {
         CurveFromTo(m, {3, 0, 0}, {6, 0, 0});
     }},
    {u"scale2d",
     [](Inputs& in) {
         in.List(0, {in.Box({1, 1, 1}, 1, 1, 1)}), in.Frame(1, {0, 0, 0}), in.D(2, 2);
     },
     // Frame Z kept: x and y doubled.
     [](const Made& m) {
         BoxFrom(m, {2, 2, 1}, {4, 4, 2});
     }},
    {u"scale1d",
     [](Inputs& in) {
         // The last point gives the direction: only x is doubled, and y and z stay between 1 and
         // 2.
         in.List(0, {in.Box({1, 1, 1}, 1, 1, 1)}), in.Pt(1, {0, 0, 0}), in.D(2, 2), in.Pt(3, {1, 0, 0});
     },
     [](const Made& m) {
         BoxFrom(m, {2, 1, 1}, {4, 2, 2});
     }},
    {u"scalenonuniform",
     [](Inputs& in) {
         // The factors 2, 1 and 3 apply to x, y and z in turn, so the unit cube has a volume of 6.
         // Three different factors reveal any that are swapped.
         in.List(0, {in.Box({1, 1, 1}, 1, 1, 1)}), in.Frame(1, {0, 0, 0}), in.D(2, 2), in.D(3, 1), in.D(4, 3);
     },
     [](const Made& m) {
         BoxFrom(m, {2, 1, 3}, {4, 2, 6});
         SolidsOf(m, 1, 6);
     }},
    {u"mirror",
     [](Inputs& in) {
         // The mirror plane stands on the line from the origin to (0, 1, 0), so x changes sign and
         // y stays. The start remains the start.
         in.List(0, {in.Line({1, 0, 0}, {2, 1, 0})}), in.Frame(1, {0, 0, 0}), in.Pt(2, {0, 1, 0});
     },
     [](const Made& m) {
         CurveFromTo(m, {-1, 0, 0}, {-2, 1, 0});
     }},
    {u"explodemove",
     [](Inputs& in) {
         // The boxes' centres are at x = -1.5 and 1.5, with 0 between them. A factor of 2 moves
         // them to -3 and 3 without resizing, so the outer faces reach -3.5 and 3.5 and the total
         // volume stays 2.
         in.List(0, {in.Box({-2, 0, 0}, 1, 1, 1), in.Box({1, 0, 0}, 1, 1, 1)}), in.D(1, 2);
     },
     [](const Made& m) {
         SolidsOf(m, 2, 2);
         BoxFrom(m, {-3.5, 0, 0}, {3.5, 1, 1});
     }},
    {u"booleandifference", BaseAndCutter, [](const Made& m) { SolidsOf(m, 1, 7); }},
    {u"booleanunion",
     [](Inputs& in) {
         // The overlap counts once: 8 + 8 - 1 = 15.
         in.List(0, {in.Box({0, 0, 0}, 2, 2, 2), in.Box({1, 1, 1}, 2, 2, 2)});
     },
     [](const Made& m) { SolidsOf(m, 1, 15); }},
    {u"booleanintersection", BaseAndCutter, [](const Made& m) { SolidsOf(m, 1, 1); }},
    {u"booleanmerge",
     [](Inputs& in) {
         in.List(0, {in.Box({0, 0, 0}, 2, 2, 2), in.Box({1, 1, 1}, 2, 2, 2)});
     },
     [](const Made& m) { EXPECT_FALSE(m.breps.empty()); }},
    {u"fillet", BoxEdge, [](const Made& m) { SolidsOf(m, 1, 8 - (1 - kPi / 4) * 0.04 * 2); }},
    {u"chamfer", [](Inputs& in) { BoxEdge(in), in.D(4, 0.2); },
     [](const Made& m) { SolidsOf(m, 1, 8 - 0.02 * 2); }},
    {u"offset",
     [](Inputs& in) {
         // The point (2, 0, 0) is outside the unit circle and so picks the outer side: a radius of
         // 1.5 and a length of 3 pi. The inner side would give pi.
         in.List(0, {in.Circle({0, 0, 0}, 1)}), in.D(1, 0.5), in.Frame(2, {2, 0, 0});
     },
     [](const Made& m) { CurvesOf(m, 1, 3 * kPi, 1e-4); }},
    {u"shell",
     [](Inputs& in) {
         // Walls of 0.1 go inwards on every side, so the hollow is a cube of 2 - 2 * 0.1 = 1.8 and
         // the outside is unchanged.
         in.List(0, {in.Box({0, 0, 0}, 2, 2, 2)}), in.D(1, 0.1);
     },
     [](const Made& m) { SolidsOf(m, 1, 8 - 1.8 * 1.8 * 1.8); }},
    {u"inset",
     [](Inputs& in) {
         // Finds the face whose normal points up. The margin of 0.2 on each side leaves a square
         // of 1.6, sunk by the same 0.2, so 1.6 * 1.6 * 0.2 is taken from the 8.
         BRep* box = in.Box({0, 0, 0}, 2, 2, 2);
         Face* top = nullptr;
         for (Face* face : box->GetFaces()) {
             Point3d p, n;
             if (face->GetPlaneNormal(&p, &n) && n.z > 0.999)
                 top = face;
         }
         in.List(0, {top}), in.D(1, 0.2);
     },
     [](const Made& m) { SolidsOf(m, 1, 8 - 1.6 * 1.6 * 0.2); }},
    {u"planarsrf",
     [](Inputs& in) {
         in.List(0, {in.Circle({0, 0, 0}, 1)});
     },
     [](const Made& m) { SurfacesOf(m, 1, kPi, 1e-6); }},
    {u"join",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0}), in.Line({1, 0, 0}, {1, 1, 0})});
     },
     [](const Made& m) { CurvesOf(m, 1, 2); }},
    {u"separate",
     [](Inputs& in) {
         // A polyline of two edges comes apart into two curves of 1 each, so the total length
         // stays 2.
         const Point3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
         in.List(0, {in.Doc(CreatePolylineObject(corners, 3))});
     },
     [](const Made& m) { CurvesOf(m, 2, 2); }},
    // The line's piece left of the cutter picked away.
    {u"trim",
     [](Inputs& in) {
         Curve* line = in.Line({-1, 1, 0}, {1, 1, 0});
         // Both the line and its cutter have to be set before the fragments are generated, since
         // the pieces are what the cutter leaves of the line.
         in.List(0, {line}), in.List(1, {in.Line({0, -1, 0}, {0, 2, 0})});
         auto* trim = dynamic_cast<TrimFactory*>(in.f);
         ASSERT_TRUE(trim && trim->GenerateFragments());
         GeomObjectBase* left = nullptr;
         // The cutter crosses at x = 0, so the pieces start at -1 and 0, or there about, and only
         // the left one starts below -0.5.
         for (const auto& entry : trim->fragments)
             for (const auto& piece : entry.pieces)
                 if (AsCurve(piece.Get()) && AsCurve(piece.Get())->GetStartPoint().x < -0.5)
                     left = piece.Get();
         ASSERT_NE(left, nullptr);
         in.List(2, {left});
         Variant none;
         // The picked piece takes effect once picking is declared finished, so this comes after
         // list 2 is set and before the test's update.
         ASSERT_EQ(CallFactoryMember(in.f, u"finishedPickingFragments", &none), S_OK);
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 1, 0}, {1, 1, 0});
     }},
    {u"extend",
     [](Inputs& in) {
         // The circle of radius 2 about (10, 0, 0) first meets the line's extension at x = 8; its
         // far side would give 12.
         in.List(0, {in.Line({0, 0, 0}, {3, 0, 0})}), in.List(1, {in.Circle({10, 0, 0}, 2)});
     },
     [](const Made& m) {
         CurveFromTo(m, {0, 0, 0}, {8, 0, 0}, 1e-6);
     }},
    {u"blend",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0}), in.Line({3, 1, 0}, {4, 1, 0})});
     },
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 1u);
         const Point3d a = m.curves[0]->GetStartPoint(), b = m.curves[0]->GetEndPoint();
         // The blend may run either way, so its ends are put in order of x before they are
         // compared with the facing ends of the two lines.
         Near(a.x < b.x ? a : b, {1, 0, 0});
         Near(a.x < b.x ? b : a, {3, 1, 0});
     }},
    {u"sweep",
     [](Inputs& in) {
         ParamPlane yz = WorldFrameAt({0, 0, 0});
         // The profile has to stand across the rail, which runs along x. Its axes y and z with
         // normal x form a right-handed frame, and the swept tube has area 2 pi * 0.5 * 5 = 5 pi.
         yz.xAxis = {0, 1, 0}, yz.yAxis = {0, 0, 1}, yz.zAxis = {1, 0, 0};
         in.List(0, {in.Doc(CreateCircleObject(yz, 0.5, nullptr))}),
             in.List(1, {in.Line({0, 0, 0}, {5, 0, 0})});
         in.S(5, u"freeform");
     },
     [](const Made& m) { SurfacesOf(m, 1, 5 * kPi, 1e-4); }},
    {u"delete",
     [](Inputs& in) {
         // Deleting creates nothing; the line shows up only among the originals.
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0})});
     },
     [](const Made& m) {
         EXPECT_EQ(m.objects, 0u);
         EXPECT_EQ(m.originals, 1u);
     }},
    {u"arraygrid",
     [](Inputs& in) {
         // Three by two places, 2 apart in x and 3 in y, make six. The one at (0, 0, 0) is the
         // original, so five new points are expected. The same rule holds for the other arrays of
         // points: a count of 3 makes two copies.
         in.Frame(0, {0, 0, 0}), in.Pt(1, {2, 3, 0}), in.D(4, 1), in.I(6, 3), in.I(7, 2), in.I(8, 1);
         in.List(9, {in.Point({0, 0, 0})});
     },
     [](const Made& m) {
         PointsAt(m, {{2, 0, 0}, {4, 0, 0}, {0, 3, 0}, {2, 3, 0}, {4, 3, 0}});
     }},
    {u"arraydir",
     [](Inputs& in) {
         in.List(0, {in.Point({0, 0, 0})}), in.I(1, 3), in.Pt(2, {0, 0, 0}), in.Pt(3, {1, 0, 0});
     },
     [](const Made& m) {
         PointsAt(m, {{1, 0, 0}, {2, 0, 0}});
     }},
    {u"arraycircular",
     [](Inputs& in) {
         // Four places over 360 degrees are 90 apart, so the last copy stops at 270 and does not
         // land on the original.
         in.List(0, {in.Point({1, 0, 0})}), in.Frame(1, {0, 0, 0}), in.I(2, 4), in.D(3, 360);
     },
     [](const Made& m) {
         PointsAt(m, {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
     }},
    {u"arraycurve",
     [](Inputs& in) {
         // Four places over a length of 30, both ends included, are 30 / 3 = 10 apart.
         in.List(0, {in.Point({0, 0, 0})}), in.Object(1, in.Line({0, 0, 0}, {30, 0, 0})), in.S(2, u"count"),
             in.I(3, 4), in.S(5, u"None");
     },
     [](const Made& m) {
         PointsAt(m, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
     }},
    {u"arraygem",
     [](Inputs& in) {
         // The circle of radius 1 takes up 2 of the curve and the gap adds 0.5, a step of 2.5, so
         // five fit on a length of 10. The point rides along with the circle, keeps its height of
         // 0.5 and shows where each copy went. Here the place at the start is filled with a new
         // object too.
         in.List(0, {in.Circle({0, 0, 0}, 1), in.Point({0, 0, 0.5})}),
             in.List(1, {in.Line({0, 0, 0}, {10, 0, 0})});
         in.D(2, 0.5);
     },
     [](const Made& m) {
         PointsAt(m, {{0, 0, 0.5}, {2.5, 0, 0.5}, {5, 0, 0.5}, {7.5, 0, 0.5}, {10, 0, 0.5}});
     }},
    {u"align",
     [](Inputs& in) {
         // Both lines are brought to the frame's y of 5, one from 0 and the other from 3, so a
         // move of the pair as a whole would fail.
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0}), in.Line({0, 3, 0}, {1, 3, 0})}), in.Frame(1, {0, 5, 0});
         in.S(2, u"HorizontalTop");
     },
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 2u);
         for (Curve* c : m.curves)
             EXPECT_NEAR(c->GetStartPoint().y, 5, 1e-9);
     }},
    {u"objectframescale",
     [](Inputs& in) {
         // The 4 by 2 frame has its centre at (2, 1, 0). The grip goes from (2, 1) to (6, 3) as
         // seen from there, a factor of 3, which takes the point's offset (1, 0, 1) to (3, 0, 3)
         // and so to (5, 1, 3).
         in.List(0, {in.Point({3, 1, 1})}), in.Frame(1, {0, 0, 0}), in.D(2, 4), in.D(3, 2), in.I(4, 3);
         in.Pt(5, {4, 2, 0}), in.Pt(6, {8, 4, 0}), in.I(7, 3);
     },
     [](const Made& m) {
         PointsAt(m, {{5, 1, 3}});
     }},
    {u"objectframerotate",
     [](Inputs& in) {
         // Seen from the centre (2, 1, 0) the grip turns from (0, 1) to (1, 0), a quarter turn
         // clockwise. The point's offset (1, 0) becomes (0, -1), which is (2, 0, 0).
         in.List(0, {in.Point({3, 1, 0})}), in.Frame(1, {0, 0, 0}), in.D(2, 4), in.D(3, 2), in.I(4, 4);
         in.Pt(5, {2, 2, 0}), in.Pt(6, {3, 1, 0}), in.I(7, 3);
     },
     [](const Made& m) {
         PointsAt(m, {{2, 0, 0}});
     }},
    {u"objectframerotatewheel",
     [](Inputs& in) {
         // The new frame's x axis is the world's y and its origin is 5 up, so the point one unit
         // along x in the world frame lands at (0, 1, 5).
         ParamPlane frame = WorldFrameAt({0, 0, 5});
         frame.xAxis = {0, 1, 0}, frame.yAxis = {-1, 0, 0};
         in.List(0, {in.Point({1, 0, 0})}), in.Frame(1, frame);
     },
     [](const Made& m) {
         PointsAt(m, {{0, 1, 5}});
     }},
    {u"orient",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0})}), in.Frame(1, {0, 0, 0}), in.Frame(2, {5, 5, 0});
     },
     [](const Made& m) {
         CurveFromTo(m, {5, 5, 0}, {6, 5, 0});
     }},
    {u"orientlinetoline",
     [](Inputs& in) {
         // The reference line along x is laid onto one along y that is twice as long. The check is
         // for direction only, so it holds whether or not the object is scaled to match.
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0})}), in.Pt(1, {0, 0, 0}), in.Pt(2, {1, 0, 0}),
             in.Pt(3, {0, 0, 0});
         in.Pt(4, {0, 2, 0});
     },
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 1u);
         Near(m.curves[0]->GetStartPoint(), {0, 0, 0});
         EXPECT_NEAR(m.curves[0]->GetEndPoint().x, 0, 1e-9);
         EXPECT_GT(m.curves[0]->GetEndPoint().y, 0.5);
     }},
    {u"shrinktrimmedsrf",
     [](Inputs& in) {
         // The surface to shrink is made by another factory first, because it needs a trimmed
         // face.
         ComPtr<IVynGeometryFactory> planar;
         ASSERT_EQ(CreateFactory(u"planarsrf", nullptr, &planar), S_OK);
         auto* p = dynamic_cast<GeometryFactoryBase*>(planar.Get());
         ComPtr<ObjectList> list = CreateObjectList();
         list->Add(ToIVynGeomObject(in.Circle({0, 0, 0}, 1)));
         p->SetObjectListInput(0, list.Get());
         ASSERT_EQ(p->update(), S_OK);
         ASSERT_EQ(p->GetCreatedObjectVector().size(), 1u);
         GeomObjectBase* disc = GetGeomObjectBaseOf(p->GetCreatedObjectVector()[0].Get());
         // The planar factory is gone when this function returns, so the disc needs a reference
         // here to last until the row's update.
         in.held.emplace_back(disc);
         in.List(0, {disc});
     },
     [](const Made& m) { SurfacesOf(m, 1, kPi, 1e-6); }},
    // A box has no vertex to take out: it stays as it was.
    {u"merge",
     [](Inputs& in) {
         in.List(0, {in.Box({0, 0, 0}, 1, 2, 3)});
     },
     [](const Made& m) { SolidsOf(m, 1, 6); }},
    {u"network",
     [](Inputs& in) {
         // Two lines each way bound a flat square of 2 by 2, an area of 4.
         in.List(0, {in.Line({0, 0, 0}, {2, 0, 0}), in.Line({0, 2, 0}, {2, 2, 0})});
         in.List(1, {in.Line({0, 0, 0}, {0, 2, 0}), in.Line({2, 0, 0}, {2, 2, 0})});
     },
     [](const Made& m) { SurfacesOf(m, 1, 4, 1e-6); }},
    {u"intersect",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {2, 2, 0}), in.Line({0, 2, 0}, {2, 0, 0})});
     },
     [](const Made& m) {
         PointsAt(m, {{1, 1, 0}});
     }},
    {u"project",
     [](Inputs& in) {
         // Projecting along z, the line from (1, 1) to (3, 3) meets the box twice, each time with
         // a length of 2 * sqrt(2).
         in.List(0, {in.Line({1, 1, 5}, {3, 3, 5})}), in.List(1, {in.Box({0, 0, 0}, 4, 4, 1)});
         in.S(2, u"direction"), in.Pt(3, {0, 0, 1}), in.Pt(4, {0, 0, 0});
     },
     // Onto the top and the bottom.
     [](const Made& m) { CurvesOf(m, 2, 2 * 2 * std::sqrt(2.0)); }},
    {u"silhouette",
     [](Inputs& in) {
         // Seen from straight above, the outline of a sphere is its great circle, 2 pi * 2 = 4 pi
         // long. Only the total is checked, with a relative tolerance of 0.002, so it may come in
         // several pieces.
         in.List(0, {in.Doc(CreateSphereObject(WorldFrameAt({0, 0, 0}), 2))}), in.Pt(1, {0, 0, 10}),
             in.Pt(2, {0, 0, -1});
     },
     [](const Made& m) { EXPECT_NEAR(m.Length(), 4 * kPi, 4 * kPi * 2e-3); }},
    {u"rebuildcurve",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {9, 0, 0})}), in.S(1, u"points"), in.D(2, 0.01), in.I(3, 10);
     },
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 1u);
         ASSERT_EQ(m.curves[0]->GetSegmentCount(), 1u);
         EXPECT_EQ(m.curves[0]->GetSegment(0)->GetIwCurve()->GetNumberControlPoints(), 10);
     }},
    {u"text",
     [](Inputs& in) {
         in.Frame(0, {0, 0, 0}), in.S(1, u"M"), in.S(2, u"DejaVu Sans"), in.S(5, u"curves"), in.D(6, 10);
     },
     // The capital M as high as "Height".
     [](const Made& m) {
         const BoundingBox3d box = m.Box();
         ASSERT_TRUE(box.valid);
         EXPECT_NEAR(box.max.y - box.min.y, 10, 1e-6);
     }},
    {u"helix",
     [](Inputs& in) {
         // A height of 10 with 5 turns and a pitch of 2 agree with each other. The whole number of
         // turns brings the end back above the start, at (2, 0, 10).
         in.Frame(0, {0, 0, 0}), in.Pt(1, {0, 0, 10}), in.Pt(2, {2, 0, 0}), in.D(6, 5), in.D(7, 2);
         in.S(8, u"turns");
     },
     [](const Made& m) {
         ASSERT_EQ(m.curves.size(), 1u);
         Near(m.curves[0]->GetStartPoint(), {2, 0, 0}, 1e-6);
         Near(m.curves[0]->GetEndPoint(), {2, 0, 10}, 1e-3);
     }},
    {u"flip",
     [](Inputs& in) {
         in.List(0, {in.Line({0, 0, 0}, {1, 0, 0})});
     },
     [](const Made& m) {
         CurveFromTo(m, {1, 0, 0}, {0, 0, 0});
     }},
};

// Sorts what one update made into the lists the checks read. It must run once the inputs are set,
// and the pointers it returns are read before the factory is cancelled.
Made UpdateAndCollect(GeometryFactoryBase* factory, bool committed) {
    Made made;
    made.f = factory;
    EXPECT_EQ(factory->update(), S_OK);
    std::vector<GeomObjectBase*> objects;
    // After a commit the whole document is collected, so objects that the row itself added would
    // be counted too. Otherwise only the factory's own created objects are read.
    if (committed) {
        EXPECT_EQ(factory->commit(), S_OK);
        for (const auto& object : GetGeometryDatabase()->GetObjects())
            objects.push_back(object.Get());
    } else {
        for (const auto& object : factory->GetCreatedObjectVector())
            objects.push_back(GetGeomObjectBaseOf(object.Get()));
    }
    for (GeomObjectBase* base : objects) {
        ++made.objects;
        // An object of some other kind goes into no list and shows only in the count above.
        if (Curve* curve = AsCurve(base))
            made.curves.push_back(curve);
        else if (BRep* brep = AsBRep(base))
            made.breps.push_back(brep);
        else if (PointObject* point = AsPointObject(base))
            made.points.push_back(point->GetPoint());
    }
    made.originals = factory->GetOriginalObjectVector().size();
    return made;
}

TEST_F(RegistryEndToEndTest, EveryGeometryNameMakesItsResult) {
    const bool haveFont = !ListScalableFontFamilies().empty();
    std::set<std::u16string> covered;
    for (const Row& row : kRows) {
        SCOPED_TRACE(platform::ToUtf8(row.name));
        // Recorded before the font check, so a machine without scalable fonts skips the text row
        // and still passes the coverage check.
        covered.insert(row.name);
        if (std::u16string_view(row.name) == u"text" && !haveFont)
            continue;
        // Each row begins with an empty document, so committed results and inputs of earlier rows
        // cannot be found by a later one.
        Db()->BeginNewDocument();
        ComPtr<IVynGeometryFactory> made = Create(row.name);
        auto* factory = dynamic_cast<GeometryFactoryBase*>(made.Get());
        ASSERT_NE(factory, nullptr);
        // The result is read right after update() returns, so the work must not be left running in
        // the background.
        factory->asyncAllowed = false;
        Inputs inputs{factory, {}};
        row.inputs(inputs);
        row.check(UpdateAndCollect(factory, row.committed));
        // Comes after the check, because cancelling takes the preview objects away. It also runs
        // for the row that was committed.
        factory->cancel();
    }
    // Every registry name has its row here, but addpoint (it needs a live picker) and the two
    // background-image factories, which have their own cases below.
    covered.insert({u"addpoint", u"backgroundimage", u"alignbackgroundimage"});
    std::size_t count = 0;
    const FactoryRegistryEntry* table = GetFactoryRegistryTable(&count);
    // Goes from the registry to the rows. The other direction is covered in the loop above, where
    // a row whose name cannot be created fails.
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(covered.count(table[i].name())) << platform::ToUtf8(table[i].name());
}

// Add point through a point picker tracking the mouse over a line in the top view of a headless panel:
// the picker's "On" snap on the free line is where the knot goes, and the line is raised to degree 2.
TEST_F(RegistryEndToEndTest, AddPointInsertsAtThePickersSnap) {
    HeadlessTopView view;
    Viewport* top = view.top;
    ASSERT_NE(top, nullptr);
    CComClassPtr<Curve> line(CreateLineObject({-40, 1, 0}, {40, 1, 0}));
    // The picker looks for snaps among the document's objects, so the line has to be there before
    // the mouse is tracked.
    Db()->AddObject(line.Get());
    ComPtr<IVynGeometryFactory> made = Create(u"addpoint");
    auto* factory = dynamic_cast<GeometryFactoryBase*>(made.Get());
    ASSERT_NE(factory, nullptr);
    ComPtr<PointPickerObject> picker = NewPointPicker();
    Variant argument = Variant::Dispatch(static_cast<IVynPointPicker*>(picker.Get()));
    Variant none;
    // The picker is passed as an object through the factory's named member, the way a script would
    // hand it over.
    ASSERT_EQ(CallFactoryMember(factory, u"setSnapFunc", &none, &argument, 1), S_OK);
    const Point3d at{-15, 1, 0};
    Point2d screen;
    // Tracking takes screen coordinates, so the point on the line goes through the viewport's
    // camera first. That keeps the test independent of the view's size and zoom.
    top->GetCamera().ProjectPoints(1, &at, &screen);
    picker->Picker().TrackMouse(top, screen.x, screen.y);
    // Stops here if tracking found no snap, since the insertion would then have no place on the
    // line to use.
    ASSERT_FALSE(picker->Picker().GetCurrentSnaps().empty());
    const Made result = UpdateAndCollect(factory, false);
    // A line raised to degree 2 keeps its shape and ends; what changes is the number of control
    // points it can be edited by.
    CurveFromTo(result, {-40, 1, 0}, {40, 1, 0});
    ASSERT_EQ(result.curves[0]->GetSegmentCount(), 1u);
    EXPECT_EQ(result.curves[0]->GetSegment(0)->GetIwCurve()->GetDegree(), 2);
    EXPECT_EQ(result.originals, 1u); // the line it replaces
    factory->cancel();
}

// "backgroundimage" places a picture from the base to the corner, sized to its proportions;
// "alignbackgroundimage" moves it by two point pairs.
TEST_F(RegistryEndToEndTest, BackgroundImagesArePlacedAndAligned) {
    InstallBackgroundImageServices();
    // Clears what an earlier test may have left, so the picture placed here is the only one.
    ClearBackgroundImages();
    // A random number in the name keeps test processes that run at the same time from writing to
    // one file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vyn-registry-" + std::to_string(std::random_device()()) + ".png");
    TextureBitmap bitmap;
    bitmap.width = 20, bitmap.height = 10;
    // Four bytes for each of the 20 * 10 pixels, all at full value, which is opaque white. Only
    // the proportions matter to this test.
    bitmap.pixels.assign(std::size_t(20) * 10 * 4, 0xFF);
    ASSERT_TRUE(WritePngFile(file.string(), bitmap));

    ComPtr<IVynGeometryFactory> place = Create(u"backgroundimage");
    auto* placing = dynamic_cast<BackgroundImageFactory*>(place.Get());
    ASSERT_NE(placing, nullptr);
    ASSERT_EQ(placing->setInput(0, Variant::String(platform::FromUtf8(file.string()))), S_OK);
    placing->SetCoordinateFrameInput(1, WorldFrameAt({1, 1, 0}));
    placing->SetPointInput(2, {11, 3, 0});
    ASSERT_EQ(placing->update(), S_OK);
    // The test's own reference, so the image outlasts the placing factory's commit and can be
    // given to the aligning one.
    ComPtr<BackgroundImage> image(placing->GetImage());
    ASSERT_TRUE(image);
    // The corner is 10 across and 2 up from the base. The width is kept and the height follows
    // from the picture, 10 * 10 / 20 = 5, not from the corner's 2.
    EXPECT_NEAR(image->GetWidth(), 10, 1e-12); // the picture's 2 : 1
    EXPECT_NEAR(image->GetHeight(), 5, 1e-12);
    ASSERT_EQ(placing->commit(), S_OK);

    ComPtr<IVynGeometryFactory> align = Create(u"alignbackgroundimage");
    auto* aligning = dynamic_cast<AlignBackgroundImageFactory*>(align.Get());
    ASSERT_NE(aligning, nullptr);
    aligning->SetImage(image.Get());
    // Inputs 0 and 1 are points on the image and 2 and 3 where they should go. The first pair is
    // 10 apart and the second 20, so the image doubles in width from 10 to 20 while its origin
    // moves from (1, 1, 0) to (0, 0, 0).
    aligning->SetPointInput(0, {1, 1, 0});
    aligning->SetPointInput(1, {11, 1, 0});
    aligning->SetPointInput(2, {0, 0, 0});
    aligning->SetPointInput(3, {20, 0, 0});
    ASSERT_EQ(aligning->update(), S_OK);
    Near(image->GetFrame().origin, {0, 0, 0}, 1e-9);
    EXPECT_NEAR(image->GetWidth(), 20, 1e-9);
    ASSERT_EQ(aligning->commit(), S_OK);
    ClearBackgroundImages();
    std::error_code ignored;
    // Passing an error code keeps a failed removal from throwing, so a leftover temporary file
    // cannot fail the test.
    std::filesystem::remove(file, ignored);
}

} // namespace
