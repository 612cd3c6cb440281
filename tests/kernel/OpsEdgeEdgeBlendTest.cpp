// Blends between two edges (straight and G1 sections) sampled against the edges and their faces, and the
// tangent-sector test of edge-uses on filleted and sharp boxes.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <functional>
#include <memory>
#include <random>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwEdgeEdgeBlend.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwFilletSolvers.h"
#include "kernel/topo/IwBrep.h"

namespace {

using BrepPtr = std::unique_ptr<IwBrep>;

TopoDS_Shape Compound(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : shapes)
        builder.Add(compound, shape);
    return compound;
}

gp_Pnt EdgeMiddle(const IwEdge* edge) {
    const IwExtent1d ivl = edge->GetInterval();
    return IwOcctCurve3d(edge->GetCurve())->Value(0.5 * (ivl.GetMin() + ivl.GetMax()));
}

// The use of the first edge whose middle satisfies the test, on the upward face-use of its face.
const IwEdgeuse* UseWhere(const IwBrep& brep, const std::function<bool(const gp_Pnt&)>& test) {
    for (size_t i = 0; i < brep.GetEdgeCount(); ++i) {
        const IwEdge* edge = brep.GetEdge(i);
        if (!edge->IsDegenerate() && test(EdgeMiddle(edge))) {
            IwTArray<IwFace*> faces;
            edge->GetFaces(faces);
            return faces.IsEmpty() ? nullptr : edge->GetEdgeuseOfFace(faces[0]);
        }
    }
    return nullptr;
}

double DistanceToEdge(const IwEdge* edge, const gp_Pnt& p) {
    GeomAPI_ProjectPointOnCurve project(p, IwOcctCurve3d(edge->GetCurve()), edge->GetInterval().GetMin(),
                                        edge->GetInterval().GetMax());
    return project.NbPoints() > 0 ? project.LowerDistance() : 1e300;
}

// The surface sampled densely along both borders v = 0 and v = 1: the largest distance from each edge, and
// the largest sine between the surface's v tangent there and the given directions (null: not checked).
struct BorderFit {
    double distance = 0;
    double sine = 0;
};
BorderFit FitBorders(const IwSurface* surface, const IwEdge* first, const IwEdge* second,
                     const std::function<gp_Dir(const gp_Pnt&, bool)>& across) {
    Handle(Geom_Surface) s = IwOcctSurfaceOf(surface);
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    BorderFit fit;
    for (int i = 0; i <= 200; ++i) {
        const double u = u0 + (u1 - u0) * i / 200;
        for (bool end : {false, true}) {
            gp_Pnt p;
            gp_Vec du, dv;
            s->D1(u, end ? v1 : v0, p, du, dv);
            fit.distance = std::max(fit.distance, DistanceToEdge(end ? second : first, p));
            if (across && dv.Magnitude() > 1e-12)
                fit.sine = std::max(fit.sine, gp_Vec(across(p, end)).Crossed(dv.Normalized()).Magnitude());
        }
    }
    return fit;
}

TEST(OpsEdgeEdgeBlendTest, StraightBlendsRuleBetweenSeededEdges) {
    IwContext& ctx = GetKernelContext();
    std::mt19937 random(34);
    std::uniform_real_distribution<double> size(0.5, 3.0), shift(-0.5, 0.5);
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        const double w = size(random), d = size(random), h = size(random), dx = shift(random);
        // Two rectangles, the upper one moved sideways: their x = 0 edges are bridged.
        const TopoDS_Shape lower =
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp::DZ()), 0, w, 0, d).Face();
        const TopoDS_Shape upper =
            BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(dx, 0, h), gp::DZ()), 0, w, 0, d).Face();
        BrepPtr brep(FromTopoDS(ctx, Compound({lower, upper})));
        ASSERT_TRUE(brep);
        const IwEdgeuse* a =
            UseWhere(*brep, [&](const gp_Pnt& p) { return std::abs(p.X()) < 1e-9 && p.Z() < 1e-9; });
        const IwEdgeuse* b =
            UseWhere(*brep, [&](const gp_Pnt& p) { return std::abs(p.X() - dx) < 1e-9 && p.Z() > h - 1e-9; });
        ASSERT_TRUE(a && b);
        IwSurface* raw = nullptr;
        ASSERT_EQ(
            IwBrep::CreateEdgeEdgeBlend(brep.get(), ctx, IwEdgeEdgeBlend(IW_FS_LINEAR, 1e-6, 2.0), a, b, raw),
            IW_SUCCESS);
        std::unique_ptr<IwSurface> surface(raw);
        const BorderFit fit = FitBorders(surface.get(), a->GetEdge(), b->GetEdge(), nullptr);
        EXPECT_LT(fit.distance, 1e-9);
        // Ruled: every point lies in the plane of the two edges.
        Handle(Geom_Surface) s = IwOcctSurfaceOf(surface.get());
        const gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(-h, 0, dx));
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j)
                EXPECT_LT(plane.Distance(s->Value(i / 20.0 * d, j / 20.0)), 1e-9);
    }
}

TEST(OpsEdgeEdgeBlendTest, G1BlendsLeaveBothFacesTangentiallyAlongCurvedEdges) {
    IwContext& ctx = GetKernelContext();
    std::mt19937 random(341);
    std::uniform_real_distribution<double> radius(0.5, 2.0), gap(0.3, 1.5);
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        // A cylinder band z in [0, 1] of radius r and, above it, a flat ring from R outwards: the band's
        // top circle is blended into the ring's inner circle.
        const double r = radius(random), R = r + gap(random), z = 1 + gap(random);
        Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), r);
        const TopoDS_Shape band = BRepBuilderAPI_MakeFace(cylinder, 0, 2 * M_PI, 0, 1, 1e-9).Face();
        BRepBuilderAPI_MakeFace ring(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()),
                                     BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(
                                                                 gp_Ax2(gp_Pnt(0, 0, z), gp::DZ()), R + 1)))
                                         .Wire());
        ring.Add(TopoDS::Wire(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, z), gp::DZ()), R)))
                .Wire()
                .Reversed()));
        BrepPtr brep(FromTopoDS(ctx, Compound({band, ring.Face()})));
        ASSERT_TRUE(brep);
        const auto onCircle = [](double rad, double height) {
            return [=](const gp_Pnt& p) {
                return std::abs(std::hypot(p.X(), p.Y()) - rad) < 1e-7 && std::abs(p.Z() - height) < 1e-7;
            };
        };
        const IwEdgeuse* a = UseWhere(*brep, onCircle(r, 1));
        const IwEdgeuse* b = UseWhere(*brep, onCircle(R, z));
        ASSERT_TRUE(a && b);
        IwSurface* raw = nullptr;
        ASSERT_EQ(
            IwBrep::CreateEdgeEdgeBlend(brep.get(), ctx, IwEdgeEdgeBlend(IW_FS_BLEND, 1e-5, 1.0), a, b, raw),
            IW_SUCCESS);
        std::unique_ptr<IwSurface> surface(raw);
        // Leaving the band upwards, arriving on the ring outwards.
        const BorderFit fit =
            FitBorders(surface.get(), a->GetEdge(), b->GetEdge(),
                       [](const gp_Pnt& p, bool end) { return end ? gp_Dir(p.X(), p.Y(), 0) : gp::DZ(); });
        EXPECT_LT(fit.distance, 2e-5); // the 1e-5 asked for, held between the stations
        EXPECT_LT(fit.sine, 1e-3);
    }
    // Circular sections have no rolling ball between two edges.
    BrepPtr box(FromTopoDS(ctx, BRepPrimAPI_MakeBox(1, 1, 1).Shape()));
    IwSurface* raw = nullptr;
    EXPECT_EQ(IwBrep::CreateEdgeEdgeBlend(box.get(), ctx, IwEdgeEdgeBlend(IW_FS_CIRCULAR, 1e-6, 1.0),
                                          box->GetEdge(0)->GetEdgeuse(0), box->GetEdge(5)->GetEdgeuse(0),
                                          raw),
              IW_ERR_NOT_SUPPORTED);
    EXPECT_EQ(raw, nullptr);
}

TEST(OpsEdgeEdgeBlendTest, OnlyEdgesBetweenTangentFacesAreTangentSectors) {
    IwContext& ctx = GetKernelContext();
    const TopoDS_Shape sharp = BRepPrimAPI_MakeBox(2, 2, 2).Shape();
    BRepFilletAPI_MakeFillet fillet(sharp);
    TopExp_Explorer first(sharp, TopAbs_EDGE);
    fillet.Add(0.5, TopoDS::Edge(first.Current()));
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        int tangent; // edges whose every use is a tangent sector
    };
    const Case cases[] = {
        {"sharp box", sharp, 0},
        {"one filleted edge", fillet.Shape(), 2},
        {"a lone face: naked edges", BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), 0, 1, 0, 1).Face(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrepPtr brep(FromTopoDS(ctx, c.shape));
        ASSERT_TRUE(brep);
        int tangent = 0;
        for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
            const IwEdge* edge = brep->GetEdge(i);
            int uses = 0;
            for (size_t k = 0; k < edge->GetEdgeuseCount(); ++k)
                uses += edge->GetEdgeuse(k)->IsTangentSector(3.0) ? 1 : 0;
            EXPECT_TRUE(uses == 0 || uses == static_cast<int>(edge->GetEdgeuseCount())) << "edge " << i;
            tangent += uses > 0 ? 1 : 0;
        }
        EXPECT_EQ(tangent, c.tangent);
    }
}

} // namespace

namespace {

// The normal and the normal curvature across the edge, of the face at the edge's points (t in [0, 1]).
struct AcrossSample {
    gp_Pnt point;
    gp_Dir normal;
    double curvature = 0;
};
bool SampleAcross(const TopoDS_Face& face, const TopoDS_Edge& edge, double t, AcrossSample& out) {
    double a, b;
    Handle(Geom2d_Curve) uv = BRep_Tool::CurveOnSurface(edge, face, a, b);
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, a, b);
    if (uv.IsNull() || curve.IsNull())
        return false;
    const double s = a + (b - a) * t;
    const gp_Pnt2d p = uv->Value(s);
    GeomLProp_SLProps props(BRep_Tool::Surface(face), p.X(), p.Y(), 2, 1e-9);
    if (!props.IsNormalDefined() || !props.IsCurvatureDefined())
        return false;
    gp_Pnt on;
    gp_Vec tangent;
    curve->D1(s, on, tangent);
    out.point = props.Value();
    out.normal = props.Normal();
    const gp_Vec across = gp_Vec(out.normal).Crossed(tangent);
    if (across.Magnitude() < 1e-12)
        return false;
    if (props.IsUmbilic()) {
        out.curvature = props.MaxCurvature();
        return true;
    }
    gp_Dir dmax, dmin;
    props.CurvatureDirections(dmax, dmin);
    const double c = gp_Dir(across).Dot(dmax), sn = gp_Dir(across).Dot(dmin);
    out.curvature = props.MaxCurvature() * c * c + props.MinCurvature() * sn * sn;
    return true;
}

// The use of the rim of the shape's B-rep at the height and radius (a circle or an arc about z).
const IwEdgeuse* RimUse(const IwBrep& brep, double z, double radius) {
    return UseWhere(brep, [=](const gp_Pnt& p) {
        return std::abs(p.Z() - z) < 1e-9 && std::abs(std::hypot(p.X(), p.Y()) - radius) < 1e-9;
    });
}

// One blend of the rim by the executive, its solver of radius or distance d with the generator.
template <class Solver>
IwStatus BlendRim(IwBrep& brep, const IwEdgeuse* rim, IwFilletCrossSectionGenerator& generator, double d) {
    IwFilletExecutive fillet(&brep);
    auto* solver = new Solver(GetKernelContext(), 1e-4, 0.1, 0.01, d, const_cast<IwEdgeuse*>(rim), nullptr);
    solver->SetCrossSectionGenerator(&generator);
    const IwStatus loaded = fillet.LoadFilletSolver(solver);
    return loaded == IW_SUCCESS ? fillet.DoFilleting() : loaded;
}

// A cylinder on a block: the concave rim at its foot (a plane and a cylinder meeting inside the material).
TopoDS_Shape BossOnBlock(double blockThickness) {
    const TopoDS_Shape block =
        BRepPrimAPI_MakeBox(gp_Pnt(-6, -6, -blockThickness), 12, 12, blockThickness).Shape();
    return BRepAlgoAPI_Fuse(block, BRepPrimAPI_MakeCylinder(2, 3).Shape()).Shape();
}

// Blends of circular rims between a plane and a cylinder: the convex top rim of a cylinder (material goes)
// and the concave foot of a boss on a block (material is added). Each gives a valid solid whose blend face
// meets both faces with their normals, with their curvature across the rim (zero on both) for G2 and G3,
// and not for G1, sampled along the rim; the volume changes by less than the wedge between the faces and
// the chord of the contacts.
TEST(OpsCurvedBlendTest, BlendsOfCircularRimsMeetBothFacesWithTheirContinuity) {
    IwContext& ctx = GetKernelContext();
    struct Rim {
        const char* name;
        TopoDS_Shape shape;
        double z, radius;
        bool convex;
    };
    const Rim rims[] = {
        {"cylinder top", BRepPrimAPI_MakeCylinder(4, 6).Shape(), 6, 4, true},
        {"boss foot", BossOnBlock(2), 0, 2, false},
    };
    for (const Rim& rim : rims)
        for (int continuity : {1, 2, 3})
            for (double radius : {0.5, 1.0}) {
                SCOPED_TRACE(rim.name);
                SCOPED_TRACE(continuity);
                SCOPED_TRACE(radius);
                BrepPtr brep(FromTopoDS(ctx, rim.shape));
                const IwEdgeuse* use = RimUse(*brep, rim.z, rim.radius);
                ASSERT_TRUE(use);
                GProp_GProps before;
                BRepGProp::VolumeProperties(rim.shape, before, 1e-9, Standard_True);
                IwBlendCurveCrossSectionFSG generator(continuity, 1.0);
                ASSERT_EQ(BlendRim<IwConstantRadiusFS>(*brep, use, generator, radius), IW_SUCCESS);
                const TopoDS_Shape& shape = ToTopoDS(*brep).m_sShape;
                EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
                EXPECT_TRUE(brep->IsManifoldSolid());
                // The wedge between the faces and the contacts' chord, about the axis (Pappus).
                const double wedge =
                    0.5 * radius * radius * 2 * M_PI * (rim.radius + (rim.convex ? -1 : 1) * radius / 3);
                GProp_GProps props;
                BRepGProp::VolumeProperties(shape, props, 1e-9, Standard_True);
                const double change = (props.Mass() - before.Mass()) * (rim.convex ? -1 : 1);
                EXPECT_GT(change, 1e-3);
                EXPECT_LT(change, wedge);
                // The blend: the face on neither the plane nor the cylinder, and its edges on the others.
                TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
                TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
                int blends = 0, contacts = 0;
                for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
                    const TopoDS_Face& blend = TopoDS::Face(f.Current());
                    if (BRepAdaptor_Surface(blend).GetType() != GeomAbs_BSplineSurface)
                        continue;
                    ++blends;
                    for (TopExp_Explorer e(blend, TopAbs_EDGE); e.More(); e.Next()) {
                        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                        if (BRep_Tool::IsClosed(edge, blend))
                            continue; // the seam
                        for (TopTools_ListIteratorOfListOfShape it(edgeFaces.FindFromKey(edge)); it.More();
                             it.Next()) {
                            const TopoDS_Face& other = TopoDS::Face(it.Value());
                            if (other.IsSame(blend))
                                continue;
                            ++contacts;
                            for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
                                AcrossSample mine, theirs;
                                ASSERT_TRUE(SampleAcross(blend, edge, t, mine) &&
                                            SampleAcross(other, edge, t, theirs));
                                EXPECT_LT(mine.point.Distance(theirs.point), 1e-4);
                                EXPECT_GT(std::abs(mine.normal.Dot(theirs.normal)), 1 - 1e-6);
                                if (continuity >= 2) {
                                    EXPECT_LT(std::abs(mine.curvature - theirs.curvature), 0.02 / radius);
                                } else {
                                    EXPECT_GT(std::abs(mine.curvature - theirs.curvature), 0.2 / radius);
                                }
                            }
                        }
                    }
                }
                EXPECT_EQ(blends, 1);
                EXPECT_EQ(contacts, 2);
            }
}

// Constant-distance blends of the rim at seeded distances: the blend's edges lie at the distance from the
// rim, on the top (at radius 4 - d) and on the side (at height 6 - d).
TEST(OpsCurvedBlendTest, ConstantDistanceContactsLieAtTheDistanceFromTheRim) {
    IwContext& ctx = GetKernelContext();
    std::mt19937 random(3434);
    std::uniform_real_distribution<double> distance(0.2, 1.5);
    for (int trial = 0; trial < 4; ++trial) {
        const double d = distance(random);
        SCOPED_TRACE(d);
        BrepPtr brep(FromTopoDS(ctx, BRepPrimAPI_MakeCylinder(4, 6).Shape()));
        const IwEdgeuse* rim = RimUse(*brep, 6, 4);
        ASSERT_TRUE(rim);
        IwCircularCrossSectionFSG generator(false, 1e-6, false, false);
        ASSERT_EQ(BlendRim<IwConstantDistanceFS>(*brep, rim, generator, d), IW_SUCCESS);
        const TopoDS_Shape& shape = ToTopoDS(*brep).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        int onTop = 0, onSide = 0;
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            const TopoDS_Face& blend = TopoDS::Face(f.Current());
            if (BRepAdaptor_Surface(blend).GetType() != GeomAbs_BSplineSurface)
                continue;
            for (TopExp_Explorer e(blend, TopAbs_EDGE); e.More(); e.Next()) {
                const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
                if (BRep_Tool::IsClosed(edge, blend))
                    continue;
                double a, b;
                Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, a, b);
                const gp_Pnt mid = curve->Value(0.5 * (a + b));
                const bool top = std::abs(mid.Z() - 6) < 1e-6;
                (top ? onTop : onSide)++;
                for (int k = 0; k <= 40; ++k) {
                    const gp_Pnt p = curve->Value(a + (b - a) * k / 40);
                    if (top)
                        EXPECT_NEAR(std::hypot(p.X(), p.Y()), 4 - d, 1e-4);
                    else
                        EXPECT_NEAR(p.Z(), 6 - d, 1e-4);
                }
            }
        }
        EXPECT_EQ(onTop, 1);
        EXPECT_EQ(onSide, 1);
    }
}

// An open arc (the rim of a half cylinder, its ends square to the cut) is blended and stays one valid
// solid; the concave foot of a boss on a plate thinner than the blend's reach behind the faces (a
// twentieth of the radius) is refused and leaves the B-rep as it was.
TEST(OpsCurvedBlendTest, OpenArcsAreBlendedAndConcaveRimsOnThinPlatesRefused) {
    IwContext& ctx = GetKernelContext();
    const auto g2OnRim = [&](const TopoDS_Shape& shape, double rimZ, double rimRadius, IwStatus expected) {
        BrepPtr brep(FromTopoDS(ctx, shape));
        const IwEdgeuse* rim = RimUse(*brep, rimZ, rimRadius);
        ASSERT_TRUE(rim);
        GProp_GProps before, after;
        BRepGProp::VolumeProperties(ToTopoDS(*brep).m_sShape, before, 1e-9, Standard_True);
        const size_t faces = brep->GetFaceCount();
        IwBlendCurveCrossSectionFSG generator(2, 1.0);
        EXPECT_EQ(BlendRim<IwConstantRadiusFS>(*brep, rim, generator, 0.5), expected);
        const TopoDS_Shape& result = ToTopoDS(*brep).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(result).IsValid());
        BRepGProp::VolumeProperties(result, after, 1e-9, Standard_True);
        if (expected == IW_SUCCESS) {
            EXPECT_LT(after.Mass(), before.Mass() - 1e-3);
            EXPECT_TRUE(brep->IsManifoldSolid());
        } else {
            EXPECT_EQ(brep->GetFaceCount(), faces);
            EXPECT_NEAR(after.Mass(), before.Mass(), 1e-9);
        }
    };
    {
        SCOPED_TRACE("half cylinder");
        g2OnRim(BRepPrimAPI_MakeCylinder(4, 6, M_PI).Shape(), 6, 4, IW_SUCCESS);
    }
    {
        SCOPED_TRACE("boss on a thin plate");
        g2OnRim(BossOnBlock(0.01), 0, 2, IW_ERR_NOT_SUPPORTED);
    }
}

} // namespace
