/*
 * Exports small models to binary FBX and parses the bytes with a strict reader of its own, so that
 * a wrong length or offset in the written file is noticed. Reader.Read turns the records into a
 * tree of Node and Property values and remembers where the footer begins, so CheckFooter may only
 * follow a successful Read. The main test then walks from each geometry through the connections to
 * its model and compares points, triangles and normals with the mesh that CollectExportMesh gives
 * for the same object. The last test covers exports that must fail and leave no file behind.
 */
#include "document/FbxWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "KitFixtures.h"
#include "core/UnitSystems.h"
#include "document/FileCommands.h"
#include "document/FileWriters.h"
#include "document/GeometryDatabase.h"
#include "document/Styles.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"

namespace {

using platform::WString;

// A node record of a binary file as read back: strict about every length and offset.
struct Property {
    char type = 0;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<double> reals;
    std::vector<std::int32_t> integers;
};

struct Node {
    std::string name;
    std::vector<Property> properties;
    std::vector<Node> children;

    // Returns the first child with this name, or null. The pointer leads into children, so it is
    // valid only as long as that vector is not changed.
    const Node* Child(const std::string& childName) const {
        for (const Node& child : children)
            if (child.name == childName)
                return &child;
        return nullptr;
    }
};

class Reader {
public:
    explicit Reader(std::string bytes) : data_(std::move(bytes)) {}

    // The top-level records, or a message on the first fault.
    bool Read(std::vector<Node>& nodes, std::string& fault) {
        // The marker is 20 characters of text followed by the bytes 0, 0x1A and 0. It contains
        // zeros, so the comparison uses the explicit length 23. The version follows at 23 and the
        // first record at 27.
        static const char kHeader[] = "Kaydara FBX Binary  \0\x1a\0";
        if (data_.size() < 27 || std::memcmp(data_.data(), kHeader, 23) != 0)
            return Fault(fault, "bad header");
        // The record layout read below, with 32-bit offsets, belongs to this version. Versions
        // from 7500 on use 64-bit offsets and could not be read this way.
        if (U32(23) != 7400)
            return Fault(fault, "bad version");
        std::size_t at = 27;
        if (!ReadList(at, data_.size(), nodes, fault))
            return false;
        // The list ends after its null record, and the footer starts exactly there.
        footer_ = at;
        return true;
    }

    // Footer: an id, zero padding to a 16-byte boundary, 4 zero bytes, the version, 120 zero bytes, and
    // the closing magic as the file's last bytes.
    bool CheckFooter(std::string& fault) const {
        // The 16 bytes of the footer id are stepped over; their content is not compared.
        std::size_t at = footer_ + 16;
        if (at > data_.size())
            return Fault(fault, "no footer id");
        // An offset that is already aligned still gets a full 16 bytes of padding: 32 becomes 48,
        // and 33 becomes 48 as well.
        const std::size_t padded = (at % 16 == 0) ? at + 16 : (at + 15) / 16 * 16;
        // The size must match exactly, so extra bytes at the end of the file are a fault just like
        // missing ones.
        if (data_.size() != padded + 4 + 4 + 120 + 16)
            return Fault(fault, "footer size " + std::to_string(data_.size() - footer_));
        // The loop runs over the padding and also over the four zero bytes behind it.
        for (std::size_t i = at; i < padded + 4; ++i)
            if (data_[i] != 0)
                return Fault(fault, "padding not zero");
        if (U32(padded + 4) != 7400)
            return Fault(fault, "footer version");
        static const unsigned char kMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
        if (std::memcmp(data_.data() + data_.size() - 16, kMagic, 16) != 0)
            return Fault(fault, "footer magic");
        return true;
    }

private:
    // Stores the message and returns false, so that a check can report its fault and leave in one
    // statement.
    static bool Fault(std::string& fault, std::string message) {
        fault = std::move(message);
        return false;
    }
    // Copies the bytes instead of casting the pointer, because offsets in the file need not be
    // aligned. The value is taken in the host's byte order, which has to be little-endian as in
    // the file. The caller makes sure that four bytes are there.
    std::uint32_t U32(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, data_.data() + at, 4);
        return v;
    }
    // Reads a value and moves at past it. It does not check the range itself; the callers compare
    // at with their limit before or after the read.
    template <typename T> T Get(std::size_t& at) const {
        T v;
        std::memcpy(&v, data_.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }

    // Records until a null record, each ending exactly where the next begins.
    bool ReadList(std::size_t& at, std::size_t limit, std::vector<Node>& nodes, std::string& fault) {
        for (;;) {
            // 13 bytes are three 32-bit numbers and the length of the name. That is the size of a
            // null record and also of the fixed part of a real one, so ReadNode can read its head
            // without further checks.
            if (at + 13 > limit)
                return Fault(fault, "list runs past its parent at " + std::to_string(at));
            // A null record closes the list and belongs to it, so at is moved past it.
            if (std::all_of(data_.begin() + at, data_.begin() + at + 13, [](char c) { return c == 0; })) {
                at += 13;
                return true;
            }
            Node node;
            if (!ReadNode(at, limit, node, fault))
                return false;
            nodes.push_back(std::move(node));
        }
    }

    bool ReadNode(std::size_t& at, std::size_t limit, Node& node, std::string& fault) {
        // The end offset counts from the start of the file, not from the record, so it can be
        // compared directly with at and with the parent's end.
        const std::size_t end = Get<std::uint32_t>(at);
        const std::uint32_t count = Get<std::uint32_t>(at);
        const std::uint32_t length = Get<std::uint32_t>(at);
        // An end that is not ahead of the current position is refused as well, so each record
        // moves the reader forward and the loop in ReadList comes to an end.
        if (end > limit || end <= at)
            return Fault(fault, "end offset out of its parent");
        const std::uint8_t nameLength = Get<std::uint8_t>(at);
        node.name.assign(data_, at, nameLength);
        at += nameLength;
        const std::size_t propertiesEnd = at + length;
        if (propertiesEnd > end)
            return Fault(fault, node.name + ": properties past the end");
        for (std::uint32_t i = 0; i < count; ++i) {
            Property p;
            if (!ReadProperty(at, propertiesEnd, p, fault))
                return false;
            node.properties.push_back(std::move(p));
        }
        // The byte length and the count of the properties are stored separately, so both have to
        // lead to the same place.
        if (at != propertiesEnd)
            return Fault(fault, node.name + ": property list length");
        // Bytes left after the properties are a nested list with its own null record. A record
        // without children ends directly after its properties and has no such list.
        if (at < end && !ReadList(at, end, node.children, fault))
            return false;
        if (at != end)
            return Fault(fault, node.name + ": end offset does not land on the next record");
        return true;
    }

    // Reads an array property: the number of elements, the encoding and the byte length, then the
    // elements. Encoding 0 means uncompressed, the only form accepted here. Three doubles must
    // give a byte length of 3 * 8 = 24.
    template <typename T>
    bool ReadArray(std::size_t& at, std::size_t limit, std::vector<T>& out, std::string& fault) {
        if (at + 12 > limit)
            return Fault(fault, "array header");
        const std::uint32_t count = Get<std::uint32_t>(at), encoding = Get<std::uint32_t>(at),
                            bytes = Get<std::uint32_t>(at);
        if (encoding != 0 || bytes != count * sizeof(T) || at + bytes > limit)
            return Fault(fault, "array encoding or length");
        out.resize(count);
        std::memcpy(out.data(), data_.data() + at, bytes);
        at += bytes;
        return true;
    }

    bool ReadProperty(std::size_t& at, std::size_t limit, Property& p, std::string& fault) {
        p.type = data_[at++];
        switch (p.type) {
        case 'C':
            p.integer = Get<char>(at);
            break;
        case 'I':
            p.integer = Get<std::int32_t>(at);
            break;
        case 'L':
            p.integer = Get<std::int64_t>(at);
            break;
        case 'D':
            p.real = Get<double>(at);
            break;
        case 'S':
        case 'R': {
            const std::uint32_t n = Get<std::uint32_t>(at);
            // The length is checked before the text is copied, so a wrong one is reported as a
            // fault of this node.
            if (at + n > limit)
                return Fault(fault, "string past its node");
            p.text.assign(data_, at, n);
            at += n;
            break;
        }
        case 'd':
            return ReadArray(at, limit, p.reals, fault);
        case 'i':
            return ReadArray(at, limit, p.integers, fault);
        default:
            return Fault(fault, std::string("unknown property type ") + p.type);
        }
        // Fixed-size values are read first and checked here, so one that reaches into the next
        // property list or record is still reported.
        return at <= limit || Fault(fault, "property past its node");
    }

    std::string data_;
    std::size_t footer_ = 0;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using kitfixtures::TempFile;

class FbxWriterTest : public ::testing::Test {
protected:
    // Each test starts from the default styles, so that changes made by another test do not carry
    // over.
    void SetUp() override { ResetDefaultStyles(); }
};

TEST_F(FbxWriterTest, MeshesReadBackPerObjectWithTheirNamesAndUnits) {
    struct Case {
        std::int32_t units;
        double scale; // centimetres per unit
    };
    // The scale is the length of one unit in centimetres, so an inch is 2.54 and a metre 100. Only
    // this factor differs between the runs; the points are expected unscaled in all three.
    for (const Case& c :
         {Case{UnitSystem_Millimeters, 0.1}, Case{UnitSystem_Inches, 2.54}, Case{UnitSystem_Meters, 100}}) {
        SCOPED_TRACE(c.units);
        GeometryDatabase database;
        database.SetUnits(c.units, DistanceDisplay_Decimal);
        BRep* box = CreateBoxObject(ParamPlane(), 1, 2, 3);
        ASSERT_NE(box, nullptr);
        box->SetObjectName(u"crate");
        database.AddObject(box);
        // The rectangle is a curve and has no mesh, so two geometries and two models are expected
        // below although three objects are in the database.
        database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1)); // no surface: no model
        ParamPlane away;
        away.origin = Point3d(10, 0, 0);
        BRep* ball = CreateSphereObject(away, 2);
        ASSERT_NE(ball, nullptr);
        ball->SetObjectName(u"ball");
        database.AddObject(ball);

        TempFile file(kitfixtures::TempPath("meshes.fbx"));
        std::string error;
        ASSERT_TRUE(ExportFile(database, platform::FromUtf8(file.path), u"", &error)) << error;
        Reader reader(ReadBytes(file.path));
        std::vector<Node> top;
        std::string fault;
        ASSERT_TRUE(reader.Read(top, fault)) << fault;
        ASSERT_TRUE(reader.CheckFooter(fault)) << fault;

        // The maps from here on hold pointers into top, which therefore must stay unchanged until
        // the end of the run.
        std::map<std::string, const Node*> byName;
        for (const Node& node : top)
            byName[node.name] = &node;
        for (const char* name : {"FBXHeaderExtension", "GlobalSettings", "Objects", "Connections"})
            ASSERT_TRUE(byName.count(name)) << name;

        double scale = 0;
        // An entry has five properties, with its name first and its value last, so the value is
        // found at index 4. If no entry matches, scale stays 0 and the check below fails.
        for (const Node& p : byName["GlobalSettings"]->Child("Properties70")->children)
            if (p.properties.size() == 5 && p.properties[0].text == "UnitScaleFactor")
                scale = p.properties[4].real;
        EXPECT_DOUBLE_EQ(scale, c.scale);

        std::map<std::int64_t, const Node*> geometries, models;
        for (const Node& node : byName["Objects"]->children) {
            // An object record has an id, a name and a kind. The id is the key by which the
            // connections refer to it.
            ASSERT_EQ(node.properties.size(), 3u);
            EXPECT_EQ(node.properties[2].text, "Mesh");
            (node.name == "Geometry" ? geometries : models)[node.properties[0].integer] = &node;
        }
        ASSERT_EQ(geometries.size(), 2u);
        ASSERT_EQ(models.size(), 2u);
        std::map<std::int64_t, std::int64_t> parent;
        for (const Node& connection : byName["Connections"]->children) {
            ASSERT_EQ(connection.properties.size(), 3u);
            EXPECT_EQ(connection.properties[0].text, "OO");
            // The second property is the child and the third its parent, so the map leads upwards:
            // from geometry to model, and from model to 0, the root.
            parent[connection.properties[1].integer] = connection.properties[2].integer;
        }

        // A stored name is the object's name, the bytes 0 and 1, and the word Model. The zero byte
        // would end a plain literal, so the length is given: 5 + 2 + 5 = 12 for crate and 4 + 2 +
        // 5 = 11 for ball.
        const std::map<std::string, BRep*> objects = {{std::string("crate\0\1Model", 12), box},
                                                      {std::string("ball\0\1Model", 11), ball}};
        for (const auto& [id, geometry] : geometries) {
            ASSERT_TRUE(parent.count(id));
            ASSERT_TRUE(models.count(parent[id]));
            const Node* model = models[parent[id]];
            EXPECT_EQ(parent[parent[id]], 0); // the model hangs under the root
            ASSERT_TRUE(objects.count(model->properties[1].text)) << model->properties[1].text;
            // The expected mesh is collected from this one object alone, so its indices start at 0
            // just like those in the object's own geometry record.
            ExportMesh expected;
            ASSERT_TRUE(CollectExportMesh(
                {CComClassPtr<GeomObjectBase>(objects.at(model->properties[1].text))}, expected));

            const std::vector<double>& points = geometry->Child("Vertices")->properties.at(0).reals;
            ASSERT_EQ(points.size(), expected.positions.size());
            // Converting the position to double loses nothing, so the values can be compared
            // exactly.
            for (std::size_t i = 0; i < points.size(); ++i)
                ASSERT_EQ(points[i], static_cast<double>(expected.positions[i])) << i;
            const std::vector<std::int32_t>& polygons =
                geometry->Child("PolygonVertexIndex")->properties.at(0).integers;
            ASSERT_EQ(polygons.size(), expected.triangles.size());
            for (std::size_t i = 0; i < polygons.size(); ++i) {
                // The last corner of a polygon is stored as -index - 1, which marks the end of the
                // triangle: 7 is written as -8. The extra 1 lets index 0 be marked too, as -1.
                const bool last = i % 3 == 2;
                EXPECT_EQ(polygons[i] < 0, last) << i;
                const std::int32_t index = last ? -polygons[i] - 1 : polygons[i];
                ASSERT_EQ(static_cast<std::uint32_t>(index), expected.triangles[i]) << i;
            }
            const Node* normals = geometry->Child("LayerElementNormal");
            ASSERT_NE(normals, nullptr);
            EXPECT_EQ(normals->Child("MappingInformationType")->properties.at(0).text, "ByPolygonVertex");
            EXPECT_EQ(normals->Child("ReferenceInformationType")->properties.at(0).text, "Direct");
            const std::vector<double>& n = normals->Child("Normals")->properties.at(0).reals;
            // There is one normal with three components for each corner, not for each point, so
            // two triangles with 6 corners need 18 numbers.
            ASSERT_EQ(n.size(), 3 * polygons.size());
            // Each normal must have length 1. The squared length is compared, with a tolerance
            // that leaves room for single-precision rounding.
            for (std::size_t i = 0; i < polygons.size(); ++i)
                EXPECT_NEAR(n[3 * i] * n[3 * i] + n[3 * i + 1] * n[3 * i + 1] + n[3 * i + 2] * n[3 * i + 2],
                            1.0, 1e-4);
        }
    }
}

TEST_F(FbxWriterTest, NothingToWriteLeavesNoFile) {
    GeometryDatabase database;
    // A database with only a curve gives no mesh, so the export has to fail and name the format in
    // its message.
    database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1));
    const std::string curvesOnly = kitfixtures::TempPath("curves.fbx");
    std::string error;
    EXPECT_FALSE(ExportFile(database, platform::FromUtf8(curvesOnly), u"", &error));
    EXPECT_NE(error.find("FBX"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(curvesOnly));

    // With a box in the database there is something to write, so the second failure comes from the
    // missing folder and not from an empty export.
    database.AddObject(CreateBoxObject(ParamPlane(), 1, 1, 1));
    const std::string unreachable = kitfixtures::TempPath("no-such-folder/out.fbx");
    // The message of the first failure is removed, so that the check below can only be met by a
    // new one.
    error.clear();
    EXPECT_FALSE(ExportFile(database, platform::FromUtf8(unreachable), u"", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(unreachable));
}

} // namespace
