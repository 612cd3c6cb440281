// Curves projected onto faces (to closest points and along a direction) lie on the faces, checked by
// sampling; silhouettes of spheres and cylinders against their exact forms in random parallel and
// perspective views; curves cut to a face keep only their inside parts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAdaptor_Curve.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;

// Owns the curves an operation appends to items, so a test that stops early at an ASSERT still
// frees them. A pointer put here must have no other owner, since the destructor deletes each one.
struct Curves {
    IwTArray<IwCurve*> items;
    ~Curves() {
        for (IwCurve* p : items)
            IwDeleteCurve(p);
    }
    // Adds up arc lengths over each curve's natural interval. Pieces that overlap count twice, so
    // comparing the sum with an exact length catches doubled pieces as well as missing ones. No
    // curves give 0.
    double Length() const {
        double total = 0;
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            total +=
                GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(p->GetGeomCurve(), d.GetMin(), d.GetMax()));
        }
        return total;
    }
    // Calls check at 41 points on each curve, both ends included, evenly spaced in parameter and
    // not in length. With no curves check never runs, so callers also need a length or count test
    // or they would pass on nothing. A failed ASSERT here leaves only Sample, and the calling test
    // goes on.
    template <class F> void Sample(F check) const {
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            for (int i = 0; i <= 40; ++i) {
                IwPoint3d q;
                // 40.0 keeps the division in floating point; with integers the fraction would stay
                // 0 until i reaches 40.
                ASSERT_EQ(p->EvaluatePoint(d.Evaluate(i / 40.0), q), IW_SUCCESS);
                check(q);
            }
        }
    }
};

BrepPtr Brep(const TopoDS_Shape& crShape) {
    return BrepPtr(FromTopoDS(GetKernelContext(), crShape));
}

// The curve takes the geometry's own parameter range, so h must be bounded, as full circles and
// trimmed segments are. The deleter is the same function Curves uses, as a plain delete is not how
// these tests release curves.
std::unique_ptr<IwCurve, void (*)(IwCurve*)> Kernel(const Handle(Geom_Curve) & h) {
    return {IwCurveFromOcct(GetKernelContext(), h, h->FirstParameter(), h->LastParameter()), &IwDeleteCurve};
}

// A failed computation returns 1e300, so that it fails an upper-bound check instead of passing as
// a small distance. For a solid, points inside it are at distance 0 too, so a small result alone
// does not put a point on the boundary.
double DistanceTo(const TopoDS_Shape& crShape, const IwPoint3d& p) {
    BRepExtrema_DistShapeShape dist(BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z)).Vertex(), crShape);
    return dist.IsDone() ? dist.Value() : 1e300;
}

TEST(OpsProjectionTest, ACircleProjectedAlongADirectionOntoASphereLiesOnIt) {
    std::mt19937 random(6117);
    std::uniform_real_distribution<double> at(-0.8, 0.8);
    TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 4).Shape();
    BrepPtr brep = Brep(sphere);
    for (int i = 0; i < 6; ++i) {
        // The centre is at most hypot(0.8, 0.8) = 1.13 from the z axis, so the circle reaches no
        // further than 1.13 + 1.5 = 2.63, well within the radius 4. Each projection line therefore
        // meets the sphere twice, and no landing point comes near z = 0, where the top and bottom
        // counts could mix.
        gp_Ax2 axes(gp_Pnt(at(random), at(random), 8), gp::DZ());
        auto circle = Kernel(GC_MakeCircle(axes, 1.5).Value());
        Curves curves;
        ASSERT_EQ(brep->CreateParallelProjectionCurves(GetKernelContext(), circle.get(), IwVector3d(0, 0, -1),
                                                       IwTArray<IwFace*>(), 0.002, curves.items),
                  IW_SUCCESS);
        ASSERT_FALSE(curves.items.GetSize() == 0);
        // Both ways along the line: the circle lands on the top and on the bottom of the sphere.
        int top = 0, bottom = 0;
        curves.Sample([&](const IwPoint3d& p) {
            // The first check puts the point on the sphere. The second shows it moved straight
            // along z, as its horizontal distance from the circle's centre is still 1.5. Both
            // allow the tolerance given to the projection.
            EXPECT_NEAR(p.Length(), 4, 0.002);
            EXPECT_NEAR(std::hypot(p.x - axes.Location().X(), p.y - axes.Location().Y()), 1.5, 0.002);
            (p.z > 0 ? top : bottom) += 1;
        });
        EXPECT_GT(top, 0);
        EXPECT_GT(bottom, 0);
    }
}

TEST(OpsProjectionTest, ALineProjectedToClosestPointsLiesOnTheChosenFaceOnly) {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 4, 4, 2).Shape();
    BrepPtr brep = Brep(box);
    // The top face (z = 2).
    IwFace* top = nullptr;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
        int cls = 0;
        // 102 is the class of a point inside the face, and (2, 2, 2) is the middle of the top. The
        // last match is kept; the z = 2 checks below would fail on a different face.
        if (brep->GetFace(i)->Point3DClassify(IwPoint3d(2, 2, 2), 1e-6, cls) == IW_SUCCESS && cls == 102)
            top = brep->GetFace(i);
    }
    ASSERT_NE(top, nullptr);
    auto line = Kernel(GC_MakeSegment(gp_Pnt(1, 1, 3.5), gp_Pnt(3, 2.5, 2.7)).Value());
    IwTArray<IwFace*> faces;
    faces.Add(top);
    Curves curves;
    ASSERT_EQ(brep->CreateNormalProjectionCurves(GetKernelContext(), line.get(), faces, 0.002, curves.items),
              IW_SUCCESS);
    ASSERT_GT(curves.items.GetSize(), 0u);
    // Dropped onto z = 2, the line runs from (1, 1) to (3, 2.5), so its length is hypot(2, 1.5) =
    // 2.5 whatever the slope in z. Both ends lie within the 4 by 4 face, so nothing is cut off.
    EXPECT_NEAR(curves.Length(), std::hypot(2, 1.5), 1e-6);
    curves.Sample([&](const IwPoint3d& p) {
        EXPECT_NEAR(p.z, 2, 1e-7);
        EXPECT_LT(DistanceTo(box, p), 1e-7);
    });
    // Faces of another B-rep and a missing curve are refused.
    BrepPtr other = Brep(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    IwTArray<IwFace*> foreign;
    foreign.Add(other->GetFace(0));
    // Shared by the three refused calls, the last of which has a zero direction, so the final size
    // check shows that none of them left a curve behind.
    Curves none;
    EXPECT_EQ(brep->CreateNormalProjectionCurves(GetKernelContext(), line.get(), foreign, 0.002, none.items),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(brep->CreateParallelProjectionCurves(GetKernelContext(), nullptr, IwVector3d(0, 0, 1), faces,
                                                   0.002, none.items),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(brep->CreateParallelProjectionCurves(GetKernelContext(), line.get(), IwVector3d(0, 0, 0), faces,
                                                   0.002, none.items),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(none.items.GetSize(), 0u);
}

TEST(OpsSilhouetteTest, ASphereSeenFromAnyDirectionShowsItsGreatCircle) {
    std::mt19937 random(3744);
    std::normal_distribution<double> n(0, 1);
    const gp_Pnt centre(1, -2, 0.5);
    const double R = 3;
    BrepPtr sphere = Brep(BRepPrimAPI_MakeSphere(centre, R).Shape());
    const IwSurface* surface = sphere->GetFace(0)->GetSurface();
    for (int i = 0; i < 8; ++i) {
        // Normally distributed components, once unitized, favour no direction.
        IwVector3d d(n(random), n(random), n(random));
        d.Unitize();
        Curves curves;
        ASSERT_EQ(surface->CreateSilhouetteCurves(GetKernelContext(), surface->GetNaturalUVDomain(), d, false,
                                                  0.002, curves.items),
                  IW_SUCCESS);
        EXPECT_NEAR(curves.Length(), 2 * M_PI * R, 0.01) << i;
        curves.Sample([&](const IwPoint3d& p) {
            IwVector3d r(p.x - centre.X(), p.y - centre.Y(), p.z - centre.Z());
            EXPECT_NEAR(r.Length(), R, 1e-4);
            // On a sphere the normal runs along the radius, so the silhouette is where the radius
            // is perpendicular to the view: a great circle of length 2 pi R.
            EXPECT_NEAR(r.Dot(d), 0, 0.002);
        });
    }
}

TEST(OpsSilhouetteTest, ASphereInPerspectiveShowsTheCircleOfTangency) {
    // From an eye at distance e the rim is the circle at distance R^2 / e from the centre, radius
    // R sqrt(1 - R^2 / e^2).
    const double R = 2, e = 7;
    BrepPtr sphere = Brep(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), R).Shape());
    const IwSurface* surface = sphere->GetFace(0)->GetSurface();
    // (0.6, 0, 0.8) has length 1, so the eye is at distance e. With the flag true this vector is
    // the eye's position, not a direction.
    IwVector3d eye(e * 0.6, 0, e * 0.8);
    Curves curves;
    ASSERT_EQ(surface->CreateSilhouetteCurves(GetKernelContext(), surface->GetNaturalUVDomain(), eye, true,
                                              0.002, curves.items),
              IW_SUCCESS);
    // Here r = 2 sqrt(1 - 4/49) = 1.917, a length of about 12.04. A great circle would measure
    // 12.57, so a parallel view's answer fails the check.
    const double r = R * std::sqrt(1 - R * R / (e * e));
    EXPECT_NEAR(curves.Length(), 2 * M_PI * r, 0.01);
    IwVector3d axis = eye * (1 / e);
    curves.Sample([&](const IwPoint3d& p) {
        EXPECT_NEAR(p.Length(), R, 1e-4);
        EXPECT_NEAR(p.Dot(axis), R * R / e, 0.002);
    });
}

TEST(OpsSilhouetteTest, ACylinderSeenAcrossItsAxisShowsTwoLines) {
    std::mt19937 random(3746);
    std::uniform_real_distribution<double> tilt(-1.2, 1.2);
    const double R = 1.5, H = 5;
    BrepPtr cylinder = Brep(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), R, H).Shape());
    IwFace* side = nullptr;
    for (size_t i = 0; i < cylinder->GetFaceCount(); ++i) {
        IwVector3d normal;
        const IwExtent2d& uv = cylinder->GetFace(i)->GetUVDomain();
        IwPoint2d mid(uv.GetUInterval().GetMid(), uv.GetVInterval().GetMid());
        // The caps' normals run along z, so a normal with no z part at the middle of the domain
        // picks out the side.
        if (cylinder->GetFace(i)->GetSurface()->EvaluateNormal(mid, normal) == IW_SUCCESS &&
            std::abs(normal.z) < 1e-9)
            side = cylinder->GetFace(i);
    }
    ASSERT_NE(side, nullptr);
    for (int i = 0; i < 5; ++i) {
        // Any direction not along the axis: the rim lines are where the normal is perpendicular to it.
        const double a = tilt(random) * 2.5;
        // The horizontal part has length 1 and z stays within 1.2, so the view is never closer
        // than about 40 degrees to the axis.
        IwVector3d d(std::cos(a), std::sin(a), tilt(random));
        d.Unitize();
        // Tracing works on the surface and trimming then cuts to the face. The two lists own their
        // curves separately, so trimming must give new curves and not hand back those of traced.
        Curves traced, trimmed;
        ASSERT_EQ(side->GetSurface()->CreateSilhouetteCurves(GetKernelContext(), side->GetUVDomain(), d,
                                                             false, 0.002, traced.items),
                  IW_SUCCESS);
        ASSERT_EQ(side->CreateCurvesByTrimming(GetKernelContext(), 0.002, traced.items, trimmed.items),
                  IW_SUCCESS);
        EXPECT_NEAR(trimmed.Length(), 2 * H, 0.01) << i;
        IwVector3d across(-d.y, d.x, 0);
        across.Unitize();
        trimmed.Sample([&](const IwPoint3d& p) {
            EXPECT_NEAR(std::hypot(p.x, p.y), R, 1e-5);
            // At distance R from the axis, a reach of R along across leaves just the two rim
            // lines, one on each side. Each is H long, hence the total of 2 H.
            EXPECT_NEAR(std::abs(IwVector3d(p.x, p.y, 0).Dot(across)), R, 1e-4);
            EXPECT_GT(p.z, -1e-6);
            EXPECT_LT(p.z, H + 1e-6);
        });
    }
}

TEST(OpsSilhouetteTest, TrimmingKeepsTheInsideRunsOfACurve) {
    // A line across the top face of a box, running out on both sides: only the part over the face stays.
    BrepPtr box = Brep(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 4, 4, 2).Shape());
    IwFace* top = nullptr;
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        int cls = 0;
        if (box->GetFace(i)->Point3DClassify(IwPoint3d(2, 2, 2), 1e-6, cls) == IW_SUCCESS && cls == 102)
            top = box->GetFace(i);
    }
    ASSERT_NE(top, nullptr);
    auto line = Kernel(GC_MakeSegment(gp_Pnt(-3, 1, 2), gp_Pnt(7, 1, 2)).Value());
    // A plain array, because line keeps ownership; a Curves here would delete it a second time.
    IwTArray<IwCurve*> in;
    in.Add(line.get());
    Curves out;
    ASSERT_EQ(top->CreateCurvesByTrimming(GetKernelContext(), 0.002, in, out.items), IW_SUCCESS);
    ASSERT_EQ(out.items.GetSize(), 1u);
    // Of the line's 10 units from x = -3 to 7, the face covers x = 0 to 4. The end checks also
    // show that the piece keeps the line's direction.
    EXPECT_NEAR(out.Length(), 4, 1e-6);
    EXPECT_NEAR(out.items[0]->GetStartPoint().x, 0, 1e-6);
    EXPECT_NEAR(out.items[0]->GetEndPoint().x, 4, 1e-6);
}

TEST(OpsSilhouetteTest, BadViewsAreRefused) {
    BrepPtr sphere = Brep(BRepPrimAPI_MakeSphere(1).Shape());
    const IwSurface* surface = sphere->GetFace(0)->GetSurface();
    Curves curves;
    EXPECT_EQ(surface->CreateSilhouetteCurves(GetKernelContext(), surface->GetNaturalUVDomain(),
                                              IwVector3d(0, 0, 0), false, 0.002, curves.items),
              IW_ERR_BAD_ARGUMENT);
    // The direction is valid here, so the zero tolerance alone must cause the refusal.
    EXPECT_EQ(surface->CreateSilhouetteCurves(GetKernelContext(), surface->GetNaturalUVDomain(),
                                              IwVector3d(0, 0, 1), false, 0, curves.items),
              IW_ERR_BAD_ARGUMENT);
    EXPECT_EQ(curves.items.GetSize(), 0u);
}

} // namespace
