/*
 * Carries a translator call across a process boundary. The calling side packs the path and options
 * into a request; the reader made here unpacks them, runs the translator with a collecting logger
 * and writes status, messages, header and objects as the reply. Packing and unpacking must keep
 * the same field order.
 */
#include "kernel/exchange/HwTranslatorChildReaders.h"

#include <string>

#include "kernel/IwContext.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwImportReply.h"
#include "kernel/exchange/HwTSLibIgesRead.h"
#include "kernel/exchange/HwTSLibSatRead.h"
#include "kernel/exchange/HwTSLibStepRead.h"
#include "kernel/exchange/HwTypes.h"

namespace {

using Translator = IwStatus (*)(IwContext&, const char*, HwAbstractMessageLogger*, const HwImportOptions&,
                                HwHeaderInfo&, IwTArray<IwPoint3d>&, IwTArray<IwCurve*>&,
                                IwTArray<IwSurface*>&, IwTArray<IwBrep*>&, void*, void*);

HwChildReader ReaderOf(Translator translate) {
    return [translate](IwByteReader& rRequest, IwByteWriter& rReply) {
        // The path arrives as a byte count and bytes without a closing zero, so the string is
        // built from both.
        const std::uint32_t n = rRequest.GetCount(1);
        const std::string path(reinterpret_cast<const char*>(rRequest.Here()), n);
        rRequest.Skip(n);
        HwImportOptions options;
        options.m_iSkipHidden = rRequest.GetI32();
        // This process is the isolated one: the translator runs here.
        HwSetReadInChild(false);
        HwCollectingLogger log;
        HwHeaderInfo header;
        IwTArray<IwPoint3d> points;
        IwTArray<IwCurve*> curves;
        IwTArray<IwSurface*> surfaces;
        IwTArray<IwBrep*> breps;
        IwStatus status = translate(GetKernelContext(), path.c_str(), &log, options, header, points, curves,
                                    surfaces, breps, nullptr, nullptr);
        // Nothing read is told by the caller's own delivery, with the header kept.
        if (status == HW_ERR_NOTHING_READ)
            status = IW_SUCCESS;
        HwImportArrays arrays{points, curves, surfaces, breps};
        HwWriteImportReply(rReply, status, log, header, arrays);
        // Comes after the reply is written, because the reply is made from these arrays.
        HwClearArrays(arrays);
    };
}

} // namespace

// The fields must match what ReaderOf takes: for "a.stp" the count 5, the five bytes, then the
// option. A null path is sent as count 0.
void HwWriteTranslatorRequest(IwByteWriter& rOut, const char* pszPath, const HwImportOptions& crOptions) {
    const std::string path = pszPath ? pszPath : "";
    rOut.PutU32(static_cast<std::uint32_t>(path.size()));
    rOut.PutBytes(path.data(), path.size());
    rOut.PutI32(crOptions.m_iSkipHidden);
}

// The three translators share one signature, so one adapter serves them all.
void HwRegisterTranslatorChildReaders() {
    HwRegisterChildReader("STEP", ReaderOf(&HwTSLibStepRead));
    HwRegisterChildReader("IGES", ReaderOf(&HwTSLibIgesRead));
    HwRegisterChildReader("SAT", ReaderOf(&HwTSLibSatRead));
}
