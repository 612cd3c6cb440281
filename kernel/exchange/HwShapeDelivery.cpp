#include "kernel/exchange/HwShapeDelivery.h"

#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwHeaderInfo.h"
#include "kernel/exchange/HwImportReply.h"
#include "kernel/exchange/HwTranslatorChildReaders.h"

#include "kernel/exchange/HwTSLibLongsAttribute.h"
#include "kernel/exchange/HwTSLibPresenceAttribute.h"
#include "kernel/exchange/HwTSLibStringAttribute.h"
#include "kernel/exchange/HwTSLibVectorAttribute.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_SequenceOfPrinters.hxx>
#include <Precision.hxx>
#include <ShapeFix_Edge.hxx>
#include <ShapeFix_Shape.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>

void HwAttachEntityInfo(IwObject& rObject, const HwEntityInfo& crInfo) {
    if (!crInfo.m_sName.empty())
        rObject.AddAttribute(new HwTSLibStringAttribute(HW_ATTR_ENTITY_NAME, crInfo.m_sName));
    if (crInfo.m_bHasColor)
        rObject.AddAttribute(new HwTSLibVectorAttribute(HW_ATTR_COLOR, crInfo.m_adColor[0],
                                                        crInfo.m_adColor[1], crInfo.m_adColor[2]));
    if (!crInfo.m_levels.empty())
        rObject.AddAttribute(new HwTSLibLongsAttribute(HW_ATTR_IGES_LEVEL, crInfo.m_levels));
    if (crInfo.m_bHidden)
        rObject.AddAttribute(new HwTSLibPresenceAttribute(HW_ATTR_HIDDEN));
}

namespace {
// Whether every edge of every face has its curve on that face; the conversion to B-splines takes it
// without a check.
bool HasCurvesOnFaces(const TopoDS_Shape& crShape) {
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            double first = 0, last = 0;
            if (BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, first, last).IsNull())
                return false;
        }
    }
    return true;
}

// Gives every face that fails the check new UV curves projected from its edges' 3D curves (a seam gets
// both of its curves); a face still failing afterwards is left to the repair that follows.
void ReprojectBrokenFaces(const TopoDS_Shape& crShape) {
    ShapeFix_Edge fixEdge;
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        if (BRepCheck_Analyzer(face).IsValid())
            continue;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (BRep_Tool::Degenerated(edge))
                continue;
            const bool seam = BRep_Tool::IsClosed(edge, face);
            fixEdge.FixRemovePCurve(edge, face);
            fixEdge.FixAddPCurve(edge, face, seam, Precision::Confusion());
        }
    }
}

// Whether every face lies on a surface the kernel keeps in a kind of its own (plane, cylinder, cone,
// sphere, B-spline): those keep their parameters there, so the faces' UV curves stay on them. Other kinds
// (tori, swept and offset surfaces) are converted to B-splines.
bool HasOnlyKernelKinds(const TopoDS_Shape& crShape) {
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More(); f.Next()) {
        TopLoc_Location location;
        Handle(Geom_Surface) hSurface = BRep_Tool::Surface(TopoDS::Face(f.Current()), location);
        while (!hSurface.IsNull() && hSurface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
            hSurface = Handle(Geom_RectangularTrimmedSurface)::DownCast(hSurface)->BasisSurface();
        if (hSurface.IsNull() || !(hSurface->IsKind(STANDARD_TYPE(Geom_Plane)) ||
                                   hSurface->IsKind(STANDARD_TYPE(Geom_CylindricalSurface)) ||
                                   hSurface->IsKind(STANDARD_TYPE(Geom_ConicalSurface)) ||
                                   hSurface->IsKind(STANDARD_TYPE(Geom_SphericalSurface)) ||
                                   hSurface->IsKind(STANDARD_TYPE(Geom_BSplineSurface))))
            return false;
    }
    return true;
}

// Starts the period of a periodic B-spline surface (direction u or v) at `lo`, so that [lo, lo + period]
// is its domain; no point moves. False when the face's span [lo, hi] is longer than a period.
bool StartPeriodAt(const Handle(Geom_BSplineSurface) & hSurface, bool bV, double lo, double hi) {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    hSurface->Bounds(u0, u1, v0, v1);
    const double first = bV ? v0 : u0, last = bV ? v1 : u1, period = last - first;
    const double tol = Precision::PConfusion() * std::max(1.0, period);
    if (!(period > 0) || (lo >= first - tol && hi <= last + tol) || hi - lo > period + tol)
        return false;
    double inside = std::fmod(lo - first, period);
    if (inside < 0)
        inside += period;
    inside += first;
    const double shift = lo - inside;
    if (bV)
        hSurface->InsertVKnot(inside, 1, tol, Standard_False);
    else
        hSurface->InsertUKnot(inside, 1, tol, Standard_False);
    const int n = bV ? hSurface->NbVKnots() : hSurface->NbUKnots();
    int at = 0;
    for (int i = 1; i <= n && !at; ++i)
        if (std::fabs((bV ? hSurface->VKnot(i) : hSurface->UKnot(i)) - inside) <= tol)
            at = i;
    if (!at)
        return false;
    if (bV)
        hSurface->SetVOrigin(at);
    else
        hSurface->SetUOrigin(at);
    TColStd_Array1OfReal knots(1, n);
    if (bV)
        hSurface->VKnots(knots);
    else
        hSurface->UKnots(knots);
    for (int i = 1; i <= n; ++i)
        knots(i) += shift;
    if (bV)
        hSurface->SetVKnots(knots);
    else
        hSurface->SetUKnots(knots);
    return true;
}

// A face on a periodic B-spline surface may use parameters outside the surface's first period (its UV
// curves run across the seam, relying on the period), while the kernel keeps such a surface unperiodic
// over that first period, where those parameters fall off it. The period of such a surface is started at
// the face's lowest parameter instead.
void StartPeriodsAtFaces(const TopoDS_Shape& crShape) {
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        TopLoc_Location location;
        Handle(Geom_BSplineSurface) hSurface =
            Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face, location));
        if (hSurface.IsNull() || (!hSurface->IsUPeriodic() && !hSurface->IsVPeriodic()))
            continue;
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        if (hSurface->IsUPeriodic())
            StartPeriodAt(hSurface, false, u0, u1);
        if (hSurface->IsVPeriodic())
            StartPeriodAt(hSurface, true, v0, v1);
    }
}
} // namespace

IwBrep* HwBrepFromShape(IwContext& crContext, const TopoDS_Shape& crShape, HwShapeSource eSource) {
    try {
        TopExp_Explorer x(crShape, TopAbs_FACE);
        if (!x.More())
            return nullptr;
        // A damaged file may give edges without their curves on a face: those are made by projection,
        // and a shape that still lacks one is refused.
        TopoDS_Shape shape = crShape;
        const bool bWhole = HasCurvesOnFaces(shape);
        if (!bWhole) {
            ShapeFix_Shape fix(shape);
            fix.Perform();
            if (fix.Shape().IsNull() || !HasCurvesOnFaces(fix.Shape()))
                return nullptr;
            shape = fix.Shape();
        }
        // Planes, cylinders, cones, spheres and B-splines are kernel kinds of their own: a whole shape of
        // only those goes in with its exact surfaces and its edges' own curves, as the file made it. A
        // repaired one, and a built one that fails the check, take the conversion and its repairs below.
        if (bWhole && HasOnlyKernelKinds(shape) &&
            (eSource == HwShapeSource::Reader || BRepCheck_Analyzer(shape).IsValid())) {
            StartPeriodsAtFaces(shape);
            return FromTopoDS(crContext, shape);
        }
        BRepBuilderAPI_NurbsConvert nurbs(shape, Standard_True);
        if (!nurbs.IsDone())
            return nullptr;
        TopoDS_Shape converted = nurbs.Shape();
        // The conversion may leave a face with UV curves that no longer lie on its new surface (their
        // face then covers another part of it): those faces get their UV curves anew, projected from their
        // edges, which the conversion keeps in place.
        if (!BRepCheck_Analyzer(converted).IsValid())
            ReprojectBrokenFaces(converted);
        // Faces of closed analytic surfaces may come out of the conversion with wires that no longer fit
        // their new surface: those are repaired.
        if (!BRepCheck_Analyzer(converted).IsValid()) {
            ShapeFix_Shape fix(converted);
            fix.Perform();
            if (!fix.Shape().IsNull())
                converted = fix.Shape();
        }
        StartPeriodsAtFaces(converted);
        return FromTopoDS(crContext, converted);
    } catch (const Standard_Failure&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

IwSurface* HwSurfaceFromFace(IwContext& crContext, const TopoDS_Face& crFace) {
    try {
        Handle(Geom_Surface) h = BRep_Tool::Surface(crFace);
        if (h.IsNull())
            return nullptr;
        Handle(Geom_BSplineSurface) hSpline = Handle(Geom_BSplineSurface)::DownCast(h);
        if (hSpline.IsNull()) {
            double u0, u1, v0, v1;
            BRepTools::UVBounds(crFace, u0, u1, v0, v1);
            hSpline =
                GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(h, u0, u1, v0, v1));
        }
        return hSpline.IsNull() ? nullptr : IwSurfaceFromOcct(crContext, hSpline);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

namespace {
IwCurve* CurveOfEdge(IwContext& crContext, const TopoDS_Edge& crEdge) {
    try {
        if (BRep_Tool::Degenerated(crEdge))
            return nullptr;
        double f = 0, l = 0;
        Handle(Geom_Curve) h = BRep_Tool::Curve(crEdge, f, l);
        if (h.IsNull())
            return nullptr;
        if (crEdge.Orientation() == TopAbs_REVERSED) {
            double rf = h->ReversedParameter(l), rl = h->ReversedParameter(f);
            h = h->Reversed();
            f = rf, l = rl;
        }
        return IwCurve::CreateFromGeom(crContext, h, f, l);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
} // namespace

size_t HwDeliverShape(IwContext& crContext, const TopoDS_Shape& crShape, const HwEntityInfo& crInfo,
                      HwImportArrays& rArrays, HwAbstractMessageLogger* pLogger, HwShapeSource eSource) {
    if (crShape.IsNull())
        return 0;
    size_t nDelivered = 0;
    auto addBrep = [&](const TopoDS_Shape& S) {
        if (IwBrep* pBrep = HwBrepFromShape(crContext, S, eSource)) {
            HwAttachEntityInfo(*pBrep, crInfo);
            rArrays.rBreps.Add(pBrep);
            ++nDelivered;
        } else {
            HwLog(pLogger, HW_MSG_WARNING, "a B-rep could not be converted and was skipped");
        }
    };
    for (TopExp_Explorer x(crShape, TopAbs_SOLID); x.More(); x.Next())
        addBrep(x.Current());
    for (TopExp_Explorer x(crShape, TopAbs_SHELL, TopAbs_SOLID); x.More(); x.Next())
        addBrep(x.Current());
    for (TopExp_Explorer x(crShape, TopAbs_FACE, TopAbs_SHELL); x.More(); x.Next())
        addBrep(x.Current());
    for (TopExp_Explorer x(crShape, TopAbs_EDGE, TopAbs_FACE); x.More(); x.Next()) {
        if (IwCurve* pCurve = CurveOfEdge(crContext, TopoDS::Edge(x.Current()))) {
            HwAttachEntityInfo(*pCurve, crInfo);
            rArrays.rCurves.Add(pCurve);
            ++nDelivered;
        }
    }
    for (TopExp_Explorer x(crShape, TopAbs_VERTEX, TopAbs_EDGE); x.More(); x.Next()) {
        rArrays.rPoints.Add(IwPoint3d::From(BRep_Tool::Pnt(TopoDS::Vertex(x.Current()))));
        ++nDelivered;
    }
    return nDelivered;
}

void HwClearArrays(HwImportArrays& rArrays) {
    for (IwCurve* p : rArrays.rCurves)
        IwDeleteCurve(p);
    for (IwSurface* p : rArrays.rSurfaces)
        IwDeleteSurface(p);
    for (IwBrep* p : rArrays.rBreps)
        delete p;
    rArrays.rPoints.RemoveAll();
    rArrays.rCurves.RemoveAll();
    rArrays.rSurfaces.RemoveAll();
    rArrays.rBreps.RemoveAll();
}

std::mutex& HwTranslatorMutex() {
    static std::mutex s_mutex;
    return s_mutex;
}

bool HwIsReadableFile(const char* pszPath) {
    if (!pszPath || !*pszPath)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(pszPath), ec))
        return false;
    std::ifstream in(pszPath, std::ios::binary);
    return in.good();
}

IwStatus HwImportBuffers::Deliver(HwImportArrays& rOut, HwAbstractMessageLogger* pLogger) {
    bool bEmpty = points.IsEmpty() && curves.IsEmpty() && surfaces.IsEmpty() && breps.IsEmpty();
    for (const IwPoint3d& p : points)
        rOut.rPoints.Add(p);
    for (IwCurve* p : curves)
        rOut.rCurves.Add(p);
    for (IwSurface* p : surfaces)
        rOut.rSurfaces.Add(p);
    for (IwBrep* p : breps)
        rOut.rBreps.Add(p);
    points.RemoveAll();
    curves.RemoveAll();
    surfaces.RemoveAll();
    breps.RemoveAll();
    if (pLogger)
        pLogger->Flush();
    return bEmpty ? static_cast<IwStatus>(HW_ERR_NOTHING_READ) : static_cast<IwStatus>(IW_SUCCESS);
}

namespace {

// Sends what OpenCASCADE's messenger prints to the translation's logger.
class LoggerPrinter : public Message_Printer {
public:
    explicit LoggerPrinter(HwAbstractMessageLogger* pLogger) : m_pLogger(pLogger) {}

protected:
    void send(const TCollection_AsciiString& crText, const Message_Gravity eGravity) const override {
        const HwMessageSeverity_Type eSeverity = eGravity >= Message_Fail      ? HW_MSG_ERROR
                                                 : eGravity >= Message_Warning ? HW_MSG_WARNING
                                                                               : HW_MSG_INFO;
        HwLog(m_pLogger, eSeverity, crText.ToCString());
    }

private:
    HwAbstractMessageLogger* m_pLogger;
};

} // namespace

HwMessengerRoute::HwMessengerRoute(HwAbstractMessageLogger* pLogger)
    : m_hMessenger(Message::DefaultMessenger()) {
    m_saved = m_hMessenger->Printers();
    m_hMessenger->ChangePrinters().Clear();
    m_hMessenger->AddPrinter(new LoggerPrinter(pLogger));
}

HwMessengerRoute::~HwMessengerRoute() {
    m_hMessenger->ChangePrinters() = m_saved;
}

namespace {

IwStatus RunHere(const char* pszFormat, HwImportArrays& rArrays, HwAbstractMessageLogger* pLogger,
                 const std::function<IwStatus(HwAbstractMessageLogger*)>& body) {
    std::string sError;
    HwMessengerRoute route(pLogger);
    try {
        return body(pLogger);
    } catch (const Standard_Failure& e) {
        sError = e.GetMessageString();
    } catch (const std::exception& e) {
        sError = e.what();
    }
    HwClearArrays(rArrays);
    HwLog(pLogger, HW_MSG_ERROR, std::string(pszFormat) + " translation failed: " + sError);
    return HW_ERR_BAD_FILE;
}

} // namespace

IwStatus HwRunGuarded(IwContext& crContext, const char* pszFormat, const char* pszPath,
                      const HwImportOptions& crOptions, HwImportArrays& rArrays, HwHeaderInfo& rHeader,
                      HwAbstractMessageLogger* pLogger,
                      const std::function<IwStatus(HwAbstractMessageLogger*)>& body) {
    if (!HwGetReadInChild())
        return RunHere(pszFormat, rArrays, pLogger, body);
    IwByteWriter request;
    HwWriteTranslatorRequest(request, pszPath, crOptions);
    std::vector<std::uint8_t> reply;
    std::string sWhy;
    const HwChildOutcome outcome = HwRunInChild(pszFormat, request.GetBytes(), reply, sWhy);
    if (outcome == HwChildOutcome::Done) {
        IwStatus status = HW_ERR_BAD_FILE;
        HwHeaderInfo header;
        if (HwReadImportReply(reply, crContext, status, pLogger, header, rArrays)) {
            rHeader = header;
            return status;
        }
        sWhy = "the reader's reply was damaged";
    }
    HwLog(pLogger, HW_MSG_ERROR, std::string("The file could not be read: ") + sWhy);
    return HW_ERR_READER_FAILED;
}
