// Reads any byte block as the kernel's database form: the first byte chooses a B-rep block (even) or a
// curve block (odd). What reads must write back and read again; a damaged block must end in a failure
// status. Nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/TlsData.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/io/IwDatabaseIO.h"
#include "kernel/topo/IwBrep.h"

namespace {

std::unique_ptr<IwBrep> ReadBrep(IwContext& context, std::vector<std::uint8_t> bytes) {
    IwMemoryDatabaseIO io(std::move(bytes));
    IwTArray<IwAttribute*> attributes;
    IwBrepData* data = nullptr;
    if (IwBrepData::ReadFromDB(context, 40, attributes, data, io) != IW_SUCCESS)
        return nullptr;
    std::unique_ptr<IwBrepData> owned(data);
    auto brep = std::make_unique<IwBrep>(context);
    if (brep->MakeTopologyFromData(*owned, attributes, 0, 0) != IW_SUCCESS)
        return nullptr;
    return brep;
}

std::vector<std::uint8_t> WriteBrep(IwContext& context, const IwBrep& brep) {
    IwBrepData data;
    IwTArray<IwAttribute*> attributes;
    IwMemoryDatabaseIO io;
    IwMapPtrToPtr map(100);
    if (data.FromBrep(brep, attributes) != IW_SUCCESS ||
        data.WriteToDB(context, 40, attributes, map, io) != IW_SUCCESS)
        __builtin_trap(); // a B-rep that read writes back
    return io.GetBytes();
}

std::unique_ptr<IwCurve> ReadCurve(IwContext& context, std::vector<std::uint8_t> bytes) {
    IwMemoryDatabaseIO io(std::move(bytes));
    IwTArray<IwAttribute*> attributes;
    IwCurve* curve = nullptr;
    if (IwBrepData::ReadCurveFromDB(context, 3, 40, attributes, curve, io) != IW_SUCCESS) {
        if (curve != nullptr)
            __builtin_trap(); // a failure gives nothing
        return nullptr;
    }
    return std::unique_ptr<IwCurve>(curve);
}

void ReadAndWriteBack(const std::uint8_t* data, std::size_t size) {
    IwContext& context = GetKernelContext();
    const bool curveBlock = (data[0] & 1) != 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (!curveBlock) {
        std::unique_ptr<IwBrep> brep = ReadBrep(context, std::move(bytes));
        if (brep && !ReadBrep(context, WriteBrep(context, *brep)))
            __builtin_trap(); // what was written reads again
        return;
    }
    std::unique_ptr<IwCurve> curve = ReadCurve(context, std::move(bytes));
    if (!curve)
        return;
    IwMemoryDatabaseIO io;
    IwTArray<IwAttribute*> attributes;
    IwMapPtrToPtr map(100);
    if (IwBrepData::WriteCurveToDB(context, curve.get(), 40, attributes, map, io) != IW_SUCCESS)
        __builtin_trap(); // a curve that read writes back
    if (!ReadCurve(context, io.GetBytes()))
        __builtin_trap(); // what was written reads again
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    ReadAndWriteBack(data, size);
    core::ClearTlsData();
    return 0;
}
