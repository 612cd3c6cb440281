/*
 * Checks how a kernel B-rep is mapped in place by a matrix, and the helpers that refit edges,
 * renormalise domains and make rational forms. A typical test builds a shape, records or copies
 * what it needs of the source, calls TransformIwBrep, then compares the result with an independent
 * answer: the determinant for volume, mapped points for position, and OpenCASCADE for validity.
 * The source has to be recorded first because the call changes the B-rep itself. Results are read
 * both from the kernel faces and from the ToTopoDS image, and the two must agree. Matrices act on
 * row vectors, with the translation in elements 12 to 14.
 */
#include "BRepAlgTestSupport.h"

#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/KernelQueries.h"
#include "geometry/RationalFaceForms.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwPlane.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepPrimAPI_MakeWedge.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <ShapeFix_Shape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace brepalg;

namespace {

// Takes degrees, while RotationX takes radians. A positive angle turns x towards y: 30 degrees
// takes (1, 0, 0) to (0.866, 0.5, 0).
Matrix4d RotationZ(double degrees) {
    double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // Row vectors: p' = p M.
    return Matrix4d(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// With row vectors the left factor acts first, so the arguments read in the order of the moves.
// Then(RotationZ(90), Translation({5, 0, 0})) takes (1, 0, 0) to (5, 1, 0); swapped, the same
// point goes to (0, 6, 0).
Matrix4d Then(const Matrix4d& first, const Matrix4d& second) {
    Matrix4d out;
    Matrix4d::Multiply(first, second, out);
    return out;
}

// Takes radians, while RotationZ takes degrees. A positive angle turns y towards z.
Matrix4d RotationX(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return Matrix4d(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

// The inverse of an affine map (row vectors: p' = p L + t).
Matrix4d InverseOfAffine(const Matrix4d& m) {
    // The flat index is row * 4 + column, so these nine are the linear part L and elements 12 to
    // 14 are the move t.
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // Expansion along the first row. The map must be invertible: a zero determinant would make the
    // divisions below give infinities or NaNs.
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The transposed cofactors over the determinant, which is the inverse of L.
    Matrix4d linear((e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det, 0,
                    (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det, 0,
                    (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det, 0, 0, 0, 0, 1);
    // From p' = p L + t follows p = (p' - t) L⁻¹, so the move is undone before the linear part.
    // With a scale of 2 and a move of 5, 1 maps to 7 and comes back as (7 - 5) / 2 = 1; the other
    // order would give 7 / 2 - 5 = -1.5.
    return Then(Matrix4d::Translation({-m[12], -m[13], -m[14]}), linear);
}

// Maps a position, so the translation counts. To map a direction, subtract the image of the
// origin, as ExpectFacingsMapped does.
IwPoint3d Apply(const Matrix4d& m, const IwPoint3d& p) {
    Point3d q = m.TransformPoint({p.x, p.y, p.z});
    return {q.x, q.y, q.z};
}

// A face without a surface counts as zero: the null test comes before the kind is asked for, and
// the resulting bool is added as 0 or 1.
size_t CountFacesOfKind(const IwBrep& brep, IwKind_Type kind) {
    size_t n = 0;
    for (size_t i = 0; i < brep.GetFaceCount(); ++i)
        n += brep.GetFace(i)->GetSurface() && brep.GetFace(i)->GetSurface()->IsKindOf(kind);
    return n;
}

// A box that no rotation maps onto its mirror image: off the origin, sides 1, 2, 3.
struct TransformCase {
    // Printed on failure and also made into the test's name, so two cases must still differ once
    // their punctuation has become underscores.
    const char* name;
    Matrix4d matrix;
    // Mirrors count as rigid here, and so does a scale that differs from 1 by just 1e-13; a
    // uniform scale by 2 does not.
    bool keepsTolerance; // a rigid move
    bool keepsPlanes;    // the faces stay analytic planes
};

class BRepTransformsCaseTest : public ::testing::TestWithParam<TransformCase> {};

// Every transform maps the box's vertices and box, and keeps a solid facing out with volume |det| × 6.
TEST_P(BRepTransformsCaseTest, MapsTheSolidAndKeepsItValid) {
    const TransformCase& c = GetParam();
    // Spans (1, 0, 0) to (2, 2, 3) and has volume 6, the figure the volume check multiplies.
    BrepPtr brep = MakeBox(1, 0, 0, 1, 2, 3);
    // Differs from the 0.001 expected after a map that is not rigid, so a kept tolerance can be
    // told from a reset one.
    SetBRepTolerance(brep.get(), 0.005, true);
    ASSERT_TRUE(TransformIwBrep(brep.get(), c.matrix)) << c.name;

    // Negative for the mirrors, hence the absolute value below: a mirrored solid must still have
    // positive volume. The mirror with stretch has determinant -2 and must give 12, not -12.
    const double det = c.matrix.Determinant();
    EXPECT_NEAR(VolumeOf(*brep), std::abs(det) * 6, 1e-6) << c.name;
    EXPECT_TRUE(brep->IsManifoldSolid()) << c.name;
    // The marked corner and the far corner land where the matrix puts them.
    EXPECT_TRUE(HasVertexAt(*brep, Apply(c.matrix, {2, 2, 3}), 1e-7)) << c.name;
    EXPECT_TRUE(HasVertexAt(*brep, Apply(c.matrix, {1, 0, 0}), 1e-7)) << c.name;
    // No corner may be split or merged, even where the faces are rebuilt as B-splines.
    EXPECT_EQ(brep->GetVertexCount(), 8u);

    BoundingBox3d box;
    ASSERT_TRUE(GetBRepBoundingBox(brep.get(), box));
    // An affine map takes the box to the hull of its eight mapped corners, so their bounds are the
    // exact answer. Mapping just the lowest and highest corner would not do, since after a
    // rotation other corners can be the extreme ones.
    BoundingBox3d expected;
    for (double x : {1.0, 2.0})
        for (double y : {0.0, 2.0})
            for (double z : {0.0, 3.0})
                expected.AddPoint(c.matrix.TransformPoint({x, y, z}));
    ExpectNear(box.min, expected.min, 1e-6);
    ExpectNear(box.max, expected.max, 1e-6);

    if (c.keepsTolerance) {
        EXPECT_DOUBLE_EQ(brep->GetTolerance(), 0.005) << c.name;
        for (size_t i = 0; i < brep->GetVertexCount(); ++i)
            EXPECT_DOUBLE_EQ(brep->GetVertex(i)->GetTolerance(), 0.005) << c.name;
    } else {
        // Once lengths change, the 0.005 set above must be gone: the B-rep goes to 0.001 and its
        // edges to 1e-8. This holds for the uniform scale too, although its faces stay planes.
        EXPECT_DOUBLE_EQ(brep->GetTolerance(), 0.001) << c.name;
        for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
            EXPECT_DOUBLE_EQ(brep->GetEdge(i)->GetTolerance(), 1e-8) << c.name;
    }
    // An affine image of a plane is still a plane, but the non-uniform maps are expected to turn
    // even flat faces into B-splines, so the kind of surface is tested and not its shape.
    if (c.keepsPlanes)
        EXPECT_EQ(CountFacesOfKind(*brep, IW_PLANE), 6u) << c.name;
    else
        EXPECT_TRUE(BRepFacesAreAllBSpline(brep.get())) << c.name;
}

// The two flags are set by hand and must fit the matrix: rigid maps and mirrors keep both, a
// uniform scale keeps the planes alone, and a non-uniform scale keeps neither.
INSTANTIATE_TEST_SUITE_P(
    Matrices, BRepTransformsCaseTest,
    ::testing::Values(
        TransformCase{"rotate and move", Then(RotationZ(30), Matrix4d::Translation({5, -2, 1})), true, true},
        TransformCase{"scale by 1 + 1e-13", Matrix4d::UniformScale(1 + 1e-13), true, true},
        TransformCase{"uniform scale 2", Matrix4d::UniformScaleAboutPoint({1, 1, 1}, 2), false, true},
        TransformCase{"non-uniform scale", Matrix4d::Scale(2, 1, 0.5), false, false},
        TransformCase{"mirror in x", Matrix4d::Scale(-1, 1, 1), true, true},
        TransformCase{"mirror in z, rotated", Then(Matrix4d::Scale(1, 1, -1), RotationZ(45)), true, true},
        TransformCase{"mirror with stretch", Matrix4d::Scale(-2, 1, 1), false, false}),
    [](const ::testing::TestParamInfo<TransformCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "scale by 1 +
        // 1e-13" becomes "scale_by_1___1e_13".
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

// The mirror of a box standing off the mirror plane lies on the other side, not turned about an axis.
TEST(BRepTransformsTest, MirrorIsNotARotation) {
    BrepPtr brep = MakeBox(1, 0, 0, 1, 2, 3);
    ASSERT_TRUE(TransformIwBrep(brep.get(), Matrix4d::Scale(-1, 1, 1)));
    BoundingBox3d box;
    ASSERT_TRUE(GetBRepBoundingBox(brep.get(), box));
    // The span 1 to 2 in x becomes -2 to -1 while y and z stay. A half turn about z would also
    // negate x but put y at -2 to 0, and one about y would put z at -3 to 0, so these bounds tell
    // a mirror from a turn.
    ExpectNear(box.min, {-2, 0, 0}, 1e-9);
    ExpectNear(box.max, {-1, 2, 3}, 1e-9);
    // A mirror turns the faces' natural normals inwards; a positive volume shows that the
    // orientation was turned back to match.
    EXPECT_GT(VolumeOf(*brep), 0);
}

// A planar face's point and the normal of the side it faces.
struct Facing {
    IwPoint3d point;
    // Needs unit length, because ExpectFacingsMapped subtracts its projection along this vector
    // and measures distances from planes with it.
    IwVector3d normal;
};

// The facings of the B-rep's planar faces as the B-rep gives them: the surface normal, turned for a face
// whose shells say it is reversed.
std::vector<Facing> FacingsOfBrep(const IwBrep& brep) {
    // Maps a face to whether it is reversed. A face with no entry is taken as facing along its
    // surface normal.
    const auto reversed = CollectTwoSidedFaces(&brep);
    std::vector<Facing> out;
    for (size_t i = 0; i < brep.GetFaceCount(); ++i) {
        IwVector3d p, n;
        // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(IsPlanarFace(brep.GetFace(i), &p, &n));
        auto found = reversed.find(brep.GetFace(i));
        const bool turned = found != reversed.end() && found->second;
        out.push_back({IwPoint3d(p.x, p.y, p.z), turned ? -n : n});
    }
    return out;
}

// The facings of an OpenCASCADE shape's faces, with the orientations they have in the shape.
std::vector<Facing> FacingsOfShape(const TopoDS_Shape& shape) {
    std::vector<Facing> out;
    // The explorer combines the orientation of each face with that of the shapes holding it, so a
    // reversed parent also turns the facing.
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        // Takes the face's orientation into account, so Normal below already points to the front
        // of a reversed face and needs no turning here.
        BRepGProp_Face face(TopoDS::Face(e.Current()));
        double u0, u1, v0, v1;
        face.Bounds(u0, u1, v0, v1);
        gp_Pnt p;
        gp_Vec n;
        // The faces compared here are planar, so the normal at the middle of the parameter bounds
        // holds for the whole face.
        face.Normal(0.5 * (u0 + u1), 0.5 * (v0 + v1), p, n);
        // Normal gives the cross product of the surface's derivatives, whose length depends on the
        // parameterisation.
        n.Normalize();
        out.push_back({IwPoint3d(p.X(), p.Y(), p.Z()), IwVector3d(n.X(), n.Y(), n.Z())});
    }
    return out;
}

// Each mapped facing lies on the map of one source face's plane and faces the side the map takes that
// face's front to.
void ExpectFacingsMapped(const std::vector<Facing>& source, const std::vector<Facing>& mapped,
                         const Matrix4d& m, const std::string& what) {
    // A failed ASSERT leaves this helper alone; the calling test goes on with its next comparison.
    ASSERT_EQ(mapped.size(), source.size()) << what;
    // Subtracting the image of the origin removes the translation, leaving the linear part that
    // applies to directions.
    auto vectorMap = [&](const IwVector3d& v) { return Apply(m, {v.x, v.y, v.z}) - Apply(m, {0, 0, 0}); };
    for (const Facing& f : mapped) {
        // Found by position and not by index, so the mapped faces may come in another order than
        // the source faces.
        const Facing* match = nullptr;
        for (const Facing& s : source) {
            // Two directions across the source plane.
            IwVector3d a = std::abs(s.normal.x) < 0.9 ? IwVector3d(1, 0, 0) : IwVector3d(0, 1, 0);
            // Removes the part along the normal, leaving a direction within the plane. The choice
            // of axis above keeps the remainder from vanishing: with |x| below 0.9 its length is
            // at least sqrt(1 - 0.81), about 0.44.
            a = (a - s.normal * a.Dot(s.normal)).Unit();
            const IwVector3d b = s.normal.Cross(a);
            // Three points that are not on one line fix a plane, so if all three land on the
            // mapped face's plane, the planes are the same. Points are mapped instead of the
            // normal because a non-uniform map does not keep a normal perpendicular to its plane.
            bool onPlane = true;
            for (const IwVector3d& d : {IwVector3d(0, 0, 0), a, b})
                onPlane = onPlane && std::abs((Apply(m, s.point + d) - f.point).Dot(f.normal)) < 1e-7;
            if (onPlane)
                match = &s;
        }
        ASSERT_TRUE(match) << what << ": a face on no mapped source plane";
        // The mapped front direction may lean, but it still points to the side the front went to,
        // so the sign alone is tested. Under Scale(-2, 1, 1) the normal (1, 1, 0) becomes (-2, 1,
        // 0), while the mapped plane's normal runs along (-1, 2, 0); their product is 4, so the
        // side is right.
        EXPECT_GT(f.normal.Dot(vectorMap(match->normal)), 0)
            << what << ": the face at (" << f.point.x << ", " << f.point.y << ", " << f.point.z
            << ") faces the wrong side";
    }
}

// An orientation-reversing map keeps every face facing the side its front is mapped to, whatever form the
// B-rep's current image has: a lone face (as a one-face sheet read from a shape has), a reversed lone
// face, loose faces, a shell, a solid. The B-rep, its current image and an image made afresh from it agree.
TEST(BRepTransformsTest, OrientationReversingMapsKeepFacesFacingTheirSide) {
    const TopoDS_Face face =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1)), 0, 2, 0, 3).Face();
    // Its normal is slanted in x and y, so a stretch along x changes the plane's direction and not
    // just its place.
    const TopoDS_Face side =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(5, 0, 0), gp_Dir(1, 1, 0)), -1, 1, 0, 2).Face();
    BRep_Builder builder;
    TopoDS_Compound loose;
    builder.MakeCompound(loose);
    builder.Add(loose, face);
    // Added reversed, so the compound holds one face along its surface normal and one against it;
    // handling orientation the same way for both faces would show up.
    builder.Add(loose, side.Reversed());
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(1, 0, 0), 1, 2, 3).Shape();
    struct Source {
        const char* name;
        TopoDS_Shape shape;
        bool stale; // the image made from the shape is dropped: the B-rep makes its own
        // Zero for the faces and the compound, which enclose nothing; the volume checks skip them.
        double volume;
    };
    const Source sources[] = {{"lone face", face, false, 0},
                              {"lone reversed face", face.Reversed(), false, 0},
                              {"lone face, own image", face, true, 0},
                              {"loose faces", loose, false, 0},
                              {"box", box, false, 6},
                              {"box, own image", box, true, 6}};
    // Each of these has a negative determinant. The uniform scale by -2 has -8, so the box's 6
    // must become 48.
    const std::pair<const char*, Matrix4d> maps[] = {
        {"mirror in x", Matrix4d::Scale(-1, 1, 1)},
        {"mirror in z, rotated and moved",
         Then(Then(Matrix4d::Scale(1, 1, -1), RotationZ(45)), Matrix4d::Translation({1, 2, 3}))},
        {"mirror with uniform scale", Matrix4d::UniformScale(-2)},
        {"mirror with stretch", Matrix4d::Scale(-2, 1, 1)}};
    for (const Source& source : sources)
        for (const auto& [mapName, m] : maps) {
            const std::string what = std::string(source.name) + ", " + mapName;
            BrepPtr brep(FromTopoDS(GetKernelContext(), source.shape));
            ASSERT_TRUE(brep) << what;
            if (source.stale)
                brep->NoteEdit();
            // Read before the map, which overwrites the B-rep in place.
            const std::vector<Facing> before = FacingsOfBrep(*brep);
            // With the identity as the map, this shows that the B-rep and its image agree
            // beforehand, so a later mismatch comes from the transform and not from the reading of
            // the shape.
            ExpectFacingsMapped(before, FacingsOfShape(ToTopoDS(*brep).m_sShape), Matrix4d(),
                                what + ", source");
            ASSERT_TRUE(TransformIwBrep(brep.get(), m)) << what;
            ExpectFacingsMapped(before, FacingsOfBrep(*brep), m, what + ", B-rep");
            ExpectFacingsMapped(before, FacingsOfShape(ToTopoDS(*brep).m_sShape), m, what + ", image");
            // Dropping the image on a copy leaves the one carried by brep in place. The copy must
            // then make its image from the mapped kernel data, which shows whether that data is
            // right by itself.
            BrepPtr fresh(brep->Copy(GetKernelContext()));
            fresh->NoteEdit();
            ExpectFacingsMapped(before, FacingsOfShape(ToTopoDS(*fresh).m_sShape), m, what + ", fresh image");
            if (source.volume > 0) {
                EXPECT_NEAR(VolumeOf(*brep), source.volume * std::abs(m.Determinant()), 1e-6) << what;
                EXPECT_NEAR(VolumeOf(*fresh), source.volume * std::abs(m.Determinant()), 1e-6) << what;
            }
        }
}

// A sphere stretched along x becomes NURBS with the stretched box and volume.
TEST(BRepTransformsTest, NonUniformScaleOfSphereMakesNurbs) {
    BrepPtr brep = MakeSphere(1);
    ASSERT_TRUE(TransformIwBrep(brep.get(), Matrix4d::Scale(2, 1, 1)));
    EXPECT_TRUE(BRepFacesAreAllBSpline(brep.get()));
    // The unit sphere's 4π/3 times the determinant 2, about 8.378.
    EXPECT_NEAR(VolumeOf(*brep), 4.0 / 3 * M_PI * 2, 1e-4);
    BoundingBox3d box;
    ASSERT_TRUE(GetBRepBoundingBox(brep.get(), box));
    EXPECT_NEAR(box.max.x, 2, 1e-4);
    EXPECT_NEAR(box.max.y, 1, 1e-4);
}

TEST(BRepTransformsTest, SurfaceControlPointsAndKnots) {
    // A half turn of radius 2 and height 1. Being an arc, its NURBS form is rational, so there are
    // weights that replacing the points could disturb.
    IwCylinder cylinder(GetKernelContext(), IwAxis2Placement(), 2, IwExtent2d(0, 0, M_PI, 1));
    std::unique_ptr<IwBSplineSurface> nurbs(cylinder.CreateNurbsForm(GetKernelContext()));
    ASSERT_TRUE(nurbs && nurbs->IsRational());
    const long nu = nurbs->GetNumberControlPoints(IW_SP_U), nv = nurbs->GetNumberControlPoints(IW_SP_V);
    // The list runs through u fastest, while the weights gathered below run through v fastest. The
    // two orders must not be mixed up: weight (iu, iv) is at iu * nv + iv.
    std::vector<Point3d> points;
    for (long iv = 0; iv < nv; ++iv)
        for (long iu = 0; iu < nu; ++iu)
            points.push_back({double(iu), double(iv), 7});
    std::vector<double> weights;
    for (long iu = 0; iu < nu; ++iu)
        for (long iv = 0; iv < nv; ++iv)
            weights.push_back(nurbs->GetWeight(iu, iv));

    // One point too many must be refused before anything is written. The cylinder reaches from z =
    // 0 to 1, so a 7 at the first control point would betray a partial write.
    points.push_back({0, 0, 0});
    EXPECT_FALSE(SetSurfaceControlPointsFromList(nurbs.get(), points));
    EXPECT_NE(nurbs->GetControlPoint(0, 0).z, 7);
    points.pop_back();
    ASSERT_TRUE(SetSurfaceControlPointsFromList(nurbs.get(), points));
    for (long iu = 0; iu < nu; ++iu)
        for (long iv = 0; iv < nv; ++iv) {
            ExpectNear({nurbs->GetControlPoint(iu, iv).x, nurbs->GetControlPoint(iu, iv).y,
                        nurbs->GetControlPoint(iu, iv).z},
                       {double(iu), double(iv), 7}, 1e-12);
            // Only the positions are replaced; the weights must stay as they were.
            EXPECT_DOUBLE_EQ(nurbs->GetWeight(iu, iv), weights[iu * nv + iv]);
        }

    // The flag true below selects the v direction, as the check on the v domain at the end shows.
    std::vector<double> knots = nurbs->GetKnots(IW_SP_V);
    std::vector<double> longer = knots;
    // A knot vector of the wrong length does not fit the degree and the number of control points,
    // so it must be refused.
    longer.push_back(5);
    EXPECT_FALSE(SetSurfaceKnots(nurbs.get(), true, longer));
    for (double& k : knots)
        k *= 2;
    ASSERT_TRUE(SetSurfaceKnots(nurbs.get(), true, knots));
    // The height ran from 0 to 1; doubling the knots stretches the parameter domain to 0 to 2.
    EXPECT_DOUBLE_EQ(nurbs->GetNaturalUVDomain().GetVInterval().GetMax(), 2);
}

struct SideWalkCase {
    // Sides 0 and 1 hold u at its first and last index, sides 2 and 3 hold v at its first and
    // last, so consecutive numbers can be opposite sides.
    int side;
    bool reversed;
    // Start, stop and step for each direction. The stop is one past the last index, so five points
    // walked backwards give 4, -1, -1. A step of 0 marks the direction that stays fixed, with stop
    // equal to start.
    int u[3], v[3];
};

TEST(BRepTransformsTest, SideWalksAndStartIndices) {
    const SideWalkCase cases[] = {
        {0, false, {0, 0, 0}, {0, 5, 1}}, {0, true, {0, 0, 0}, {4, -1, -1}}, {1, false, {3, 3, 0}, {0, 5, 1}},
        {2, false, {0, 4, 1}, {0, 0, 0}}, {3, true, {3, -1, -1}, {4, 4, 0}},
    };
    for (const SideWalkCase& c : cases) {
        int u[3], v[3];
        // The grid has 4 points in u and 5 in v, so a mix-up of the two counts changes the
        // expected numbers.
        GetSideWalk(c.side, c.reversed, 4, 5, u[0], u[1], u[2], v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(u[k], c.u[k]) << c.side << c.reversed;
            EXPECT_EQ(v[k], c.v[k]) << c.side << c.reversed;
        }
    }
    // With u running fastest, the index is iv * 4 + iu, and the four starts are corners taken
    // round the grid: 0 is (0, 0), 16 is (0, 4), 19 is (3, 4) and 3 is (3, 0).
    EXPECT_EQ(SideStartIndex(0, 4, 5), 0);
    EXPECT_EQ(SideStartIndex(1, 4, 5), 16);
    EXPECT_EQ(SideStartIndex(2, 4, 5), 19);
    EXPECT_EQ(SideStartIndex(3, 4, 5), 3);
}

TEST(BRepTransformsTest, RectangleWithNegativeWidthRunsBack) {
    BaseParamPlane<double> frame({1, 1, 1}, {1, 0, 0}, {0, 1, 0});
    BrepPtr brep(CreateRectangleBRep(frame, -2, 3));
    ASSERT_TRUE(brep);
    ASSERT_EQ(brep->GetFaceCount(), 1u);
    BoundingBox3d box;
    ASSERT_TRUE(GetBRepBoundingBox(brep.get(), box));
    // The frame starts at (1, 1, 1), so a width of -2 runs in x from 1 back to -1, and a height of
    // 3 runs in y from 1 to 4. The face is flat, so both ends in z are 1.
    ExpectNear(box.min, {-1, 1, 1}, 1e-9);
    ExpectNear(box.max, {1, 4, 1}, 1e-9);
}

// Surface points at the trim curves' middles, to compare before and after a reparameterisation.
std::vector<IwPoint3d> TrimPoints(IwFace* face) {
    std::vector<IwPoint3d> out;
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    for (IwLoopuse* loop : loops) {
        IwTArray<IwEdgeuse*> uses;
        loop->GetEdgeuses(uses);
        for (IwEdgeuse* use : uses) {
            IwPoint3d uv, p;
            // The middle is taken from the trim's own interval, then carried through the surface
            // into space. If the surface and its trims are rescaled together, this point does not
            // move even though its uv values do.
            use->GetUVTrimCurve()->EvaluatePoint(use->GetUVTrimCurve()->GetNaturalInterval().GetMid(), uv);
            face->GetSurface()->EvaluatePoint({uv.x, uv.y}, p);
            out.push_back(p);
        }
    }
    return out;
}

struct DomainCase {
    double u0, u1, v0, v1;
    bool renormalised;
};

TEST(BRepTransformsTest, FaceDomainsFarOrWideAreRenormalised) {
    // Size alone does not decide: 4000 by 4000 from the origin is kept, while the much smaller
    // 2000 to 2001, far from zero for its width, is renormalised.
    const DomainCase cases[] = {
        {0, 10000, 0, 1, true},
        {0, 4000, 0, 4000, false},
        {2000, 2001, 0, 1, true},
    };
    for (const DomainCase& c : cases) {
        BrepPtr brep = NurbsRectangleOverDomain(c.u0, c.u1, c.v0, c.v1);
        IwFace* face = brep->GetFace(0);
        // Taken before the call, which changes the face in place.
        std::vector<IwPoint3d> before = TrimPoints(face);
        ASSERT_EQ(before.size(), 4u);
        NormalizeFaceParameterization(face);
        IwExtent2d domain = face->GetSurface()->GetNaturalUVDomain();
        if (c.renormalised) {
            EXPECT_EQ(domain, IwExtent2d(0, 0, 1, 1)) << c.u0 << " " << c.u1;
            // The face's own domain has to follow the surface's; if it kept the old range, it
            // would lie outside the new 0 to 1.
            EXPECT_NEAR(face->GetUVDomain().GetUInterval().GetMax(), 1, 1e-9);
        } else {
            EXPECT_EQ(domain, IwExtent2d(c.u0, c.v0, c.u1, c.v1));
        }
        std::vector<IwPoint3d> after = TrimPoints(face);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_LT(before[i].DistanceBetween(after[i]), 1e-7) << c.u0 << " " << c.u1;
    }
}

} // namespace

namespace {

// Edge curves and vertices moved off a box are brought back onto its faces.
TEST(BRepTransformsTest, RefitBringsEdgesAndVerticesBackOntoSurfaces) {
    BrepPtr box = MakeBox(0, 0, 0, 1, 1, 1);
    // Keeps the true positions, and so must be taken before the curves and vertices are moved in
    // place.
    BrepPtr original(CopyBrep(box.get()));
    // The corner (0, 0, 0) goes to (0.1, 0.2, 0), still on the bottom but off the two side faces.
    // Its old place is the one point common to all three planes, so the refit can recover it from
    // the surfaces, which are not moved.
    IwTransform push = IwTransform::Translation({0.1, 0.2, 0});
    for (size_t i = 0; i < box->GetEdgeCount(); ++i)
        ASSERT_EQ(box->GetEdge(i)->GetCurve()->Transform(push), IW_SUCCESS);
    for (size_t i = 0; i < box->GetVertexCount(); ++i)
        box->GetVertex(i)->SetPoint(push.TransformPoint(box->GetVertex(i)->GetPoint()));

    RefitBRepToSurfaces(box.get());
    for (size_t i = 0; i < box->GetVertexCount(); ++i)
        EXPECT_LT(box->GetVertex(i)->GetPoint().DistanceBetween(original->GetVertex(i)->GetPoint()), 1e-9);
    for (size_t i = 0; i < box->GetEdgeCount(); ++i) {
        // The same interval and parameters are used for both boxes, so the refitted curve must
        // return to its place and keep its parameterisation too.
        const IwExtent1d interval = box->GetEdge(i)->GetInterval();
        for (double s : {0.0, 0.3, 1.0}) {
            IwPoint3d p, q;
            ASSERT_EQ(box->GetEdge(i)->GetCurve()->EvaluatePoint(interval.Evaluate(s), p), IW_SUCCESS);
            ASSERT_EQ(original->GetEdge(i)->GetCurve()->EvaluatePoint(interval.Evaluate(s), q), IW_SUCCESS);
            EXPECT_LT(p.DistanceBetween(q), 1e-6) << i << " " << s;
        }
    }
    EXPECT_NEAR(VolumeOf(*box), 1, 1e-6);
}

} // namespace

namespace {

// Faces keep their attributes through every kind of transform, also those rebuilt by OpenCASCADE.
TEST(BRepTransformsTest, FaceAttributesSurviveTransforms) {
    // One of each kind: a rigid move, a mirror, a uniform scale and a non-uniform scale.
    const Matrix4d matrices[] = {Matrix4d::Translation({1, 2, 3}), Matrix4d::Scale(-1, 1, 1),
                                 Matrix4d::UniformScale(3), Matrix4d::Scale(1, 2, 3)};
    for (const Matrix4d& m : matrices) {
        BrepPtr box = MakeBox(0, 0, 0, 1, 2, 3);
        // Each face gets its own bit, from 1 to 32, so a lost or doubled attribute shows in the
        // sum below.
        for (size_t i = 0; i < box->GetFaceCount(); ++i)
            box->GetFace(i)->AddAttribute(new FlagsAttribute(1u << i));
        ASSERT_TRUE(TransformIwBrep(box.get(), m));
        ASSERT_EQ(box->GetFaceCount(), 6u);
        uint32_t all = 0;
        for (size_t i = 0; i < box->GetFaceCount(); ++i) {
            auto* flags = static_cast<FlagsAttribute*>(box->GetFace(i)->FindAttribute(IW_ATTR_FLAGS));
            ASSERT_TRUE(flags) << i;
            all |= flags->GetFlags();
        }
        // 63 is 1 + 2 + 4 + 8 + 16 + 32. With six faces, each bit must have survived on one of
        // them; which face carries which bit is not tested.
        EXPECT_EQ(all, 63u);
    }
}

} // namespace

namespace {

// Kernel planes reach far beyond their faces; their faces keep their parameters and their accuracy.
TEST(BRepTransformsTest, PlaneFacesKeepTheirOwnDomain) {
    // Stands far from the origin. A NURBS face with such a far domain would be renormalised, but a
    // plane's must be left alone.
    BrepPtr box = MakeBox(5000, 0, 0, 1, 2, 3);
    for (size_t i = 0; i < box->GetFaceCount(); ++i) {
        IwFace* face = box->GetFace(i);
        // Compared as a pointer below: the surface must remain the same object and not be replaced
        // by an equal one.
        IwSurface* before = face->GetSurface();
        const IwExtent2d domain = face->GetUVDomain();
        NormalizeFaceParameterization(face);
        EXPECT_EQ(face->GetSurface(), before) << i;
        EXPECT_EQ(face->GetUVDomain(), domain) << i;
    }
}

} // namespace

namespace {

// Non-uniform maps of solids with analytic faces against the affine image of the original (its volume times
// the determinant, its surface points mapped) and against OpenCASCADE's general transform of the same
// shape (its area), on random seeded maps with shear; a second copy of the same B-rep maps the same way,
// and an edit of the B-rep in between is not forgotten.
class NonUniformMapTest : public ::testing::Test {
protected:
    static TopoDS_Shape FilletedBox() {
        TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 8, 6).Shape();
        BRepFilletAPI_MakeFillet fillet(box);
        // The explorer reaches each edge once from either adjoining face, so twice in all; the
        // fillet builder ignores an edge it already has. Rounding the edges yields curved faces
        // next to the flat ones.
        for (TopExp_Explorer x(box, TopAbs_EDGE); x.More(); x.Next())
            fillet.Add(1.0, TopoDS::Edge(x.Current()));
        return fillet.Shape();
    }
    static BrepPtr FromShape(const TopoDS_Shape& shape) {
        return BrepPtr(FromTopoDS(GetKernelContext(), shape));
    }
    // Points on the faces of the shape: the nodes of a coarse mesh.
    static std::vector<gp_Pnt> SurfacePoints(const TopoDS_Shape& shape) {
        // Meshing stores its triangles on the faces, so it works on a copy and leaves the test's
        // shape as it was.
        TopoDS_Shape copy = BRepBuilderAPI_Copy(shape).Shape();
        BRepMesh_IncrementalMesh(copy, 0.5, false, 0.5, false);
        std::vector<gp_Pnt> points;
        for (TopExp_Explorer x(copy, TopAbs_FACE); x.More(); x.Next()) {
            TopLoc_Location location;
            Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(x.Current()), location);
            if (mesh.IsNull())
                continue;
            // Nodes are numbered from 1 and given in the face's local frame, so the location has
            // to be applied. Taking each seventh node keeps the number of distance searches down.
            for (int i = 1; i <= mesh->NbNodes(); i += 7)
                points.push_back(mesh->Node(i).Transformed(location));
        }
        return points;
    }
    // Points of a face's surface over a grid of its domain, its sides (poles, apex, seams) included.
    static std::vector<IwPoint3d> DomainGrid(const IwFace* face, int n) {
        const IwExtent2d domain = face->GetUVDomain();
        std::vector<IwPoint3d> points;
        // Both ends are included, so n = 12 gives 13 by 13, or 169 points. A point that fails to
        // evaluate is left out.
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                IwPoint3d p;
                if (face->GetSurface()->EvaluatePoint({domain.GetUInterval().Evaluate(double(i) / n),
                                                       domain.GetVInterval().Evaluate(double(j) / n)},
                                                      p) == IW_SUCCESS)
                    points.push_back(p);
            }
        return points;
    }
    // The largest distance, relative to the size of the point, from the points to the face's surface over
    // its domain.
    static double WorstDistanceToSurface(const IwFace* face, const std::vector<IwPoint3d>& points) {
        const IwExtent2d domain = face->GetUVDomain();
        Handle(Geom_Surface) surface = face->GetSurface()->GetGeomSurface();
        double worst = 0;
        for (const IwPoint3d& p : points) {
            // The search is limited to the face's domain, so a point that lies merely on the
            // surface's extension is not accepted as being on the face.
            GeomAPI_ProjectPointOnSurf projection(
                gp_Pnt(p.x, p.y, p.z), surface, domain.GetUInterval().GetMin(),
                domain.GetUInterval().GetMax(), domain.GetVInterval().GetMin(),
                domain.GetVInterval().GetMax());
            // No projection found counts as an enormous distance, so it fails the test instead of
            // passing unnoticed.
            const double distance = projection.NbPoints() ? projection.LowerDistance() : 1e300;
            // Dividing by 1 plus the distance from the origin allows for rounding that grows with
            // the coordinates: at 20 units out, a miss of 2.1e-7 counts as 1e-8. The 1 keeps
            // points near the origin from being divided by almost nothing.
            worst = std::max(worst, distance / (1 + p.DistanceBetween({0, 0, 0})));
        }
        return worst;
    }
    // Each face of the image is the map of the same face of the original, both ways.
    static void ExpectFaceByFaceImage(IwBrep& original, IwBrep& image, const Matrix4d& matrix,
                                      double tolerance) {
        // Faces are paired by index, so the map must keep their order as well as their number.
        ASSERT_EQ(original.GetFaceCount(), image.GetFaceCount());
        const Matrix4d inverse = InverseOfAffine(matrix);
        for (size_t i = 0; i < original.GetFaceCount(); ++i) {
            SCOPED_TRACE("face " + std::to_string(i));
            std::vector<IwPoint3d> forward, back;
            for (const IwPoint3d& p : DomainGrid(original.GetFace(i), 12))
                forward.push_back(Apply(matrix, p));
            for (const IwPoint3d& p : DomainGrid(image.GetFace(i), 12))
                back.push_back(Apply(inverse, p));
            // Forward shows that the image covers the whole mapped face, and back shows that it
            // has nothing beyond it. Either test alone would accept a face that is too large or
            // too small.
            EXPECT_LT(WorstDistanceToSurface(image.GetFace(i), forward), tolerance);
            EXPECT_LT(WorstDistanceToSurface(original.GetFace(i), back), tolerance);
        }
    }
    static gp_Pnt ToGp(const Point3d& p) { return gp_Pnt(p.x, p.y, p.z); }
    static double DistanceTo(const TopoDS_Shape& shape, const gp_Pnt& p) {
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), shape);
        // A failed search counts as an enormous distance and so fails the comparisons that use it.
        return distance.IsDone() ? distance.Value() : 1e300;
    }
};

TEST_F(NonUniformMapTest, AnalyticSolidsMapOntoTheirExactAffineImages) {
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    } cases[] = {
        {"filleted box", FilletedBox()},
        {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 2).Shape()},
        {"cylinder", BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp_Dir(1, 1, 0)), 1.5, 4).Shape()},
        {"cone", BRepPrimAPI_MakeCone(2, 0.5, 3).Shape()},
        {"torus", BRepPrimAPI_MakeTorus(3, 1).Shape()},
        // Planes and lines only, with an inner loop and slanted faces.
        {"block with a square hole", BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(4, 3, 2).Shape(),
                                                     BRepPrimAPI_MakeBox(gp_Pnt(1, 1, -1), 1, 1, 4).Shape())
                                         .Shape()},
        {"wedge", BRepPrimAPI_MakeWedge(3, 2, 4, 1.5).Shape()},
    };
    // The fixed seed lets a failing trial be repeated. One generator serves the whole list, so
    // adding a case or a trial changes the matrices of those after it.
    std::mt19937 random(6132);
    std::uniform_real_distribution<double> entry(-0.6, 0.6), move(-20, 20);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(trial));
            // Row vectors: p' = p M. A stretch along the axes with a random shear, and a move.
            double m[3][3];
            // The diagonal starts at 0.7, 1.3 and 1.9 in the first trial and grows by 0.3 with
            // each further one; each of the nine entries then gets up to 0.6 added or taken away.
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    m[r][k] = (r == k ? 0.7 + 0.6 * r + trial * 0.3 : 0) + entry(random);
            const Matrix4d matrix(m[0][0], m[0][1], m[0][2], 0, m[1][0], m[1][1], m[1][2], 0, m[2][0],
                                  m[2][1], m[2][2], 0, move(random), move(random), move(random), 1);
            const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            // Guards the seed: the draw must be neither nearly flat nor a mirror, since the volume
            // check below divides by the determinant without taking its absolute value.
            ASSERT_GT(det, 0.05);

            BrepPtr original = FromShape(c.shape);
            ASSERT_TRUE(original);
            const double volume = VolumeOf(*original);
            // Two copies: the second maps through what the first left behind.
            for (int copyIndex = 0; copyIndex < 2; ++copyIndex) {
                BrepPtr copy(original->Copy(GetKernelContext()));
                ASSERT_TRUE(TransformIwBrep(copy.get(), matrix));
                const TopoDS_Shape& ours = ToTopoDS(*copy).m_sShape;
                EXPECT_TRUE(BRepCheck_Analyzer(ours).IsValid());
                EXPECT_TRUE(BRepFacesAreAllBSpline(copy.get()));
                // The exact image's volume, as closely as the integration of the B-spline forms goes (the
                // forms OpenCASCADE's conversion makes of whole circles are off by about 1e-7).
                EXPECT_NEAR(VolumeOf(*copy) / (volume * det), 1, 1e-7);

                gp_GTrsf stretch;
                // OpenCASCADE's transform acts on column vectors and counts from 1, so the linear
                // part is handed over transposed and the move goes into column 4.
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 3; ++k)
                        stretch.SetValue(r + 1, k + 1, m[k][r]);
                    stretch.SetValue(r + 1, 4, matrix[12 + r]);
                }
                const TopoDS_Shape theirs = BRepBuilderAPI_GTransform(c.shape, stretch, true).Shape();

                // The original's surface points, mapped, lie on ours (as on theirs: the distance search
                // may stop short near a pole of both).
                if (copyIndex == 1)
                    continue; // the same form
                double worst = 0;
                for (const gp_Pnt& p : SurfacePoints(c.shape)) {
                    const gp_Pnt q = ToGp(matrix.TransformPoint({p.X(), p.Y(), p.Z()}));
                    const double ourDistance = DistanceTo(ours, q);
                    // Their form is searched just for points that miss ours by more than 1e-9;
                    // there ours must do no worse than theirs.
                    if (ourDistance > 1e-9) {
                        EXPECT_LT(ourDistance, DistanceTo(theirs, q) + 1e-9);
                    }
                    worst = std::max(worst, ourDistance);
                }
                // An upper limit that holds even where the searches on both forms stop short.
                EXPECT_LT(worst, 1e-4);
            }
        }
    }
}

TEST_F(NonUniformMapTest, CurvedFacesTakeTheirExactRationalFormsInPlace) {
    const double degrees = M_PI / 180;
    // The axis is not parallel to any coordinate axis, so a form that is right just for upright
    // surfaces would fail.
    const gp_Ax2 tilted(gp_Pnt(1, -2, 0.5), gp_Dir(0.3, -0.2, 1));
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    } cases[] = {
        {"partial cylinder", BRepPrimAPI_MakeCylinder(tilted, 1.5, 3, 130 * degrees).Shape()},
        {"cone to its apex", BRepPrimAPI_MakeCone(tilted, 2, 0, 3).Shape()},
        {"partial truncated cone", BRepPrimAPI_MakeCone(tilted, 1.5, 0.5, 2, 200 * degrees).Shape()},
        {"sphere with its poles", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 2).Shape()},
        {"zone of a sphere", BRepPrimAPI_MakeSphere(tilted, 2, -0.5, 1.1, 250 * degrees).Shape()},
        {"trimmed torus", BRepPrimAPI_MakeTorus(tilted, 3, 1, -1.0, 2.0, 200 * degrees).Shape()},
        {"filleted box", FilletedBox()},
    };
    std::mt19937 random(61320);
    std::uniform_real_distribution<double> factor(0.3, 3), angle(-M_PI, M_PI), move(-20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrepPtr original = FromShape(c.shape);
        ASSERT_TRUE(original);
        const double volume = VolumeOf(*original);

        // The forms alone change no point.
        BrepPtr formed(original->Copy(GetKernelContext()));
        ASSERT_TRUE(MakeRationalFaceForms(formed.get()));
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*formed).m_sShape).IsValid());
        for (size_t i = 0; i < formed->GetFaceCount(); ++i) {
            const IwSurface* surface = formed->GetFace(i)->GetSurface();
            // Flat faces may stay planes in this step; the curved ones must have become B-splines.
            EXPECT_TRUE(surface->IsKindOf(IW_PLANE) || surface->IsKindOf(IW_BSPLINE_SURFACE)) << i;
        }
        // As closely as the integration of rational forms goes.
        EXPECT_NEAR(VolumeOf(*formed) / volume, 1, 1e-7);
        // Compared with the identity as the map, so the forms must cover the same points in both
        // directions.
        ExpectFaceByFaceImage(*original, *formed, Matrix4d(), 1e-9);

        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(trial);
            // Factors along the axes of a turned frame (the second trial mirrors too); then a move.
            const double sx = factor(random) * (trial == 1 ? -1 : 1), sy = factor(random),
                         sz = factor(random);
            // The angle is drawn in radians; dividing by the radians in a degree suits RotationZ,
            // while RotationX takes it as it is.
            const Matrix4d turn = Then(RotationZ(angle(random) / degrees), RotationX(angle(random)));
            const Matrix4d back = InverseOfAffine(turn);
            // Turning back, scaling and turning again scales along the axes of the turned frame,
            // so the matrix is in general not diagonal. The two turns cancel in the determinant,
            // leaving sx * sy * sz.
            const Matrix4d matrix = Then(Then(Then(back, Matrix4d::Scale(sx, sy, sz)), turn),
                                         Matrix4d::Translation({move(random), move(random), move(random)}));
            BrepPtr copy(original->Copy(GetKernelContext()));
            ASSERT_TRUE(TransformIwBrep(copy.get(), matrix));
            EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*copy).m_sShape).IsValid());
            EXPECT_TRUE(BRepFacesAreAllBSpline(copy.get()));
            // The absolute value is for the second trial, whose sx is negative.
            EXPECT_NEAR(VolumeOf(*copy) / (volume * std::abs(sx * sy * sz)), 1, 1e-7);
            ExpectFaceByFaceImage(*original, *copy, matrix, 1e-8);
        }
    }
}

// A sheet of 2.5 radians of a cylinder whose lower arc is split at 1 radian: arcs of 1 and 1.5 radians
// against the face's two of 1.25.
TopoDS_Shape CylinderSheetWithSplitArc() {
    Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), 1);
    const gp_Circ bottom(gp::XOY(), 1), top(gp_Ax2(gp_Pnt(0, 0, 3), gp::DZ()), 1);
    const auto at = [](double u, double z) { return gp_Pnt(std::cos(u), std::sin(u), z); };
    BRepBuilderAPI_MakeWire wire;
    // The wire runs along the two lower arcs, up at 2.5 radians, back along the reversed upper arc
    // and down at 0, so each edge begins where the one before it ends.
    wire.Add(BRepBuilderAPI_MakeEdge(bottom, 0, 1).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(bottom, 1, 2.5).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(at(2.5, 0), at(2.5, 3)).Edge());
    wire.Add(TopoDS::Edge(BRepBuilderAPI_MakeEdge(top, 0, 2.5).Edge().Reversed()));
    wire.Add(BRepBuilderAPI_MakeEdge(at(0, 3), at(0, 0)).Edge());
    // The edges are made from curves in space, without curves in the cylinder's parameters;
    // ShapeFix completes the face before it is used.
    ShapeFix_Shape fix(BRepBuilderAPI_MakeFace(cylinder, wire.Wire()).Face());
    fix.Perform();
    return fix.Shape();
}

TEST_F(NonUniformMapTest, TrimsWithNoExactFormHereLeaveTheBRepAsItWas) {
    // A cylinder cut on a slant: the ellipse's trim on the cylinder is a B-spline, not a line.
    gp_Trsf tilt;
    tilt.SetRotation(gp::OY(), 0.4);
    // The slab's lower plane, tilted by 0.4 radians, meets the cylinder of radius 1 at heights
    // from about 1.75 to 2.59. It therefore takes off the whole top at 4 and leaves the base
    // untouched, with one slanted ellipse between them.
    const TopoDS_Shape slab = BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 2), 10, 10, 10).Shape().Moved(tilt);
    struct Case {
        const char* what;
        TopoDS_Shape shape;
        bool solid;
    } cases[] = {
        {"slanted cut of a cylinder", BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(1, 4).Shape(), slab).Shape(),
         true},
        {"arcs that break elsewhere", CylinderSheetWithSplitArc(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BRepCheck_Analyzer(c.shape).IsValid());
        BrepPtr brep = FromShape(c.shape);
        ASSERT_TRUE(brep);
        ASSERT_TRUE(BRepCheck_Analyzer(ToTopoDS(*brep).m_sShape).IsValid());
        const double volume = c.solid ? VolumeOf(*brep) : 0;
        // Surfaces and trims are kept as pointers, so a refused conversion must leave the very
        // same objects in place and not equal copies.
        std::vector<const IwSurface*> surfaces;
        std::vector<IwExtent1d> intervals;
        std::vector<const IwCurve*> trims;
        IwTArray<IwEdge*> edges;
        brep->GetEdges(edges);
        for (size_t i = 0; i < brep->GetFaceCount(); ++i)
            surfaces.push_back(brep->GetFace(i)->GetSurface());
        for (IwEdge* edge : edges) {
            intervals.push_back(edge->GetInterval());
            for (size_t k = 0; k < edge->GetEdgeuseCount(); ++k)
                trims.push_back(edge->GetEdgeuse(k)->GetUVTrimCurve());
        }
        // All or nothing: a refusal must come before any face, edge interval or trim has been
        // changed, which the comparisons below test.
        ASSERT_FALSE(MakeRationalFaceForms(brep.get()));
        for (size_t i = 0; i < brep->GetFaceCount(); ++i)
            EXPECT_EQ(brep->GetFace(i)->GetSurface(), surfaces[i]) << i;
        // Runs on across the edges, so this walk must visit the edges and their uses in the same
        // order as the one that filled trims.
        size_t k = 0;
        for (size_t e = 0; e < edges.GetSize(); ++e) {
            EXPECT_TRUE(edges[e]->GetInterval() == intervals[e]) << e;
            for (size_t u = 0; u < edges[e]->GetEdgeuseCount(); ++u)
                EXPECT_EQ(edges[e]->GetEdgeuse(u)->GetUVTrimCurve(), trims[k++]) << e;
        }
        // The map still goes through, by the general conversion.
        ASSERT_TRUE(TransformIwBrep(brep.get(), Matrix4d::Scale(2, 0.5, 3)));
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*brep).m_sShape).IsValid());
        if (c.solid) {
            // The determinant of Scale(2, 0.5, 3) is 3.
            EXPECT_NEAR(VolumeOf(*brep) / (3 * volume), 1, 1e-6);
        }
    }
}

TEST_F(NonUniformMapTest, CircleTrimsOnPlanesFollowTheirEdgesParameter) {
    // Planes only, but bounded by circles and an ellipse: the trims must take the parameter the edges'
    // curves have once mapped.
    const gp_Ax2 tilted(gp_Pnt(1, -2, 0.5), gp_Dir(0.3, -0.2, 1));
    const TopoDS_Shape disk =
        BRepBuilderAPI_MakeFace(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(tilted, 2)).Edge()).Wire())
            .Face();
    // Part of an ellipse with half axes 3 and 1, closed by a chord. The chord's ends use the
    // ellipse's own formula at 2.9 and 0.3, so the two edges meet.
    const TopoDS_Shape arc =
        BRepBuilderAPI_MakeFace(
            BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Elips(gp::XOY(), 3, 1), 0.3, 2.9).Edge(),
                                    BRepBuilderAPI_MakeEdge(gp_Pnt(3 * std::cos(2.9), std::sin(2.9), 0),
                                                            gp_Pnt(3 * std::cos(0.3), std::sin(0.3), 0))
                                        .Edge())
                .Wire())
            .Face();
    for (const TopoDS_Shape& shape : {disk, arc}) {
        BrepPtr brep = FromShape(shape);
        ASSERT_TRUE(brep);
        // Copied before the map, to serve as the source in the face comparison.
        BrepPtr original(brep->Copy(GetKernelContext()));
        const Matrix4d matrix = Matrix4d::Scale(2, 0.5, 3);
        ASSERT_TRUE(TransformIwBrep(brep.get(), matrix));
        EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*brep).m_sShape).IsValid());
        ExpectFaceByFaceImage(*original, *brep, matrix, 1e-9);
        // Edge and trim agree at the same parameters.
        IwTArray<IwEdge*> edges;
        brep->GetEdges(edges);
        for (IwEdge* edge : edges) {
            const IwEdgeuse* use = edge->GetPrimaryEdgeuse();
            for (int i = 0; i <= 16; ++i) {
                // One parameter goes to both the edge's curve and its trim, so tracing the same
                // path at another speed fails. The speeds do differ between forms: a quarter
                // circle as a rational quadratic is at about 21.6 degrees a quarter of the way
                // through, not 22.5.
                const double t = edge->GetInterval().Evaluate(i / 16.0);
                IwPoint3d p, uv, q;
                ASSERT_EQ(edge->GetCurve()->EvaluatePoint(t, p), IW_SUCCESS);
                ASSERT_EQ(use->GetUVTrimCurve()->EvaluatePoint(t, uv), IW_SUCCESS);
                ASSERT_EQ(use->GetFace()->GetSurface()->EvaluatePoint({uv.x, uv.y}, q), IW_SUCCESS);
                EXPECT_LT(p.DistanceBetween(q), 1e-9) << t;
            }
        }
    }
}

TEST_F(NonUniformMapTest, AnEditBetweenTwoMapsIsNotForgotten) {
    BrepPtr original(FromShape(BRepPrimAPI_MakeSphere(1).Shape()));
    const Matrix4d stretch = Matrix4d::Scale(2, 1, 1);
    BrepPtr first(original->Copy(GetKernelContext()));
    // Maps a copy first, so that anything remembered for the original's geometry exists before the
    // original is moved.
    ASSERT_TRUE(TransformIwBrep(first.get(), stretch));
    // Moved in place between the two maps.
    ASSERT_TRUE(TransformIwBrep(original.get(), Matrix4d::Translation({5, 0, 0})));
    BrepPtr second(original->Copy(GetKernelContext()));
    ASSERT_TRUE(TransformIwBrep(second.get(), stretch));
    BoundingBox3d a, b;
    ASSERT_TRUE(GetBRepBoundingBox(first.get(), a));
    ASSERT_TRUE(GetBRepBoundingBox(second.get(), b));
    // The first result must stay where it was, although the original has been moved since.
    ExpectNear(a.min, {-2, -1, -1}, 1e-6);
    // The moved sphere spans 4 to 6 in x, and the stretch about the origin doubles that to 8 to
    // 12. A form remembered from before the move would give -2 to 2 again.
    ExpectNear(b.min, {8, -1, -1}, 1e-6);
    ExpectNear(b.max, {12, 1, 1}, 1e-6);
    EXPECT_NEAR(VolumeOf(*second) / (8 * M_PI / 3), 1, 1e-6);
}

} // namespace
