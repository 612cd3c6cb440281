#include "document/FileWriters.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "core/DisplayMesh.h"
#include "core/FileTypes.h"
#include "core/FileUtilities.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"
#include "document/ImportAiFile.h"
#include "document/ImportKitFile.h"
#include "document/Styles.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "kernel/exchange/HwTSLibWrite.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

using platform::WString;
using platform::WStringView;

std::string Utf8(WStringView text) {
    return platform::ToUtf8(text);
}

// A name beside the target for writing; moved over the target when complete.
std::filesystem::path TemporaryPathFor(WStringView path) {
    std::filesystem::path target(Utf8(path));
    std::filesystem::path temp = target;
    temp += ".vyn-" + std::to_string(::getpid()) + ".tmp";
    return temp;
}

bool Commit(const std::filesystem::path& temp, WStringView path, std::string* error) {
    std::error_code ec;
    std::filesystem::rename(temp, std::filesystem::path(Utf8(path)), ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        if (error)
            *error = "cannot write the file " + Utf8(path);
        return false;
    }
    return true;
}

bool Fail(const std::filesystem::path& temp, std::string message, std::string* error) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (error)
        *error = std::move(message);
    return false;
}

// The translator entity of a document object: its kernel B-rep, curves or point, name and style colour.
HwExportEntity EntityOf(GeomObjectBase* object) {
    HwExportEntity entity;
    if (BRep* brep = AsBRep(object)) {
        entity.pBrep = brep->GetIwBrep();
    } else if (Curve* curve = AsKind<Curve>(object)) {
        for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
            if (curve->GetSegment(i)->GetIwCurve())
                entity.curves.push_back(curve->GetSegment(i)->GetIwCurve());
    } else if (PointObject* point = AsPointObject(object)) {
        entity.bIsPoint = true;
        entity.sPoint = IwPoint3d{point->GetPoint().x, point->GetPoint().y, point->GetPoint().z};
    }
    entity.sName = Utf8(object->GetName());
    const std::int32_t color = GetStyleColorOrNone(object->GetStyleIndex());
    if (color != -1) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(color);
        entity.bHasColor = true;
        entity.adColor[0] = ((rgb >> 16) & 0xFF) / 255.0;
        entity.adColor[1] = ((rgb >> 8) & 0xFF) / 255.0;
        entity.adColor[2] = (rgb & 0xFF) / 255.0;
    }
    return entity;
}

// Keeps the messages of a writer.
class WriterLogger final : public HwAbstractMessageLogger {
public:
    IwStatus LogMessage(HwMessageSeverity_Type, const char* message) override {
        if (message)
            last = message;
        return IW_SUCCESS;
    }
    std::string last;
};

bool WriteExchangeFile(bool step, const std::vector<CComClassPtr<GeomObjectBase>>& objects,
                       std::int32_t unitSystem, WStringView path, std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    std::vector<HwExportEntity> entities;
    for (const CComClassPtr<GeomObjectBase>& object : objects)
        entities.push_back(EntityOf(object.Get()));
    WriterLogger logger;
    const HwUnits units = HwUnitsFromUnitSystem(unitSystem);
    const IwStatus status = step ? HwTSLibStepWrite(temp.string().c_str(), units, entities, &logger)
                                 : HwTSLibIgesWrite(temp.string().c_str(), units, entities, &logger);
    if (status != IW_SUCCESS)
        return Fail(temp, logger.last.empty() ? "cannot write the file " + Utf8(path) : logger.last, error);
    return Commit(temp, path, error);
}

// The triangles of the B-reps' display meshes, as positions and index triples.
struct ExportMesh {
    std::vector<float> positions; // x y z per vertex
    std::vector<float> normals;
    std::vector<std::uint32_t> triangles;
};

bool CollectMesh(const std::vector<CComClassPtr<GeomObjectBase>>& objects, ExportMesh& mesh) {
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        BRep* brep = AsBRep(object.Get());
        if (!brep || !brep->EnsureDisplayMeshes())
            continue;
        for (Face* face : brep->GetFaces()) {
            if (!face || !face->GetDisplayMeshes())
                continue;
            for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes()) {
                const std::uint32_t base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
                for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
                    const DisplayVertex& v = chunk.vertices[i];
                    mesh.positions.insert(mesh.positions.end(), {v.x, v.y, v.z});
                    mesh.normals.insert(mesh.normals.end(), {v.nx, v.ny, v.nz});
                }
                for (std::uint32_t i = 0; i + 2 < chunk.indexCount; i += 3)
                    mesh.triangles.insert(
                        mesh.triangles.end(),
                        {base + chunk.indices[i], base + chunk.indices[i + 1], base + chunk.indices[i + 2]});
            }
        }
    }
    return !mesh.triangles.empty();
}

void AppendPathNumber(std::ostringstream& out, double value) {
    if (std::fabs(value) < 5e-7)
        value = 0;
    out << value << ' ';
}

} // namespace

std::vector<CComClassPtr<GeomObjectBase>> CollectExportObjects(const GeometryDatabase& database,
                                                               WStringView options) {
    const bool selectedOnly = platform::ToLower(options).find(u"selected") != WString::npos;
    std::vector<CComClassPtr<GeomObjectBase>> out;
    for (const CComClassPtr<GeomObjectBase>& object : database.GetObjects()) {
        if (selectedOnly ? object->IsSelected() : !object->IsHidden())
            out.push_back(object);
    }
    return out;
}

bool WriteStepFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   WStringView path, std::string* error) {
    return WriteExchangeFile(true, objects, unitSystem, path, error);
}

bool WriteIgesFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   WStringView path, std::string* error) {
    return WriteExchangeFile(false, objects, unitSystem, path, error);
}

bool WriteObjFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, WStringView path,
                  std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    ExportMesh mesh;
    if (!CollectMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as OBJ", error);
    {
        std::ofstream out(temp, std::ios::binary);
        out.precision(9);
        out << "# Vyn mesh export\n";
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3)
            out << "v " << mesh.positions[i] << ' ' << mesh.positions[i + 1] << ' ' << mesh.positions[i + 2]
                << '\n';
        for (std::size_t i = 0; i < mesh.normals.size(); i += 3)
            out << "vn " << mesh.normals[i] << ' ' << mesh.normals[i + 1] << ' ' << mesh.normals[i + 2]
                << '\n';
        for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
            out << 'f';
            for (int k = 0; k < 3; ++k)
                out << ' ' << mesh.triangles[i + k] + 1 << "//" << mesh.triangles[i + k] + 1;
            out << '\n';
        }
        if (!out.flush())
            return Fail(temp, "cannot write the file " + Utf8(path), error);
    }
    return Commit(temp, path, error);
}

bool WriteStlFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, WStringView path,
                  std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    ExportMesh mesh;
    if (!CollectMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as STL", error);
    {
        std::ofstream out(temp, std::ios::binary);
        char header[80] = "Vyn mesh export";
        out.write(header, sizeof(header));
        const std::uint32_t count = static_cast<std::uint32_t>(mesh.triangles.size() / 3);
        out.write(reinterpret_cast<const char*>(&count), 4);
        for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
            const float* a = &mesh.positions[3 * mesh.triangles[i]];
            const float* b = &mesh.positions[3 * mesh.triangles[i + 1]];
            const float* c = &mesh.positions[3 * mesh.triangles[i + 2]];
            float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                  v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& x : n)
                x = length > 0 ? x / length : 0;
            out.write(reinterpret_cast<const char*>(n), 12);
            out.write(reinterpret_cast<const char*>(a), 12);
            out.write(reinterpret_cast<const char*>(b), 12);
            out.write(reinterpret_cast<const char*>(c), 12);
            const std::uint16_t attributes = 0;
            out.write(reinterpret_cast<const char*>(&attributes), 2);
        }
        if (!out.flush())
            return Fail(temp, "cannot write the file " + Utf8(path), error);
    }
    return Commit(temp, path, error);
}

bool WriteAiFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                 WStringView path, std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    const double toPoints = 1.0 / AiPointScale(unitSystem);
    std::ostringstream body;
    body.precision(10);
    int paths = 0;
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        Curve* curve = AsKind<Curve>(object.Get());
        if (!curve)
            continue;
        bool started = false;
        std::vector<HwPathSpan> spans;
        for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
            HwCurveToPathSpans(curve->GetSegment(i)->GetIwCurve(), spans);
        for (const HwPathSpan& span : spans) {
            if (!started) {
                AppendPathNumber(body, span.aPoints[0].x * toPoints);
                AppendPathNumber(body, span.aPoints[0].y * toPoints);
                body << "m\n";
                started = true;
            }
            for (int k = 1; k < (span.bCubic ? 4 : 2); ++k) {
                AppendPathNumber(body, span.aPoints[k].x * toPoints);
                AppendPathNumber(body, span.aPoints[k].y * toPoints);
            }
            body << (span.bCubic ? "c\n" : "l\n");
        }
        if (started) {
            body << (curve->IsClosed() ? "s\n" : "S\n");
            ++paths;
        }
    }
    if (paths == 0)
        return Fail(temp, "there is no curve to write as Illustrator paths", error);
    {
        std::ofstream out(temp, std::ios::binary);
        out << "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Vyn\n%%EndSetup\n" << body.str() << "%%Trailer\n%%EOF\n";
        if (!out.flush())
            return Fail(temp, "cannot write the file " + Utf8(path), error);
    }
    return Commit(temp, path, error);
}

bool WriteExportFile(const GeometryDatabase& database, WStringView path, WStringView options,
                     std::string* error) {
    const std::vector<CComClassPtr<GeomObjectBase>> objects = CollectExportObjects(database, options);
    const std::int32_t units = database.GetUnits();
    switch (core::GetFileTypeFromExtension(path)) {
    case 2:
        return WriteIgesFile(objects, units, path, error);
    case 4:
        return WriteStepFile(objects, units, path, error);
    case 5:
        return WriteObjFile(objects, path, error);
    case 6:
        return WriteStlFile(objects, path, error);
    case 11:
        if (platform::EqualsNoCase(core::GetFileExtension(path), u".ai"))
            return WriteAiFile(objects, units, path, error);
        break;
    default:
        break;
    }
    if (error)
        *error = "files of this type cannot be written: " + Utf8(path);
    return false;
}
