// The SAT (ACIS text, version 7.0) writer: kernel B-reps with their names and colours, as bodies of
// lumps, shells, faces, loops, coedges, edges and vertices. Planes, cylinders, cones, spheres, tori,
// lines, circles and ellipses keep their analytic form; other geometry is written as exact B-splines.
#pragma once

#include <vector>

#include "kernel/exchange/HwTSLibWrite.h"

// 1000, HW_ERR_NOTHING_READ when no entity has a B-rep, HW_ERR_BAD_FILE when the file cannot be written
// (the message goes to the logger). Lengths are written as they stand, in eUnits (HW_UNITS_NONE:
// millimetres).
IwStatus HwTSLibSatWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                         HwAbstractMessageLogger* pLogger);
