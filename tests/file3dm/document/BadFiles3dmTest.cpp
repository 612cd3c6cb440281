// Files that cannot be read give a clear error and change nothing: the document keeps its objects,
// units, styles and retained model, whether the file was to be opened, imported or pasted.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Document3dmSupport.h"
#include "document/Reader3dm.h"
#include "document/Writer3dm.h"
#include "geometry/PointObject.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A valid file of a few objects.
std::vector<uint8_t> GoodFile(const TempFolder& folder) {
    ResetDocument();
    ParamPlane frame = MakeWorldFrame();
    GetGeometryDatabase()->AddObject(CreatePointObject(Point3d(1, 2, 3)));
    GetGeometryDatabase()->AddObject(CreateBoxObject(frame, 1, 2, 3));
    GetGeometryDatabase()->AddObject(CreateSphereObject(frame, 2));
    EXPECT_TRUE(Write3dmFile(folder.WFile("good.3dm")));
    return ReadBytes(folder.File("good.3dm"));
}

// Kind and box of every object the bytes import, in order; `damaged` counts the records left out.
std::vector<std::string> ImportSummary(const std::vector<uint8_t>& bytes, bool* ok, int* damaged = nullptr) {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    Read3dmReport report;
    Read3dmResults results;
    results.objects = &objects;
    results.report = &report;
    *ok = Read3dmMemory(*GetGeometryDatabase(), bytes.data(), bytes.size(), true, results);
    std::vector<std::string> out;
    for (const auto& o : objects) {
        BoundingBox3d box;
        o->GetBoundingBox(&box);
        char line[256];
        std::snprintf(line, sizeof line, "%d %.9f %.9f %.9f %.9f %.9f %.9f", int(o->GetKind()), box.min.x,
                      box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
        out.push_back(line);
        GetGeometryDatabase()->RemoveObject(o.Get());
    }
    if (damaged)
        *damaged = report.damagedRecords;
    return out;
}

} // namespace

TEST_F(Document3dmTest, DamagedBytesNeverGiveWrongObjects) {
    // Bytes overwritten anywhere: the read fails, or what it gives is what the undamaged file gives (the
    // damage lay in data the reader skips), less the records it reports damaged — never a changed object.
    TempFolder folder;
    const std::vector<uint8_t> good = GoodFile(folder);
    ResetDocument();
    bool ok = false;
    const std::vector<std::string> expected = ImportSummary(good, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(expected.size(), 3u);
    int failed = 0;
    for (size_t at = 40; at + 8 < good.size(); at += good.size() / 37) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bent = good;
        for (size_t i = at; i < at + 8; ++i)
            bent[i] ^= 0x5A;
        int damaged = 0;
        const std::vector<std::string> got = ImportSummary(bent, &ok, &damaged);
        if (ok && damaged == 0) {
            EXPECT_EQ(got, expected);
        } else if (ok) {
            auto next = expected.begin();
            for (const std::string& object : got) {
                next = std::find(next, expected.end(), object);
                ASSERT_NE(next, expected.end()) << object;
                ++next;
            }
        } else
            ++failed;
        EXPECT_TRUE(GetGeometryDatabase()->GetObjects().empty());
    }
    EXPECT_GT(failed, 0);
}

TEST_F(Document3dmTest, BadFilesChangeNothing) {
    TempFolder folder;
    const std::vector<uint8_t> good = GoodFile(folder);
    ASSERT_GT(good.size(), 200u);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool create = true;
    };
    std::vector<Case> cases = {
        {"missing.3dm", {}, false},
        {"empty.3dm", {}},
        {"garbage.3dm", std::vector<uint8_t>(4096, 0xA5)},
        {"text.3dm", {'s', 'o', 'l', 'i', 'd', ' ', 'x', '\n'}},
        {"header-only.3dm", std::vector<uint8_t>(good.begin(), good.begin() + 32)},
    };
    for (size_t cut : {good.size() / 8, good.size() / 3, good.size() / 2, good.size() - 40, good.size() - 1})
        cases.push_back({"cut-" + std::to_string(cut) + ".3dm",
                         std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});

    // The document that must survive every failed read.
    ResetDocument();
    SetStyleColors({0, 0x123456});
    GetGeometryDatabase()->SetUnits(3, 0);
    CComClassPtr<PointObject> keep(CreatePointObject(Point3d(9, 9, 9)));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(keep.Get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.create)
            WriteBytes(folder.File(c.name), c.bytes);
        for (bool import : {false, true}) {
            Read3dmReport report;
            Read3dmResults results;
            results.report = &report;
            std::vector<CComClassPtr<GeomObjectBase>> objects;
            results.objects = &objects;
            const bool ok = Read3dmFile(folder.WFile(c.name), import, results);
            if (ok) {
                // A cut that still holds a complete archive is read; anything else must fail.
                ADD_FAILURE() << "read succeeded";
                ResetDocument();
                ASSERT_TRUE(GetGeometryDatabase()->AddObject(keep.Get()));
                continue;
            }
            EXPECT_FALSE(report.error.empty());
            EXPECT_TRUE(objects.empty());
            ASSERT_EQ(GetGeometryDatabase()->GetObjects().size(), 1u);
            EXPECT_EQ(GetGeometryDatabase()->GetObjects()[0].Get(), keep.Get());
            EXPECT_EQ(GetGeometryDatabase()->GetUnits(), 3);
            EXPECT_EQ(GetStyleCount(), 2);
            EXPECT_EQ(GetStyleColor(1) & 0xFFFFFF, 0x123456u);
        }
        if (!c.bytes.empty()) {
            Read3dmReport report;
            Read3dmResults results;
            results.report = &report;
            EXPECT_FALSE(
                Read3dmMemory(*GetGeometryDatabase(), c.bytes.data(), c.bytes.size(), true, results));
            EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), 1u);
        }
    }
}

TEST_F(Document3dmTest, FailedSaveLeavesTheOldFile) {
    TempFolder folder;
    const std::vector<uint8_t> good = GoodFile(folder);
    // A folder where the file should be: the save fails and says so.
    std::filesystem::create_directories(folder.Path() / "taken.3dm");
    Write3dmReport report;
    EXPECT_FALSE(Write3dmFile(folder.WFile("taken.3dm"), &report));
    EXPECT_FALSE(report.error.empty());
    // A save into a missing folder fails and leaves nothing behind.
    EXPECT_FALSE(Write3dmFile(platform::FromUtf8(folder.File("no/such/folder/x.3dm"))));
    // A good save replaces the old file only when complete.
    ASSERT_TRUE(Write3dmFile(folder.WFile("good.3dm")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("good.3dm.saving")));
    EXPECT_EQ(ReadBytes(folder.File("good.3dm")).size(), good.size());
}
