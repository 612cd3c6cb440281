/*
 * Creates and copies objects of the geometry kernel and attaches the program's own data to them.
 * Most creators come in pairs: the New form takes a context, and its partner calls it with
 * GetKernelContext(); a null result means that the object could not be made. Another group lays
 * out a NURBS surface record inside one block supplied by the caller. The attribute functions find
 * data by numeric id, and the setters mostly update an existing attribute before they would add
 * one. Threads that get contexts are marked in a thread-local slot, whose clean-up releases those
 * contexts.
 */
#include "core/KernelContext.h"

#include "core/TlsData.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwCompositeCurve.h"
#include "kernel/geom/IwLine.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwShell.h"

#include "platform/ThreadLocal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

IwVector3d ToIw(const BasePoint3D<double>& p) {
    return {p.x, p.y, p.z};
}

BasePoint3D<double> FromIw(const IwVector3d& p) {
    return {p.x, p.y, p.z};
}

// Type and id must belong together: the id selects the attribute and T is the class it is returned
// as.
template <class T> T* Find(const IwObject* object, uint32_t id) {
    return FindProgramAttribute<T>(object, id);
}

// A constructor has no result to report failure with, so a curve without a NURBS pointer counts as
// failed: it is deleted here and the caller gets null. A null from the nothrow new passes straight
// through.
IwBSplineCurve* KeepIfFormed(IwBSplineCurve* curve) {
    if (curve && !curve->GetGwNurbPointer()) {
        delete curve;
        return nullptr;
    }
    return curve;
}

} // namespace

namespace {

// Keeps this invalid value until RegisterKernelContextCleanup has allocated a slot.
std::uint32_t g_kernelContextSlot = platform::TLS_OUT_OF_INDEXES;
// What the slot holds while a thread has contexts: the contexts live in the kernel, the slot only marks them.
int g_threadHasContexts = 0;

// Called through the hook that RegisterKernelContextCleanup sets. The stored address serves just
// as a non-null mark, so every thread can store the same one.
void MarkThreadHasContexts() {
    platform::TlsSetValue(g_kernelContextSlot, &g_threadHasContexts);
}

// The slot's value is ignored, since the contexts to release are those of the calling thread.
void CleanUpKernelContexts(void*) {
    ReleaseThreadKernelContexts();
}

// The comma expression makes the registration run while this file's statics are initialised. The
// slot variable is defined above it and so is initialised first; the other way round its
// initialiser could overwrite the allocated slot.
[[maybe_unused]] const bool g_kernelContextCleanupRegistered = (RegisterKernelContextCleanup(), true);

} // namespace

void RegisterKernelContextCleanup() {
    static bool registered = false;
    if (registered)
        return;
    // Set before the allocation, so a failed TlsAlloc is not tried again by a later call.
    registered = true;
    g_kernelContextSlot = platform::TlsAlloc();
    if (g_kernelContextSlot == platform::TLS_OUT_OF_INDEXES)
        return; // contexts are then released when their thread ends
    core::RegisterTlsPtr(g_kernelContextSlot, CleanUpKernelContexts, true);
    // The hook comes last, when the slot is known to be valid, so MarkThreadHasContexts never
    // writes through the invalid index.
    SetThreadContextsCreatedHook(MarkThreadHasContexts);
}

IwBSplineCurve* NewBSplineCurve(IwContext& context, const IwBSplineCurve* curve) {
    // A null source is not an error here: it asks for a new, empty curve.
    if (curve)
        return curve->CopyBSpline(context);
    return new (std::nothrow) IwBSplineCurve(context);
}

// Null gives a new empty curve, whereas CopyCurve answers null for null.
IwBSplineCurve* CopyBSplineCurve(const IwBSplineCurve* curve) {
    return NewBSplineCurve(GetKernelContext(), curve);
}

IwBSplineCurve* NewBSplineCurveFromData(IwContext& context, long dim, const gw_curve& record) {
    if (dim != 2 && dim != 3)
        return nullptr;
    IwBSplineCurve* curve = IwBSplineCurve::CreateFromRecord(context, record);
    // A record whose dimension already matches skips this block and keeps the curve as it was
    // created.
    if (curve && curve->GetDim() != dim) {
        // Re-enter the points with the requested dimension (z dropped or set to 0).
        const long n = curve->GetNumberControlPoints();
        // Each point is read as four doubles, x, y, z and weight, whatever the curve's own
        // dimension.
        std::vector<double> points(4 * n);
        for (long i = 0; i < n; ++i)
            curve->GetHomogeneousControlPoint(i, &points[4 * i]);
        // Packs the points in place from four doubles to three, dropping z and keeping the weight.
        // Point 1 moves from entries 4, 5 and 7 to 3, 4 and 5. The loop must run upwards: writing
        // then never reaches an entry that is still to be read.
        if (dim == 2)
            for (long i = 0; i < n; ++i)
                points[3 * i] = points[4 * i], points[3 * i + 1] = points[4 * i + 1],
                           points[3 * i + 2] = points[4 * i + 3];
        std::vector<double> knots = curve->GetKnots();
        // The dim + 1 argument is the number of doubles per point in the array as it now stands: 3
        // for two dimensions, 4 for three. The knots come from a local copy because this call
        // rewrites the curve they were taken from.
        IwStatus status = curve->SetExpert(dim, curve->GetDegree(), 5, 0, static_cast<long>(knots.size()),
                                           knots.data(), curve->IsRational(), dim + 1, points.data());
        if (status != IW_SUCCESS) {
            // The curve is already changed or half changed at this point, so it is deleted and not
            // handed back.
            delete curve;
            return nullptr;
        }
    }
    return curve;
}

IwBSplineCurve* CopyBSplineCurveFromData(long dim, const gw_curve& record) {
    return NewBSplineCurveFromData(GetKernelContext(), dim, record);
}

IwCurve* CopyCurve(const IwCurve* curve) {
    if (!curve)
        return nullptr;
    IwCurve* copy = nullptr;
    // The copied pointer counts only when the status reports success.
    return curve->Copy(GetKernelContext(), copy) == IW_SUCCESS ? copy : nullptr;
}

IwBSplineCurve* NewLineSegmentCurve(IwContext& context, const BasePoint3D<double>& p0,
                                    const BasePoint3D<double>& p1, long dim) {
    IwLine* line = nullptr;
    if (IwLine::CreateLineSegment(context, dim, ToIw(p0), ToIw(p1), line) != IW_SUCCESS)
        return nullptr;
    return line;
}

IwBSplineCurve* CreateLineSegmentCurve(const BasePoint3D<double>& p0, const BasePoint3D<double>& p1,
                                       long dim) {
    return NewLineSegmentCurve(GetKernelContext(), p0, p1, dim);
}

IwBSplineCurve* NewCircleCurve(IwContext& context, const BaseParamPlane<double>& frame, double radius,
                               long dim) {
    // The negated comparison also refuses NaN, for which every comparison is false, along with
    // zero, negative and tiny radii.
    if (!(radius > 1e-12))
        return nullptr;
    // The angles are in degrees, and 0 to 360 makes the full circle.
    return KeepIfFormed(new (std::nothrow) IwCircle(context, ToIw(frame.origin), ToIw(frame.xAxis),
                                                    ToIw(frame.yAxis), 0, 360, radius, dim));
}

IwBSplineCurve* CreateCircleCurve(const BaseParamPlane<double>& frame, double radius, long dim) {
    return NewCircleCurve(GetKernelContext(), frame, radius, dim);
}

IwBSplineCurve* NewArcCurve(IwContext& context, const BaseParamPlane<double>& frame, double radius,
                            double startDegrees, double endDegrees, long dim) {
    if (!(radius > 1e-12))
        return nullptr;
    // Brings an angle into the range from 0 to 360. fmod keeps the sign of its argument, so -90
    // stays -90 and becomes 270 by the addition; 450 gives 90 and 360 gives 0.
    auto reduce = [](double a) {
        double r = std::fmod(a, 360.0);
        return r < 0 ? r + 360.0 : r;
    };
    double s = reduce(startDegrees), e = reduce(endDegrees);
    BasePoint3D<double> x = frame.xAxis, y = frame.yAxis;
    // The arc passes through angle zero. The frame is turned so that its x axis points at the
    // start of the arc, which then begins at 0. For 300 to 60 degrees, the sweep becomes 360 - 300
    // + 60 = 120, so the arc runs from 0 to 120 in the turned frame.
    if (s > e) {
        const double radians = s * M_PI / 180;
        // The radius is left out because only the direction from the origin to the start matters;
        // it is normalised below.
        BasePoint3D<double> start =
            frame.origin + frame.xAxis * std::cos(radians) + frame.yAxis * std::sin(radians);
        x = start - frame.origin;
        x.Normalize();
        // Taking y from the frame's z axis and the new x keeps the arc turning the same way in a
        // right-handed frame.
        y = CrossProduct(frame.zAxis, x);
        y.Normalize();
        // Computed before s is cleared, because the sweep needs the old start angle.
        e = 360 - s + e;
        s = 0;
    }
    return KeepIfFormed(new (std::nothrow)
                            IwCircle(context, ToIw(frame.origin), ToIw(x), ToIw(y), s, e, radius, dim));
}

IwBSplineCurve* CreateArcCurve(const BaseParamPlane<double>& frame, double radius, double startDegrees,
                               double endDegrees, long dim) {
    return NewArcCurve(GetKernelContext(), frame, radius, startDegrees, endDegrees, dim);
}

IwBSplineCurve* NewEllipseCurve(IwContext& context, const BasePoint3D<double>& origin,
                                const BasePoint3D<double>& xAxis, const BasePoint3D<double>& yAxis,
                                double radius1, double radius2, long dim) {
    // Either radius can refuse the ellipse, with the same test as for a circle.
    if (!(radius1 > 1e-12) || !(radius2 > 1e-12))
        return nullptr;
    // The ellipse is an IwCircle too, built by the constructor that takes a radius for each axis.
    return KeepIfFormed(new (std::nothrow) IwCircle(context, ToIw(origin), ToIw(xAxis), ToIw(yAxis), 0, 360,
                                                    radius1, radius2, dim));
}

IwBSplineCurve* CreateEllipseCurve(const BasePoint3D<double>& origin, const BasePoint3D<double>& xAxis,
                                   const BasePoint3D<double>& yAxis, double radius1, double radius2,
                                   long dim) {
    return NewEllipseCurve(GetKernelContext(), origin, xAxis, yAxis, radius1, radius2, dim);
}

IwBSplineSurface* NewBSplineSurface(IwContext& context, const IwBSplineSurface* surface) {
    if (surface)
        return surface->CopyBSpline(context);
    return new (std::nothrow) IwBSplineSurface(context);
}

IwBSplineSurface* CopyBSplineSurface(const IwBSplineSurface* surface) {
    return NewBSplineSurface(GetKernelContext(), surface);
}

IwBSplineSurface* NewBSplineSurfaceFrom(IwContext& context, const gw_surface& record) {
    return IwBSplineSurface::CreateFromRecord(context, record);
}

IwBSplineSurface* CopyBSplineSurfaceFrom(const gw_surface& record) {
    return NewBSplineSurfaceFrom(GetKernelContext(), record);
}

IwBSplineSurface* NewBSplineSurfaceFromData(IwContext& context, const gw_surface& record, uint8_t) {
    // The record is always copied: the surface owns its data.
    return IwBSplineSurface::CreateFromRecord(context, record);
}

IwBSplineSurface* NewPlaneSurface(IwContext& context, const BasePoint3D<double>& origin,
                                  const BasePoint3D<double>& xAxis, const BasePoint3D<double>& yAxis,
                                  double width, double height, const IwExtent2d& extent) {
    IwAxis2Placement frame;
    // Axes that cannot form a frame end the call here, before any surface is built.
    if (!frame.SetCanonical(ToIw(origin), ToIw(xAxis), ToIw(yAxis)))
        return nullptr;
    IwExtent2d domain = extent;
    // An extent that is empty or has no length in one direction is replaced as a whole by the
    // width and height. An empty extent with width 10 and height 5 gives the domain from (0, 0) to
    // (10, 5).
    if (domain.IsEmpty() || !(domain.GetUInterval().GetLength() > 0) ||
        !(domain.GetVInterval().GetLength() > 0))
        domain = IwExtent2d(0, 0, width, height);
    // Tested again because the fallback may be no better: a zero, negative or NaN width or height
    // fails here.
    if (!(domain.GetUInterval().GetLength() > 0) || !(domain.GetVInterval().GetLength() > 0))
        return nullptr;
    // The plane lives on the stack for this call alone; what the caller gets is the NURBS surface
    // made from it.
    IwPlane plane(context, frame, domain);
    return plane.CreateNurbsForm(context);
}

IwBSplineSurface* CreatePlaneSurface(const BasePoint3D<double>& origin, const BasePoint3D<double>& xAxis,
                                     const BasePoint3D<double>& yAxis, double width, double height,
                                     const IwExtent2d& extent) {
    return NewPlaneSurface(GetKernelContext(), origin, xAxis, yAxis, width, height, extent);
}

IwPlane* CopyPlaneSurface(const IwPlane* plane) {
    if (!plane)
        return nullptr;
    IwSurface* copy = nullptr;
    // The copy goes into the source plane's own context, while the other Copy functions here use
    // GetKernelContext().
    if (plane->Copy(plane->GetContext(), copy) != IW_SUCCESS)
        return nullptr;
    // The cast is unchecked and relies on a plane's Copy producing another plane.
    return static_cast<IwPlane*>(copy);
}

// With a source the result is its copy in the given context; without one it is a new brep.
IwBrep* NewBrep(IwContext& context, const IwBrep* brep) {
    if (brep)
        return brep->Copy(context);
    return new (std::nothrow) IwBrep(context, 0.001);
}

IwBrep* CopyBrep(const IwBrep* brep) {
    return NewBrep(GetKernelContext(), brep);
}

IwBrepData* NewBrepData(IwContext&) {
    return new (std::nothrow) IwBrepData();
}

IwBrepData* CreateBrepData() {
    return NewBrepData(GetKernelContext());
}

IwCompositeCurve* NewCompositeCurve(IwContext& context, long dim, const IwTArray<IwCurve*>& curves,
                                    bool closed, const IwTArray<long>* indices,
                                    const IwTArray<double>* breaks) {
    IwCompositeCurve* composite = nullptr;
    if (IwCompositeCurve::CreateComposite(context, dim, curves, closed, indices, breaks, composite) !=
        IW_SUCCESS)
        return nullptr;
    return composite;
}

IwCompositeCurve* CreateCompositeCurve(long dim, const IwTArray<IwCurve*>& curves, bool closed,
                                       const IwTArray<long>* indices, const IwTArray<double>* breaks) {
    return NewCompositeCurve(GetKernelContext(), dim, curves, closed, indices, breaks);
}

IwFilletExecutive* NewFilletExecutive(IwContext&, IwBrep* brep, bool) {
    return brep ? new (std::nothrow) IwFilletExecutive(brep) : nullptr;
}

IwFilletExecutive* CreateFilletExecutive(IwBrep* brep, bool flag) {
    return NewFilletExecutive(GetKernelContext(), brep, flag);
}

IwFaceuse* NewFaceuse(IwShell* shell, IwSurface* surface) {
    if (!shell || !shell->GetBrep() || !surface)
        return nullptr;
    // A faceuse is not built on its own: a face is added to the shell's brep, and the first of its
    // uses is handed back. The call therefore changes the brep.
    IwFace* face = shell->GetBrep()->NewFace(surface, shell, nullptr);
    return face ? face->GetFaceuse(0) : nullptr;
}

IwLoopuse* NewLoopuse(IwFaceuse* faceuse) {
    if (!faceuse || !faceuse->GetFace())
        return nullptr;
    IwFace* face = faceuse->GetFace();
    IwLoop* loop = face->NewLoop();
    if (!loop)
        return nullptr;
    // The new loop has a use for each side of the face. The one returned lies on the side of the
    // given faceuse: 0 when that is the face's first use, else 1.
    return loop->GetLoopuse(face->GetFaceuse(0) == faceuse ? 0 : 1);
}

IwEdgeuse* NewEdgeuse(IwLoopuse* loopuse, IwEdge* edge, IwOrientationType orientation, IwCurve* uvCurve) {
    // The edge and the loop must be in the same brep. The loopuse must also be its loop's upward
    // one, because AppendEdgeuse is called on the loop and is not told a side; a request for the
    // other side is refused instead of being answered with the wrong use.
    if (!loopuse || !edge || !loopuse->GetLoop() || edge->GetBrep() != loopuse->GetBrep() ||
        loopuse->GetLoop()->GetUpwardLoopuse() != loopuse ||
        (orientation != IW_OT_SAME && orientation != IW_OT_OPPOSITE))
        return nullptr;
    return loopuse->GetLoop()->AppendEdgeuse(edge, orientation, uvCurve);
}

IwVertexuse* NewVertexuse(IwEdgeuse* edgeuse) {
    // Nothing is created here: the vertexuse is the one the edgeuse already has.
    return edgeuse ? edgeuse->GetVertexuse() : nullptr;
}

IwTopology* NewCFace(IwFace*, IwFace*) {
    return nullptr;
}

namespace {

// An alignment that suits every scalar type, so the doubles placed after the record start at a
// proper address.
constexpr size_t kRecordAlignment = alignof(std::max_align_t);

// Rounds up to the next multiple of the alignment. With an alignment of 16, 40 becomes 55 / 16 *
// 16 = 48, and 48 stays 48.
size_t AlignUp(size_t n) {
    return (n + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
}

// The three arrays' double counts; false for bad sizes.
bool SurfaceCounts(int udegree, int vdegree, int32_t nuLast, int32_t nvLast, size_t& net, size_t& uknots,
                   size_t& vknots) {
    // nuLast and nvLast are last indexes, one less than the point counts, so each must be at least
    // the degree to give degree + 1 points. The limit on the degrees is what the record's int16_t
    // fields can hold.
    if (udegree < 1 || vdegree < 1 || udegree > 32767 || vdegree > 32767 || nuLast < udegree ||
        nvLast < vdegree || nuLast >= (1 << 24) || nvLast >= (1 << 24))
        return false;
    const size_t nu = static_cast<size_t>(nuLast) + 1, nv = static_cast<size_t>(nvLast) + 1;
    // Tests by division whether 4 * nu * nv doubles fit in a size_t, since the product itself
    // could overflow before it was compared.
    if (nu > SIZE_MAX / 4 / nv / sizeof(double))
        return false;
    // Four doubles per control point, and points + degree + 1 knots in each direction. Degree 3
    // both ways with last indexes 3 and 4 gives nu = 4 and nv = 5, hence 80 doubles for the net, 8
    // u knots and 9 v knots.
    net = 4 * nu * nv;
    uknots = nu + udegree + 1;
    vknots = nv + vdegree + 1;
    return true;
}

} // namespace

size_t ComputeNurbSurfaceSize(int udegree, int vdegree, int32_t nuLast, int32_t nvLast) {
    size_t net = 0, uknots = 0, vknots = 0;
    // Zero stands for bad sizes; a valid surface always needs more than that.
    if (!SurfaceCounts(udegree, vdegree, nuLast, nvLast, net, uknots, vknots))
        return 0;
    // The record is padded to the alignment and the three arrays follow without gaps. With 80, 8
    // and 9 doubles that is 97 * 8 = 776 bytes after the padded record.
    return AlignUp(sizeof(gw_surface)) + (net + uknots + vknots) * sizeof(double);
}

size_t ComputeNurbSurfaceSizeOf(const gw_surface& surface) {
    // The record stores point counts, while the size function takes last indexes, hence the - 1.
    return ComputeNurbSurfaceSize(surface.udegree, surface.vdegree, surface.nu - 1, surface.nv - 1);
}

gw_surface* InitNurbSurfaceMemory(void* memory, size_t size, int udegree, int vdegree, int32_t nuLast,
                                  int32_t nvLast, bool rational) {
    size_t net = 0, uknots = 0, vknots = 0;
    // SurfaceCounts must pass before the size is compared: for bad sizes the needed size comes out
    // as 0, which any block would satisfy. The address is tested because placement new requires
    // aligned memory.
    if (!memory || reinterpret_cast<uintptr_t>(memory) % kRecordAlignment != 0 ||
        !SurfaceCounts(udegree, vdegree, nuLast, nvLast, net, uknots, vknots) ||
        size < ComputeNurbSurfaceSize(udegree, vdegree, nuLast, nvLast))
        return nullptr;
    // Nothing is allocated: the record and its arrays all lie in the caller's block, which must
    // outlive the surface. The record's pointers lead into that block, so a plain byte copy
    // elsewhere would still point at the old one.
    auto* surface = new (memory) gw_surface();
    double* values = reinterpret_cast<double*>(static_cast<char*>(memory) + AlignUp(sizeof(gw_surface)));
    surface->udegree = static_cast<int16_t>(udegree);
    surface->vdegree = static_cast<int16_t>(vdegree);
    surface->rational = rational ? 1 : 0;
    surface->nu = nuLast + 1;
    surface->nv = nvLast + 1;
    surface->net = values;
    // The knot vectors store their last index, one less than the count: 8 knots give 7.
    surface->uknots.last = static_cast<int32_t>(uknots) - 1;
    // The arrays follow each other as net, u knots, v knots, the order in which the sizes were
    // added up.
    surface->uknots.values = values + net;
    surface->vknots.last = static_cast<int32_t>(vknots) - 1;
    surface->vknots.values = values + net + uknots;
    for (size_t k = 0; k < net; k += 4) {
        values[k] = values[k + 1] = values[k + 2] = 0;
        // The fourth value is the weight: 1 for a rational surface, otherwise the marker for a
        // point without one.
        values[k + 3] = rational ? 1.0 : GW_NO_WEIGHT;
    }
    // The two knot arrays are adjacent, so one fill clears both. The zeros are a starting value
    // that the caller replaces with real knots.
    std::fill(values + net, values + net + uknots + vknots, 0.0);
    return surface;
}

bool CopyNurbSurface(const gw_surface& source, gw_surface& target) {
    return gw_CopySurfaceInto(source, target);
}

IwAxis2Placement PlaneToAxisPlacement(const BaseParamPlane<double>& plane) {
    IwAxis2Placement placement;
    placement.SetCanonical(ToIw(plane.origin), ToIw(plane.xAxis), ToIw(plane.yAxis));
    return placement;
}

BaseParamPlane<double> AxisPlacementToPlane(const IwAxis2Placement& placement) {
    IwPoint3d origin;
    IwVector3d x, y;
    placement.GetCanonical(origin, x, y);
    // The normal is not carried over; the plane is built from the origin and the two axes alone.
    return BaseParamPlane<double>(FromIw(origin), FromIw(x), FromIw(y));
}

namespace {

// A kernel curve holds its geometry object itself; other kernel objects hold it in attribute 10000.
IwCurve* AsKernelCurve(const IwObject* object) {
    // Const is cast away so that one helper serves the getter and the setters. Null comes back for
    // a null object as well as for one that is not a curve.
    return object && object->IsKindOf(IW_CURVE) ? static_cast<IwCurve*>(const_cast<IwObject*>(object))
                                                : nullptr;
}

} // namespace

GeomObjectBase* GetGeomObjectOfKernelObject(const IwObject* object) {
    // For a curve this answer is final: one without a geometry object gives null, and the
    // attribute is not consulted.
    if (IwCurve* curve = AsKernelCurve(object))
        return static_cast<GeomObjectBase*>(curve->GetProgramObject());
    auto* attribute = Find<GeometryObjectAttribute>(object, IW_ATTR_GEOMETRY_OBJECT);
    return attribute ? static_cast<GeomObjectBase*>(attribute->GetGeometryObject()) : nullptr;
}

void SetGeomObjectOfKernelObject(IwObject* object, GeomObjectBase* geometryObject) {
    if (!object)
        return;
    // A null geometryObject does not remove anything: outside curves, the attribute stays or is
    // added, holding null.
    if (IwCurve* curve = AsKernelCurve(object))
        curve->SetProgramObject(geometryObject);
    else if (auto* attribute = Find<GeometryObjectAttribute>(object, IW_ATTR_GEOMETRY_OBJECT))
        attribute->SetGeometryObject(geometryObject);
    else
        object->AddAttribute(new GeometryObjectAttribute(geometryObject));
}

void UnlinkGeomObjectOfKernelObject(IwObject* object, const GeomObjectBase* geometryObject) {
    if (IwCurve* curve = AsKernelCurve(object)) {
        // The link is cleared only while it still leads to the given object. If A was replaced by
        // B in the meantime, unlinking A leaves B in place.
        if (static_cast<const GeomObjectBase*>(curve->GetProgramObject()) == geometryObject)
            curve->SetProgramObject(nullptr);
    } else if (auto* attribute = Find<GeometryObjectAttribute>(object, IW_ATTR_GEOMETRY_OBJECT)) {
        // The attribute itself stays on the object, holding null, and SetGeomObjectOfKernelObject
        // can use it again.
        if (static_cast<const GeomObjectBase*>(attribute->GetGeometryObject()) == geometryObject)
            attribute->SetGeometryObject(nullptr);
    }
}

IwObject* GetSourceObjectAttribute(const IwObject* object) {
    auto* attribute = Find<SourceObjectAttribute>(object, IW_ATTR_SOURCE_OBJECT);
    return attribute ? attribute->GetSource() : nullptr;
}

void RemoveSourceObjectAttribute(IwObject* object) {
    RemoveKernelAttribute(object, IW_ATTR_SOURCE_OBJECT);
}

void MarkSourceObject(IwObject* object) {
    if (!object)
        return;
    // The object becomes its own source, so GetSourceObjectAttribute gives back the object itself
    // right after this call. An attribute that named another source is redirected.
    if (auto* attribute = Find<SourceObjectAttribute>(object, IW_ATTR_SOURCE_OBJECT))
        attribute->SetSource(object);
    else
        object->AddAttribute(new SourceObjectAttribute(object));
}

void MarkBrepSurfacesAsSource(IwBrep* brep) {
    if (!brep)
        return;
    // A surface that several faces share is marked more than once with the same result, and a null
    // surface is passed over by MarkSourceObject.
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        MarkSourceObject(brep->GetFace(i)->GetSurface());
}

void MarkBrepFacesAsSource(IwBrep* brep) {
    if (!brep)
        return;
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        MarkSourceObject(brep->GetFace(i));
}

void MarkBrepEdgesAsSource(IwBrep* brep) {
    if (!brep)
        return;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        MarkSourceObject(brep->GetEdge(i));
}

void MarkBrepCurvesAsSource(IwBrep* brep) {
    if (!brep)
        return;
    // An edge without a curve passes null, which MarkSourceObject ignores.
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        MarkSourceObject(brep->GetEdge(i)->GetCurve());
}

void* GetEdgeCurveAttribute(const IwObject* edge) {
    auto* attribute = Find<EdgeCurveAttribute>(edge, IW_ATTR_EDGE_CURVE);
    return attribute ? attribute->GetCurveObject() : nullptr;
}

void SetEdgeCurveAttribute(IwObject* edge, void* curveObject) {
    if (!edge)
        return;
    // A null curveObject is stored like any other value; SetEdgeCurveLink removes the attribute
    // instead.
    if (auto* attribute = Find<EdgeCurveAttribute>(edge, IW_ATTR_EDGE_CURVE))
        attribute->SetCurveObject(curveObject);
    else
        edge->AddAttribute(new EdgeCurveAttribute(curveObject));
}

IwCurve* GetEdgeCurveObject(const IwEdge* edge) {
    if (!edge)
        return nullptr;
    // The edge's own curve takes precedence, and the linked one is used only when there is none.
    if (IwCurve* own = edge->GetCurve())
        return own;
    // The attribute keeps a void pointer, so what is read here must have been stored as an IwCurve
    // pointer, as SetEdgeCurveLink does. A pointer to another type would be misread without
    // notice.
    return static_cast<IwCurve*>(GetEdgeCurveAttribute(edge));
}

void SetEdgeCurveLink(IwEdge* edge, IwCurve* curve) {
    if (!edge)
        return;
    if (curve)
        SetEdgeCurveAttribute(edge, curve);
    else
        RemoveKernelAttribute(edge, IW_ATTR_EDGE_CURVE);
}

void AddEdgeDataAttributes(IwBrep* brep) {
    if (!brep)
        return;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        // Earlier tracking is dropped first, so after this call each list holds exactly one entry,
        // the edge it sits on.
        edge->RemoveAttributeById(IW_ATTR_EDGE_TRACKING);
        auto* tracking = new EdgeTrackingAttribute();
        tracking->GetEdges().push_back(edge);
        edge->AddAttribute(tracking);
    }
}

// The pointer leads into the attribute, not to a copy, so it must not be used after
// AddEdgeDataAttributes or ClearEdgeDataAttributes has removed that attribute.
const std::vector<IwObject*>* GetEdgeDataAttribute(const IwObject* edge) {
    auto* attribute = Find<EdgeTrackingAttribute>(edge, IW_ATTR_EDGE_TRACKING);
    return attribute ? &attribute->GetEdges() : nullptr;
}

void ClearEdgeDataAttributes(IwBrep* brep) {
    if (!brep)
        return;
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        brep->GetEdge(i)->RemoveAttributeById(IW_ATTR_EDGE_TRACKING);
}

void SetVectorAttribute(IwObject* object, const std::array<uint32_t, 4>& words) {
    if (!object)
        return;
    if (auto* attribute = Find<StoredIdAttribute>(object, IW_ATTR_STORED_ID))
        attribute->SetWords(words);
    else
        object->AddAttribute(new StoredIdAttribute(words));
}

bool GetVectorAttribute(const IwObject* object, std::array<uint32_t, 4>& words) {
    auto* attribute = Find<StoredIdAttribute>(object, IW_ATTR_STORED_ID);
    // The output is overwritten in both cases, with zeros when there is no attribute. Only the
    // returned bool tells stored zeros from nothing stored.
    words = attribute ? attribute->GetWords() : std::array<uint32_t, 4>{};
    return attribute != nullptr;
}

void RemoveVectorAttribute(IwObject* object) {
    RemoveKernelAttribute(object, IW_ATTR_STORED_ID);
}

void SetAttributeFlags(IwObject* object, uint32_t mask, bool on) {
    if (!object)
        return;
    auto* attribute = Find<FlagsAttribute>(object, IW_ATTR_FLAGS);
    // An attribute is added even when flags are to be turned off, starting with none set.
    if (!attribute) {
        attribute = new FlagsAttribute(0);
        object->AddAttribute(attribute);
    }
    attribute->SetFlags(mask, on);
}

bool TestAttributeFlags(const IwObject* object, uint32_t mask) {
    auto* attribute = Find<FlagsAttribute>(object, IW_ATTR_FLAGS);
    // An object without the attribute counts as having no flag set.
    return attribute && attribute->TestFlags(mask);
}

void RemoveFlagsAttribute(IwObject* object) {
    RemoveKernelAttribute(object, IW_ATTR_FLAGS);
}

// The items are moved from, so the caller must not rely on the vector's contents afterwards. A
// null object returns before the move and leaves them untouched.
void SetObjectListAttribute(IwObject* object, std::vector<uint32_t>&& items, uint8_t flag) {
    if (!object)
        return;
    if (auto* attribute = Find<PropertyRecordAttribute>(object, IW_ATTR_PROPERTY_RECORD)) {
        attribute->Replace(std::move(items), flag);
        return;
    }
    // The record is held by a shared pointer, and the attribute receives this reference by move.
    auto record = std::make_shared<PropertyRecord>();
    record->items = std::move(items);
    record->flag = flag;
    object->AddAttribute(new PropertyRecordAttribute(std::move(record)));
}

bool GetFaceuseAttribute(const IwObject* object, const std::vector<uint32_t>** items, uint8_t* flag) {
    auto* attribute = Find<PropertyRecordAttribute>(object, IW_ATTR_PROPERTY_RECORD);
    // On false neither output is written, so callers must test the result before they read them.
    if (!attribute || !attribute->GetRecord())
        return false;
    // Either output may be null when it is not wanted. The items are given as a pointer into the
    // record, so they last only as long as it does.
    if (items)
        *items = &attribute->GetRecord()->items;
    if (flag)
        *flag = attribute->GetRecord()->flag;
    return true;
}

void SetFaceuseAttributeFlag(IwObject* object, uint8_t flag) {
    // Changes an existing record in place; without one the call does nothing, whereas
    // SetObjectListAttribute would create it.
    if (auto* attribute = Find<PropertyRecordAttribute>(object, IW_ATTR_PROPERTY_RECORD))
        if (attribute->GetRecord())
            attribute->GetRecord()->flag = flag;
}

void CopyFaceuseAttribute(const IwObject* source, IwObject* target) {
    if (!target)
        return;
    // The target's own attribute goes first, so a source without one leaves the target without one
    // too. Source and target must be different objects, since the removal comes before the source
    // is read.
    RemoveFaceuseAttribute(target);
    if (auto* attribute = Find<PropertyRecordAttribute>(source, IW_ATTR_PROPERTY_RECORD))
        target->AddAttribute(attribute->MakeCopy(target->GetContext()));
}

void RemoveFaceuseAttribute(IwObject* object) {
    RemoveKernelAttribute(object, IW_ATTR_PROPERTY_RECORD);
}

void SetBoolAttribute(IwObject* object, bool value) {
    if (!object)
        return;
    if (auto* attribute = Find<ReversedAttribute>(object, IW_ATTR_REVERSED))
        attribute->SetValue(value);
    else
        object->AddAttribute(new ReversedAttribute(value));
}

bool GetBoolAttribute(const IwObject* object) {
    auto* attribute = Find<ReversedAttribute>(object, IW_ATTR_REVERSED);
    // A missing attribute reads as false, so removing it has the same effect on this answer as
    // storing false.
    return attribute && attribute->GetValue();
}

void ClearFaceBoolAttributes(IwBrep* brep) {
    RemoveAttributeFromFaces(brep, IW_ATTR_REVERSED);
}

void RemoveKernelAttribute(IwObject* object, uint32_t attributeId) {
    // The null test here is what lets the Remove functions above pass their object on unchecked.
    if (object)
        object->RemoveAttributeById(attributeId);
}

void RemoveAttributeFromFaces(IwBrep* brep, uint32_t attributeId) {
    if (!brep)
        return;
    // Touches the faces themselves; attributes on their surfaces are left to
    // RemoveAttributeFromFaceSurfaces.
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        RemoveKernelAttribute(brep->GetFace(i), attributeId);
}

void RemoveAttributeFromFaceSurfaces(IwBrep* brep, uint32_t attributeId) {
    if (!brep)
        return;
    // A face without a surface passes null, which RemoveKernelAttribute ignores. A shared surface
    // is visited once for each of its faces, and later visits find nothing left to remove.
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        RemoveKernelAttribute(brep->GetFace(i)->GetSurface(), attributeId);
}
