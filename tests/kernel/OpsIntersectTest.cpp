// Intersections of B-reps and faces against OpenCASCADE's section of the same shapes, exact forms and
// dense sampling: random boxes and cylinders, plane sections of spheres, a plane at a shallow angle to a
// cylinder (two close crossings), a bump cut near its top, tangent contact, and bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;

// Owns the curves an intersection call puts into items: the destructor hands each one to
// IwDeleteCurve, so a test can leave early through a failed ASSERT without leaking them.
struct Curves {
    IwTArray<IwCurve*> items;
    ~Curves() {
        for (IwCurve* p : items)
            IwDeleteCurve(p);
    }
    // Adds the arc length of each curve over its whole natural interval. Overlaps are not merged,
    // so a piece returned twice shows up as extra length and a lost piece as missing length.
    double Length() const {
        double total = 0;
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            total +=
                GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(p->GetGeomCurve(), d.GetMin(), d.GetMax()));
        }
        return total;
    }
    // Calls check at 21 points of every curve.
    template <class F> void Sample(F check) const {
        // An empty list never calls check, so a test that needs curves must also test Length.
        // ASSERT_EQ needs a void function and leaves only Sample when it fails; the calling test
        // goes on.
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            for (int i = 0; i <= 20; ++i) {
                IwPoint3d q;
                ASSERT_EQ(p->EvaluatePoint(d.Evaluate(i / 20.0), q), IW_SUCCESS);
                check(q);
            }
        }
    }
};

// The unique_ptr takes over the B-rep made by FromTopoDS, so it lives until the end of the scope
// that holds the result.
BrepPtr Brep(const TopoDS_Shape& crShape) {
    return BrepPtr(FromTopoDS(GetKernelContext(), crShape));
}

// The bounds are plane parameters measured from the plane's own origin, so the square has side 2 *
// dHalf and is centred on the point given to gp_Pln. Callers choose dHalf large enough that the
// sheet's border does not trim the expected curve.
TopoDS_Face Sheet(const gp_Pln& crPlane, double dHalf) {
    return BRepBuilderAPI_MakeFace(crPlane, -dHalf, dHalf, -dHalf, dHalf).Face();
}

// The reference value: the summed length of the edges in OpenCASCADE's section, zero when the
// shapes do not meet. Edges without a 3D curve are skipped because there is nothing to measure.
double SectionLength(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    BRepAlgoAPI_Section section(a, b);
    double total = 0;
    for (TopExp_Explorer it(section.Shape(), TopAbs_EDGE); it.More(); it.Next()) {
        double f = 0, l = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(it.Current()), f, l);
        if (!c.IsNull())
            total += GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(c, f, l));
    }
    return total;
}

// A failed distance computation returns 1e300 so that every EXPECT_LT on the result fails instead
// of passing by accident.
double DistanceTo(const TopoDS_Shape& crShape, const IwPoint3d& p) {
    BRepExtrema_DistShapeShape dist(BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex(), crShape);
    return dist.IsDone() ? dist.Value() : 1e300;
}

TEST(OpsIntersectTest, RandomBoxesAndCylindersMatchOpenCascadesSection) {
    // The fixed seed makes a failing case repeatable. All cases draw from this one generator, so
    // adding or removing a draw changes every later shape.
    std::mt19937 random(11705);
    std::uniform_real_distribution<double> at(-2, 2), size(1, 4);
    for (int i = 0; i < 12; ++i) {
        TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(at(random), at(random), at(random)), size(random),
                                               size(random), size(random))
                               .Shape();
        // The z component lies between 1 and 3, so the direction can never be the null vector,
        // which gp_Dir rejects, and the axis always points upwards from its start at z = -3.
        gp_Dir axis(at(random), at(random), 1 + std::abs(at(random)));
        TopoDS_Shape cylinder =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(at(random), at(random), -3), axis), size(random) / 2, 8)
                .Shape();
        BrepPtr a = Brep(box), b = Brep(cylinder);
        Curves curves;
        ASSERT_EQ(a->BrepIntersect(GetKernelContext(), b.get(), 0.002, 20, curves.items, nullptr),
                  IW_SUCCESS);
        const double expected = SectionLength(box, cylinder);
        // The bound is absolute for short sections and relative for long ones: 1e-6 when the
        // shapes miss each other, 1e-5 for a length of 9.
        EXPECT_NEAR(curves.Length(), expected, 1e-6 * (1 + expected)) << "case " << i;
        // Equal length alone would accept a curve in the wrong place, so the sampled points must
        // also lie on both shapes.
        curves.Sample([&](const IwPoint3d& p) {
            EXPECT_LT(DistanceTo(box, p), 1e-6);
            EXPECT_LT(DistanceTo(cylinder, p), 1e-6);
        });
        for (const IwCurve* p : curves.items)
            EXPECT_TRUE(p->IsKindOf(IW_BSPLINE_CURVE));
    }
}

TEST(OpsIntersectTest, PlaneSectionsOfASphereAreCirclesOfTheExactRadius) {
    std::mt19937 random(3672);
    // Staying 0.1 short of the poles keeps the section a real circle: at z = 2.9 its radius is
    // still sqrt(9 - 8.41), about 0.77. The tangent case has its own test.
    std::uniform_real_distribution<double> height(-2.9, 2.9);
    BrepPtr sphere = Brep(BRepPrimAPI_MakeSphere(3).Shape());
    for (int i = 0; i < 10; ++i) {
        const double z = height(random);
        // A half size of 5 exceeds the sphere's radius of 3, so the sheet's border never cuts the
        // circle and the full circumference is expected.
        BrepPtr sheet = Brep(Sheet(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()), 5));
        Curves curves;
        ASSERT_EQ(sheet->BrepIntersect(GetKernelContext(), sphere.get(), 0.002, 20, curves.items, nullptr),
                  IW_SUCCESS);
        const double r = std::sqrt(9 - z * z);
        EXPECT_NEAR(curves.Length(), 2 * M_PI * r, 1e-6) << "z " << z;
        curves.Sample([&](const IwPoint3d& p) {
            EXPECT_NEAR(p.z, z, 1e-7);
            EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-6);
        });
    }
}

TEST(OpsIntersectTest, APlaneAtAShallowAngleToACylinderCrossesItTwice) {
    // The plane z = R - h meets the cylinder along x in two lines 2 sqrt(2Rh - h^2) apart, joined across
    // the end caps.
    const double R = 2, L = 6;
    BrepPtr cylinder = Brep(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DX()), R, L).Shape());
    // The last two depths are smaller than the 0.002 passed to BrepIntersect, yet the lines are
    // still well apart: h = 2e-4 gives y of about 0.0283, a gap of about 0.057. Merging them into
    // one tangent line would fail.
    for (double h : {1e-2, 1e-3, 2e-4}) {
        BrepPtr sheet = Brep(Sheet(gp_Pln(gp_Pnt(L / 2, 0, R - h), gp::DZ()), 10));
        Curves curves;
        ASSERT_EQ(sheet->BrepIntersect(GetKernelContext(), cylinder.get(), 0.002, 20, curves.items, nullptr),
                  IW_SUCCESS);
        const double y = std::sqrt(2 * R * h - h * h);
        // Two lines of length L plus a chord of length 2y across each end cap. For h = 1e-2, y is
        // about 0.19975 and the total about 12.799.
        EXPECT_NEAR(curves.Length(), 2 * L + 4 * y, 1e-6) << "h " << h;
        curves.Sample([&](const IwPoint3d& p) {
            EXPECT_NEAR(p.z, R - h, 1e-7);
            // On the caps y runs through the whole chord from -y to y, so only points off the caps
            // can be held to the two lines.
            const bool onCap = std::abs(p.x) < 1e-9 || std::abs(p.x - L) < 1e-9;
            if (!onCap) {
                EXPECT_NEAR(std::abs(p.y), y, 1e-6);
            }
        });
        // Each crossing in full: the pieces on either side add up to the cylinder's length.
        double left = 0, right = 0;
        // The total alone could hide one line returned twice and the other lost. Each piece is
        // therefore assigned by the sign of y at its midpoint, and pieces lying on a cap are left
        // out. Summing allows a line to arrive in several pieces.
        for (const IwCurve* p : curves.items) {
            IwPoint3d mid;
            p->EvaluatePoint(p->GetNaturalInterval().GetMid(), mid);
            IwExtent1d d = p->GetNaturalInterval();
            if (std::abs(mid.x) < 1e-9 || std::abs(mid.x - L) < 1e-9)
                continue;
            (mid.y < 0 ? left : right) +=
                GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(p->GetGeomCurve(), d.GetMin(), d.GetMax()));
        }
        EXPECT_NEAR(left, L, 1e-6) << "h " << h;
        EXPECT_NEAR(right, L, 1e-6) << "h " << h;
    }
}

TEST(OpsIntersectTest, ABumpCutNearItsTopGivesTheContourFoundBySampling) {
    // z = bump(x, y) as a bicubic B-spline over [0, 4]^2 whose control points sit at the Greville
    // abscissae, so x and y are linear in u and v; the plane z = c cuts a small closed contour near the top.
    const int n = 8;
    TColgp_Array2OfPnt poles(1, n, 1, n);
    // Six distinct knots 0, 0.8, 1.6, 2.4, 3.2 and 4, with multiplicities 4, 1, 1, 1, 1, 4, add up
    // to 12, which is what 8 poles of degree 3 require (8 + 3 + 1).
    TColStd_Array1OfReal knots(1, n - 2);
    TColStd_Array1OfInteger mults(1, n - 2);
    for (int i = 1; i <= n - 2; ++i)
        knots(i) = 4.0 * (i - 1) / (n - 3), mults(i) = i == 1 || i == n - 2 ? 4 : 1;
    // Averages the three knots that belong to pole i in the flat knot list k, which counts from 0.
    // Pole 1 gives 0, pole 2 gives (0 + 0 + 0.8) / 3, about 0.267, and pole 8 gives 4.
    auto greville = [&](int i) { // i from 1
        double s = 0;
        std::vector<double> k;
        for (int j = 1; j <= n - 2; ++j)
            for (int m = 0; m < mults(j); ++m)
                k.push_back(knots(j));
        for (int j = i; j < i + 3; ++j)
            s += k[j];
        return s / 3;
    };
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double x = greville(i), y = greville(j);
            poles(i, j) = gp_Pnt(x, y, std::exp(-((x - 2) * (x - 2) + (y - 2) * (y - 2))));
        }
    Handle(Geom_BSplineSurface) bump = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    TopoDS_Face bumpFace = BRepBuilderAPI_MakeFace(bump, 1e-7).Face();
    BrepPtr surface = Brep(bumpFace);
    // The exponential sets the poles, not points of the surface, so the peak height is read from
    // the surface itself. Poles symmetric about 2 put the peak at u = v = 2.
    double top = bump->Value(2, 2).Z();
    const double c = top - 0.01;
    BrepPtr sheet = Brep(Sheet(gp_Pln(gp_Pnt(2, 2, c), gp::DZ()), 5));
    Curves curves;
    ASSERT_EQ(surface->BrepIntersect(GetKernelContext(), sheet.get(), 0.002, 20, curves.items, nullptr),
              IW_SUCCESS);
    // The reference: the contour's length by marching squares on a fine grid of the height function.
    const int m = 600;
    // This window has to contain the whole contour, or the reference would come out too short.
    // Since x = u and y = v, grid positions can be passed straight to Value.
    const double lo = 1.5, hi = 2.5, step = (hi - lo) / m;
    std::vector<double> f((m + 1) * (m + 1));
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= m; ++j)
            f[i * (m + 1) + j] = bump->Value(lo + i * step, lo + j * step).Z() - c;
    double reference = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            // The corners go round the cell in the same order as cx and cy, so corner e and corner
            // (e + 1) % 4 always share a side.
            const double v[4] = {f[i * (m + 1) + j], f[(i + 1) * (m + 1) + j], f[(i + 1) * (m + 1) + j + 1],
                                 f[i * (m + 1) + j + 1]};
            const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
            std::vector<std::pair<double, double>> crossings;
            for (int e = 0; e < 4; ++e) {
                double a = v[e], b = v[(e + 1) % 4];
                // Zero counts as positive, so a corner exactly on the contour is treated alike by
                // all its sides. Differing signs also guarantee that a - b is not zero. With a =
                // -0.001 and b = 0.003, t is 0.25.
                if ((a < 0) != (b < 0)) {
                    double t = a / (a - b);
                    crossings.push_back(
                        {cx[e] + t * (cx[(e + 1) % 4] - cx[e]), cy[e] + t * (cy[(e + 1) % 4] - cy[e])});
                }
            }
            // The number of crossings round a cell is even. Two give one segment, measured in cell
            // units and scaled by step; a cell with four is ambiguous and adds nothing.
            if (crossings.size() == 2)
                reference += step * std::hypot(crossings[0].first - crossings[1].first,
                                               crossings[0].second - crossings[1].second);
        }
    // Without this, an empty reference would agree with an empty result. The comparison after it
    // is relative, 0.2 percent, because the reference is itself built from short chords.
    ASSERT_GT(reference, 0.1);
    EXPECT_NEAR(curves.Length(), reference, 2e-3 * reference);
    curves.Sample([&](const IwPoint3d& p) {
        EXPECT_NEAR(p.z, c, 1e-6);
        EXPECT_LT(DistanceTo(bumpFace, p), 1e-4);
    });
}

TEST(OpsIntersectTest, TangentContactGivesNoCurveOfLength) {
    // A plane touching a sphere at its pole meets it in one point, never in a curve.
    BrepPtr sphere = Brep(BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 2).Shape());
    BrepPtr sheet = Brep(Sheet(gp_Pln(gp_Pnt(1, 2, 5), gp::DZ()), 4));
    Curves curves;
    IwTArray<IwPoint3d> points;
    ASSERT_EQ(sheet->BrepIntersect(GetKernelContext(), sphere.get(), 0.002, 20, curves.items, &points),
              IW_SUCCESS);
    // Tiny curves are tolerated as long as they total less than 0.002, and returning no points is
    // accepted too; any point that does come back must be near the pole.
    EXPECT_LT(curves.Length(), 0.002);
    for (const IwPoint3d& p : points)
        EXPECT_LT((p - IwPoint3d(1, 2, 5)).Length(), 1e-3);
    // A plane tangent to a cylinder along a line: whatever comes back lies on both.
    BrepPtr cylinder = Brep(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DX()), 1, 5).Shape());
    // The sheet spans x from -4 to 8, past both ends of the cylinder, so the whole contact line
    // from x = 0 to 5 is on it.
    BrepPtr touching = Brep(Sheet(gp_Pln(gp_Pnt(2, 0, 1), gp::DZ()), 6));
    Curves along;
    ASSERT_EQ(touching->BrepIntersect(GetKernelContext(), cylinder.get(), 0.002, 20, along.items, nullptr),
              IW_SUCCESS);
    along.Sample([&](const IwPoint3d& p) {
        EXPECT_NEAR(p.z, 1, 1e-6);
        // Together with the check on z this only loosely bounds y: near tangency, errors of 1e-6
        // in z and in the radius still allow y to be about 0.002.
        EXPECT_NEAR(std::hypot(p.y, p.z), 1, 1e-6);
    });
}

TEST(OpsIntersectTest, FaceCurvesStayInsideBothTrimmedFaces) {
    // The top face of a box against the side of a cylinder standing through it, off centre so that only
    // part of the circle lies on the face.
    BrepPtr box = Brep(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 4, 4, 2).Shape());
    // The axis stands on the box's edge x = 4, so the top face holds exactly half the circle. Its
    // y range, 0.5 to 3.5, stays clear of the other edges.
    BrepPtr cylinder = Brep(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(4, 2, -1), gp::DZ()), 1.5, 5).Shape());
    IwFace* top = nullptr;
    // Finds the top by asking each face to classify (2, 2, 2), the middle of the top, rather than
    // relying on the order of the faces.
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        int cls = 0;
        if (box->GetFace(i)->Point3DClassify(IwPoint3d(2, 2, 2), 1e-6, cls) == IW_SUCCESS && cls == 102)
            top = box->GetFace(i);
    }
    ASSERT_NE(top, nullptr);
    double total = 0;
    // The caps lie at z = -1 and 4, away from the top at z = 2, so the side has to supply the
    // whole length. An untrimmed circle would give 3 pi instead of 1.5 pi.
    for (size_t i = 0; i < cylinder->GetFaceCount(); ++i) {
        Curves curves;
        ASSERT_EQ(top->FaceIntersect(GetKernelContext(), cylinder->GetFace(i), 0.002, 20, curves.items),
                  IW_SUCCESS);
        total += curves.Length();
        curves.Sample([&](const IwPoint3d& p) {
            // The face classifiers are asked directly, since a distance to the untrimmed surfaces
            // would not notice a curve running past a face's border. An ASSERT here leaves only
            // the lambda.
            int a = 0, b = 0;
            ASSERT_EQ(top->Point3DClassify(p, 1e-6, a), IW_SUCCESS);
            ASSERT_EQ(cylinder->GetFace(i)->Point3DClassify(p, 1e-6, b), IW_SUCCESS);
            EXPECT_NE(a, 101);
            EXPECT_NE(b, 101);
        });
    }
    EXPECT_NEAR(total, M_PI * 1.5, 1e-6); // the half circle with x <= 4
}

TEST(OpsIntersectTest, BadArgumentsFailAndGiveNothing) {
    BrepPtr box = Brep(BRepPrimAPI_MakeBox(2, 2, 2).Shape());
    // The four calls share these arrays, so the size checks at the end show that none of them left
    // anything behind.
    Curves curves;
    IwTArray<IwPoint3d> points;
    EXPECT_EQ(box->BrepIntersect(GetKernelContext(), nullptr, 0.002, 20, curves.items, &points),
              IW_ERR_BAD_ARGUMENT);
    // Intersecting a B-rep with itself must be refused as a bad argument, just like a null one;
    // the same holds for a face below.
    EXPECT_EQ(box->BrepIntersect(GetKernelContext(), box.get(), 0.002, 20, curves.items, &points),
              IW_ERR_BAD_ARGUMENT);
    IwFace* face = box->GetFace(0);
    EXPECT_EQ(face->FaceIntersect(GetKernelContext(), face, 0.002, 20, curves.items, &points),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(face->FaceIntersect(GetKernelContext(), nullptr, 0.002, 20, curves.items, &points),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(curves.items.GetSize(), 0u);
    EXPECT_EQ(points.GetSize(), 0u);
}

} // namespace
