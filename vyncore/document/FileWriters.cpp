/*
 * Turns document objects into files of other formats, choosing the writer by the path's file type.
 * For STEP, IGES and SAT each object becomes a translator entity handed to a kernel writer; the
 * mesh formats flatten the B-reps' display meshes into one ExportMesh and encode that here;
 * Illustrator output walks the curves' segments. The writers here share one route to disk: they
 * make a temporary file beside the target, fill it, and end either in Commit, which moves it over
 * the target, or in Fail, which discards it. An export that fails while encoding therefore leaves
 * an existing target as it was.
 */
#include "document/FileWriters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "core/DisplayMesh.h"
#include "core/FileTypes.h"
#include "core/FileUtilities.h"
#include "core/UnitSystems.h"
#include "document/DocumentServices.h"
#include "document/FbxWriter.h"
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
#include "kernel/exchange/HwTSLibSatWrite.h"
#include "kernel/exchange/HwTSLibWrite.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"
#include "platform/AtomicFile.h"

namespace {

using platform::WString;
using platform::WStringView;

std::string Utf8(WStringView text) {
    return platform::ToUtf8(text);
}

// A new, unique file beside the target for writing (its path; empty when none can be made); moved over
// the target when complete.
std::filesystem::path TemporaryPathFor(WStringView path) {
    return std::filesystem::path(platform::CreateTemporaryBeside(Utf8(path)));
}

// Last step of a successful write. An empty temp path means no temporary file could be made; it is
// reported here with the plain message, while a failed replacement adds its reason. The stream on
// the temporary file should be flushed before this call, since the file is moved as it stands.
bool Commit(const std::filesystem::path& temp, WStringView path, std::string* error) {
    std::string why;
    if (temp.empty() || !platform::ReplaceWithTemporary(temp.string(), Utf8(path), &why)) {
        if (error)
            *error = "cannot write the file " + Utf8(path) + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
}

// Common exit for failures after the temporary path was requested. It answers false so that
// callers can return it directly, and it accepts an empty temp path and a null error.
bool Fail(const std::filesystem::path& temp, std::string message, std::string* error) {
    if (!temp.empty())
        platform::DiscardTemporary(temp.string());
    if (error)
        *error = std::move(message);
    return false;
}

// The translator entity of a document object: its kernel B-rep, curves or point, name and style colour.
HwExportEntity EntityOf(GeomObjectBase* object) {
    // The kinds are tried in turn and only the first match fills in geometry. An object of another
    // kind still gives an entity, with a name and perhaps a colour but no shape.
    HwExportEntity entity;
    if (BRep* brep = AsBRep(object)) {
        entity.pBrep = brep->GetIwBrep();
    } else if (Curve* curve = AsKind<Curve>(object)) {
        // A segment without a kernel curve is left out, so the entity may hold fewer curves than
        // the object has segments.
        for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
            if (curve->GetSegment(i)->GetIwCurve())
                entity.curves.push_back(curve->GetSegment(i)->GetIwCurve());
    } else if (PointObject* point = AsPointObject(object)) {
        entity.bIsPoint = true;
        entity.sPoint = IwPoint3d{point->GetPoint().x, point->GetPoint().y, point->GetPoint().z};
    }
    entity.sName = Utf8(object->GetName());
    const std::int32_t color = GetStyleColorOrNone(object->GetStyleIndex());
    // -1 means that the style has no colour. White, 0xFFFFFF, is a different value and is passed
    // on.
    if (color != -1) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(color);
        entity.bHasColor = true;
        // The red byte is the highest of the three and each channel is scaled to 0..1: 0xFF8000
        // gives 1.0, about 0.502 and 0.
        entity.adColor[0] = ((rgb >> 16) & 0xFF) / 255.0;
        entity.adColor[1] = ((rgb >> 8) & 0xFF) / 255.0;
        entity.adColor[2] = (rgb & 0xFF) / 255.0;
    }
    return entity;
}

// Keeps the messages of a writer.
class WriterLogger final : public HwAbstractMessageLogger {
public:
    // Each message replaces the one before, so after a failure the last one logged becomes the
    // error text. A null message leaves the kept text alone.
    IwStatus LogMessage(HwMessageSeverity_Type, const char* message) override {
        if (message)
            last = message;
        return IW_SUCCESS;
    }
    std::string last;
};

using ExchangeWriter = IwStatus (*)(const char*, HwUnits, const std::vector<HwExportEntity>&,
                                    HwAbstractMessageLogger*);

// Shared body of the STEP, IGES and SAT writers, which differ only in the function passed in. The
// entities refer to kernel geometry of the document objects, so the objects must stay alive and
// unchanged until the writer returns.
bool WriteExchangeFile(ExchangeWriter writer, const std::vector<CComClassPtr<GeomObjectBase>>& objects,
                       std::int32_t unitSystem, WStringView path, std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    std::vector<HwExportEntity> entities;
    for (const CComClassPtr<GeomObjectBase>& object : objects)
        entities.push_back(EntityOf(object.Get()));
    WriterLogger logger;
    const HwUnits units = HwUnitsFromUnitSystem(unitSystem);
    const IwStatus status = writer(temp.string().c_str(), units, entities, &logger);
    if (status != IW_SUCCESS)
        return Fail(temp, logger.last.empty() ? "cannot write the file " + Utf8(path) : logger.last, error);
    return Commit(temp, path, error);
}

// Little- and big-endian fields of the binary mesh formats.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
    // Lowest byte first; bits above the requested width are dropped. 0x1234 in two bytes gives 34
    // 12.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void PutBE(std::string& out, std::uint32_t value, int bytes) {
    // Highest byte first: 0x1234 in two bytes gives 12 34.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
std::uint32_t FloatBits(float value) {
    // The bits are copied rather than converted, so 1.0f becomes 0x3F800000 and can go through
    // PutLE or PutBE like an integer.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A 3DS chunk: id, length including its 6-byte header, payload.
std::string Chunk3ds(std::uint16_t id, const std::string& payload) {
    std::string out;
    PutLE(out, id, 2);
    // Children must already be complete in the payload, because the length covers them too. A
    // 4-byte payload gives a length field of 10.
    PutLE(out, static_cast<std::uint32_t>(payload.size() + 6), 4);
    return out + payload;
}

// An LWO2 chunk: tag, big-endian length, payload padded to an even length.
std::string ChunkLwo(const char* tag, std::string payload) {
    std::string out(tag, 4);
    // The length is taken before padding, as the format requires: a 7-byte payload records 7 but
    // occupies 8 bytes after the 8-byte header.
    PutBE(out, static_cast<std::uint32_t>(payload.size()), 4);
    if (payload.size() % 2)
        payload.push_back('\0');
    return out + payload;
}

bool WriteBytes(const std::filesystem::path& temp, const std::string& bytes) {
    std::ofstream out(temp, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers the open, the write and the flush.
    return static_cast<bool>(out.flush());
}

// Writes one coordinate and a blank. Values closer to zero than 5e-7 become plain 0, so rounding
// noise such as 3e-17 or a negative zero does not reach the path text.
void AppendPathNumber(std::ostringstream& out, double value) {
    if (std::fabs(value) < 5e-7)
        value = 0;
    out << value << ' ';
}

} // namespace

std::vector<CComClassPtr<GeomObjectBase>> CollectExportObjects(const GeometryDatabase& database,
                                                               WStringView options) {
    // The option is looked for anywhere in the text and without regard to case.
    const bool selectedOnly = platform::ToLower(options).find(u"selected") != WString::npos;
    std::vector<CComClassPtr<GeomObjectBase>> out;
    for (const CComClassPtr<GeomObjectBase>& object : database.GetObjects()) {
        // With "selected", only the selection decides and the hidden state is not consulted;
        // otherwise hidden objects are left out.
        if (selectedOnly ? object->IsSelected() : !object->IsHidden())
            out.push_back(object);
    }
    return out;
}

bool CollectExportMesh(const std::vector<CComClassPtr<GeomObjectBase>>& objects, ExportMesh& mesh) {
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        BRep* brep = AsBRep(object.Get());
        // Objects that are not B-reps, and B-reps that cannot be meshed, are passed over without
        // an error. The caller learns of it only if no triangle is left at all.
        if (!brep || !brep->EnsureDisplayMeshes())
            continue;
        for (Face* face : brep->GetFaces()) {
            if (!face || !face->GetDisplayMeshes())
                continue;
            for (const DisplayMeshChunk& chunk : *face->GetDisplayMeshes()) {
                // Chunk indices start at 0 in each chunk, so they are shifted by the number of
                // vertices already in the mesh. With 100 vertices present, chunk index 3 becomes
                // 103.
                const std::uint32_t base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
                // The part is recorded before its data is appended, while the array sizes still
                // give its first vertex and first triangle.
                mesh.parts.push_back({base, chunk.vertexCount,
                                      static_cast<std::uint32_t>(mesh.triangles.size() / 3),
                                      chunk.indexCount / 3});
                // Positions and normals grow together, so one vertex index is valid for both
                // arrays. The OBJ writer relies on this.
                for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
                    const DisplayVertex& v = chunk.vertices[i];
                    mesh.positions.insert(mesh.positions.end(), {v.x, v.y, v.z});
                    mesh.normals.insert(mesh.normals.end(), {v.nx, v.ny, v.nz});
                }
                // An incomplete triple at the end is ignored, which agrees with the rounded-down
                // count in the part: 7 indices give 2 triangles.
                for (std::uint32_t i = 0; i + 2 < chunk.indexCount; i += 3)
                    mesh.triangles.insert(
                        mesh.triangles.end(),
                        {base + chunk.indices[i], base + chunk.indices[i + 1], base + chunk.indices[i + 2]});
            }
        }
    }
    return !mesh.triangles.empty();
}

bool WriteExportBytes(const std::string& bytes, WStringView path, std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    if (!WriteBytes(temp, bytes))
        return Fail(temp, "cannot write the file " + Utf8(path), error);
    return Commit(temp, path, error);
}

bool WriteStepFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   WStringView path, std::string* error) {
    return WriteExchangeFile(HwTSLibStepWrite, objects, unitSystem, path, error);
}

bool WriteIgesFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   WStringView path, std::string* error) {
    return WriteExchangeFile(HwTSLibIgesWrite, objects, unitSystem, path, error);
}

bool WriteSatFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                  WStringView path, std::string* error) {
    return WriteExchangeFile(HwTSLibSatWrite, objects, unitSystem, path, error);
}

ExportSettings& GetExportSettings() {
    static ExportSettings settings;
    // The struct is constructed with its defaults before the settings object is asked for, so
    // values that object stores here are not overwritten by the defaults afterwards.
    EnsureImportExportSettings();
    return settings;
}

bool WriteObjFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, WStringView path,
                  std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    ExportMesh mesh;
    if (!CollectExportMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as OBJ", error);
    const ExportSettings& settings = GetExportSettings();
    // "Y-Up" files take the model's z axis as their y axis: (x, y, z) becomes (x, z, -y).
    auto write = [&](std::ostream& out, const char* tag, const float* v, double scale) {
        // The scale applies to positions only; normals are passed with 1.0 to keep their length.
        // With swapped axes and scale 1, (1, 2, 3) is written as 1 3 -2, and a zero y stays 0
        // instead of becoming -0.
        const double x = v[0] * scale, y = v[1] * scale, z = v[2] * scale;
        if (settings.objSwapAxes)
            out << tag << x << ' ' << z << ' ' << (y == 0 ? 0.0 : -y) << '\n';
        else
            out << tag << x << ' ' << y << ' ' << z << '\n';
    };
    {
        std::ofstream out(temp, std::ios::binary);
        // Nine significant digits are enough to tell any two float values apart.
        out.precision(9);
        out << "# Vyn mesh export\n";
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3)
            write(out, "v ", &mesh.positions[i], settings.objScale);
        for (std::size_t i = 0; i < mesh.normals.size(); i += 3)
            write(out, "vn ", &mesh.normals[i], 1.0);
        for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
            out << 'f';
            // OBJ counts from 1, and the vertex and its normal share one index. The triangle 0, 1,
            // 2 becomes "f 1//1 2//2 3//3".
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
    if (!CollectExportMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as STL", error);
    // Anything other than "ASCII", compared without case, gives the binary form. Neither form uses
    // the OBJ scale or axis swap.
    if (platform::EqualsNoCase(GetExportSettings().stlFileType, u"ASCII")) {
        std::ofstream out(temp, std::ios::binary);
        out.precision(9);
        out << "solid vyn\n";
        for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
            const float* p[3] = {&mesh.positions[3 * mesh.triangles[i]],
                                 &mesh.positions[3 * mesh.triangles[i + 1]],
                                 &mesh.positions[3 * mesh.triangles[i + 2]]};
            float u[3], v[3];
            for (int k = 0; k < 3; ++k)
                u[k] = p[1][k] - p[0][k], v[k] = p[2][k] - p[0][k];
            // The facet normal is the cross product of two edges, not the mesh's vertex normals.
            // For (0,0,0), (2,0,0), (0,2,0) it is (0,0,4), which normalises to (0,0,1).
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area has length 0 and gets a zero normal instead of a division by
            // zero.
            for (float& x : n)
                x = length > 0 ? x / length : 0;
            out << "facet normal " << n[0] << ' ' << n[1] << ' ' << n[2] << "\nouter loop\n";
            for (const float* q : p)
                out << "vertex " << q[0] << ' ' << q[1] << ' ' << q[2] << '\n';
            out << "endloop\nendfacet\n";
        }
        out << "endsolid vyn\n";
        if (!out.flush())
            return Fail(temp, "cannot write the file " + Utf8(path), error);
        // This branch commits inside the stream's scope and so closes it explicitly; the binary
        // branch lets the block end do so.
        out.close();
        return Commit(temp, path, error);
    }
    {
        std::ofstream out(temp, std::ios::binary);
        // The initialiser fills the rest of the 80 bytes with zeros, so the whole array can be
        // written.
        char header[80] = "Vyn mesh export";
        out.write(header, sizeof(header));
        const std::uint32_t count = static_cast<std::uint32_t>(mesh.triangles.size() / 3);
        out.write(reinterpret_cast<const char*>(&count), 4);
        // Each triangle takes 50 bytes: the normal and three corners of 12 bytes each, then 2
        // attribute bytes. With the 80-byte header and the 4-byte count, two triangles make a file
        // of 184 bytes.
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

bool Write3dsFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, WStringView path,
                  std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    ExportMesh mesh;
    if (!CollectExportMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as 3DS", error);
    std::string edit = Chunk3ds(0x3D3E, std::string("\3\0\0\0", 4)); // mesh version 3
    int number = 0;
    for (const ExportMesh::Part& part : mesh.parts) {
        // The counts and indices of a part are 16-bit fields, which is why the mesh is written
        // chunk by chunk instead of as one object.
        std::string vertices, faces;
        PutLE(vertices, part.vertexCount, 2);
        for (std::uint32_t i = 0; i < part.vertexCount; ++i)
            for (int k = 0; k < 3; ++k)
                PutLE(vertices, FloatBits(mesh.positions[3 * (part.firstVertex + i) + k]), 4);
        PutLE(faces, part.triangleCount, 2);
        for (std::uint32_t t = 0; t < part.triangleCount; ++t) {
            // Mesh indices are made local to the part again: with firstVertex 20000, index 20005
            // is written as 5.
            for (int k = 0; k < 3; ++k)
                PutLE(faces, mesh.triangles[3 * (part.firstTriangle + t) + k] - part.firstVertex, 2);
            PutLE(faces, 7, 2); // edge visibility flags
        }
        // The number makes the names distinct, and the terminating zero is part of the stored
        // name.
        std::string name = "Part" + std::to_string(++number);
        name.push_back('\0');
        // Chunks are nested from the inside out, since each length needs its finished contents.
        edit +=
            Chunk3ds(0x4000, name + Chunk3ds(0x4100, Chunk3ds(0x4110, vertices) + Chunk3ds(0x4120, faces)));
    }
    const std::string file =
        Chunk3ds(0x4D4D, Chunk3ds(0x0002, std::string("\3\0\0\0", 4)) + Chunk3ds(0x3D3D, edit));
    if (!WriteBytes(temp, file))
        return Fail(temp, "cannot write the file " + Utf8(path), error);
    return Commit(temp, path, error);
}

bool WriteLwoFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, WStringView path,
                  std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    ExportMesh mesh;
    if (!CollectExportMesh(objects, mesh))
        return Fail(temp, "there is no surface to write as LWO", error);
    // Seven letters and the terminating zero make an even 8 bytes, so the name needs no padding.
    // The same string names the tag and the surface, which ties them together.
    const std::string surface("Default\0", 8);
    std::string layer;
    PutBE(layer, 0, 2); // layer number
    PutBE(layer, 0, 2); // flags
    for (int k = 0; k < 3; ++k)
        PutBE(layer, 0, 4); // pivot
    // An empty layer name: its terminating zero and one byte to keep the length even.
    layer += std::string("\0\0", 2);
    std::string points;
    for (float value : mesh.positions)
        PutBE(points, FloatBits(value), 4);
    // Point indices below 0xFF00 take two bytes, others four with the top byte 0xFF.
    auto index = [](std::string& out, std::uint32_t i) {
        // Index 0x1234 is written as 12 34, and 0xFF00 as FF 00 FF 00. A reader tells the two
        // forms apart by the first byte, so the limit must stay at 0xFF00.
        if (i < 0xFF00)
            PutBE(out, i, 2);
        else
            PutBE(out, 0xFF000000u | i, 4);
    };
    std::string polygons("FACE"), tags("SURF");
    for (std::size_t t = 0; t < mesh.triangles.size() / 3; ++t) {
        // A polygon is its corner count followed by the indices; the triangle 0, 1, 2 gives 00 03
        // 00 00 00 01 00 02.
        PutBE(polygons, 3, 2);
        for (int k = 0; k < 3; ++k)
            index(polygons, mesh.triangles[3 * t + k]);
        // Pairs the polygon number with tag 0, the only entry in TAGS. The polygon number uses the
        // same variable-length form as the point indices.
        index(tags, static_cast<std::uint32_t>(t));
        PutBE(tags, 0, 2);
    }
    const std::string body = std::string("LWO2") + ChunkLwo("TAGS", surface) + ChunkLwo("LAYR", layer) +
                             ChunkLwo("PNTS", points) + ChunkLwo("POLS", polygons) + ChunkLwo("PTAG", tags) +
                             ChunkLwo("SURF", surface + std::string("\0\0", 2));
    std::string file("FORM");
    // The FORM length counts the "LWO2" tag and all chunks, but not the 8 bytes of "FORM" and the
    // length itself.
    PutBE(file, static_cast<std::uint32_t>(body.size()), 4);
    if (!WriteBytes(temp, file + body))
        return Fail(temp, "cannot write the file " + Utf8(path), error);
    return Commit(temp, path, error);
}

bool WriteAiFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                 WStringView path, std::string* error) {
    const std::filesystem::path temp = TemporaryPathFor(path);
    // The scale converts points to document units, so its inverse is needed here. If a unit is 72
    // points, a coordinate of 2 is written as 144.
    const double toPoints = 1.0 / AiPointScale(unitSystem);
    // The paths are collected in memory first, so that an export without curves can be refused
    // before anything is written.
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
            // Only the first span of a curve moves the pen. Later spans continue from the end of
            // the one before, so the spans must come in path order.
            if (!started) {
                AppendPathNumber(body, span.aPoints[0].x * toPoints);
                AppendPathNumber(body, span.aPoints[0].y * toPoints);
                body << "m\n";
                started = true;
            }
            // Point 0 is already the current point. A cubic adds two control points and its end, a
            // line only its end; z is dropped.
            for (int k = 1; k < (span.bCubic ? 4 : 2); ++k) {
                AppendPathNumber(body, span.aPoints[k].x * toPoints);
                AppendPathNumber(body, span.aPoints[k].y * toPoints);
            }
            body << (span.bCubic ? "c\n" : "l\n");
        }
        if (started) {
            // "s" closes the path before stroking it, "S" strokes it open. A curve that gave no
            // span writes nothing and is not counted.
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
    // The objects are collected once, so the option text means the same for every format.
    const std::vector<CComClassPtr<GeomObjectBase>> objects = CollectExportObjects(database, options);
    const std::int32_t units = database.GetUnits();
    switch (core::GetFileTypeFromExtension(path)) {
    case 2:
        return WriteIgesFile(objects, units, path, error);
    case 3:
        return WriteSatFile(objects, units, path, error);
    case 4:
        return WriteStepFile(objects, units, path, error);
    case 5:
        return WriteObjFile(objects, path, error);
    case 6:
        return WriteStlFile(objects, path, error);
    case 7:
        return Write3dsFile(objects, path, error);
    case 8:
        return WriteLwoFile(objects, path, error);
    case 9:
        return WriteFbxFile(objects, units, path, error);
    case 11:
        // Type 11 covers more than the extension that can be written; its other extensions fall
        // through to the message below.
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
