// The IGES translator.
#pragma once

#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/exchange/HwHeaderInfo.h"
#include "kernel/exchange/HwImportOptions.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwContext;
class IwCurve;
class IwSurface;

// Reads an IGES file (UTF-8 path) into new kernel objects made in crContext and appended to the arrays,
// which the caller then owns: manifold solids and shells as B-reps on B-spline surfaces, trimmed surfaces
// as one-face B-reps, untrimmed surfaces in the surface array, free curves as B-spline curves, points as
// points, all in the file's units. Objects carry 9501 (name), 100 (colour), 9503 (level) and 9510 (blanked)
// from their entities. pAssemblies and pProgress are not used.
// Returns 1000, or a failure status with the arrays left as they were for a missing, unreadable or
// damaged file.
IwStatus HwTSLibIgesRead(IwContext& crContext, const char* pszPath, HwAbstractMessageLogger* pLogger,
                         const HwImportOptions& crOptions, HwHeaderInfo& rHeader,
                         IwTArray<IwPoint3d>& rPoints, IwTArray<IwCurve*>& rCurves,
                         IwTArray<IwSurface*>& rSurfaces, IwTArray<IwBrep*>& rBreps,
                         void* pAssemblies = nullptr, void* pProgress = nullptr);
