// Surface tests and B-reps built from surfaces: degenerate sides, closed and periodic nets, splits,
// sewing of several surfaces, strut edges and face orientation.
#include "BRepAlgTestSupport.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"

using namespace brepalg;

namespace {

using SurfacePtr = std::unique_ptr<IwBSplineSurface>;

// A cubic surface closed around the z axis: periodic (smooth across its seam) or with the seam column
// moved out, which keeps the net closed but kinks it there.
SurfacePtr RingSurface(bool periodic) {
    // Eight columns of poles stand around the axis, with four rows at heights 0 to 3.
    const int n = 8;
    TColgp_Array2OfPnt poles(1, n, 1, 4);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 4; ++j) {
            // The angles go from 0 to 315 degrees in steps of 45. The first column is not repeated
            // at the end because a periodic surface wraps round by itself.
            const double a = 2 * M_PI * (i - 1) / n;
            poles(i, j) = gp_Pnt(std::cos(a), std::sin(a), j - 1.0);
        }
    TColStd_Array1OfReal uKnots(1, n + 1), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, n + 1), vMults(1, 2);
    // Simple knots make the cubic smooth across the seam. In a periodic direction the number of
    // poles is the sum of the multiplicities without the last one: nine knots of multiplicity 1
    // give the eight columns.
    for (int i = 1; i <= n + 1; ++i)
        uKnots(i) = i - 1, uMults(i) = 1;
    // In v the surface is clamped: multiplicity 4 is the degree plus one, and 8 - 3 - 1 = 4
    // matches the four rows.
    vKnots(1) = 0, vKnots(2) = 1, vMults(1) = vMults(2) = 4;
    Handle(Geom_BSplineSurface) geom =
        new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, 3, 3, true, false);
    SurfacePtr surface(new IwBSplineSurface(GetKernelContext()));
    EXPECT_EQ(surface->SetFromGeom(geom), IW_SUCCESS);
    // Clamped at its own domain, as surfaces are kept.
    EXPECT_TRUE(NLibIgesCopySurface(surface.get()));
    if (!periodic) {
        // Opened and clamped the net starts and ends at one point; push the neighbours of that point out.
        const long nu = surface->GetNumberControlPoints(IW_SP_U),
                   nv = surface->GetNumberControlPoints(IW_SP_V);
        // Each point takes four doubles, and u varies fastest: point (i, j) begins at 4 * (j * nu
        // + i). The strides 4 and 4 * nu in the call below follow from that.
        std::vector<double> net(4 * nu * nv);
        EXPECT_EQ(surface->GetControlPointsExpert(1, 0, nu - 1, 0, nv - 1, 4, 4 * nu, net.data()),
                  IW_SUCCESS);
        for (long j = 0; j < nv; ++j) {
            // This is the second point of each row. Scaling x and y but not the weight moves it
            // away from the z axis to 1.5 times its distance. The first and last points of the row
            // stay together, so the net remains closed, but the tangents on the two sides of the
            // seam no longer line up.
            double* p = &net[4 * (j * nu + 1)];
            p[0] *= 1.5, p[1] *= 1.5;
        }
        // The edited buffer goes back in the layout in which it was read, with the weights still
        // in the fourth place.
        EXPECT_TRUE(SetSurfaceControlPointsHomogeneous(surface.get(), net.data(), nu * nv));
    }
    return surface;
}

TEST(SurfaceChecks, SidesNetsAndPeriodicity) {
    IwContext& context = GetKernelContext();
    SurfacePtr sphere(IwSphere(context, IwAxis2Placement(), 1).CreateNurbsForm(context));
    SurfacePtr cylinder(
        IwCylinder(context, IwAxis2Placement(), 1, IwExtent2d(0, 0, 2 * M_PI, 2)).CreateNurbsForm(context));
    SurfacePtr smooth = RingSurface(true), kinked = RingSurface(false);
    ASSERT_TRUE(sphere && cylinder && smooth && kinked);
    // The sphere's poles run along its v sides.
    EXPECT_TRUE(IsSurfaceSideDegenerate(sphere.get(), 2, 1e-9));
    // Sides 2 and 3 are the ends of v, where the whole row of the sphere's net falls on one pole.
    EXPECT_TRUE(IsSurfaceSideDegenerate(sphere.get(), 3, 1e-9));
    EXPECT_FALSE(IsSurfaceSideDegenerate(sphere.get(), 0, 1e-9));
    // The four sides have the numbers 0 to 3, and a number outside them gives false.
    EXPECT_FALSE(IsSurfaceSideDegenerate(sphere.get(), 4, 1e-9));
    // The end of the cylinder is a circle of radius 1. It closes on itself, but it does not shrink
    // to a point.
    EXPECT_FALSE(IsSurfaceSideDegenerate(cylinder.get(), 2, 1e-9));

    // Closed and periodic are separate properties. All three nets close in u, but only the smooth
    // ring also counts as periodic.
    struct Case {
        const char* name;
        const IwBSplineSurface* surface;
        bool closedU, closedV, periodicU;
    } cases[] = {
        {"cylinder", cylinder.get(), true, false, false},
        {"smooth ring", smooth.get(), true, false, true},
        {"kinked ring", kinked.get(), true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsControlNetClosed(c.surface, false), c.closedU) << c.name;
        EXPECT_EQ(IsControlNetClosed(c.surface, true), c.closedV) << c.name;
        EXPECT_EQ(IsSurfacePeriodic(c.surface, false), c.periodicU) << c.name;
        EXPECT_FALSE(IsSurfacePeriodic(c.surface, true)) << c.name;
    }
    // A null surface is answered with false, so callers need no check of their own.
    EXPECT_FALSE(IsSurfacePeriodic(nullptr, false));
}

TEST(SurfaceChecks, ControlPointsComeUFastestAndDividedByWeight) {
    IwContext& context = GetKernelContext();
    SurfacePtr cylinder(
        IwCylinder(context, IwAxis2Placement(), 2, IwExtent2d(0, 0, 2 * M_PI, 3)).CreateNurbsForm(context));
    // The test needs weights other than 1: without them, points divided by their weight and
    // undivided ones would look the same.
    ASSERT_TRUE(cylinder && cylinder->IsRational());
    std::vector<Point3d> points;
    int nu = 0, nv = 0;
    ASSERT_TRUE(GetSurfaceControlPoints(cylinder.get(), points, nu, nv));
    // Without the reuse flag the vector has exactly one entry for each net point.
    ASSERT_EQ(points.size(), size_t(nu) * nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const IwPoint3d p = cylinder->GetControlPoint(i, j);
            // Entry j * nu + i has to be point (i, j). With nu and nv exchanged in the index, the
            // points would no longer match.
            ExpectNear(points[j * nu + i], {p.x, p.y, p.z}, 1e-12);
        }
    // Reused buffers only grow.
    std::vector<Point3d> reused(3);
    // The last argument asks for a reusable buffer. It starts with 3 entries and grows to at least
    // 500, so its size says nothing about the net; the valid entries are the first nu * nv.
    ASSERT_TRUE(GetSurfaceControlPoints(cylinder.get(), reused, nu, nv, true));
    EXPECT_GE(reused.size(), 500u);
    const size_t grown = reused.size();
    // A second call with the same surface must keep the size already reached, which saves
    // allocations when many surfaces are read in turn.
    ASSERT_TRUE(GetSurfaceControlPoints(cylinder.get(), reused, nu, nv, true));
    EXPECT_EQ(reused.size(), grown);
    std::vector<double> homogeneous;
    ASSERT_TRUE(GetSurfaceControlPoints4D(cylinder.get(), homogeneous, nu, nv));
    // Index 7 is the fourth value of the second point, which is the weight of point (1, 0). This
    // pins down both the order x, y, z, w and u as the faster index.
    EXPECT_NEAR(homogeneous[4 * 1 + 3], cylinder->GetWeight(1, 0), 1e-12);
}

TEST(SurfaceBuilding, SplitPiecesComeInOrderAndSewTogether) {
    // The strip is 3 long, but its u runs from 0 to 1, so the split at 0.3 falls at x = 0.9.
    SurfacePtr strip(BilinearSurface({0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {3, 1, 0}));
    std::vector<IwBSplineSurface*> pieces;
    SplitSurfaceAtParameters(strip.get(), {0.3, 0.6}, false, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    // Two parameters give three pieces, and piece i covers ends[i] to ends[i + 1]. The pieces keep
    // the parameters of the strip and do not start again at 0.
    const double ends[4] = {0, 0.3, 0.6, 1};
    for (size_t i = 0; i < pieces.size(); ++i) {
        const IwExtent1d u = pieces[i]->GetNaturalUVDomain().GetUInterval();
        EXPECT_NEAR(u.GetMin(), ends[i], 1e-12) << i;
        EXPECT_NEAR(u.GetMax(), ends[i + 1], 1e-12) << i;
        // The pieces arrive as raw pointers that belong to the caller.
        delete pieces[i];
    }
    EXPECT_EQ(strip->GetNaturalUVDomain(), IwExtent2d(0, 0, 1, 1)) << "the input is left intact";

    // The release hands the strip over to the function, so it must not be used after this line.
    BrepPtr sewn(MakeBRepFromSurfaceSplitAt(strip.release(), false, {0.3, 0.6}));
    ASSERT_TRUE(sewn);
    EXPECT_EQ(sewn->GetFaceCount(), 3u);
    // Three pieces in a row meet along two lines. If they were not sewn, each piece would keep its
    // own border there and no edge would join two faces.
    size_t joined = 0;
    for (size_t i = 0; i < sewn->GetEdgeCount(); ++i)
        joined += sewn->GetEdge(i)->IsManifold() ? 1 : 0;
    EXPECT_EQ(joined, 2u);
    // An empty list gives a null pointer and not an empty B-rep.
    EXPECT_FALSE(MakeBRepFromSurfaces({}));
}

// The edge uses the given vertices themselves. Edges made with the same vertex are therefore
// connected through it, not merely close to each other.
TopoDS_Edge Segment(const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
    return BRepBuilderAPI_MakeEdge(a, b).Edge();
}

// A 10 × 10 square whose wire also runs out to (3, 3) and back along one edge.
TopoDS_Face SquareWithSpur() {
    BRep_Builder builder;
    auto vertex = [&](double x, double y) {
        TopoDS_Vertex v;
        builder.MakeVertex(v, gp_Pnt(x, y, 0), 1e-7);
        return v;
    };
    // Each corner is made once and serves both edges that meet there.
    TopoDS_Vertex c[4] = {vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)};
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (int i = 0; i < 4; ++i)
        builder.Add(wire, Segment(c[i], c[(i + 1) % 4]));
    // The spur starts at the shared corner (0, 0) and ends in a vertex that no other edge uses.
    TopoDS_Edge spur = Segment(c[0], vertex(3, 3));
    builder.Add(wire, spur);
    // The same edge is added a second time in reverse, so the loop runs out and back. The face
    // thus has five edges but six uses of them.
    builder.Add(wire, spur.Reversed());
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp_Pln(gp::XOY())), 1e-7);
    builder.Add(face, wire);
    BRepLib::BuildCurves3d(face);
    return face;
}

TEST(BRepCleanEdges, StrutEdgesAndTheirLoneVerticesGo) {
    BrepPtr brep(FromTopoDS(GetKernelContext(), SquareWithSpur()));
    ASSERT_TRUE(brep);
    // The four sides and the spur, which counts once although the wire passes along it twice.
    ASSERT_EQ(brep->GetEdgeCount(), 5u);
    // The clean-up is entered with editing open, and the check on the state below expects it to be
    // closed again afterwards.
    brep->SetEditingState(IW_BREP_EDITING);
    CleanBRepEdges(brep.get());
    EXPECT_EQ(brep->GetEdgeCount(), 4u);
    // The vertex at (3, 3) goes with the spur, while the corner where the spur began stays because
    // two sides of the square still need it.
    EXPECT_EQ(brep->GetVertexCount(), 4u);
    EXPECT_FALSE(HasVertexAt(*brep, {3, 3, 0}));
    EXPECT_EQ(brep->GetEditingState(), IW_BREP_NOT_EDITING);
    // A clean face is left alone.
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    CleanBRepEdges(box.get());
    EXPECT_EQ(box->GetEdgeCount(), 12u);
}

TEST(BRepSewing, AFailingPassIsReportedAndUndone) {
    // Nothing to sew: the sewing fails in every pass and the B-rep stays as it was.
    BrepPtr empty(new IwBrep(GetKernelContext()));
    bool failed = false;
    // With every pass failing the result is 5 and the flag is set; the box below succeeds at once
    // and gives 1.
    EXPECT_EQ(SewBRep(empty.get(), false, &failed), 5);
    EXPECT_TRUE(failed);
    EXPECT_EQ(empty->GetFaceCount(), 0u);
    // A pass that succeeds reports nothing.
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    // The flag is still true from the call before, so the check that follows also proves that a
    // successful run clears it.
    EXPECT_EQ(SewBRep(box.get(), false, &failed), 1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(box->GetFaceCount(), 6u);
}

TEST(FaceOrientation, SolidsFaceOutAndSheetsFollowTheirFirstFace) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    // The result maps each face to whether it is reversed. All six faces are in it, not just the
    // reversed ones.
    auto reversed = CollectTwoSidedFaces(box.get());
    ASSERT_EQ(reversed.size(), 6u);
    // Reversed exactly where the surface normal points into the box.
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        IwFace* face = box->GetFace(i);
        const IwExtent2d domain = face->GetUVDomain();
        const IwPoint2d mid(domain.GetUInterval().GetMid(), domain.GetVInterval().GetMid());
        IwPoint3d p;
        IwVector3d n;
        ASSERT_EQ(face->GetSurface()->EvaluatePoint(mid, p), IW_SUCCESS);
        ASSERT_EQ(face->GetSurface()->EvaluateNormal(mid, n), IW_SUCCESS);
        // The vector from the centre of the box to the face is compared with the normal. At (0.5,
        // 0.5, 1) with the normal (0, 0, -1) the product is -0.5, so that normal points inward.
        const bool inward = (p - IwPoint3d(0.5, 0.5, 0.5)).Dot(n) < 0;
        EXPECT_EQ(reversed[face], inward) << i;
    }
    // Two sheets sewn along an edge, one of them flipped: the second is reversed against the first.
    BrepPtr sheets(MakeBRepFromSurfaces({BilinearSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}),
                                         BilinearSurface({1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0})}));
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->GetFaceCount(), 2u);
    // On the first sheet u runs along x and v along y, which gives the normal +z. On the second u
    // runs along y and v along x, which gives -z.
    reversed = CollectTwoSidedFaces(sheets.get());
    // Only the difference between the two faces is tested here, not which of them is the reversed
    // one.
    EXPECT_NE(reversed[sheets->GetFace(0)], reversed[sheets->GetFace(1)]);
}

// Signed UV area of the face's first upward loop, from samples of its edge-uses in their direction of use.
double UpwardLoopArea(const IwFace* face) {
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    // Without a loop the area is 0, which fails the sign comparison made by the caller.
    if (loops.GetSize() == 0)
        return 0;
    IwTArray<IwEdgeuse*> uses;
    loops[0]->GetEdgeuses(uses);
    std::vector<IwPoint2d> points;
    // Each edge-use gives eight points at 0, 1/8 up to 7/8. Its end is left out because the next
    // use starts there, so a face with four edges yields 32 points.
    for (size_t k = 0; k < uses.GetSize(); ++k)
        for (int s = 0; s < 8; ++s) {
            IwPoint2d uv;
            EXPECT_EQ(uses[k]->NormalizedEvaluate(s / 8.0, 0, uv), IW_SUCCESS);
            points.push_back(uv);
        }
    // The cross products of successive points add up to twice the area. A unit square run through
    // counterclockwise gives 1 and clockwise -1, so the sign tells the sense of turning.
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const IwPoint2d& a = points[i];
        const IwPoint2d& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// The largest distance between an edge-use's start on the surface and its start vertex.
double LargestTrimGap(const IwFace* face) {
    double gap = 0;
    // Both sides of the face are visited, since each has its own loop-uses and one could be right
    // while the other is not.
    for (int side = 0; side < 2; ++side) {
        IwTArray<IwLoopuse*> loops;
        face->GetFaceuse(side)->GetLoopuses(loops);
        for (size_t i = 0; i < loops.GetSize(); ++i) {
            IwTArray<IwEdgeuse*> uses;
            loops[i]->GetEdgeuses(uses);
            for (size_t k = 0; k < uses.GetSize(); ++k) {
                IwPoint2d uv;
                IwPoint3d p;
                // Parameter 0 is the start in the direction of use, so it belongs with
                // GetStartVertex even where the use runs against its edge.
                EXPECT_EQ(uses[k]->NormalizedEvaluate(0, 0, uv), IW_SUCCESS);
                EXPECT_EQ(face->GetSurface()->EvaluatePoint(uv, p), IW_SUCCESS);
                gap = std::max(gap, p.DistanceBetween(uses[k]->GetStartVertex()->GetPoint()));
            }
        }
    }
    return gap;
}

TEST(FaceOrientation, AnalyticFacesWhoseNurbsFormMovesTheTrimsAreNotSwapped) {
    BrepPtr cylinder = MakeCylinder(1, 2);
    IwFace* side = nullptr;
    for (size_t i = 0; i < cylinder->GetFaceCount(); ++i)
        if (cylinder->GetFace(i)->GetSurface()->IsKindOf(IW_CYLINDER))
            side = cylinder->GetFace(i);
    ASSERT_TRUE(side);
    // Kept so that the refused swap can be shown to leave the face on the same side.
    const IwFaceuse* up = side->GetUpwardFaceuse();
    // The refusal has to come before anything changes: the checks that follow want the same
    // surface type, the same upward side and trims that still meet their vertices.
    EXPECT_EQ(side->SwapUV(), IW_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(side->GetSurface()->IsKindOf(IW_CYLINDER));
    EXPECT_EQ(side->GetUpwardFaceuse(), up);
    EXPECT_LT(LargestTrimGap(side), 1e-9);
}

TEST(FaceOrientation, OrientedFacesHaveOutwardNormalsAndConsistentLoops) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    BrepPtr sheets(MakeBRepFromSurfaces({BilinearSurface({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}),
                                         BilinearSurface({1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0})}));
    ASSERT_TRUE(sheets);
    for (IwBrep* brep : {box.get(), sheets.get()}) {
        // The areas are stored by face index and compared after the faces have been turned, so the
        // order of the faces has to stay the same in between.
        std::vector<double> areas;
        size_t reversedCount = 0;
        for (const auto& [face, reversed] : CollectTwoSidedFaces(brep)) {
            reversedCount += reversed ? 1 : 0;
            // Each face carries its own mark, as OrientSheetFaces is passed nothing but the B-rep.
            // The map has const keys, hence the cast.
            SetBoolAttribute(const_cast<IwFace*>(face), reversed);
        }
        // If no face were reversed, the checks below would pass without anything having been
        // turned.
        ASSERT_GT(reversedCount, 0u) << "the case turns no face";
        for (size_t i = 0; i < brep->GetFaceCount(); ++i)
            areas.push_back(UpwardLoopArea(brep->GetFace(i)));
        // Only the box encloses a volume; the sheets are open.
        const double volume = brep == box.get() ? VolumeOf(*brep) : 0;
        ASSERT_TRUE(OrientSheetFaces(brep));
        for (const auto& [face, reversed] : CollectTwoSidedFaces(brep))
            EXPECT_FALSE(reversed) << "still reversed";
        for (size_t i = 0; i < brep->GetFaceCount(); ++i) {
            IwFace* face = brep->GetFace(i);
            EXPECT_FALSE(face->FindAttribute(IW_ATTR_REVERSED)) << "attribute left";
            // Mirrored trims still meet the vertices, and the upward loop keeps its sense of turning.
            EXPECT_LT(LargestTrimGap(face), 1e-9) << i;
            // A positive product means that both areas have the same sign. Swapping u and v
            // mirrors the trims, so a loop that was not reversed along with them would change sign
            // here.
            EXPECT_GT(UpwardLoopArea(face) * areas[i], 0) << i;
            EXPECT_EQ(face->GetUpwardFaceuse()->GetOrientation(), IW_OT_SAME);
            IwTArray<IwLoop*> loops;
            face->GetLoops(loops);
            // Turning a face must not leave a loop whose upward side belongs to the downward side
            // of the face.
            for (size_t k = 0; k < loops.GetSize(); ++k)
                EXPECT_EQ(loops[k]->GetUpwardLoopuse()->GetFaceuse(), face->GetUpwardFaceuse());
        }
        if (brep == box.get()) {
            EXPECT_NEAR(VolumeOf(*brep), volume, 1e-9) << "the solid kept its sides";
            continue;
        }
        // Both sheets now face the same way.
        IwVector3d n0, n1;
        // Both sheets have the domain 0 to 1 in u and v, so (0.5, 0.5) is the middle of each, even
        // after a swap.
        ASSERT_EQ(brep->GetFace(0)->GetSurface()->EvaluateNormal(IwPoint2d(0.5, 0.5), n0), IW_SUCCESS);
        ASSERT_EQ(brep->GetFace(1)->GetSurface()->EvaluateNormal(IwPoint2d(0.5, 0.5), n1), IW_SUCCESS);
        EXPECT_GT(n0.Dot(n1), 0.99);
    }
}

} // namespace
