// The database form of a B-rep (and of single curves): a framed, versioned, little-endian block.
//
//   u32 magic, u32 version, u32 kind (1 B-rep, 2 curve), u32 payload size, payload
//
// The B-rep payload lists the vertices, the edges with their curves, the faces with their surfaces and
// loops (each edge-use with its orientation and UV curve), then the regions with their shells of
// face-uses, each entity with its persistent attributes. Reading checks every count and index against
// what remains and what exists; a damaged block gives a failure status and builds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/IwAttribute.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/io/IwDatabaseIO.h"
#include "kernel/io/IwMapPtrToPtr.h"

class IwBrep;
class IwContext;
class IwCurve;

class IwBrepData {
public:
    IwBrepData() = default;

    // Captures the topology, geometry and persistent attributes of crBrep.
    IwStatus FromBrep(const IwBrep& crBrep, IwTArray<IwAttribute*>& rAttributes);

    IwStatus WriteToDB(IwContext& crContext, long lFormat, IwTArray<IwAttribute*>& rAttributes,
                       IwMapPtrToPtr& rMap, IwDatabaseIO& rIO) const;
    // A new data object read from rIO into rpData (null on failure).
    static IwStatus ReadFromDB(IwContext& crContext, long lFormat, IwTArray<IwAttribute*>& rAttributes,
                               IwBrepData*& rpData, IwDatabaseIO& rIO);

    // Builds the captured B-rep into rBrep, replacing its topology. Leaves rBrep unchanged on failure.
    IwStatus BuildBrep(IwBrep& rBrep) const;

    // One curve in the same framing.
    static IwStatus WriteCurveToDB(IwContext& crContext, const IwCurve* pCurve, long lFormat,
                                   IwTArray<IwAttribute*>& rAttributes, IwMapPtrToPtr& rMap,
                                   IwDatabaseIO& rIO);
    static IwStatus ReadCurveFromDB(IwContext& crContext, long lVersion, long lFormat,
                                    IwTArray<IwAttribute*>& rAttributes, IwCurve*& rpCurve,
                                    IwDatabaseIO& rIO);

    const std::vector<uint8_t>& GetPayload() const { return m_payload; }

private:
    std::vector<uint8_t> m_payload;
};
