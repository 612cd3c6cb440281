// The database form of curves and surfaces, with the attributes that persist. Our B-spline records are
// written as they stand; analytic surfaces by their frames; curves and surfaces kept in OpenCASCADE's
// form by their exact parameters (lines, conics, B-splines, offsets, trimmed, revolved and extruded
// kinds); anything else through its B-spline form.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "kernel/io/IwByteStream.h"

class IwContext;
class IwCurve;
class IwSurface;
class IwObject;
struct PropertyRecord;
class IwExtent2d;

// Shared property records are written once and shared again on reading.
struct IwRecordTable {
    std::unordered_map<const PropertyRecord*, uint32_t> written;
    std::vector<std::shared_ptr<PropertyRecord>> read;
};

// The persistent attributes of rObject (ids 10004 to 10009); pointer attributes are not written.
void IwWriteAttributes(IwByteWriter& rOut, const IwObject& crObject, IwRecordTable& rTable);
void IwReadAttributes(IwByteReader& rIn, IwObject& rObject, IwRecordTable& rTable);

// A curve (null allowed) with its attributes. Reading gives a new curve, or null where null was written.
void IwWriteCurve(IwByteWriter& rOut, const IwCurve* pCurve, IwRecordTable& rTable);
IwCurve* IwReadCurve(IwByteReader& rIn, IwContext& crContext, IwRecordTable& rTable);
void IwWriteSurface(IwByteWriter& rOut, const IwSurface* pSurface, IwRecordTable& rTable);
IwSurface* IwReadSurface(IwByteReader& rIn, IwContext& crContext, IwRecordTable& rTable);

// A (u, v) rectangle as four doubles (u min, v min, u max, v max).
void IwPutDomain(IwByteWriter& rOut, const IwExtent2d& crDomain);
IwExtent2d IwGetDomain(IwByteReader& rIn);
