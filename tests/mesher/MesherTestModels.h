// B-reps for the mesher's tests and benchmark, made with OpenCASCADE and brought into the kernel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

namespace mesher_models {

// Builds OpenCASCADE shapes from primitives, booleans, fillets, lofts and prisms, covering planes,
// curved faces, seams, trimmed holes and one very large control net. TableModels pairs names with
// functions, so a caller picks an entry and the shape is built when its make is called. The plate
// and the loft double as parts of larger models. Nothing is cached or shared between calls, and a
// caller must convert the returned shape to a kernel B-rep itself.
inline TopoDS_Shape PlateWithHoles(int nx, int ny, double pitch = 10) {
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), nx * pitch, ny * pitch, 2).Shape();
    TopTools_ListOfShape tools;
    // Each drill runs from z = -1 to 3 through a plate from 0 to 2, so its ends never coincide
    // with the plate's faces. With a pitch of 10 the radius is 3, leaving 4 between neighbouring
    // holes.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            tools.Append(
                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt((i + 0.5) * pitch, (j + 0.5) * pitch, -1), gp::DZ()),
                                         pitch * 0.3, 4)
                    .Shape());
    TopTools_ListOfShape args;
    args.Append(plate);
    // All holes go into one boolean as a list of tools. This form of the cut does nothing until
    // Build, so arguments and tools must be set before it.
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(args);
    cut.SetTools(tools);
    cut.Build();
    return cut.Shape();
}

inline TopoDS_Shape FilletedBox() {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    // The explorer reaches an edge through each face that holds it, so the 12 edges come up 24
    // times. A radius of 1.5 at both ends leaves 7 of each 10 long side flat.
    for (TopExp_Explorer x(box, TopAbs_EDGE); x.More(); x.Next())
        fillet.Add(1.5, TopoDS::Edge(x.Current()));
    return fillet.Shape();
}

inline TopoDS_Shape LoftOfThreeCircles() {
    // The flags ask for a solid with a smooth surface rather than ruled bands. Sections are joined
    // in the order added, here from z = 0 up to 20.
    BRepOffsetAPI_ThruSections loft(true, false);
    const double radii[3] = {5, 8, 4};
    for (int k = 0; k < 3; ++k) {
        gp_Circ c(gp_Ax2(gp_Pnt(0, 0, 10.0 * k), gp::DZ()), radii[k]);
        loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c)).Wire());
    }
    loft.Build();
    return loft.Shape();
}

// A prism over a closed B-spline curve of 1300 control points: its side face has a net of 2600 points,
// its caps are plain planes.
inline TopoDS_Shape LargeNetPrism() {
    const int n = 1300;
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 1; i <= n; ++i) {
        double a = 2 * M_PI * (i - 1) / (n - 1);
        double r = 5 + 0.5 * std::sin(7 * a);
        poles(i) = gp_Pnt(r * std::cos(a), r * std::sin(a), 0);
    }
    // At the last pole the sine of 2 pi is not exactly 0 in floating point, so the first pole is
    // copied to close the curve exactly.
    poles(n) = poles(1);
    // 1300 poles of degree 3 need 1298 distinct knots: 1296 inner ones plus 4 at each end make
    // 1304, the pole count plus 4.
    int distinct = n - 3 + 1;
    TColStd_Array1OfReal knots(1, distinct);
    TColStd_Array1OfInteger mults(1, distinct);
    for (int k = 1; k <= distinct; ++k) {
        knots(k) = double(k - 1);
        mults(k) = (k == 1 || k == distinct) ? 4 : 1;
    }
    Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, 3);
    TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(curve)).Wire();
    TopoDS_Face base = BRepBuilderAPI_MakeFace(wire, true).Face();
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 3)).Shape();
}

// One plate has 6 flat faces and 100 hole walls, so ten copies give 1060 faces.
inline TopoDS_Shape ThousandFaceModel() {
    TopoDS_Shape plate = PlateWithHoles(10, 10);
    BRep_Builder b;
    TopoDS_Compound all;
    b.MakeCompound(all);
    for (int k = 0; k < 10; ++k) {
        gp_Trsf t;
        // Plates are 2 thick and 5 apart, so they never touch. The copy flag below gives each its
        // own geometry.
        t.SetTranslation(gp_Vec(0, 0, 5.0 * k));
        b.Add(all, BRepBuilderAPI_Transform(plate, t, true).Shape());
    }
    return all;
}

struct Model {
    std::string name;
    std::function<TopoDS_Shape()> make;
};

inline std::vector<Model> TableModels() {
    return {
        {"box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }},
        {"cylinder", [] { return BRepPrimAPI_MakeCylinder(5, 10).Shape(); }},
        {"sphere", [] { return BRepPrimAPI_MakeSphere(7).Shape(); }},
        {"torus", [] { return BRepPrimAPI_MakeTorus(10, 3).Shape(); }},
        {"two holes", [] { return PlateWithHoles(2, 1); }},
        {"filleted box", FilletedBox},
        {"loft", LoftOfThreeCircles},
        {"sphere cut by box",
         [] {
             // The box corner at (-2, -3, -1) lies about 3.7 from the centre, inside the radius of
             // 7, so three flat faces meet within the sphere.
             return BRepAlgoAPI_Cut(BRepPrimAPI_MakeSphere(7).Shape(),
                                    BRepPrimAPI_MakeBox(gp_Pnt(-2, -3, -1), 20, 20, 20).Shape())
                 .Shape();
         }},
        {"cylinder through box",
         [] {
             // The tilted cylinder starts at z = -3 and ends near 6.8, so it sticks out of the
             // box, which spans 0 to 4, on both sides.
             return BRepAlgoAPI_Fuse(
                        BRepPrimAPI_MakeBox(gp_Pnt(-5, -5, 0), 10, 10, 4).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(1, 0.5, -3), gp_Dir(0.2, 0.1, 1)), 2.5, 10)
                            .Shape())
                 .Shape();
         }},
        {"large net prism", LargeNetPrism},
        {"drilled torus and loft",
         [] {
             // The drill is centred on the tube and runs from z = -5 to 5, clear of the tube's -3
             // to 3.
             TopoDS_Shape torus =
                 BRepAlgoAPI_Cut(
                     BRepPrimAPI_MakeTorus(10, 3).Shape(),
                     BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 0, -5), gp::DZ()), 1.5, 10).Shape())
                     .Shape();
             TopoDS_Shape loft =
                 BRepAlgoAPI_Cut(
                     LoftOfThreeCircles(),
                     BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-10, 0, 9), gp::DX()), 1.2, 20).Shape())
                     .Shape();
             // The compound groups the two solids without any boolean between them.
             BRep_Builder b;
             TopoDS_Compound both;
             b.MakeCompound(both);
             b.Add(both, torus);
             b.Add(both, loft);
             return TopoDS_Shape(both);
         }},
    };
}

} // namespace mesher_models
