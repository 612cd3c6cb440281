// The UV domain a face read from OpenCASCADE gets is the box of its outer wire's UV curves: arcs count by
// their ends and by the points where they turn, wherever the arc starts and however its axes lie.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools.hxx>
#include <ElCLib.hxx>
#include <Geom_Plane.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "kernel/IwContext.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

struct ArcCase {
    const char* szName;
    gp_Ax2 axis;   // the circle's frame (its x direction is where the angle starts)
    double a0, a1; // the arc; the chord closes the wire (a full circle needs none)
    bool bChord;
};

TEST(TopoFaceDomainTest, ArcWiresBoundTheDomainExactly) {
    const gp_Dir z(0, 0, 1);
    const ArcCase cases[] = {
        {"full circle", gp_Ax2(gp_Pnt(1, 2, 0), z, gp_Dir(1, 0, 0)), 0, 2 * M_PI, false},
        {"full circle, turned frame", gp_Ax2(gp_Pnt(-3, 1, 0), z, gp_Dir(1, 1, 0)), 0, 2 * M_PI, false},
        {"half disc over the top", gp_Ax2(gp_Pnt(0, 0, 0), z, gp_Dir(1, 0, 0)), 0, M_PI, true},
        {"arc across the x axis", gp_Ax2(gp_Pnt(0, 0, 0), z, gp_Dir(1, 0, 0)), -0.5, 0.5, true},
        {"arc of a reversed frame", gp_Ax2(gp_Pnt(2, 0, 0), gp_Dir(0, 0, -1), gp_Dir(0, 1, 0)), 0.3, 2.5,
         true},
        {"small arc between turns", gp_Ax2(gp_Pnt(0, 0, 0), z, gp_Dir(1, 0, 0)), 0.2, 1.2, true},
    };
    IwContext& ctx = GetKernelContext();
    for (const ArcCase& c : cases) {
        gp_Circ circ(c.axis, 2.5);
        BRepBuilderAPI_MakeWire mkWire(BRepBuilderAPI_MakeEdge(circ, c.a0, c.a1).Edge());
        if (c.bChord)
            mkWire.Add(BRepBuilderAPI_MakeEdge(ElCLib::Value(c.a1, circ), ElCLib::Value(c.a0, circ)).Edge());
        ASSERT_TRUE(mkWire.IsDone()) << c.szName;
        TopoDS_Face F = BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), mkWire.Wire()).Face();
        double u0, u1, v0, v1;
        BRepTools::UVBounds(F, u0, u1, v0, v1);
        std::unique_ptr<IwBrep> pBrep(FromTopoDS(ctx, F));
        ASSERT_TRUE(pBrep && pBrep->GetFaceCount() == 1) << c.szName;
        const IwExtent2d& d = pBrep->GetFace(0)->GetUVDomain();
        EXPECT_NEAR(d.GetUInterval().GetMin(), u0, 1e-9) << c.szName;
        EXPECT_NEAR(d.GetUInterval().GetMax(), u1, 1e-9) << c.szName;
        EXPECT_NEAR(d.GetVInterval().GetMin(), v0, 1e-9) << c.szName;
        EXPECT_NEAR(d.GetVInterval().GetMax(), v1, 1e-9) << c.szName;
    }
}

} // namespace
