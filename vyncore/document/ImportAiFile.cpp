#include "document/ImportAiFile.h"

#include <cstdio>
#include <filesystem>

#include "core/KernelContext.h"
#include "core/StdioFile.h"
#include "core/UnitSystems.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/GeomObjectBase.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/io/IwByteStream.h"

double AiPointScale(std::int32_t unitSystem) {
    if (unitSystem < UnitSystem_Millimeters || unitSystem > UnitSystem_Miles)
        return 0.05;
    return UnitConversionFactor(UnitSystem_Inches, unitSystem) / 72.0;
}

void CreateAiCurveObjects(const std::vector<AiCurveRecord>& records,
                          std::vector<CComClassPtr<GeomObjectBase>>& out, int* failed) {
    int lost = 0;
    for (const AiCurveRecord& record : records) {
        std::vector<IwBSplineCurve*> curves;
        for (const AiSegment& s : record) {
            IwBSplineCurve* curve = nullptr;
            if (s.cubic) {
                Point3d points[4];
                for (int k = 0; k < 4; ++k)
                    points[k] = Point3d(s.points[k].x, s.points[k].y, 0);
                curve = CurveFromControlPoints(points, 4, 3);
            } else {
                curve = CreateLineSegmentCurve(Point3d(s.points[0].x, s.points[0].y, 0),
                                               Point3d(s.points[1].x, s.points[1].y, 0), 3);
            }
            if (curve)
                curves.push_back(curve);
        }
        if (curves.empty()) {
            ++lost;
            continue;
        }
        Curve* object = JoinCurvesToObject(std::move(curves));
        if (object)
            out.emplace_back(object);
        else
            ++lost;
    }
    if (failed)
        *failed = lost;
}

namespace {

// The reader's result as the child sends it: ok, message, is-PDF flag, then the records.
void WriteAiReply(IwByteWriter& out, bool ok, const std::string& message, const std::string& notice, bool pdf,
                  const std::vector<AiCurveRecord>& records) {
    out.PutU8(ok ? 1 : 0);
    for (const std::string* text : {&message, &notice}) {
        out.PutU32(static_cast<std::uint32_t>(text->size()));
        out.PutBytes(text->data(), text->size());
    }
    out.PutU8(pdf ? 1 : 0);
    out.PutU32(static_cast<std::uint32_t>(records.size()));
    for (const AiCurveRecord& record : records) {
        out.PutU32(static_cast<std::uint32_t>(record.size()));
        for (const AiSegment& segment : record) {
            out.PutU8(segment.cubic ? 1 : 0);
            for (const AiPoint& p : segment.points) {
                out.PutF64(p.x);
                out.PutF64(p.y);
            }
        }
    }
}

bool ReadAiReply(const std::vector<std::uint8_t>& reply, bool& ok, std::string& message, std::string& notice,
                 bool& pdf, std::vector<AiCurveRecord>& records) {
    try {
        IwByteReader in(reply.data(), reply.size());
        ok = in.GetU8() != 0;
        for (std::string* text : {&message, &notice}) {
            const std::uint32_t n = in.GetCount(1);
            text->assign(reinterpret_cast<const char*>(in.Here()), n);
            in.Skip(n);
        }
        pdf = in.GetU8() != 0;
        const std::uint32_t count = in.GetCount(4);
        records.resize(count);
        for (AiCurveRecord& record : records) {
            record.resize(in.GetCount(65));
            for (AiSegment& segment : record) {
                segment.cubic = in.GetU8() != 0;
                for (AiPoint& p : segment.points) {
                    p.x = in.GetFinite();
                    p.y = in.GetFinite();
                }
            }
        }
        return in.AtEnd();
    } catch (const std::exception&) {
        records.clear();
        return false;
    }
}

bool ReadAiRecords(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records, bool& pdf,
                   std::string* error, std::string* notice) {
    // A FIFO would block the reader and a device never end: only regular files are read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(platform::ToUtf8(path)), ec)) {
        if (error)
            *error = "not a file that can be read: " + platform::ToUtf8(path);
        return false;
    }
    std::string data;
    if (!ReadWholeFile(path, data, error))
        return false;
    pdf = data.substr(0, 1024).find("%PDF-") != std::string::npos;
    return ReadAiPathData(data, scale, records, error, notice);
}

// The reading runs in a child process: a fault or a runaway file costs the child only.
bool ReadAiRecordsGuarded(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records,
                          bool& pdf, std::string* error, std::string* notice) {
    if (!HwGetReadInChild())
        return ReadAiRecords(path, scale, records, pdf, error, notice);
    std::vector<std::uint8_t> reply;
    std::string why;
    const HwChildOutcome outcome = HwRunInChild(
        [&](IwByteWriter& out) {
            std::vector<AiCurveRecord> read;
            std::string message, told;
            bool isPdf = false;
            const bool ok = ReadAiRecords(path, scale, read, isPdf, &message, &told);
            WriteAiReply(out, ok, message, told, isPdf, read);
        },
        reply, why);
    bool ok = false;
    std::string message, told;
    if (outcome == HwChildOutcome::Done && ReadAiReply(reply, ok, message, told, pdf, records)) {
        if (!ok && error)
            *error = message;
        if (notice)
            *notice = told;
        return ok;
    }
    if (outcome == HwChildOutcome::Done)
        why = "the reader's reply was damaged";
    records.clear();
    if (error)
        *error = "The file could not be read: " + why + ": " + platform::ToUtf8(path);
    return false;
}

} // namespace

bool ReadAiFile(platform::WStringView path, std::int32_t unitSystem,
                std::vector<CComClassPtr<GeomObjectBase>>& objects, std::string* error, std::string* notice) {
    objects.clear();
    std::vector<AiCurveRecord> records;
    bool pdf = false;
    if (!ReadAiRecordsGuarded(path, AiPointScale(unitSystem), records, pdf, error, notice))
        return false;
    CreateAiCurveObjects(records, objects);
    if (objects.empty()) {
        // Success with nothing would open an empty document as if the file were empty.
        if (error)
            *error = pdf ? "no paths were imported: none of the file's page contents draws paths with the "
                           "path operators this importer reads"
                         : "no paths were imported: the file draws no paths with the path operators this "
                           "importer reads (PostScript procedures a file defines for itself are not run)";
        return false;
    }
    return true;
}

bool ImportAiFile(GeometryDatabase& database, platform::WStringView path, bool import,
                  std::vector<CComClassPtr<GeomObjectBase>>* result, std::string* error,
                  std::string* notice) {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    if (!ReadAiFile(path, database.GetUnits(), objects, error, notice))
        return false;
    AddImportedObjects(database, objects, import);
    if (result)
        result->insert(result->end(), objects.begin(), objects.end());
    return true;
}
