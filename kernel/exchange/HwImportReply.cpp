/*
 * Carries the result of an import as bytes from the reader process to the program.
 * HwWriteImportReply stores the status, collected messages, header, points, curves, surfaces and
 * B-reps in a fixed order, and HwReadImportReply reads them back in that order, so a change to one
 * needs the same change in the other. Names, colours, levels and hidden marks travel beside each
 * curve, surface and B-rep and are attached again on arrival. Reading builds everything in local
 * buffers and hands it over only when the whole reply has proved sound.
 */
#include "kernel/exchange/HwImportReply.h"

#include <memory>

#include "kernel/IwContext.h"
#include "kernel/exchange/HwTSLibLongsAttribute.h"
#include "kernel/exchange/HwTSLibStringAttribute.h"
#include "kernel/exchange/HwTSLibVectorAttribute.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/io/IwGeometryIO.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Reading refuses any other number, so it must change whenever the layout does.
constexpr std::uint32_t kReplyVersion = 1;
// A message or a text of the header longer than this is a damaged reply.
constexpr std::uint32_t kMaxText = 1 << 20;

void PutText(IwByteWriter& w, const std::string& s) {
    // Cut to the length GetText accepts, because one overlong message would otherwise make the
    // whole reply count as damaged.
    const std::string cut = s.size() > kMaxText ? s.substr(0, kMaxText) : s;
    w.PutU32(static_cast<std::uint32_t>(cut.size()));
    w.PutBytes(cut.data(), cut.size());
}

std::string GetText(IwByteReader& r) {
    const std::uint32_t n = r.GetCount(1);
    if (n > kMaxText)
        throw IwFormatError("text too long");
    std::string s(reinterpret_cast<const char*>(r.Here()), n);
    r.Skip(n);
    return s;
}

// Collects what the translator attached to the object. A missing attribute leaves the default in
// place, and the hidden mark counts by its presence alone.
HwEntityInfo InfoOf(const IwObject& crObject) {
    HwEntityInfo info;
    if (auto* p = dynamic_cast<HwTSLibStringAttribute*>(crObject.FindAttribute(HW_ATTR_ENTITY_NAME)))
        info.m_sName = p->GetString();
    if (auto* p = dynamic_cast<HwTSLibVectorAttribute*>(crObject.FindAttribute(HW_ATTR_COLOR))) {
        info.m_bHasColor = true;
        info.m_adColor[0] = p->GetX();
        info.m_adColor[1] = p->GetY();
        info.m_adColor[2] = p->GetZ();
    }
    if (auto* p = dynamic_cast<HwTSLibLongsAttribute*>(crObject.FindAttribute(HW_ATTR_IGES_LEVEL)))
        info.m_levels = p->GetLongs();
    info.m_bHidden = crObject.FindAttribute(HW_ATTR_HIDDEN) != nullptr;
    return info;
}

void PutInfo(IwByteWriter& w, const HwEntityInfo& crInfo) {
    PutText(w, crInfo.m_sName);
    w.PutU8(crInfo.m_bHasColor ? 1 : 0);
    // The three numbers are written even without a colour, so the layout does not depend on the
    // flag before them.
    w.PutF64s(crInfo.m_adColor, 3);
    w.PutU32(static_cast<std::uint32_t>(crInfo.m_levels.size()));
    for (long level : crInfo.m_levels)
        w.PutI32(static_cast<std::int32_t>(level));
    w.PutU8(crInfo.m_bHidden ? 1 : 0);
}

// Reads the fields in the order PutInfo writes them. A colour component that is not finite is
// refused even when the flag says there is no colour.
HwEntityInfo GetInfo(IwByteReader& r) {
    HwEntityInfo info;
    info.m_sName = GetText(r);
    info.m_bHasColor = r.GetU8() != 0;
    for (double& c : info.m_adColor)
        c = r.GetFinite();
    const std::uint32_t n = r.GetCount(4);
    for (std::uint32_t i = 0; i < n; ++i)
        info.m_levels.push_back(r.GetI32());
    info.m_bHidden = r.GetU8() != 0;
    return info;
}

} // namespace

// Keeps messages in their order of arrival for the reply. A null text is dropped, yet still
// answered with success.
IwStatus HwCollectingLogger::LogMessage(HwMessageSeverity_Type eSeverity, const char* pszMessage) {
    if (pszMessage)
        m_messages.emplace_back(eSeverity, pszMessage);
    return IW_SUCCESS;
}

void HwWriteImportReply(IwByteWriter& rOut, IwStatus status, const HwCollectingLogger& crLog,
                        const HwHeaderInfo& crHeader, const HwImportArrays& crArrays) {
    rOut.PutU32(kReplyVersion);
    rOut.PutI32(static_cast<std::int32_t>(status));
    rOut.PutU32(static_cast<std::uint32_t>(crLog.m_messages.size()));
    for (const auto& [severity, text] : crLog.m_messages) {
        rOut.PutI32(severity);
        PutText(rOut, text);
    }
    rOut.PutI32(crHeader.GetUnits());
    rOut.PutF64(crHeader.m_dUnitInMillimeters);
    rOut.PutF64(crHeader.m_dTolerance);
    for (const std::string* s : {&crHeader.m_sFileName, &crHeader.m_sAuthor, &crHeader.m_sOrganization,
                                 &crHeader.m_sOriginatingSystem, &crHeader.m_sDate, &crHeader.m_sEndedEarly})
        PutText(rOut, *s);
    rOut.PutI32(static_cast<std::int32_t>(crHeader.m_lVersion));

    rOut.PutU32(static_cast<std::uint32_t>(crArrays.rPoints.GetSize()));
    for (const IwPoint3d& p : crArrays.rPoints) {
        const double xyz[3] = {p.x, p.y, p.z};
        rOut.PutF64s(xyz, 3);
    }
    // One table serves all curves and then all surfaces. The reading side likewise uses a single
    // table over the same sequence, so neither side may reorder or split these loops.
    IwRecordTable table;
    rOut.PutU32(static_cast<std::uint32_t>(crArrays.rCurves.GetSize()));
    for (const IwCurve* c : crArrays.rCurves) {
        // The count is already written, so a null curve still needs its entry, with empty info.
        // Reading skips entries that give no curve, so later curves can move up in the array.
        PutInfo(rOut, c ? InfoOf(*c) : HwEntityInfo());
        IwWriteCurve(rOut, c, table);
    }
    rOut.PutU32(static_cast<std::uint32_t>(crArrays.rSurfaces.GetSize()));
    for (const IwSurface* s : crArrays.rSurfaces) {
        PutInfo(rOut, s ? InfoOf(*s) : HwEntityInfo());
        IwWriteSurface(rOut, s, table);
    }
    // B-reps that cannot be written are left out (the reader would have delivered them broken).
    std::vector<std::vector<std::uint8_t>> breps;
    std::vector<HwEntityInfo> infos;
    for (IwBrep* b : crArrays.rBreps) {
        if (!b)
            continue;
        IwTArray<IwAttribute*> attributes;
        IwBrepData data;
        IwMemoryDatabaseIO io;
        IwMapPtrToPtr map(100);
        if (data.FromBrep(*b, attributes) != IW_SUCCESS ||
            data.WriteToDB(b->GetBrepContext(), 40, attributes, map, io) != IW_SUCCESS)
            continue;
        breps.push_back(io.GetBytes());
        infos.push_back(InfoOf(*b));
    }
    rOut.PutU32(static_cast<std::uint32_t>(breps.size()));
    for (size_t i = 0; i < breps.size(); ++i) {
        PutInfo(rOut, infos[i]);
        // The length lets the reading side give each B-rep a buffer of its own and check that it
        // was used up exactly.
        rOut.PutU32(static_cast<std::uint32_t>(breps[i].size()));
        rOut.PutBytes(breps[i].data(), breps[i].size());
    }
}

// On false none of the output arguments has changed and nothing was logged. On true the status and
// header are replaced, while the geometry is appended to what rArrays already holds.
bool HwReadImportReply(const std::vector<std::uint8_t>& crReply, IwContext& crContext, IwStatus& rStatus,
                       HwAbstractMessageLogger* pLogger, HwHeaderInfo& rHeader, HwImportArrays& rArrays) {
    HwImportBuffers buffers;
    HwImportArrays& made = buffers.arrays;
    std::vector<std::pair<HwMessageSeverity_Type, std::string>> messages;
    HwHeaderInfo header;
    IwStatus status = 0;
    try {
        IwByteReader r(crReply.data(), crReply.size());
        if (r.GetU32() != kReplyVersion)
            return false;
        status = static_cast<IwStatus>(r.GetI32());
        // The 8 is the least a message can take: 4 bytes of severity and 4 of text length. Points
        // use 24 in the same way, for three doubles.
        const std::uint32_t nMessages = r.GetCount(8);
        for (std::uint32_t i = 0; i < nMessages; ++i) {
            const std::int32_t severity = r.GetI32();
            if (severity < HW_MSG_INFO || severity > HW_MSG_ERROR)
                throw IwFormatError("bad severity");
            messages.emplace_back(static_cast<HwMessageSeverity_Type>(severity), GetText(r));
        }
        const std::int32_t units = r.GetI32();
        // HW_UNITS_NONE is the highest value accepted; SetUnits turns it into a header without
        // units.
        if (units < 0 || units > HW_UNITS_NONE)
            throw IwFormatError("bad units");
        header.SetUnits(static_cast<HwUnits>(units));
        header.m_dUnitInMillimeters = r.GetFinite();
        header.m_dTolerance = r.GetFinite();
        for (std::string* s : {&header.m_sFileName, &header.m_sAuthor, &header.m_sOrganization,
                               &header.m_sOriginatingSystem, &header.m_sDate, &header.m_sEndedEarly})
            *s = GetText(r);
        header.m_lVersion = r.GetI32();

        const std::uint32_t nPoints = r.GetCount(24);
        for (std::uint32_t i = 0; i < nPoints; ++i) {
            double xyz[3];
            for (double& v : xyz)
                v = r.GetFinite();
            made.rPoints.Add(IwPoint3d(xyz[0], xyz[1], xyz[2]));
        }
        IwRecordTable table;
        const std::uint32_t nCurves = r.GetCount(1);
        for (std::uint32_t i = 0; i < nCurves; ++i) {
            HwEntityInfo info = GetInfo(r);
            IwCurve* c = IwReadCurve(r, crContext, table);
            if (!c)
                continue;
            // Stored before its info is attached, so the buffers already hold the curve should a
            // later step throw.
            made.rCurves.Add(c);
            HwAttachEntityInfo(*c, info);
        }
        const std::uint32_t nSurfaces = r.GetCount(1);
        for (std::uint32_t i = 0; i < nSurfaces; ++i) {
            HwEntityInfo info = GetInfo(r);
            IwSurface* s = IwReadSurface(r, crContext, table);
            if (!s)
                continue;
            made.rSurfaces.Add(s);
            HwAttachEntityInfo(*s, info);
        }
        const std::uint32_t nBreps = r.GetCount(1);
        for (std::uint32_t i = 0; i < nBreps; ++i) {
            HwEntityInfo info = GetInfo(r);
            const std::uint32_t n = r.GetCount(1);
            IwMemoryDatabaseIO io(std::vector<std::uint8_t>(r.Here(), r.Here() + n));
            r.Skip(n);
            IwTArray<IwAttribute*> attributes;
            IwBrepData* data = nullptr;
            const IwStatus read = IwBrepData::ReadFromDB(crContext, 40, attributes, data, io);
            // Takes ownership before the status is tested, so the data is also deleted when the
            // read failed but left an object behind.
            std::unique_ptr<IwBrepData> owned(data);
            // Bytes left over mean that the stored length and the content disagree, so the whole
            // reply is refused.
            if (read != IW_SUCCESS || !owned || io.GetRemaining() != 0)
                throw IwFormatError("damaged B-rep");
            auto brep = std::make_unique<IwBrep>(crContext);
            if (brep->MakeTopologyFromData(*owned, attributes, 0, 0) != IW_SUCCESS)
                throw IwFormatError("damaged B-rep");
            HwAttachEntityInfo(*brep, info);
            // Until this point the unique pointer deletes the B-rep if building it or attaching
            // its info throws.
            made.rBreps.Add(brep.release());
        }
        if (!r.AtEnd())
            throw IwFormatError("data after the reply");
    } catch (const std::exception&) {
        // Format errors and failed allocations both end here, with the results still in the local
        // buffers.
        return false;
    }
    rStatus = status;
    rHeader = header;
    // Messages wait until the reply is accepted, so a damaged one leaves no partial log.
    for (const auto& [severity, text] : messages)
        HwLog(pLogger, severity, text);
    for (const IwPoint3d& p : made.rPoints)
        rArrays.rPoints.Add(p);
    for (IwCurve* p : made.rCurves)
        rArrays.rCurves.Add(p);
    for (IwSurface* p : made.rSurfaces)
        rArrays.rSurfaces.Add(p);
    for (IwBrep* p : made.rBreps)
        rArrays.rBreps.Add(p);
    // The pointers now stand in rArrays too. Emptying the buffers leaves that as the only place
    // that holds them.
    made.rPoints.RemoveAll();
    made.rCurves.RemoveAll();
    made.rSurfaces.RemoveAll();
    made.rBreps.RemoveAll();
    return true;
}
