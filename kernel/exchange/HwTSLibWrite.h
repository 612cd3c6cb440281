// The STEP and IGES writers: kernel B-reps, curves and points with their names and colours into a file in
// the given units (lengths are written as they stand, in those units).
#pragma once

#include <string>
#include <vector>

#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/exchange/HwTypes.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwCurve;

// One object to write: a B-rep, a curve or a point.
struct HwExportEntity {
    IwBrep* pBrep = nullptr;
    std::vector<const IwCurve*> curves; // the pieces of one curve object
    bool bIsPoint = false;
    IwPoint3d sPoint;
    std::string sName; // UTF-8; empty: none
    bool bHasColor = false;
    double adColor[3] = {0, 0, 0}; // red, green, blue in 0..1
};

// 1000, HW_ERR_NOTHING_READ when no entity had geometry, HW_ERR_BAD_FILE when the writer failed (the
// message goes to the logger). HW_UNITS_NONE writes millimetres.
IwStatus HwTSLibStepWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                          HwAbstractMessageLogger* pLogger);
IwStatus HwTSLibIgesWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                          HwAbstractMessageLogger* pLogger);

// A piece of a curve for path formats: a straight segment (points 0, 1) or a cubic (points 0 to 3).
struct HwPathSpan {
    bool bCubic = false;
    IwPoint3d aPoints[4];
};
// The curve as straight and cubic spans in order: lines and non-rational Beziers up to degree 3 exactly,
// anything else as 16 straight spans per Bezier piece. False when the curve has no B-spline form.
bool HwCurveToPathSpans(const IwCurve* pCurve, std::vector<HwPathSpan>& rSpans);
