/*
 * Turns a whole B-rep, or one curve, into a payload of bytes and back, and moves that payload
 * through an IwDatabaseIO behind a four-word header. Capture and transfer are separate steps:
 * FromBrep fills m_payload, WriteToDB sends it, ReadFromDB fetches it without decoding it, and
 * BuildBrep decodes it. WriteBrep and ReadBrep are mirror images, so a change of field order in
 * one has to be made in the other. Both use one IwRecordTable for the whole B-rep, through which
 * entities share property records. Bad data travels inside as IwFormatError, which the public
 * methods turn into a status.
 */
#include "kernel/io/IwBrepData.h"

#include <memory>
#include <unordered_map>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/io/IwByteStream.h"
#include "kernel/io/IwGeometryIO.h"
#include "kernel/topo/IwBrep.h"

namespace {

constexpr uint32_t kMagic = 0x42447749; // "IwDB"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kKindBrep = 1;
constexpr uint32_t kKindCurve = 2;
// 1 GiB. The size travels as an int32_t in the header, and 2^30 is within its range.
constexpr uint32_t kMaxPayload = 1u << 30;
// 1 MiB: the step in which ReadBlock grows its buffer, and the capacity above which a thread's
// curve buffer is given back.
constexpr size_t kReadChunk = 1 << 20;

IwStatus WriteBlock(uint32_t ulKind, const std::vector<uint8_t>& crPayload, IwDatabaseIO& rIO) {
    // Tested before the header goes out, so an oversized payload leaves the channel untouched. If
    // the payload write fails further down, the header has already been sent.
    if (crPayload.size() > kMaxPayload)
        return IW_ERR_OUT_OF_RANGE;
    int32_t header[4] = {int32_t(kMagic), int32_t(kVersion), int32_t(ulKind), int32_t(crPayload.size())};
    IwStatus eStatus = rIO.WriteLongs(header, 4);
    if (eStatus != IW_SUCCESS)
        return eStatus;
    return rIO.WriteCharacters(reinterpret_cast<const char*>(crPayload.data()), long(crPayload.size()));
}

// The payload of a block of the kind; it grows only as bytes arrive, whatever size the header claims.
IwStatus ReadBlock(uint32_t ulKind, std::vector<uint8_t>& rPayload, IwDatabaseIO& rIO) {
    int32_t header[4];
    IwStatus eStatus = rIO.ReadLongs(header, 4);
    if (eStatus != IW_SUCCESS)
        return eStatus;
    // A negative size from the channel becomes a value of at least 2^31 here and fails the
    // kMaxPayload test below.
    uint32_t ulSize = uint32_t(header[3]);
    // Zero and numbers above kVersion are refused, so with kVersion at 1 just version 1 passes. On
    // a refusal rPayload still has its old content; callers go by the status.
    if (uint32_t(header[0]) != kMagic || uint32_t(header[1]) == 0 || uint32_t(header[1]) > kVersion ||
        uint32_t(header[2]) != ulKind || ulSize > kMaxPayload)
        return IW_ERR_BAD_ARGUMENT;
    rPayload.clear();
    while (rPayload.size() < ulSize) {
        size_t nAt = rPayload.size();
        // A payload of 2.5 MiB takes three reads, of 1, 1 and 0.5 MiB. A header that claims 1 GiB
        // over a short channel sizes the buffer at most one chunk past the bytes that came.
        size_t n = std::min(kReadChunk, ulSize - nAt);
        rPayload.resize(nAt + n);
        eStatus = rIO.ReadCharacters(reinterpret_cast<char*>(rPayload.data() + nAt), long(n));
        if (eStatus != IW_SUCCESS) {
            rPayload.clear();
            return eStatus;
        }
    }
    return IW_SUCCESS;
}

void PutPoint(IwByteWriter& w, const IwPoint3d& p) {
    w.PutF64(p.x), w.PutF64(p.y), w.PutF64(p.z);
}

double GetTolerance(IwByteReader& r) {
    // GetFinite refuses NaN and infinity, so the sign is what is left to test.
    double d = r.GetFinite();
    if (d < 0)
        throw IwFormatError("negative tolerance");
    return d;
}

void WriteBrep(IwByteWriter& w, const IwBrep& crBrep) {
    IwRecordTable table;
    w.PutF64(crBrep.GetTolerance());
    IwWriteAttributes(w, crBrep, table);

    // One map serves vertices, edges and faces: the keys are distinct objects, and the value is
    // the position within the object's own kind. A reference to an entity that is not in the
    // B-rep's lists makes at() throw, which FromBrep reports as a failure.
    std::unordered_map<const IwTopology*, int32_t> index;
    w.PutU32(uint32_t(crBrep.GetVertexCount()));
    for (size_t i = 0; i < crBrep.GetVertexCount(); ++i) {
        const IwVertex* pVertex = crBrep.GetVertex(i);
        index[pVertex] = int32_t(i);
        PutPoint(w, pVertex->GetPoint());
        w.PutF64(pVertex->GetTolerance());
        IwWriteAttributes(w, *pVertex, table);
    }
    // -1 stands for an edge end without a vertex; ReadBrep admits it through GetIndex's
    // bAllowNone.
    auto vertexIndex = [&](const IwVertex* p) { return p ? index.at(p) : -1; };
    w.PutU32(uint32_t(crBrep.GetEdgeCount()));
    for (size_t i = 0; i < crBrep.GetEdgeCount(); ++i) {
        const IwEdge* pEdge = crBrep.GetEdge(i);
        index[pEdge] = int32_t(i);
        w.PutI32(vertexIndex(pEdge->GetStartVertex())), w.PutI32(vertexIndex(pEdge->GetEndVertex()));
        w.PutF64(pEdge->GetInterval().GetMin()), w.PutF64(pEdge->GetInterval().GetMax());
        w.PutF64(pEdge->GetTolerance());
        IwWriteAttributes(w, *pEdge, table);
        IwWriteCurve(w, pEdge->GetCurve(), table);
    }
    w.PutU32(uint32_t(crBrep.GetFaceCount()));
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i) {
        const IwFace* pFace = crBrep.GetFace(i);
        index[pFace] = int32_t(i);
        IwWriteSurface(w, pFace->GetSurface(), table);
        IwPutDomain(w, pFace->GetUVDomain());
        w.PutF64(pFace->GetTolerance());
        IwWriteAttributes(w, *pFace, table);
        IwTArray<IwLoop*> loops;
        pFace->GetLoops(loops);
        w.PutU32(uint32_t(loops.GetSize()));
        for (IwLoop* pLoop : loops) {
            IwTArray<IwEdgeuse*> uses;
            // The edge-uses are taken from the upward loop-use alone; on reading, AppendEdgeuse is
            // called once for each of them.
            pLoop->GetUpwardLoopuse()->GetEdgeuses(uses);
            w.PutU32(uint32_t(uses.GetSize()));
            for (IwEdgeuse* pUse : uses) {
                w.PutI32(index.at(pUse->GetEdge()));
                w.PutU8(uint8_t(pUse->GetOrientation()));
                IwWriteCurve(w, pUse->GetUVTrimCurve(), table);
            }
        }
    }
    IwTArray<IwRegion*> regions;
    crBrep.GetRegions(regions);
    w.PutU32(uint32_t(regions.GetSize()));
    for (IwRegion* pRegion : regions) {
        w.PutU8(pRegion->IsInfiniteRegion() ? 1 : 0), w.PutU8(pRegion->IsVoid() ? 1 : 0);
        IwTArray<IwShell*> shells;
        pRegion->GetShells(shells);
        w.PutU32(uint32_t(shells.GetSize()));
        for (IwShell* pShell : shells) {
            IwTArray<IwFaceuse*> faceuses;
            pShell->GetFaceuses(faceuses);
            w.PutU32(uint32_t(faceuses.GetSize()));
            for (IwFaceuse* pUse : faceuses) {
                w.PutI32(index.at(pUse->GetFace()));
                // The side of the face: 0 for its first face-use, 1 for the other. ReadBrep hands
                // the number back to GetFaceuse.
                w.PutU8(pUse == pUse->GetFace()->GetFaceuse(0) ? 0 : 1);
            }
        }
    }
}

bool GetBool(IwByteReader& r) {
    uint8_t b = r.GetU8();
    if (b > 1)
        throw IwFormatError("bad flag");
    return b != 0;
}

// Reads the payload into rBrep, which is new and empty; throws on damaged data.
void ReadBrep(IwByteReader& r, IwBrep& rBrep) {
    IwContext& ctx = rBrep.GetBrepContext();
    IwRecordTable table;
    rBrep.SetTolerance(GetTolerance(r));
    IwReadAttributes(r, rBrep, table);

    // The topology objects lie together in the B-rep's pool, made from the counts as they come: vertices,
    // edges, then faces with loops and uses as a solid has them (every edge used twice on each side).
    uint32_t nVertices = r.GetCount(32);
    // The 32 bytes given to GetCount are a lower bound for a vertex, 24 for the point and 8 for
    // the tolerance. A count beyond the data is refused there, before these reservations use it.
    rBrep.ReserveEntities(nVertices, 0, 0);
    rBrep.ReserveTopology(nVertices * sizeof(IwVertex));
    for (uint32_t i = 0; i < nVertices; ++i) {
        // Declarators are evaluated left to right, while the order of function arguments is open.
        // Values that follow one another in the data are therefore read into variables first.
        double x = r.GetFinite(), y = r.GetFinite(), z = r.GetFinite();
        IwVertex* pVertex = rBrep.NewVertex(IwPoint3d(x, y, z), GetTolerance(r));
        IwReadAttributes(r, *pVertex, table);
    }
    // 36 bytes is the least an edge takes before its curve: two indices (8), the interval (16),
    // the tolerance (8) and the attribute count (4).
    uint32_t nEdges = r.GetCount(36);
    rBrep.ReserveEntities(nVertices, nEdges, 0);
    rBrep.ReserveTopology(nEdges * sizeof(IwEdge));
    for (uint32_t i = 0; i < nEdges; ++i) {
        int32_t iStart = r.GetIndex(nVertices, true), iEnd = r.GetIndex(nVertices, true);
        double t0 = r.GetFinite(), t1 = r.GetFinite();
        double dTol = GetTolerance(r);
        // The edge starts without a curve because its attributes come first in the payload; the
        // curve is set once it has been read.
        IwEdge* pEdge =
            rBrep.NewEdge(nullptr, IwExtent1d(t0, t1), iStart < 0 ? nullptr : rBrep.GetVertex(iStart),
                          iEnd < 0 ? nullptr : rBrep.GetVertex(iEnd), dTol);
        IwReadAttributes(r, *pEdge, table);
        pEdge->SetCurve(IwReadCurve(r, ctx, table));
    }
    // 45 bytes: a surface tag (1), the UV domain (32), the tolerance (8) and the attribute count
    // (4).
    uint32_t nFaces = r.GetCount(45);
    rBrep.ReserveEntities(nVertices, nEdges, nFaces);
    // For a box with 6 faces and 12 edges this gives room for 12 face-uses, 6 loops, 12 loop-uses
    // and 48 edge-uses.
    rBrep.ReserveTopology(
        nFaces * (sizeof(IwFace) + 2 * sizeof(IwFaceuse) + sizeof(IwLoop) + 2 * sizeof(IwLoopuse)) +
        size_t(nEdges) * 4 * sizeof(IwEdgeuse));
    for (uint32_t i = 0; i < nFaces; ++i) {
        IwFace* pFace = rBrep.NewFace(IwReadSurface(r, ctx, table), nullptr, nullptr);
        pFace->SetUVDomain(IwGetDomain(r));
        pFace->SetTolerance(GetTolerance(r));
        IwReadAttributes(r, *pFace, table);
        uint32_t nLoops = r.GetCount(4);
        for (uint32_t k = 0; k < nLoops; ++k) {
            IwLoop* pLoop = pFace->NewLoop();
            // At least 6 bytes per use: the edge index (4), the orientation (1) and the tag of the
            // UV curve (1), which by itself can stand for no curve.
            uint32_t nUses = r.GetCount(6);
            pLoop->ReserveEdgeuses(nUses);
            for (uint32_t u = 0; u < nUses; ++u) {
                IwEdge* pEdge = rBrep.GetEdge(size_t(r.GetIndex(nEdges)));
                uint8_t eOrient = r.GetU8();
                if (eOrient != IW_OT_SAME && eOrient != IW_OT_OPPOSITE)
                    throw IwFormatError("bad orientation");
                std::unique_ptr<IwCurve> pUV(IwReadCurve(r, ctx, table));
                pLoop->AppendEdgeuse(pEdge, IwOrientationType(eOrient), pUV.release());
            }
        }
    }
    uint32_t nRegions = r.GetCount(6);
    rBrep.ReserveTopology(nRegions * (sizeof(IwRegion) + sizeof(IwShell)));
    bool bInfiniteSeen = false;
    for (uint32_t i = 0; i < nRegions; ++i) {
        bool bInfinite = GetBool(r), bVoid = GetBool(r);
        // The infinite region must be void and may come once; the test after the loop insists that
        // it did come.
        if (bInfinite && (bInfiniteSeen || !bVoid))
            throw IwFormatError("bad infinite region");
        bInfiniteSeen = bInfiniteSeen || bInfinite;
        // The infinite region is there from the start, so it is filled and not created.
        IwRegion* pRegion = bInfinite ? rBrep.GetInfiniteRegion() : rBrep.NewRegion(bVoid);
        uint32_t nShells = r.GetCount(4);
        for (uint32_t k = 0; k < nShells; ++k) {
            IwShell* pShell = pRegion->NewShell();
            uint32_t nUses = r.GetCount(5);
            for (uint32_t u = 0; u < nUses; ++u) {
                IwFace* pFace = rBrep.GetFace(size_t(r.GetIndex(nFaces)));
                uint8_t side = r.GetU8();
                // The side is tested first, since GetFaceuse is called with it. A face-use that
                // already has a shell was listed before, and a second listing would put it in two
                // shells.
                if (side > 1 || pFace->GetFaceuse(side)->GetShell())
                    throw IwFormatError("bad face-use");
                pShell->PostInsert(pFace->GetFaceuse(side));
            }
        }
    }
    // Leftover bytes mean that reader and data have fallen out of step, so they count as damage.
    if (!bInfiniteSeen || !r.AtEnd())
        throw IwFormatError("bad region list");
    // Done last, when the edge-uses of all faces have been appended.
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i)
        rBrep.GetEdge(i)->UpdateRadials();
}

} // namespace

IwStatus IwBrepData::FromBrep(const IwBrep& crBrep, IwTArray<IwAttribute*>&) {
    IwByteWriter w;
    try {
        WriteBrep(w, crBrep);
    } catch (const std::exception&) {
        // A failed capture also drops what an earlier call had stored, so WriteToDB then answers
        // IW_ERR_EMPTY_OBJECT.
        m_payload.clear();
        return IW_ERR_OPERATION_FAILED;
    }
    m_payload = std::move(w.GetBytes());
    return IW_SUCCESS;
}

IwStatus IwBrepData::WriteToDB(IwContext&, long, IwTArray<IwAttribute*>&, IwMapPtrToPtr&,
                               IwDatabaseIO& rIO) const {
    if (m_payload.empty())
        return IW_ERR_EMPTY_OBJECT;
    return WriteBlock(kKindBrep, m_payload, rIO);
}

// The frame is checked here but the payload is not decoded; damage inside it shows in BuildBrep.
// On success the caller owns rpData.
IwStatus IwBrepData::ReadFromDB(IwContext&, long, IwTArray<IwAttribute*>&, IwBrepData*& rpData,
                                IwDatabaseIO& rIO) {
    rpData = nullptr;
    auto pData = std::make_unique<IwBrepData>();
    IwStatus eStatus = ReadBlock(kKindBrep, pData->m_payload, rIO);
    if (eStatus != IW_SUCCESS)
        return eStatus;
    if (pData->m_payload.empty())
        return IW_ERR_EMPTY_OBJECT;
    rpData = pData.release();
    return IW_SUCCESS;
}

IwStatus IwBrepData::BuildBrep(IwBrep& rBrep) const {
    if (m_payload.empty())
        return IW_ERR_EMPTY_OBJECT;
    // A B-rep that holds nothing yet (the usual reader's) is built in place and emptied again on damaged
    // data; any other keeps its topology until the data have been read whole.
    IwTArray<IwRegion*> regions;
    IwTArray<IwShell*> shells;
    rBrep.GetRegions(regions);
    rBrep.GetShells(shells);
    if (rBrep.GetFaceCount() == 0 && rBrep.GetEdgeCount() == 0 && rBrep.GetVertexCount() == 0 &&
        regions.GetSize() == 1 && shells.GetSize() == 0 && rBrep.GetAttributes().empty()) {
        // Kept because ReadBrep overwrites the tolerance as its first act.
        const double dTolerance = rBrep.GetTolerance();
        auto empty = [&] {
            rBrep.DeleteTopology();
            rBrep.RemoveAllAttributes();
            rBrep.SetTolerance(dTolerance);
        };
        IwStatus eStatus = IW_SUCCESS;
        try {
            IwByteReader r(m_payload.data(), m_payload.size());
            ReadBrep(r, rBrep);
        } catch (const IwFormatError&) {
            eStatus = IW_ERR_BAD_ARGUMENT;
        } catch (const std::bad_alloc&) {
            eStatus = IW_ERR_OUT_OF_MEMORY;
        } catch (...) {
            // Exceptions of other types pass on to the caller, but the half-built topology is
            // removed first.
            empty();
            throw;
        }
        if (eStatus != IW_SUCCESS)
            empty();
        return eStatus;
    }
    auto pBuilt = std::make_unique<IwBrep>(rBrep.GetBrepContext());
    try {
        IwByteReader r(m_payload.data(), m_payload.size());
        ReadBrep(r, *pBuilt);
    } catch (const IwFormatError&) {
        return IW_ERR_BAD_ARGUMENT;
    } catch (const std::bad_alloc&) {
        return IW_ERR_OUT_OF_MEMORY;
    }
    // The tolerance and attributes of rBrep are touched after the topology has been replaced, so
    // when the replacement is refused this method does not go on to change them.
    IwStatus eStatus = rBrep.ReplaceTopology(pBuilt.get());
    if (eStatus != IW_SUCCESS)
        return eStatus;
    rBrep.SetTolerance(pBuilt->GetTolerance());
    rBrep.RemoveAllAttributes();
    rBrep.CopyAttributesFrom(*pBuilt);
    return IW_SUCCESS;
}

IwStatus IwBrepData::WriteCurveToDB(IwContext&, const IwCurve* pCurve, long, IwTArray<IwAttribute*>&,
                                    IwMapPtrToPtr&, IwDatabaseIO& rIO) {
    if (!pCurve)
        return IW_ERR_BAD_ARGUMENT;
    IwByteWriter w;
    try {
        // A table of its own makes the block complete in itself: a property record is written out
        // here even if another block has it too.
        IwRecordTable table;
        IwWriteCurve(w, pCurve, table);
    } catch (const std::exception&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return WriteBlock(kKindCurve, w.GetBytes(), rIO);
}

IwStatus IwBrepData::ReadCurveFromDB(IwContext& crContext, long, long, IwTArray<IwAttribute*>&,
                                     IwCurve*& rpCurve, IwDatabaseIO& rIO) {
    rpCurve = nullptr;
    // Curves come by the thousand in a transfer: each thread reads their payloads into one buffer.
    // A rare large one is not kept. The buffer sits in the static thread block, reached without a call
    // (the library is loaded with the program, as the small-block cache also relies on).
    [[gnu::tls_model("initial-exec")]] thread_local std::vector<uint8_t> t_payload;
    std::vector<uint8_t>& payload = t_payload;
    // Runs on early returns and exceptions too. Swapping with an empty vector gives the memory
    // back, which clear() would not do.
    struct Trim {
        std::vector<uint8_t>& payload;
        ~Trim() {
            if (payload.capacity() > kReadChunk)
                std::vector<uint8_t>().swap(payload);
        }
    } trim{payload};
    IwStatus eStatus = ReadBlock(kKindCurve, payload, rIO);
    if (eStatus != IW_SUCCESS)
        return eStatus;
    try {
        IwByteReader r(payload.data(), payload.size());
        IwRecordTable table;
        std::unique_ptr<IwCurve> pCurve(IwReadCurve(r, crContext, table));
        // A block that holds the tag for no curve is refused, as WriteCurveToDB doesn't write one;
        // so are bytes left over after the curve.
        if (!pCurve || !r.AtEnd())
            return IW_ERR_BAD_ARGUMENT;
        rpCurve = pCurve.release();
    } catch (const IwFormatError&) {
        return IW_ERR_BAD_ARGUMENT;
    } catch (const std::bad_alloc&) {
        return IW_ERR_OUT_OF_MEMORY;
    }
    return IW_SUCCESS;
}
