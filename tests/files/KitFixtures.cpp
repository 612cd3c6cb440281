/*
 * Builds small OpenCASCADE solids, writes them to STEP or IGES files, and measures kernel B-reps
 * by converting them to OpenCASCADE shapes. The STEP writers fill an XCAF document of the shared
 * application and close it before returning, whether or not the write worked. WriteIges has no
 * document: it transfers the shapes first and then edits the entities in the writer's model before
 * saving. The writers answer with the path, or an empty string on failure.
 */
#include "KitFixtures.h"

#include <filesystem>

#include <unistd.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_ColorEntity.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESData_LevelListEntity.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/topo/IwBrep.h"

namespace kitfixtures {

namespace {

// The solids stand apart, so they can share a file without touching: the box ends at x = 10, the
// cylinder spans x 45 to 55, and the small box starts at y = 100.
TopoDS_Shape Make(Shape shape) {
    switch (shape) {
    case Shape::Box:
        return BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    case Shape::Cylinder:
        return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 0, 0), gp_Dir(0, 0, 1)), 5, 10).Shape();
    case Shape::SmallBox:
        return BRepPrimAPI_MakeBox(gp_Pnt(0, 100, 0), 1, 1, 1).Shape();
    }
    return TopoDS_Shape();
}

} // namespace

// Only composes a path and creates nothing. The process id keeps test processes running side by
// side apart; the same name asked twice in one process gives the same path.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vyn_files_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

std::string WriteStep(const std::string& file, const std::vector<StepPart>& parts, const char* unit) {
    Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) doc;
    app->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    for (const StepPart& p : parts) {
        // With false, a compound would stay one shape instead of being split into an assembly.
        TDF_Label label = shapes->AddShape(Make(p.shape), false);
        TDataStd_Name::Set(label, p.name.c_str());
        if (p.red)
            colors->SetColor(label, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorGen);
        if (p.hidden)
            colors->SetVisibility(label, false);
    }
    Interface_Static::SetCVal("write.step.unit", unit);
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    writer.SetColorMode(true);
    std::string path = TempPath(file);
    bool ok = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    // The unit is a process-wide setting, so it goes back to MM even after a failed write;
    // WriteStepAssemblies sets no unit of its own.
    Interface_Static::SetCVal("write.step.unit", "MM");
    app->Close(doc);
    return ok ? path : std::string();
}

std::string WriteIges(const std::string& file, const std::vector<std::pair<Shape, IgesMarks>>& shapes,
                      int mode, const char* unit) {
    IGESControl_Controller::Init();
    IGESControl_Writer writer(unit, mode);
    std::vector<int> firstEntity;
    Handle(IGESData_IGESModel) model;
    for (const auto& [shape, marks] : shapes) {
        (void)marks;
        writer.AddShape(Make(shape));
        // Entities are numbered from 1, so the count after a shape is the number of its last
        // entity. With counts 40 and 75, the first shape owns 1 to 40 and the second 41 to 75.
        firstEntity.push_back(writer.Model()->NbEntities());
    }
    writer.ComputeModel();
    model = writer.Model();
    // Marks go on the root entities written for each shape (those after the previous shape's).
    int from = 1;
    for (size_t s = 0; s < shapes.size(); ++s) {
        const IgesMarks& marks = shapes[s].second;
        for (int i = from; i <= firstEntity[s] && i <= model->NbEntities(); ++i) {
            Handle(IGESData_IGESEntity) e = model->Entity(i);
            const int t = e->TypeNumber();
            // Trimmed surfaces (144), manifold solids (186) and B-spline surfaces (128) take the
            // marks; curves, points and other entities keep what the writer gave them.
            if (t != 144 && t != 186 && t != 128)
                continue;
            e->InitLevel(Handle(IGESData_LevelListEntity)(), marks.level);
            if (marks.colorRank)
                e->InitColor(Handle(IGESData_ColorEntity)(), marks.colorRank);
            // InitStatus sets all four status fields at once, so the other three are read back and
            // passed through unchanged.
            e->InitStatus(marks.blank ? 1 : 0, e->SubordinateStatus(), e->UseFlag(), e->HierarchyStatus());
            if (marks.name)
                e->SetLabel(new TCollection_HAsciiString(marks.name));
        }
        from = firstEntity[s] + 1;
    }
    std::string path = TempPath(file);
    return writer.Write(path.c_str()) ? path : std::string();
}

// A null pointer counts as invalid here, while BrepVolume and BrepArea dereference theirs and need
// a real one.
bool IsValidBrep(IwBrep* brep) {
    return brep && BRepCheck_Analyzer(ToTopoDS(*brep).m_sShape).IsValid();
}

double BrepVolume(IwBrep* brep) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(ToTopoDS(*brep).m_sShape, props, 1e-7);
    return props.Mass();
}

double BrepArea(IwBrep* brep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(*brep).m_sShape, props, 1e-7);
    return props.Mass();
}

// The file grows with the levels, not with the placed boxes: 2 levels of 3 instances show 9 boxes
// but hold one part and two assemblies. With no levels the part is written alone.
std::string WriteStepAssemblies(const std::string& path, int levels, int instances, bool externalParts) {
    Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) doc;
    app->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_Label below = shapes->AddShape(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), false);
    TDataStd_Name::Set(below, "part");
    for (int level = 0; level < levels; ++level) {
        TDF_Label assembly = shapes->NewShape();
        TDataStd_Name::Set(assembly, TCollection_ExtendedString(("level" + std::to_string(level)).c_str()));
        for (int k = 0; k < instances; ++k) {
            gp_Trsf move;
            // The step widens with the level: three instances stand at x = 0, 2, 4 on level 0 and
            // at 0, 4, 8 on level 1.
            move.SetTranslation(gp_Vec(2.0 * k * (level + 1), 0, 0));
            shapes->AddComponent(assembly, below, TopLoc_Location(move));
        }
        below = assembly;
    }
    // Adding components does not rebuild the assemblies' own shapes, so this must come after the
    // last one and before the transfer.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    const bool ok = writer.Transfer(doc, STEPControl_AsIs, externalParts ? "ext" : nullptr) &&
                    writer.Write(path.c_str()) == IFSelect_RetDone;
    app->Close(doc);
    return ok ? path : std::string();
}

} // namespace kitfixtures
