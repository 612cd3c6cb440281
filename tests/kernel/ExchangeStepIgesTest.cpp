// STEP and IGES translators: files written by OpenCASCADE's writers, real-world files, bad files.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_CartesianPoint.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESData_LevelListEntity.hxx>
#include <IGESGraph_Color.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>

#include "ExchangeTestSupport.h"
#include "kernel/exchange/HwUnits.h"

using namespace exchangetest;

namespace {

struct StepPart {
    TopoDS_Shape shape;
    std::string name;
    bool hasColor;
    Quantity_Color color;
    bool visible;
    bool hasFaceColor = false; // the part's first face coloured on its own
    Quantity_Color faceColor = Quantity_Color();
};

// A STEP file written through XCAF with names, colours and visibility, in the given unit.
std::string WriteStep(const std::string& crFile, const std::vector<StepPart>& crParts, const char* pszUnit) {
    Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) doc;
    app->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) st = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    Handle(XCAFDoc_ColorTool) ct = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    for (const StepPart& p : crParts) {
        TDF_Label lab = st->AddShape(p.shape, false);
        TDataStd_Name::Set(lab, p.name.c_str());
        if (p.hasColor)
            ct->SetColor(lab, p.color, XCAFDoc_ColorGen);
        if (!p.visible)
            ct->SetVisibility(lab, false);
        if (p.hasFaceColor) {
            TDF_Label face = st->AddSubShape(lab, TopExp_Explorer(p.shape, TopAbs_FACE).Current());
            ct->SetColor(face, p.faceColor, XCAFDoc_ColorSurf);
        }
    }
    Interface_Static::SetCVal("write.step.unit", pszUnit);
    STEPCAFControl_Writer w;
    w.SetNameMode(true);
    w.SetColorMode(true);
    std::string path = TempPath(crFile);
    bool ok = w.Transfer(doc, STEPControl_AsIs) && w.Write(path.c_str()) == IFSelect_RetDone;
    Interface_Static::SetCVal("write.step.unit", "MM");
    app->Close(doc);
    return ok ? path : std::string();
}

TEST(ExchangeStepTest, KeepsTheFileUnitsAndReadsNamesColoursAndVisibility) {
    struct Case {
        const char* pszUnit;
        HwUnits eUnits;
        double dMillimeters;
    };
    const Case cases[] = {{"MM", HW_UNITS_MILLIMETERS, 1},
                          {"INCH", HW_UNITS_INCHES, 25.4},
                          {"M", HW_UNITS_METERS, 1000},
                          {"CM", HW_UNITS_CENTIMETERS, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszUnit);
        // Modelled in millimetres; the writer stores it in the file unit.
        TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
        TopoDS_Shape cyl = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 0, 0), gp_Dir(0, 0, 1)), 5, 10).Shape();
        TopoDS_Shape spare = BRepPrimAPI_MakeBox(gp_Pnt(0, 100, 0), 1, 1, 1).Shape();
        std::string path =
            WriteStep(std::string("units_") + c.pszUnit + ".step",
                      {{box, "block", true, Quantity_Color(0.8, 0.4, 0.2, Quantity_TOC_sRGB), true},
                       {cyl, "pin", false, Quantity_Color(), false},
                       {spare, "spare", false, Quantity_Color(), true}},
                      c.pszUnit);
        ASSERT_FALSE(path.empty());
        auto r = Read(Format::Step, path);
        std::filesystem::remove(path);
        ASSERT_EQ(r->status, IW_SUCCESS);
        EXPECT_TRUE(r->header.HasUnits());
        EXPECT_EQ(r->header.GetUnits(), c.eUnits);
        ASSERT_EQ(r->breps.GetSize(), 3u);
        std::map<std::string, IwBrep*> byName;
        for (IwBrep* p : r->breps)
            byName[NameOf(*p)] = p;
        ASSERT_EQ(byName.size(), 3u);
        IwBrep* pBlock = byName["block"];
        IwBrep* pPin = byName["pin"];
        IwBrep* pSpare = byName["spare"];
        ASSERT_TRUE(pBlock && pPin && pSpare);
        EXPECT_EQ(pSpare->FindAttribute(HW_ATTR_COLOR), nullptr);
        EXPECT_EQ(pSpare->FindAttribute(HW_ATTR_HIDDEN), nullptr);
        EXPECT_EQ(pBlock->GetFaceCount(), 6u);
        EXPECT_EQ(pPin->GetFaceCount(), 3u);
        for (IwBrep* p : {pBlock, pPin}) {
            EXPECT_TRUE(IsValid(*p));
            EXPECT_TRUE(p->IsManifoldSolid());
        }
        // The file's planes and cylinder are kept as they are, not turned into B-splines.
        EXPECT_EQ(FaceKinds(*pBlock), std::vector<std::string>(6, "plane"));
        EXPECT_EQ(FaceKinds(*pPin), (std::vector<std::string>{"cylinder", "plane", "plane"}));
        double s = 1 / c.dMillimeters;
        EXPECT_NEAR(VolumeOf(*pBlock), 6000 * s * s * s, 6000 * s * s * s * 1e-4);
        EXPECT_NEAR(VolumeOf(*pPin), M_PI * 250 * s * s * s, M_PI * 250 * s * s * s * 1e-3);
        auto* pColor = dynamic_cast<HwTSLibVectorAttribute*>(pBlock->FindAttribute(HW_ATTR_COLOR));
        ASSERT_NE(pColor, nullptr);
        // A mid-tone, whose values in the file (sRGB) differ from OpenCASCADE's linear ones.
        EXPECT_NEAR(pColor->GetX(), 0.8, 1e-5);
        EXPECT_NEAR(pColor->GetY(), 0.4, 1e-5);
        EXPECT_NEAR(pColor->GetZ(), 0.2, 1e-5);
        EXPECT_EQ(pBlock->FindAttribute(HW_ATTR_HIDDEN), nullptr);
        EXPECT_NE(pPin->FindAttribute(HW_ATTR_HIDDEN), nullptr);
    }
}

struct IgesMarks {
    int level;
    int colorRank;  // 0: none
    bool rgbEntity; // a colour definition entity (0.2, 0.4, 0.6)
    bool blank;
    const char* name; // short label
};

// An IGES file of the shapes (B-rep mode 1: a solid is one manifold solid; mode 0: trimmed surfaces)
// with every root entity marked as given; geometry objects are added as free entities.
std::string WriteIges(const std::string& crFile, const TopoDS_Shape& crShape, int mode, const char* pszUnit,
                      const IgesMarks& crMarks,
                      const std::vector<Handle(Standard_Transient)>& crGeometry = {}) {
    IGESControl_Controller::Init();
    IGESControl_Writer w(pszUnit, mode);
    if (!crShape.IsNull())
        w.AddShape(crShape);
    for (const auto& g : crGeometry)
        w.AddGeom(g);
    w.ComputeModel();
    Handle(IGESData_IGESModel) model = w.Model();
    Handle(IGESGraph_Color) rgb;
    if (crMarks.rgbEntity) {
        rgb = new IGESGraph_Color;
        rgb->Init(20, 40, 60, new TCollection_HAsciiString("c"));
        model->AddEntity(rgb);
    }
    for (int i = 1; i <= model->NbEntities(); ++i) {
        Handle(IGESData_IGESEntity) e = model->Entity(i);
        int t = e->TypeNumber();
        if (t != 144 && t != 186 && t != 126 && t != 116 && t != 128)
            continue;
        e->InitLevel(Handle(IGESData_LevelListEntity)(), crMarks.level);
        if (crMarks.rgbEntity)
            e->InitColor(rgb, 0);
        else if (crMarks.colorRank)
            e->InitColor(Handle(IGESData_ColorEntity)(), crMarks.colorRank);
        e->InitStatus(crMarks.blank ? 1 : 0, e->SubordinateStatus(), e->UseFlag(), e->HierarchyStatus());
        if (crMarks.name)
            e->SetLabel(new TCollection_HAsciiString(crMarks.name));
    }
    std::string path = TempPath(crFile);
    return w.Write(path.c_str()) ? path : std::string();
}

// A part's colour is its own, or else its first coloured face's.
TEST(ExchangeStepTest, APartColouredOnlyOnAFaceTakesThatColour) {
    const Quantity_Color red(1, 0, 0, Quantity_TOC_sRGB), blue(0, 0, 1, Quantity_TOC_sRGB);
    struct Case {
        const char* pszLabel;
        bool bPartColour, bFaceColour;
        bool bColoured;
        double blue; // of the colour read
    };
    const Case cases[] = {
        {"part only", true, false, true, 0},
        {"face only", false, true, true, 1},
        {"part and face", true, true, true, 0},
        {"neither", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        // Two parts, so that the coloured face is not the document's only shape.
        TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
        TopoDS_Shape other = BRepPrimAPI_MakeBox(gp_Pnt(50, 0, 0), 5, 5, 5).Shape();
        StepPart part{box, "part", c.bPartColour, red, true};
        part.hasFaceColor = c.bFaceColour;
        part.faceColor = blue;
        const std::string path =
            WriteStep("face_colour.step", {{other, "other", false, Quantity_Color(), true}, part}, "MM");
        ASSERT_FALSE(path.empty());
        auto r = Read(Format::Step, path);
        std::filesystem::remove(path);
        ASSERT_EQ(r->status, IW_SUCCESS);
        IwBrep* pPart = nullptr;
        for (IwBrep* p : r->breps)
            if (NameOf(*p) == "part")
                pPart = p;
        ASSERT_NE(pPart, nullptr);
        auto* pColor = dynamic_cast<HwTSLibVectorAttribute*>(pPart->FindAttribute(HW_ATTR_COLOR));
        ASSERT_EQ(pColor != nullptr, c.bColoured);
        if (pColor) {
            EXPECT_NEAR(pColor->GetX(), 1 - c.blue, 1e-9);
            EXPECT_NEAR(pColor->GetZ(), c.blue, 1e-9);
        }
    }
}

TEST(ExchangeIgesTest, SolidsAndTrimmedSurfacesKeepUnitsLevelsColoursNames) {
    struct Case {
        const char* pszLabel;
        int mode;
        const char* pszUnit;
        HwUnits eUnits;
        double dMillimeters;
        IgesMarks marks;
        size_t nBreps; // a solid is one B-rep; trimmed surfaces are one-face B-reps
        double red, green, blue;
    };
    const Case cases[] = {
        {"solid in mm, level 7, red",
         1,
         "MM",
         HW_UNITS_MILLIMETERS,
         1,
         {7, 2, false, false, "BLOCK"},
         1,
         1,
         0,
         0},
        {"faces in inches, level 3, rgb",
         0,
         "IN",
         HW_UNITS_INCHES,
         25.4,
         {3, 0, true, false, "SKIN"},
         6,
         0.2,
         0.4,
         0.6},
        {"hidden solid in metres", 1, "M", HW_UNITS_METERS, 1000, {12, 4, false, true, "HID"}, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
        std::string path = WriteIges("case.igs", box, c.mode, c.pszUnit, c.marks);
        ASSERT_FALSE(path.empty());
        auto r = Read(Format::Iges, path);
        std::filesystem::remove(path);
        ASSERT_EQ(r->status, IW_SUCCESS);
        EXPECT_EQ(r->header.GetUnits(), c.eUnits);
        ASSERT_EQ(r->breps.GetSize(), c.nBreps);
        EXPECT_EQ(r->FaceCount(), 6u);
        double s = 1 / c.dMillimeters;
        double area = 0;
        for (IwBrep* p : r->breps) {
            EXPECT_TRUE(IsValid(*p));
            EXPECT_TRUE(AllFacesOnKernelKinds(*p));
            EXPECT_EQ(LevelOf(*p), c.marks.level);
            EXPECT_EQ(NameOf(*p), c.marks.name);
            EXPECT_EQ(p->FindAttribute(HW_ATTR_HIDDEN) != nullptr, c.marks.blank);
            auto* pColor = dynamic_cast<HwTSLibVectorAttribute*>(p->FindAttribute(HW_ATTR_COLOR));
            ASSERT_NE(pColor, nullptr);
            EXPECT_NEAR(pColor->GetX(), c.red, 1e-9);
            EXPECT_NEAR(pColor->GetY(), c.green, 1e-9);
            EXPECT_NEAR(pColor->GetZ(), c.blue, 1e-9);
            area += AreaOf(*p);
        }
        EXPECT_NEAR(area, 2200 * s * s, 2200 * s * s * 1e-4);
        if (c.nBreps == 1) {
            EXPECT_TRUE(r->breps[0]->IsManifoldSolid());
            EXPECT_NEAR(VolumeOf(*r->breps[0]), 6000 * s * s * s, 6000 * s * s * s * 1e-4);
        }
    }
}

TEST(ExchangeIgesTest, FreeCurvesSurfacesAndPointsGoToTheirArrays) {
    TColgp_Array1OfPnt pts(1, 4);
    pts(1) = gp_Pnt(0, 0, 0), pts(2) = gp_Pnt(1, 2, 0), pts(3) = gp_Pnt(3, 2, 1), pts(4) = gp_Pnt(4, 0, 0);
    Handle(Geom_BSplineCurve) spline = GeomAPI_PointsToBSpline(pts).Curve();
    Handle(Geom_TrimmedCurve) segment = GC_MakeSegment(gp_Pnt(0, 0, 5), gp_Pnt(10, 0, 5)).Value();
    TopoDS_Compound free;
    BRep_Builder b;
    b.MakeCompound(free);
    b.Add(free, BRepBuilderAPI_MakeEdge(spline).Edge());
    b.Add(free, BRepBuilderAPI_MakeEdge(segment).Edge());
    b.Add(free, BRepBuilderAPI_MakeVertex(gp_Pnt(7, 8, 9)).Vertex());
    std::string path = WriteIges("free.igs", free, 0, "MM", {5, 0, false, false, nullptr});
    ASSERT_FALSE(path.empty());
    auto r = Read(Format::Iges, path);
    std::filesystem::remove(path);
    ASSERT_EQ(r->status, IW_SUCCESS);
    EXPECT_EQ(r->breps.GetSize(), 0u);
    ASSERT_EQ(r->points.GetSize(), 1u);
    EXPECT_NEAR(r->points[0].DistanceBetween(IwPoint3d(7, 8, 9)), 0, 1e-9);
    ASSERT_EQ(r->curves.GetSize(), 2u);
    for (IwCurve* pCurve : r->curves)
        EXPECT_TRUE(pCurve->IsKindOf(IW_BSPLINE_CURVE));
    IwVector3d start;
    r->curves[1]->Evaluate(r->curves[1]->GetNaturalInterval().GetMin(), 0, IW_EVAL_FROM_ABOVE, &start);
    EXPECT_NEAR(start.DistanceBetween(IwPoint3d(0, 0, 5)), 0, 1e-9);
    EXPECT_EQ(LevelOf(*r->curves[0]), 5);
}

TEST(ExchangeTranslatorTest, BadFilesFailWithEmptyArrays) {
    const std::string garbage = TempPath("garbage.bin");
    {
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            out.put(static_cast<char>((i * 7919) & 0xff));
    }
    const std::string empty = TempPath("empty.txt");
    std::ofstream(empty).close();
    const std::string truncatedStep = TempPath("trunc.step");
    {
        std::string full =
            WriteStep("full.step", {{BRepPrimAPI_MakeBox(1, 2, 3).Shape(), "b", false, {}, true}}, "MM");
        ASSERT_FALSE(full.empty());
        std::ifstream in(full);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncatedStep) << text.substr(0, text.size() / 3);
        std::filesystem::remove(full);
    }
    const std::string stepAsIges = TempPath("step_as.igs");
    std::filesystem::copy_file(
        WriteStep("as.step", {{BRepPrimAPI_MakeBox(1, 2, 3).Shape(), "b", false, {}, true}}, "MM"),
        stepAsIges, std::filesystem::copy_options::overwrite_existing);
    struct Case {
        Format eFormat;
        std::string path;
    };
    const Case cases[] = {
        {Format::Step, "/nonexistent/dir/file.step"},
        {Format::Iges, "/nonexistent/file.igs"},
        {Format::Sat, "/nonexistent/file.sat"},
        {Format::Step, garbage},
        {Format::Iges, garbage},
        {Format::Sat, garbage},
        {Format::Step, empty},
        {Format::Iges, empty},
        {Format::Sat, empty},
        {Format::Step, truncatedStep},
        {Format::Iges, stepAsIges},
        {Format::Sat, stepAsIges},
        {Format::Step, std::filesystem::temp_directory_path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " as " + std::to_string(static_cast<int>(c.eFormat)));
        auto r = Read(c.eFormat, c.path);
        EXPECT_NE(r->status, IW_SUCCESS);
        if (c.path != truncatedStep) {
            EXPECT_EQ(r->breps.GetSize(), 0u);
            EXPECT_EQ(r->curves.GetSize(), 0u);
            EXPECT_EQ(r->points.GetSize(), 0u);
        }
    }
    for (const auto& p : {garbage, empty, truncatedStep, stepAsIges})
        std::filesystem::remove(p);
}

TEST(ExchangeUnitsTest, ConversionFactorBetweenUnitSystems) {
    struct Case {
        HwUnits from, to;
        double factor;
    };
    const Case cases[] = {
        {HW_UNITS_MILLIMETERS, HW_UNITS_INCHES, 25.4}, {HW_UNITS_INCHES, HW_UNITS_MILLIMETERS, 1 / 25.4},
        {HW_UNITS_INCHES, HW_UNITS_FEET, 12},          {HW_UNITS_METERS, HW_UNITS_KILOMETERS, 1000},
        {HW_UNITS_CENTIMETERS, HW_UNITS_METERS, 100},  {HW_UNITS_FEET, HW_UNITS_MILES, 5280},
        {HW_UNITS_MILS, HW_UNITS_INCHES, 1000},        {HW_UNITS_MICRONS, HW_UNITS_MILLIMETERS, 1000},
        {HW_UNITS_MILLIMETERS, HW_UNITS_NONE, 1},      {HW_UNITS_NONE, HW_UNITS_FEET, 1},
        {HW_UNITS_METERS, HW_UNITS_METERS, 1},         {static_cast<HwUnits>(42), HW_UNITS_METERS, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConversionFactor(c.from, c.to), c.factor, c.factor * 1e-12) << c.from << " -> " << c.to;
    EXPECT_EQ(HwUnitsFromMillimeters(25.4), HW_UNITS_INCHES);
    EXPECT_EQ(HwUnitsFromMillimeters(25.39999999999999858), HW_UNITS_INCHES);
    EXPECT_EQ(HwUnitsFromMillimeters(1000), HW_UNITS_METERS);
    EXPECT_EQ(HwUnitsFromMillimeters(3), HW_UNITS_NONE);
    EXPECT_EQ(HwUnitsFromMillimeters(-1), HW_UNITS_NONE);
}

} // namespace

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwFace.h"

namespace {

// A face of a periodic B-spline tube (cubic round a circle of eight control points, period 8, height 1)
// over u in [lo, lo + span], which may lie across the surface's seam: the B-rep the translators deliver
// keeps the area OpenCASCADE measures on the source face, also once the kernel rebuilds the face from its
// own data.
TEST(ExchangeShapeTest, FacesAcrossThePeriodOfTheirSurfaceKeepTheirArea) {
    constexpr int n = 8;
    TColgp_Array2OfPnt poles(1, n, 1, 2);
    TColStd_Array1OfReal uKnots(1, n + 1), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, n + 1), vMults(1, 2);
    for (int i = 1; i <= n; ++i) {
        const double a = 2 * M_PI * (i - 1) / n;
        poles(i, 1) = gp_Pnt(std::cos(a), std::sin(a), 0.0);
        poles(i, 2) = gp_Pnt(std::cos(a), std::sin(a), 1.0);
    }
    for (int i = 1; i <= n + 1; ++i) {
        uKnots(i) = i - 1;
        uMults(i) = 1;
    }
    vKnots(1) = 0, vKnots(2) = 1;
    vMults(1) = vMults(2) = 2;
    for (const auto& [lo, span] : {std::pair{-2.0, 4.0}, std::pair{-7.6, 2.4}, std::pair{1.2, 4.0},
                                   std::pair{6.0, 4.8}, std::pair{0.0, 8.0}}) {
        SCOPED_TRACE("u from " + std::to_string(lo) + " over " + std::to_string(span));
        Handle(Geom_BSplineSurface) surface =
            new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, 3, 1, Standard_True);
        BRepBuilderAPI_MakeFace make(surface, lo, lo + span, 0.0, 1.0, 1e-7);
        ASSERT_TRUE(make.IsDone());
        GProp_GProps source;
        BRepGProp::SurfaceProperties(make.Face(), source, 1e-9);
        IwBrep* brep = HwBrepFromShape(GetKernelContext(), make.Face());
        ASSERT_NE(brep, nullptr);
        ASSERT_EQ(brep->GetFaceCount(), 1u);
        // The kernel's own form of the face, not the one kept from the conversion.
        brep->GetFace(0)->Notify(IW_NOTIFY_BEFORE_CHANGE);
        brep->GetFace(0)->Notify(IW_NOTIFY_AFTER_CHANGE);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(ToTopoDS(*brep).m_sShape, props, 1e-9);
        // Read over the first period alone, the faces across the seam came out 16 % and 43 % larger.
        EXPECT_NEAR(props.Mass(), source.Mass(), 1e-4 * source.Mass());
        delete brep;
    }
}

} // namespace
