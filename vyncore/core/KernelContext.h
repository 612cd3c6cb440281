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
#include "kernel/nlib/gw_Records.h"

#include <array>
#include <cstdint>
#include <vector>

class GeomObjectBase;
class IwBrep;
class IwBSplineCurve;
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

// Frames.
IwAxis2Placement PlaneToAxisPlacement(const BaseParamPlane<double>& plane);
BaseParamPlane<double> AxisPlacementToPlane(const IwAxis2Placement& placement);

// Attribute accessors. A null object is allowed where it says "or null"; removing an absent attribute does
// nothing.
GeomObjectBase* GetGeomObjectOfKernelObject(const IwObject* object);
void SetGeomObjectOfKernelObject(IwObject* object, GeomObjectBase* geometryObject);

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
