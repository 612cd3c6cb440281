// The program's side of the geometry kernel: creators of kernel objects in the calling thread's context,
// frame conversions and the accessors of the program's attributes (ids 10000 to 10009) on kernel objects.
// The contexts themselves (GetKernelContext, GetNLibContext, NLibAlloc, NLibFree) are the kernel's
// (kernel/IwContext.h).
#pragma once

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "kernel/IwContext.h"
#include "kernel/IwObject.h"
#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/nlib/gw_Records.h"
#include "kernel/topo/IwTopoTypes.h"

#include <array>
#include <cstdint>
#include <vector>

class GeomObjectBase;
class IwBrep;
class IwBrepData;
class IwBSplineCurve;
class IwCompositeCurve;
class IwEdge;
class IwEdgeuse;
class IwFilletExecutive;
class IwFace;
class IwFaceuse;
class IwLoopuse;
class IwShell;
class IwSurface;
class IwTopology;
class IwVertexuse;
class IwBSplineSurface;
class IwCurve;
class IwPlane;

// Registers the release of each thread's kernel contexts with the per-thread cleanup (ClearTlsData), at the
// end of its list, through a slot that is set when a thread makes its first context. Runs once at load;
// further calls do nothing.
void RegisterKernelContextCleanup();

// Creators. Each returns the new kernel object, or null when it cannot be made. The Copy*/Create* forms
// work in GetKernelContext(), the New* forms in the given context.
IwBSplineCurve* NewBSplineCurve(IwContext& context, const IwBSplineCurve* curve);
IwBSplineCurve* CopyBSplineCurve(const IwBSplineCurve* curve);
// A curve from a record; dim (2 or 3) overrides the record's dimension when it differs.
IwBSplineCurve* NewBSplineCurveFromData(IwContext& context, long dim, const gw_curve& record);
IwBSplineCurve* CopyBSplineCurveFromData(long dim, const gw_curve& record);
IwCurve* CopyCurve(const IwCurve* curve);

IwBSplineCurve* NewLineSegmentCurve(IwContext& context, const BasePoint3D<double>& p0,
                                    const BasePoint3D<double>& p1, long dim);
IwBSplineCurve* CreateLineSegmentCurve(const BasePoint3D<double>& p0, const BasePoint3D<double>& p1,
                                       long dim);
// Full circle on the frame's origin, x axis and y axis; null when radius ≤ 1e-12.
IwBSplineCurve* NewCircleCurve(IwContext& context, const BaseParamPlane<double>& frame, double radius,
                               long dim);
IwBSplineCurve* CreateCircleCurve(const BaseParamPlane<double>& frame, double radius, long dim);
// Arc from startDegrees to endDegrees (reduced to [0, 360)); an arc crossing 0 is built on the frame turned
// to its start, from 0 to its sweep.
IwBSplineCurve* NewArcCurve(IwContext& context, const BaseParamPlane<double>& frame, double radius,
                            double startDegrees, double endDegrees, long dim);
IwBSplineCurve* CreateArcCurve(const BaseParamPlane<double>& frame, double radius, double startDegrees,
                               double endDegrees, long dim);
IwBSplineCurve* NewEllipseCurve(IwContext& context, const BasePoint3D<double>& origin,
                                const BasePoint3D<double>& xAxis, const BasePoint3D<double>& yAxis,
                                double radius1, double radius2, long dim);
IwBSplineCurve* CreateEllipseCurve(const BasePoint3D<double>& origin, const BasePoint3D<double>& xAxis,
                                   const BasePoint3D<double>& yAxis, double radius1, double radius2,
                                   long dim);

IwBSplineSurface* NewBSplineSurface(IwContext& context, const IwBSplineSurface* surface);
IwBSplineSurface* CopyBSplineSurface(const IwBSplineSurface* surface);
IwBSplineSurface* NewBSplineSurfaceFrom(IwContext& context, const gw_surface& record);
IwBSplineSurface* CopyBSplineSurfaceFrom(const gw_surface& record);
IwBSplineSurface* NewBSplineSurfaceFromData(IwContext& context, const gw_surface& record, uint8_t flag);
// A plane on the origin and axes over the extent (or [0, width] × [0, height] when the extent is empty),
// converted to its NURBS form.
IwBSplineSurface* NewPlaneSurface(IwContext& context, const BasePoint3D<double>& origin,
                                  const BasePoint3D<double>& xAxis, const BasePoint3D<double>& yAxis,
                                  double width, double height, const IwExtent2d& extent);
IwBSplineSurface* CreatePlaneSurface(const BasePoint3D<double>& origin, const BasePoint3D<double>& xAxis,
                                     const BasePoint3D<double>& yAxis, double width, double height,
                                     const IwExtent2d& extent);
// A copy of the plane in the plane's own context.
IwPlane* CopyPlaneSurface(const IwPlane* plane);

IwBrep* NewBrep(IwContext& context, const IwBrep* brep);
// A copy, or with null an empty B-rep of tolerance 0.001.
IwBrep* CopyBrep(const IwBrep* brep);

IwBrepData* NewBrepData(IwContext& context);
IwBrepData* CreateBrepData();

// Copies of the curves chained into one curve: in the order of indices (all in order when null), each
// mapped onto [breaks[i], breaks[i + 1]] (null: one after another keeping their widths); closed when the
// last ends where the first starts. Null for bad arguments (another dimension, a bad index or break list)
// or a gap between neighbours.
IwCompositeCurve* NewCompositeCurve(IwContext& context, long dim, const IwTArray<IwCurve*>& curves,
                                    bool closed, const IwTArray<long>* indices,
                                    const IwTArray<double>* breaks);
IwCompositeCurve* CreateCompositeCurve(long dim, const IwTArray<IwCurve*>& curves, bool closed,
                                       const IwTArray<long>* indices, const IwTArray<double>* breaks);

// The fillet executive of a B-rep (null for none). The flag is not used by this kernel's executive.
IwFilletExecutive* NewFilletExecutive(IwContext& context, IwBrep* brep, bool flag);
IwFilletExecutive* CreateFilletExecutive(IwBrep* brep, bool flag);

// Topology made through its owner: uses come with the entity they use, so each allocator makes that
// entity in the owner's B-rep and returns the new use. Null for a null owner or a mismatched argument.
// A face on the surface (taken over) in the shell's B-rep, its upward face-use in the shell.
IwFaceuse* NewFaceuse(IwShell* shell, IwSurface* surface);
// A new loop of the face-use's face; its use in that face-use.
IwLoopuse* NewLoopuse(IwFaceuse* faceuse);
// A use of the edge appended to the loop-use (the upward one of its loop; its mate goes into the other), with
// the UV curve (taken over, may be null). Null for another B-rep's edge or a loop-use that is not upward.
IwEdgeuse* NewEdgeuse(IwLoopuse* loopuse, IwEdge* edge, IwOrientationType orientation, IwCurve* uvCurve);
// The use of the edge-use's start vertex.
IwVertexuse* NewVertexuse(IwEdgeuse* edgeuse);
// A group of faces sharing one surface. Every face here owns its own surface, so no group can be made and
// the result is always null.
IwTopology* NewCFace(IwFace* first, IwFace* second);

// NLib surface records in one block: the record, its net and both knot vectors. Degrees and counts are
// passed as last indices (order - 1 and count - 1). The size is 0 for bad sizes.
size_t ComputeNurbSurfaceSize(int udegree, int vdegree, int32_t nuLast, int32_t nvLast);
size_t ComputeNurbSurfaceSizeOf(const gw_surface& surface);
// Lays an empty surface record (points zeroed, weights marked as the flag says, knots zero) out in the
// memory of the given size; null when it does not fit or the sizes are bad.
gw_surface* InitNurbSurfaceMemory(void* memory, size_t size, int udegree, int vdegree, int32_t nuLast,
                                  int32_t nvLast, bool rational);
// Copies the contents of one record into another of the same sizes; false when the sizes differ.
bool CopyNurbSurface(const gw_surface& source, gw_surface& target);

// Frames.
IwAxis2Placement PlaneToAxisPlacement(const BaseParamPlane<double>& plane);
BaseParamPlane<double> AxisPlacementToPlane(const IwAxis2Placement& placement);

// Attribute accessors. A null object is allowed where it says "or null"; removing an absent attribute does
// nothing.
// The geometry object wrapping a kernel object: a kernel curve holds it itself (IwCurve::GetProgramObject),
// any other kernel object in attribute 10000. Either way a copy starts with none.
GeomObjectBase* GetGeomObjectOfKernelObject(const IwObject* object);
void SetGeomObjectOfKernelObject(IwObject* object, GeomObjectBase* geometryObject);
// Clears the link when it names geometryObject.
void UnlinkGeomObjectOfKernelObject(IwObject* object, const GeomObjectBase* geometryObject);

IwObject* GetSourceObjectAttribute(const IwObject* object);
void RemoveSourceObjectAttribute(IwObject* object);
// Marks the object as its own source (10001), so that a copy of it names it.
void MarkSourceObject(IwObject* object);
void MarkBrepSurfacesAsSource(IwBrep* brep);
void MarkBrepFacesAsSource(IwBrep* brep);
void MarkBrepEdgesAsSource(IwBrep* brep);
void MarkBrepCurvesAsSource(IwBrep* brep);

// 10002 on an edge: the curve object standing for its curve.
void* GetEdgeCurveAttribute(const IwObject* edge);
void SetEdgeCurveAttribute(IwObject* edge, void* curveObject);
// The edge's 3D curve: its own curve, else the copy recorded in 10002; null for a null edge or neither.
IwCurve* GetEdgeCurveObject(const IwEdge* edge);
// Records the curve (a copy made for an edge that does not own its curve; null clears it) in the edge's
// 10002. The copy stays its maker's: the edge neither owns nor deletes it.
void SetEdgeCurveLink(IwEdge* edge, IwCurve* curve);

// 10003: a fresh empty tracking vector on every edge of the B-rep; an edge's vector (null when absent);
// removal from every edge.
void AddEdgeDataAttributes(IwBrep* brep);
const std::vector<IwObject*>* GetEdgeDataAttribute(const IwObject* edge);
void ClearEdgeDataAttributes(IwBrep* brep);

// 10004: the record is copied out; false (and 16 zero bytes) when absent.
void SetVectorAttribute(IwObject* object, const std::array<uint32_t, 4>& words);
bool GetVectorAttribute(const IwObject* object, std::array<uint32_t, 4>& words);
void RemoveVectorAttribute(IwObject* object);

// 10005 by mask.
void SetAttributeFlags(IwObject* object, uint32_t mask, bool on);
bool TestAttributeFlags(const IwObject* object, uint32_t mask);
void RemoveFlagsAttribute(IwObject* object);

// 10007: setting replaces the record with a new one holding the moved-in items.
void SetObjectListAttribute(IwObject* object, std::vector<uint32_t>&& items, uint8_t flag);
bool GetFaceuseAttribute(const IwObject* object, const std::vector<uint32_t>** items,
                         uint8_t* flag = nullptr);
void SetFaceuseAttributeFlag(IwObject* object, uint8_t flag);
void CopyFaceuseAttribute(const IwObject* source, IwObject* target);
void RemoveFaceuseAttribute(IwObject* object);

// 10008.
void SetBoolAttribute(IwObject* object, bool value);
bool GetBoolAttribute(const IwObject* object);
void ClearFaceBoolAttributes(IwBrep* brep);

void RemoveKernelAttribute(IwObject* object, uint32_t attributeId);
void RemoveAttributeFromFaces(IwBrep* brep, uint32_t attributeId);
void RemoveAttributeFromFaceSurfaces(IwBrep* brep, uint32_t attributeId);
