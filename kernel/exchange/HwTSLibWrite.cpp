/*
 * Writes kernel objects to STEP or IGES files through an Open CASCADE document, and cuts curves
 * into spans for path formats. Both writers share one routine: it takes the translator lock, turns
 * each entity into a labelled shape with name and colour, transfers the document and writes the
 * file. Unit settings and the automatic naming switch are process-wide, so they are changed under
 * the lock and put back afterwards. Lengths are never scaled; only the unit named in the file
 * changes. The span conversion stands apart and uses neither the lock nor the document.
 */
#include "kernel/exchange/HwTSLibWrite.h"

#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/topo/IwBrep.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_BSplineCurveToBezierCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Controller.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <UnitsMethods.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <mutex>

namespace {

// HW_UNITS_MILLIMETERS and HW_UNITS_NONE both take the default, so a model without units is
// written as millimetres.
const char* StepUnitName(HwUnits eUnits) {
    switch (eUnits) {
    case HW_UNITS_INCHES:
        return "INCH";
    case HW_UNITS_FEET:
        return "FT";
    case HW_UNITS_MILES:
        return "MI";
    case HW_UNITS_METERS:
        return "M";
    case HW_UNITS_KILOMETERS:
        return "KM";
    case HW_UNITS_MILS:
        return "MIL";
    case HW_UNITS_MICRONS:
        return "UM";
    case HW_UNITS_CENTIMETERS:
        return "CM";
    case HW_UNITS_MICROINCHES:
        return "UIN";
    default:
        return "MM";
    }
}

// The IGES unit flag of a unit system (1 inch, 2 millimetres, 4 feet ... 11 microinches).
int IgesUnitFlag(HwUnits eUnits) {
    // The first two enum values sit one below their flags: inches 0 gives 1, millimetres 1 gives
    // 2.
    if (eUnits == HW_UNITS_INCHES || eUnits == HW_UNITS_MILLIMETERS)
        return static_cast<int>(eUnits) + 1;
    // From feet on the offset is two, because flag 3 has no enum value: feet 2 gives 4,
    // microinches 9 gives 11.
    if (eUnits >= HW_UNITS_FEET && eUnits <= HW_UNITS_MICROINCHES)
        return static_cast<int>(eUnits) + 2;
    return 2;
}

// Has to name the same unit as IgesUnitFlag, since both go into the same global section.
// HW_UNITS_NONE gives "MM" here and flag 2 there.
const char* IgesUnitName(HwUnits eUnits) {
    switch (eUnits) {
    case HW_UNITS_INCHES:
        return "IN";
    case HW_UNITS_FEET:
        return "FT";
    case HW_UNITS_MILES:
        return "MI";
    case HW_UNITS_METERS:
        return "M";
    case HW_UNITS_KILOMETERS:
        return "KM";
    case HW_UNITS_MILS:
        return "MIL";
    case HW_UNITS_MICRONS:
        return "UM";
    case HW_UNITS_CENTIMETERS:
        return "CM";
    case HW_UNITS_MICROINCHES:
        return "UIN";
    default:
        return "MM";
    }
}

// Picks the first form that applies: B-rep, then point, then curves. A null shape means there is
// nothing to write, and BuildDocument skips the entity.
TopoDS_Shape ShapeOf(const HwExportEntity& crEntity) {
    // A B-rep without faces ends here with a null shape; the entity's point and curves are not
    // tried instead.
    if (crEntity.pBrep)
        return crEntity.pBrep->GetFaceCount() > 0 ? ToTopoDS(*crEntity.pBrep).m_sShape : TopoDS_Shape();
    if (crEntity.bIsPoint)
        return BRepBuilderAPI_MakeVertex(crEntity.sPoint.ToPnt()).Vertex();
    // All pieces go into one compound, so a curve object made of several curves stays one object
    // with one name and colour.
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    bool bAny = false;
    for (const IwCurve* pCurve : crEntity.curves) {
        Handle(Geom_Curve) hCurve = pCurve ? pCurve->GetGeomCurve() : Handle(Geom_Curve)();
        if (hCurve.IsNull())
            continue;
        BRepBuilderAPI_MakeEdge make(hCurve);
        // A curve that cannot become an edge is left out and the others are kept; bAny keeps an
        // empty compound from being returned.
        if (make.IsDone())
            builder.Add(compound, make.Edge()), bAny = true;
    }
    return bAny ? TopoDS_Shape(compound) : TopoDS_Shape();
}

// A document of the entities with their names and colours; false when none has geometry.
bool BuildDocument(const std::vector<HwExportEntity>& crEntities, Handle(TDocStd_Document) & rDoc) {
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", rDoc);
    // Unnamed objects stay unnamed (no "SOLID" or "COMPOUND" made up).
    XCAFDoc_ShapeTool::SetAutoNaming(false);
    Handle(XCAFDoc_ShapeTool) hShapes = XCAFDoc_DocumentTool::ShapeTool(rDoc->Main());
    Handle(XCAFDoc_ColorTool) hColors = XCAFDoc_DocumentTool::ColorTool(rDoc->Main());
    bool bAny = false;
    for (const HwExportEntity& e : crEntities) {
        TopoDS_Shape shape = ShapeOf(e);
        if (shape.IsNull())
            continue;
        // False adds the shape as a single item, so a compound of edges is not broken up into an
        // assembly of components.
        TDF_Label label = hShapes->AddShape(shape, false);
        if (!e.sName.empty())
            TDataStd_Name::Set(label, TCollection_ExtendedString(e.sName.c_str(), true));
        if (e.bHasColor)
            hColors->SetColor(label,
                              Quantity_Color(e.adColor[0], e.adColor[1], e.adColor[2], Quantity_TOC_RGB),
                              XCAFDoc_ColorGen);
        bAny = true;
    }
    return bAny;
}

// Sets a writer setting for the life of the object.
class ScopedStatic {
public:
    // Only the name's pointer is kept, so it must outlive the object; the callers pass literals.
    ScopedStatic(const char* pszName, const char* pszValue) : m_pszName(pszName) {
        const char* pszOld = Interface_Static::CVal(pszName);
        // The old value is copied into a string because the setting's own storage is about to be
        // overwritten.
        m_sOld = pszOld ? pszOld : "";
        Interface_Static::SetCVal(pszName, pszValue);
    }
    ~ScopedStatic() {
        if (!m_sOld.empty())
            Interface_Static::SetCVal(m_pszName, m_sOld.c_str());
    }

private:
    const char* m_pszName;
    std::string m_sOld;
};

// Shared body of both writers. Once BuildDocument has run, each way out closes the document and
// turns automatic naming back on, as both outlive this call.
IwStatus Write(const char* pszFormat, const char* pszPath, HwUnits eUnits,
               const std::vector<HwExportEntity>& crEntities, HwAbstractMessageLogger* pLogger, bool bStep) {
    std::lock_guard<std::mutex> lock(HwTranslatorMutex());
    HwMessengerRoute route(pLogger);
    Handle(TDocStd_Document) hDoc;
    try {
        // The controllers define the writer settings, so this comes before any ScopedStatic reads
        // or changes them.
        if (bStep)
            STEPControl_Controller::Init();
        else
            IGESControl_Controller::Init();
        if (!BuildDocument(crEntities, hDoc)) {
            XCAFApp_Application::GetApplication()->Close(hDoc);
            XCAFDoc_ShapeTool::SetAutoNaming(true);
            HwLog(pLogger, HW_MSG_ERROR, std::string("there is nothing to write as ") + pszFormat);
            return HW_ERR_NOTHING_READ;
        }
        // The shapes are in the file's units already: no scaling on the way out.
        bool bDone = false;
        if (bStep) {
            // Both settings name the same unit, so the conversion factor is 1: a length of 25 in
            // an inch model is written as 25 with the unit INCH.
            ScopedStatic cascade("xstep.cascade.unit", StepUnitName(eUnits));
            ScopedStatic unit("write.step.unit", StepUnitName(eUnits));
            STEPCAFControl_Writer writer;
            writer.SetNameMode(true);
            writer.SetColorMode(true);
            // The file is written only after a successful transfer.
            bDone = writer.Transfer(hDoc, STEPControl_AsIs) && writer.Write(pszPath) == IFSelect_RetDone;
        } else {
            // Transferred as millimetres into millimetres (no scaling), then labelled with the real unit.
            UnitsMethods::SetCasCadeLengthUnit(1.0);
            ScopedStatic unit("write.iges.unit", "MM");
            // Mode 1 writes solids and shells as IGES B-rep entities instead of separate trimmed
            // surfaces.
            ScopedStatic mode("write.iges.brep.mode", "1");
            IGESCAFControl_Writer writer;
            writer.SetNameMode(true);
            writer.SetColorMode(true);
            bDone = writer.Transfer(hDoc);
            if (bDone) {
                Handle(IGESData_IGESModel) hModel = writer.Model();
                // This is a copy of the section, so it must be set back on the model, and before
                // Write puts it in the file. For inches, a length of 25 keeps its number and gets
                // flag 1 and name "IN".
                IGESData_GlobalSection gs = hModel->GlobalSection();
                gs.SetUnitFlag(IgesUnitFlag(eUnits));
                gs.SetUnitName(new TCollection_HAsciiString(IgesUnitName(eUnits)));
                hModel->SetGlobalSection(gs);
                bDone = writer.Write(pszPath);
            }
        }
        XCAFApp_Application::GetApplication()->Close(hDoc);
        XCAFDoc_ShapeTool::SetAutoNaming(true);
        // Checked after the clean-up, so a failed write also releases the document.
        if (!bDone) {
            HwLog(pLogger, HW_MSG_ERROR, std::string("the ") + pszFormat + " writer failed");
            return HW_ERR_BAD_FILE;
        }
    } catch (const Standard_Failure& failure) {
        // The ScopedStatic objects have already been destroyed by unwinding here; only the naming
        // switch and the document remain. The handle is null if the failure came before the
        // document was made.
        XCAFDoc_ShapeTool::SetAutoNaming(true);
        if (!hDoc.IsNull())
            XCAFApp_Application::GetApplication()->Close(hDoc);
        HwLog(pLogger, HW_MSG_ERROR,
              std::string("the ") + pszFormat + " writer failed: " + failure.GetMessageString());
        return HW_ERR_BAD_FILE;
    }
    return IW_SUCCESS;
}

} // namespace

IwStatus HwTSLibStepWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                          HwAbstractMessageLogger* pLogger) {
    return Write("STEP", pszPath, eUnits, crEntities, pLogger, true);
}

IwStatus HwTSLibIgesWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                          HwAbstractMessageLogger* pLogger) {
    return Write("IGES", pszPath, eUnits, crEntities, pLogger, false);
}

// Spans are appended and rSpans is not cleared, so several curves can be gathered into one list.
bool HwCurveToPathSpans(const IwCurve* pCurve, std::vector<HwPathSpan>& rSpans) {
    Handle(Geom_Curve) hCurve = pCurve ? pCurve->GetGeomCurve() : Handle(Geom_Curve)();
    if (hCurve.IsNull())
        return false;
    try {
        Handle(Geom_BSplineCurve) hSpline = Handle(Geom_BSplineCurve)::DownCast(hCurve);
        // Other curve types are first trimmed to their own parameter range and then converted to a
        // B-spline.
        if (hSpline.IsNull())
            hSpline = GeomConvert::CurveToBSplineCurve(
                new Geom_TrimmedCurve(hCurve, hCurve->FirstParameter(), hCurve->LastParameter()));
        GeomConvert_BSplineCurveToBezierCurve split(hSpline);
        for (int i = 1; i <= split.NbArcs(); ++i) {
            Handle(Geom_BezierCurve) hBezier = split.Arc(i);
            HwPathSpan span;
            // A straight arc needs only its end points; weights would change the speed along it,
            // not its path.
            if (hBezier->Degree() == 1) {
                span.aPoints[0] = IwPoint3d::From(hBezier->StartPoint());
                span.aPoints[1] = IwPoint3d::From(hBezier->EndPoint());
                rSpans.push_back(span);
            } else if (hBezier->Degree() <= 3 && !hBezier->IsRational()) {
                // Raising the degree keeps the shape: poles (0,0), (3,3), (6,0) become (0,0),
                // (2,2), (4,2), (6,0). Every curved span thus has four points.
                if (hBezier->Degree() < 3)
                    hBezier->Increase(3);
                span.bCubic = true;
                for (int k = 0; k < 4; ++k)
                    span.aPoints[k] = IwPoint3d::From(hBezier->Pole(k + 1));
                rSpans.push_back(span);
            } else {
                // Sampled at equal parameter steps: over 0..1, k = 4 gives 0.25. Each chord starts
                // where the last one ended, so the chain has no gaps.
                const double t0 = hBezier->FirstParameter(), t1 = hBezier->LastParameter();
                gp_Pnt previous = hBezier->StartPoint();
                for (int k = 1; k <= 16; ++k) {
                    gp_Pnt next = hBezier->Value(t0 + (t1 - t0) * k / 16.0);
                    span.aPoints[0] = IwPoint3d::From(previous);
                    span.aPoints[1] = IwPoint3d::From(next);
                    rSpans.push_back(span);
                    previous = next;
                }
            }
        }
    } catch (const Standard_Failure&) {
        return false;
    }
    return true;
}
