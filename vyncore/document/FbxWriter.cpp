/*
 * Turns the display meshes of a list of objects into a binary FBX file held in one string, then
 * hands the bytes to WriteExportBytes. WriteFbxFile builds a tree of FbxNode records, with a
 * geometry, a model and two connections for an object that yields a mesh, and WriteNode serialises
 * the tree. Record headers hold absolute end offsets, so the string must start at byte 0 of the
 * file and the sections must be appended in file order.
 */
#include "document/FbxWriter.h"

#include <cstring>

#include "core/UnitSystems.h"
#include "document/FileWriters.h"
#include "geometry/GeomObjectBase.h"

namespace {

constexpr std::uint32_t kVersion = 7400;
// A record header is three 32-bit fields and one byte for the name length, 4 + 4 + 4 + 1 = 13; the
// same size filled with zeros closes a list of records.
constexpr std::size_t kNullRecordSize = 13;

// One property of a node record: its type code and its encoded value.
struct FbxProperty {
    char type;
    std::string bytes;
};

// T alone decides the width in the file, so callers cast sizes to a fixed-width type first; a bare
// size_t would take 8 bytes on a 64-bit host.
template <typename T> void Put(std::string& out, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T)); // little-endian hosts only, as the rest of the binary writers
}

FbxProperty Int(std::int32_t value) {
    FbxProperty p{'I', {}};
    Put(p.bytes, value);
    return p;
}
FbxProperty Long(std::int64_t value) {
    FbxProperty p{'L', {}};
    Put(p.bytes, value);
    return p;
}
FbxProperty Double(double value) {
    FbxProperty p{'D', {}};
    Put(p.bytes, value);
    return p;
}
FbxProperty Bool(bool value) {
    return FbxProperty{'C', std::string(1, value ? 'T' : 'F')};
}
// The length prefix counts bytes, so the zero byte that ObjectName puts inside a name does not cut
// it short.
FbxProperty String(const std::string& value) {
    FbxProperty p{'S', {}};
    Put(p.bytes, static_cast<std::uint32_t>(value.size()));
    p.bytes += value;
    return p;
}
// An uncompressed array: element count, encoding 0, byte length, elements.
template <typename T> FbxProperty Array(char type, const std::vector<T>& values) {
    // The type letter must agree with T, 'd' for double and 'i' for int32; nothing here checks it.
    // Four doubles give count 4, encoding 0, byte length 32 and then the 32 bytes.
    FbxProperty p{type, {}};
    Put(p.bytes, static_cast<std::uint32_t>(values.size()));
    Put(p.bytes, std::uint32_t{0});
    Put(p.bytes, static_cast<std::uint32_t>(values.size() * sizeof(T)));
    p.bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    return p;
}

struct FbxNode {
    std::string name;
    std::vector<FbxProperty> properties;
    std::vector<FbxNode> children;

    // The returned reference points into the children vector, so it holds only until the next Add
    // on the same parent. Fill a child completely before adding its sibling.
    FbxNode& Add(std::string childName, std::vector<FbxProperty> childProperties = {}) {
        children.push_back(FbxNode{std::move(childName), std::move(childProperties), {}});
        return children.back();
    }
};

// Appends the node at the file offset out.size(): end offset, property count, property list length, name,
// properties, children and, after children or for a node without properties, the null record.
void WriteNode(std::string& out, const FbxNode& node) {
    // An index rather than a pointer, because the appends below may reallocate the string.
    const std::size_t start = out.size();
    Put(out, std::uint32_t{0}); // end offset, patched below
    Put(out, static_cast<std::uint32_t>(node.properties.size()));
    Put(out, std::uint32_t{0}); // property list length, patched below
    // The length field is one byte, which limits a record name to 255 bytes.
    out.push_back(static_cast<char>(node.name.size()));
    out += node.name;
    const std::size_t propertiesStart = out.size();
    for (const FbxProperty& property : node.properties) {
        out.push_back(property.type);
        out += property.bytes;
    }
    const std::uint32_t propertiesLength = static_cast<std::uint32_t>(out.size() - propertiesStart);
    // Children go into the same string, not a buffer of their own, because their end offsets count
    // from the start of the file.
    for (const FbxNode& child : node.children)
        WriteNode(out, child);
    if (!node.children.empty() || node.properties.empty())
        out.append(kNullRecordSize, '\0');
    // A childless "Count" record with one Int takes 13 + 5 + 5 = 23 bytes: starting at 100, it
    // gets end offset 123 and property list length 5.
    const std::uint32_t end = static_cast<std::uint32_t>(out.size());
    std::memcpy(&out[start], &end, 4);
    std::memcpy(&out[start + 8], &propertiesLength, 4);
}

// A "P" entry of a Properties70 block.
void AddProperty(FbxNode& block, const char* name, const char* type, const char* label, FbxProperty value) {
    block.Add("P", {String(name), String(type), String(label), String(""), std::move(value)});
}

// The name property of an object: its name, a 0x00 0x01 separator and its class.
std::string ObjectName(const std::string& name, const char* objectClass) {
    // The explicit length 2 is needed: built from the bare literal, the string would stop at its
    // leading zero and lose the separator.
    return name + std::string("\0\1", 2) + objectClass;
}

FbxNode HeaderExtension() {
    FbxNode node{"FBXHeaderExtension", {}, {}};
    node.Add("FBXHeaderVersion", {Int(1003)});
    node.Add("FBXVersion", {Int(static_cast<std::int32_t>(kVersion))});
    node.Add("Creator", {String("Vyn")});
    return node;
}

// Z up, as the document; lengths in `unitScale` centimetres.
FbxNode GlobalSettings(double unitScale) {
    FbxNode node{"GlobalSettings", {}, {}};
    node.Add("Version", {Int(1000)});
    FbxNode& block = node.Add("Properties70");
    // Axes are numbered 0 for X, 1 for Y and 2 for Z, so up is +Z.
    AddProperty(block, "UpAxis", "int", "Integer", Int(2));
    AddProperty(block, "UpAxisSign", "int", "Integer", Int(1));
    AddProperty(block, "FrontAxis", "int", "Integer", Int(1));
    AddProperty(block, "FrontAxisSign", "int", "Integer", Int(-1));
    AddProperty(block, "CoordAxis", "int", "Integer", Int(0));
    AddProperty(block, "CoordAxisSign", "int", "Integer", Int(1));
    // Coordinates are written unscaled and this factor carries the unit: a document in metres has
    // 100 here.
    AddProperty(block, "UnitScaleFactor", "double", "Number", Double(unitScale));
    AddProperty(block, "OriginalUnitScaleFactor", "double", "Number", Double(unitScale));
    return node;
}

FbxNode Definitions(std::int32_t models) {
    FbxNode node{"Definitions", {}, {}};
    node.Add("Version", {Int(100)});
    // One geometry and one model per exported object: 3 objects give a total of 6 and 3 for either
    // type.
    node.Add("Count", {Int(2 * models)});
    for (const char* type : {"Model", "Geometry"})
        node.Add("ObjectType", {String(type)}).Add("Count", {Int(models)});
    return node;
}

FbxNode Geometry(std::int64_t id, const ExportMesh& mesh) {
    FbxNode node{"Geometry", {Long(id), String(ObjectName("", "Geometry")), String("Mesh")}, {}};
    node.Add("GeometryVersion", {Int(124)});
    node.Add("Vertices", {Array('d', std::vector<double>(mesh.positions.begin(), mesh.positions.end()))});
    std::vector<std::int32_t> polygons(mesh.triangles.begin(), mesh.triangles.end());
    std::vector<double> normals;
    normals.reserve(3 * polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        // Normals are stored per vertex in the mesh but written per corner, so a vertex shared by
        // several triangles has its normal repeated. Two triangles give 6 corners and 18 doubles.
        const float* n = &mesh.normals[3 * mesh.triangles[i]];
        normals.insert(normals.end(), {n[0], n[1], n[2]});
        // Triangle 0, 1, 2 is stored as 0, 1, -3. The extra -1 lets vertex 0 be marked too, as -1.
        if (i % 3 == 2)
            polygons[i] = -polygons[i] - 1; // a polygon's last corner
    }
    node.Add("PolygonVertexIndex", {Array('i', polygons)});
    FbxNode& normalLayer = node.Add("LayerElementNormal", {Int(0)});
    normalLayer.Add("Version", {Int(101)});
    normalLayer.Add("Name", {String("")});
    // This and "Direct" announce one normal per corner with no index array, so they must stay in
    // step with the loop that fills the normals.
    normalLayer.Add("MappingInformationType", {String("ByPolygonVertex")});
    normalLayer.Add("ReferenceInformationType", {String("Direct")});
    normalLayer.Add("Normals", {Array('d', normals)});
    FbxNode& layer = node.Add("Layer", {Int(0)});
    layer.Add("Version", {Int(100)});
    FbxNode& element = layer.Add("LayerElement");
    element.Add("Type", {String("LayerElementNormal")});
    // Selects the normal layer by its index, the 0 given to LayerElementNormal above.
    element.Add("TypedIndex", {Int(0)});
    return node;
}

FbxNode Model(std::int64_t id, const std::string& name) {
    FbxNode node{"Model", {Long(id), String(ObjectName(name, "Model")), String("Mesh")}, {}};
    node.Add("Version", {Int(232)});
    node.Add("Properties70");
    node.Add("Shading", {Bool(true)});
    node.Add("Culling", {String("CullingOff")});
    return node;
}

void AppendFooter(std::string& out) {
    static const unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
    static const unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                   0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    out.append(reinterpret_cast<const char*>(kFooterId), 16);
    // At size 100 this adds 12 bytes, at 96 it adds 16. The 144 bytes that follow are a multiple
    // of 16, so the file ends on a boundary as well.
    const std::size_t padding = 16 - out.size() % 16; // to a 16-byte boundary, a whole block when aligned
    out.append(padding, '\0');
    Put(out, std::uint32_t{0});
    Put(out, kVersion);
    out.append(120, '\0');
    out.append(reinterpret_cast<const char*>(kFooterMagic), 16);
}

} // namespace

bool WriteFbxFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                  platform::WStringView path, std::string* error) {
    FbxNode objectsNode{"Objects", {}, {}};
    FbxNode connections{"Connections", {}, {}};
    std::int64_t nextId = 100000;
    std::int32_t models = 0;
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        ExportMesh mesh;
        // An object without a mesh is skipped before ids are taken, so it leaves no record or
        // connection behind.
        if (!CollectExportMesh({object}, mesh))
            continue;
        const std::int64_t geometryId = nextId++, modelId = nextId++;
        objectsNode.children.push_back(Geometry(geometryId, mesh));
        objectsNode.children.push_back(Model(modelId, platform::ToUtf8(object->GetName())));
        // The geometry is attached to its model and the model to id 0, the scene root; the ids
        // must be the ones written in the two object records.
        connections.Add("C", {String("OO"), Long(geometryId), Long(modelId)});
        connections.Add("C", {String("OO"), Long(modelId), Long(0)});
        ++models;
    }
    if (models == 0) {
        if (error)
            *error = "there is no surface to write as FBX";
        return false;
    }
    // The length is given because the signature contains zero bytes. With the version after it,
    // the first record starts at offset 27.
    std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
    Put(out, kVersion);
    WriteNode(out, HeaderExtension());
    WriteNode(out, GlobalSettings(UnitConversionFactor(unitSystem, UnitSystem_Centimeters)));
    WriteNode(out, Definitions(models));
    WriteNode(out, objectsNode);
    WriteNode(out, connections);
    out.append(kNullRecordSize, '\0');
    // Offsets cast to 32 bits in WriteNode may already have wrapped by now, but the bytes are
    // dropped here before reaching the disk. The 256 spare bytes cover the footer, which takes at
    // most 176.
    if (out.size() > 0xFFFFFFFFu - 256) { // record offsets of this version are 32-bit
        if (error)
            *error = "the meshes are too large for an FBX file";
        return false;
    }
    AppendFooter(out);
    return WriteExportBytes(out, path, error);
}
