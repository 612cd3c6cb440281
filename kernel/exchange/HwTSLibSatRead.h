// The SAT (ACIS text) translator.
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

// Reads an ACIS text (SAT, version 7.0 and later) file (UTF-8 path) into new kernel objects made in
// crContext and appended to the arrays, which the caller then owns: each body as B-reps on B-spline
// surfaces (closed shells as solids), wire edges as B-spline curves, in the file's units with the body
// transform applied. Bodies carry 9501 (name) and 100 (colour) when the file gives them; entities that
// cannot be read are skipped with a message to the logger. pAssemblies and pProgress are not used.
// Returns 1000, or a failure status with the arrays left as they were for a missing, unreadable or
// damaged file.
IwStatus HwTSLibSatRead(IwContext& crContext, const char* pszPath, HwAbstractMessageLogger* pLogger,
                        const HwImportOptions& crOptions, HwHeaderInfo& rHeader, IwTArray<IwPoint3d>& rPoints,
                        IwTArray<IwCurve*>& rCurves, IwTArray<IwSurface*>& rSurfaces,
                        IwTArray<IwBrep*>& rBreps, void* pAssemblies = nullptr, void* pProgress = nullptr);
