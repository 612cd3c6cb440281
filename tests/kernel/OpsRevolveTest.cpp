// Profiles turned about an axis by IwPrimitiveCreation, checked against OpenCASCADE's sweep of the same
// curves: validity, entity counts, area, and the flux integral that tells the faces' sides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>

#include "CurveTestShapes.h"
#include "TopoTestShapes.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwSurfOfRevolution.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwFace.h"

namespace {

using test_curves::CurvePtr;
using test_curves::MakeCurve;
using BrepPtr = std::unique_ptr<IwBrep>;

// A place for the profile drawn in the xz plane about the z axis: (x, z) goes to origin + x X + z Z.
struct Frame {
    IwPoint3d origin{0, 0, 0};
    IwVector3d x{1, 0, 0}, z{0, 0, 1};
    IwPoint3d At(double px, double pz) const { return origin + x * px + z * pz; }
};

Frame RandomFrame(std::mt19937& rng) {
    std::uniform_real_distribution<double> c(-5, 5), d(-1, 1);
    Frame f;
    f.origin = IwPoint3d(c(rng), c(rng), c(rng));
    IwVector3d z(d(rng), d(rng), d(rng) + 2);
    z.Unitize();
    IwVector3d x = IwVector3d(d(rng) + 2, d(rng), d(rng)).Cross(z);
    x.Unitize();
    f.x = x, f.z = z;
    return f;
}

// The profile's curves, owned.
struct Profile {
    std::string what;
    std::vector<CurvePtr> curves;
    IwTArray<IwCurve*> List() const {
        IwTArray<IwCurve*> out;
        for (const CurvePtr& c : curves)
            out.Add(c.get());
        return out;
    }
};

// Lines through the points (x, z) in order; closed joins the last to the first.
Profile Polyline(const std::string& what, const Frame& f, const std::vector<std::pair<double, double>>& pts,
                 bool closed = false) {
    Profile p{what, {}};
    const size_t n = pts.size();
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        p.curves.push_back(MakeCurve({f.At(a.first, a.second), f.At(b.first, b.second)}, 1));
    }
    return p;
}

// An arc in the xz plane about (cx, cz) from angle a0 to a1 (degrees, from +x towards +z).
CurvePtr Arc(const Frame& f, double cx, double cz, double r, double a0, double a1) {
    return CurvePtr(new IwCircle(GetKernelContext(), f.At(cx, cz), f.x, f.z, a0, a1, r));
}

BRepPrimAPI_MakeRevol* PeerSweep(const Profile& profile, const Frame& f, double angle) {
    BRepBuilderAPI_MakeWire wire;
    for (const CurvePtr& c : profile.curves) {
        const IwExtent1d t = c->GetNaturalInterval();
        wire.Add(BRepBuilderAPI_MakeEdge(c->GetGeomCurve(), t.GetMin(), t.GetMax()).Edge());
    }
    gp_Vec axis = f.z.ToVec();
    if (angle < 0)
        axis.Reverse();
    const double radians = std::abs(angle) >= 360 ? 2 * M_PI : std::abs(angle) * M_PI / 180;
    return new BRepPrimAPI_MakeRevol(wire.Wire(), gp_Ax1(f.origin.ToPnt(), gp_Dir(axis)), radians);
}

struct Measures {
    double area = 0, flux = 0; // flux: the volume integral over the faces as they face, about the origin
};
Measures MeasuresOf(const TopoDS_Shape& shape) {
    Measures m;
    GProp_GProps surface, volume;
    BRepGProp::SurfaceProperties(shape, surface, 1e-9);
    BRepGProp::VolumeProperties(shape, volume, 1e-9, Standard_False);
    m.area = surface.Mass(), m.flux = volume.Mass();
    return m;
}

size_t FacesOfRevolution(const IwBrep& brep) {
    size_t n = 0;
    for (size_t i = 0; i < brep.GetFaceCount(); ++i)
        n += brep.GetFace(i)->GetSurface()->IsKindOf(IW_SURF_OF_REVOLUTION) ? 1 : 0;
    return n;
}

// How a profile is swept: in our records, with the peer's entity counts, or where the peer's sweep makes
// an invalid shape, or not taken by our construction and left to the peer's sweep.
enum class Built { Ours, OursWherePeerIsInvalid, ByPeer };

// Ours against the peer's: each face on the same side, the same area, all valid; the same faces, edges
// and vertices unless the peer's shape is invalid.
void ExpectLikePeer(const Profile& profile, const Frame& f, double angle, Built built) {
    SCOPED_TRACE(profile.what + ", angle " + std::to_string(angle));
    BrepPtr ours(new IwBrep(GetKernelContext()));
    const IwStatus status =
        IwPrimitiveCreation(ours.get()).CreateRotationalSweep(profile.List(), f.origin, f.z, angle, 1, 0);
    std::unique_ptr<BRepPrimAPI_MakeRevol> peer;
    try {
        peer.reset(PeerSweep(profile, f, angle));
    } catch (const Standard_Failure&) {
    }
    if (!peer || !peer->IsDone()) {
        EXPECT_NE(status, IW_SUCCESS);
        return;
    }
    ASSERT_EQ(status, IW_SUCCESS);
    EXPECT_EQ(FacesOfRevolution(*ours), built == Built::ByPeer ? 0 : ours->GetFaceCount());
    EXPECT_EQ(BRepCheck_Analyzer(peer->Shape()).IsValid(), built != Built::OursWherePeerIsInvalid);
    BrepPtr reference(FromTopoDS(GetKernelContext(), peer->Shape()));
    ASSERT_TRUE(reference);
    EXPECT_EQ(topotest::CheckLinks(*ours), "");
    EXPECT_EQ(ours->GetFaceCount(), reference->GetFaceCount());
    if (built != Built::OursWherePeerIsInvalid) {
        EXPECT_EQ(topotest::CountsOf(*ours), topotest::CountsOf(*reference));
    }
    const TopoDS_Shape& shape = ToTopoDS(*ours).m_sShape;
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    const Measures a = MeasuresOf(shape), b = MeasuresOf(peer->Shape());
    EXPECT_NEAR(a.area, b.area, 1e-7 * b.area);
    EXPECT_NEAR(a.flux, b.flux, 1e-7 * (std::abs(b.flux) + b.area));
}

TEST(OpsRevolve, ProfilesTurnLikeOpenCascadesSweepOnRandomAxes) {
    std::mt19937 rng(35104);
    std::uniform_real_distribution<double> radius(0.3, 4), height(-3, 3), turn(5, 355);
    for (int trial = 0; trial < 6; ++trial) {
        const Frame f = trial == 0 ? Frame() : RandomFrame(rng);
        const double r0 = radius(rng), r1 = radius(rng), r2 = radius(rng), z0 = height(rng);
        std::vector<Profile> profiles;
        profiles.push_back(Polyline("open polyline off the axis", f,
                                    {{r0, z0}, {r1, z0 + 1}, {r2, z0 + 1.5}, {r0, z0 + 3}}));
        profiles.push_back(Polyline("from the axis round to the axis", f,
                                    {{0, z0}, {r0, z0}, {r1, z0 + 2}, {r2, z0 + 2.5}, {0, z0 + 3}}));
        profiles.push_back(Polyline("closed polygon off the axis", f,
                                    {{r0, z0}, {r0 + 1, z0}, {r0 + 1.5, z0 + 1}, {r0, z0 + 2}}, true));
        Profile spline{"cubic from the axis and a line on", {}};
        spline.curves.push_back(MakeCurve(
            {f.At(0, z0), f.At(r0, z0 + 0.5), f.At(r1, z0 + 1), f.At(r2, z0 + 2), f.At(r1, z0 + 3)}, 3));
        spline.curves.push_back(MakeCurve({f.At(r1, z0 + 3), f.At(r1 + 1, z0 + 4)}, 1));
        profiles.push_back(std::move(spline));
        Profile rational{"rational cubic off the axis", {}};
        rational.curves.push_back(
            MakeCurve({f.At(r0, z0), f.At(r1 + 1, z0 + 1), f.At(r2, z0 + 2), f.At(r0 + 0.5, z0 + 3)}, 3, 0, 2,
                      {1, 0.5, 2, 1}));
        profiles.push_back(std::move(rational));
        Profile sphere{"half circle from the axis to the axis", {}};
        sphere.curves.push_back(Arc(f, 0, z0, r0, -90, 90));
        profiles.push_back(std::move(sphere));
        Profile torus{"circle off the axis", {}};
        torus.curves.push_back(Arc(f, r0 + 1.5, z0, 1, 0, 360));
        profiles.push_back(std::move(torus));
        for (const Profile& profile : profiles)
            for (double angle : {360.0, turn(rng), -turn(rng), 540.0, -360.0})
                ExpectLikePeer(profile, f, angle, Built::Ours);
    }
}

// A vertex inside the chain on the axis gives the faces meeting there one degenerate edge (the peer's
// sweep makes an invalid shape of it). Profiles our construction does not take go through the peer's
// sweep, with its checks against the axis: a curve crossing the axis is refused, and so is one touching
// it inside itself; curves that do not follow one another make sheets of their own.
TEST(OpsRevolve, ProfilesMeetingTheAxisAndOthers) {
    const Frame f;
    const Profile touching =
        Polyline("a vertex inside the chain on the axis", f, {{1, 0}, {0, 1}, {1, 2}, {1, 3}});
    const Profile crossing = Polyline("a line crossing the axis", f, {{-1, 0}, {3, 4}});
    Profile inside{"a curve touching the axis inside itself", {}};
    inside.curves.push_back(MakeCurve({f.At(1, 0), f.At(-1, 1), f.At(1, 2)}, 2));
    for (double angle : {360.0, 120.0}) {
        ExpectLikePeer(touching, f, angle, Built::OursWherePeerIsInvalid);
        ExpectLikePeer(crossing, f, angle, Built::ByPeer);
        ExpectLikePeer(inside, f, angle, Built::ByPeer);
    }
    // Two lines that do not meet: two sheets.
    Profile apart{"two separate lines", {}};
    apart.curves.push_back(MakeCurve({f.At(1, 0), f.At(2, 1)}, 1));
    apart.curves.push_back(MakeCurve({f.At(3, 0), f.At(3, 2)}, 1));
    BrepPtr brep(new IwBrep(GetKernelContext()));
    ASSERT_EQ(IwPrimitiveCreation(brep.get()).CreateRotationalSweep(apart.List(), f.origin, f.z, 90, 1, 0),
              IW_SUCCESS);
    EXPECT_EQ(brep->GetFaceCount(), 2u);
    EXPECT_EQ(FacesOfRevolution(*brep), 0u);
    EXPECT_TRUE(BRepCheck_Analyzer(ToTopoDS(*brep).m_sShape).IsValid());
}

// Random polylines, some crossing the axis, some from or to it, some closed, turned by random angles
// either way: whatever our construction takes is valid and turns as the peer's sweep does; the rest goes to
// the peer's sweep, and what makes no face there makes nothing.
TEST(OpsRevolve, RandomPolylinesTurnAsThePeerWhereverTheyAreTaken) {
    std::mt19937 rng(35141);
    std::uniform_real_distribution<double> x(-0.5, 4), z(-3, 3), turn(-400, 400);
    int taken = 0;
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(trial);
        const Frame f = RandomFrame(rng);
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 2 + trial % 4; ++i)
            points.push_back({x(rng), z(rng)});
        if (trial % 3 == 0)
            points.front().first = 0;
        if (trial % 5 == 0)
            points.back().first = 0;
        const Profile profile = Polyline("random", f, points, trial % 7 == 0);
        double angle = turn(rng);
        if (std::abs(angle) < 1)
            angle = 10;
        BrepPtr ours(new IwBrep(GetKernelContext()));
        const IwStatus status =
            IwPrimitiveCreation(ours.get()).CreateRotationalSweep(profile.List(), f.origin, f.z, angle, 1, 0);
        std::unique_ptr<BRepPrimAPI_MakeRevol> peer;
        try {
            peer.reset(PeerSweep(profile, f, angle));
        } catch (const Standard_Failure&) {
        }
        const bool peerMade = peer && peer->IsDone() && TopExp_Explorer(peer->Shape(), TopAbs_FACE).More();
        if (status != IW_SUCCESS) {
            EXPECT_FALSE(peerMade);
            continue;
        }
        const TopoDS_Shape& shape = ToTopoDS(*ours).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        if (FacesOfRevolution(*ours) == 0)
            continue;
        ++taken;
        EXPECT_EQ(topotest::CheckLinks(*ours), "");
        ASSERT_TRUE(peerMade);
        if (!BRepCheck_Analyzer(peer->Shape()).IsValid())
            continue;
        const Measures a = MeasuresOf(shape), b = MeasuresOf(peer->Shape());
        EXPECT_NEAR(a.area, b.area, 1e-7 * b.area);
        EXPECT_NEAR(a.flux, b.flux, 1e-7 * (std::abs(b.flux) + b.area));
    }
    EXPECT_GT(taken, 60);
}

// A second sweep into the same B-rep adds its faces to those already there.
TEST(OpsRevolve, ASweepIntoAFilledBrepAddsItsFaces) {
    const Frame f;
    BrepPtr brep(new IwBrep(GetKernelContext()));
    IwPrimitiveCreation creation(brep.get());
    const Profile first = Polyline("side", f, {{2, 0}, {2, 3}});
    const Profile second = Polyline("ring", f, {{4, 0}, {5, 0}, {5, 1}, {4, 1}}, true);
    ASSERT_EQ(creation.CreateRotationalSweep(first.List(), f.origin, f.z, 360, 1, 0), IW_SUCCESS);
    ASSERT_EQ(creation.CreateRotationalSweep(second.List(), f.origin, f.z, 360, 1, 0), IW_SUCCESS);
    EXPECT_EQ(brep->GetFaceCount(), 5u);
    const Measures m = MeasuresOf(ToTopoDS(*brep).m_sShape);
    EXPECT_NEAR(m.area, 2 * M_PI * 2 * 3 + 2 * M_PI * (4 + 5) + M_PI * (25 - 16) * 2, 1e-9 * m.area);
}

} // namespace
