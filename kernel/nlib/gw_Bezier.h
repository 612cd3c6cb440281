// Record memory formatting and the decomposition of curve and surface records into Bezier pieces.
#pragma once

#include "kernel/geom/IwTArray.h"
#include "kernel/nlib/gw_Records.h"

#include <cstddef>

// Bytes for one curve record of the degree whose knot vector's last index is lastKnot (so lastKnot - degree
// control points), its arrays included.
size_t gw_CurveRecordSize(int16_t degree, int32_t lastKnot);
// Formats caller memory of at least gw_CurveRecordSize bytes (aligned for doubles) as an empty record of a
// 3D, non-rational curve with lastPoint + 1 control points; the arrays follow the record in the memory.
// Null for inconsistent sizes.
gw_curve* gw_InitCurveMemory(void* memory, int16_t degree, int32_t lastPoint, int32_t lastKnot);

size_t gw_SurfaceRecordSize(int16_t udegree, int16_t vdegree, int32_t lastUKnot, int32_t lastVKnot);
gw_surface* gw_InitSurfaceMemory(void* memory, int16_t udegree, int16_t vdegree, int32_t lastUPoint,
                                 int32_t lastVPoint, int32_t lastUKnot, int32_t lastVKnot);

// Fills the first records of pieces with the Bezier pieces of the curve, one per non-empty knot span of its
// natural domain in parameter order: degree + 1 homogeneous points each and knots spanning the piece's
// interval. The records must have been formatted for the curve's degree. Dimension and rational flag follow
// the curve. Returns the number of pieces, or -1 when the curve is invalid or pieces holds too few records.
int32_t gw_N_toocdc(const gw_curve& curve, IwTArray<gw_curve*>& pieces);
// The same for a surface: one piece per pair of non-empty spans, ordered u span first, then v span
// (index = iu · vspans + iv).
int32_t gw_N_toosdc(const gw_surface& surface, IwTArray<gw_surface*>& pieces);
