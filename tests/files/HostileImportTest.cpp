// Damaged and hostile files through the import path: seeded truncations and byte flips of every STEP,
// IGES, SAT, Illustrator, EPS and PDF file of the shared data set never crash this process and end in
// a result or a clear error with the document untouched; crafted files that would exhaust memory or time
// end in their bound's error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <zlib.h>

#include "KitFixtures.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "document/Styles.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/GeomObjectBase.h"
#include "kernel/exchange/HwGuardedChild.h"

namespace {

namespace fs = std::filesystem;
using platform::WString;

const fs::path kShared = fs::path(VYN_SHARED_DATA);

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool IsExchangeFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* e : {".stp", ".step", ".igs", ".iges", ".sat", ".ai", ".eps", ".pdf"})
        if (ext == e)
            return true;
    return false;
}

std::vector<std::string> SharedExchangeFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(kShared, ec))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(kShared, ec))
        if (entry.is_regular_file() && IsExchangeFile(entry.path()))
            out.push_back(fs::relative(entry.path(), kShared).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The damaged forms of one file: truncations and byte-flip sets at seeded places, an empty file and a
// wrong header. VYN_DAMAGED_VARIANTS raises the number of each seeded kind (default 1).
std::vector<std::pair<std::string, std::string>> Variants(const std::string& name, const std::string& bytes) {
    int perKind = 1;
    if (const char* v = std::getenv("VYN_DAMAGED_VARIANTS"))
        perKind = std::max(1, std::atoi(v));
    std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>()(name)));
    std::vector<std::pair<std::string, std::string>> out;
    for (int k = 0; k < perKind && bytes.size() > 16; ++k) {
        std::uniform_int_distribution<std::size_t> at(bytes.size() / 20, bytes.size() - 1);
        const std::size_t cut = at(random);
        out.emplace_back("cut at " + std::to_string(cut), bytes.substr(0, cut));
        std::string flipped = bytes;
        std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
        std::uniform_int_distribution<int> bit(0, 7);
        std::string places;
        for (int n = 0; n < 16; ++n) {
            const std::size_t i = where(random);
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit(random)));
            places += " " + std::to_string(i);
        }
        out.emplace_back("bytes flipped at" + places, flipped);
    }
    out.emplace_back("empty", std::string());
    std::string header = bytes;
    header.replace(0, std::min<std::size_t>(16, header.size()), "garbage header\n");
    out.emplace_back("wrong header", header);
    return out;
}

// A document with one curve; what an import must leave alone when it fails.
struct GuardedDocument {
    GeometryDatabase database;
    std::uint64_t revision = 0;

    GuardedDocument() {
        database.AddObject(CreateLineObject(Point3d(0, 0, 0), Point3d(1, 0, 0)));
        revision = GetDatabaseRevision();
    }
    void ExpectUnchanged() const {
        EXPECT_EQ(database.GetObjectCount(), 1u);
        EXPECT_EQ(GetDatabaseRevision(), revision);
    }
};

class DamagedFilesTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ResetDefaultStyles();
        m_saved = HwGetChildLimits();
        HwGetChildLimits().wallMs = 60000;
    }
    void TearDown() override { HwGetChildLimits() = m_saved; }

private:
    HwChildLimits m_saved;
};

TEST_P(DamagedFilesTest, EndInAResultOrAnErrorWithTheDocumentUnchanged) {
    const fs::path source = kShared / GetParam();
    const std::string bytes = ReadBytes(source);
    ASSERT_FALSE(bytes.empty());
    const fs::path scratch = fs::path(kitfixtures::TempPath("damaged")) += source.extension();
    for (const auto& [what, variant] : Variants(GetParam(), bytes)) {
        SCOPED_TRACE(what);
        WriteBytes(scratch, variant);
        GuardedDocument document;
        std::string error;
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        const bool ok =
            ImportFile(document.database, platform::FromUtf8(scratch.string()), false, &objects, &error);
        if (ok) {
            EXPECT_FALSE(objects.empty());
            EXPECT_EQ(document.database.GetObjectCount(), 1 + objects.size());
        } else {
            EXPECT_FALSE(error.empty());
            document.ExpectUnchanged();
        }
    }
    fs::remove(scratch);
}

std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SharedData, DamagedFilesTest, ::testing::ValuesIn(SharedExchangeFiles()), ParamName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DamagedFilesTest);

// --- Crafted files ---

// The product's bound on a crafted file's reading; the sanitizers slow the reader several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kCraftedBound(120);
#else
constexpr std::chrono::seconds kCraftedBound(30);
#endif

class CraftedFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDefaultStyles(); }

    // Imports the file into a guarded document: the error, which must come within the bound and leave
    // the document as it was.
    std::string ImportError(const std::string& path) {
        GuardedDocument document;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ImportFile(document.database, platform::FromUtf8(path), false, nullptr, &error));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kCraftedBound);
        document.ExpectUnchanged();
        return error;
    }
};

std::string Deflate(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), 9);
    out.resize(size);
    return out;
}

TEST_F(CraftedFilesTest, ACompressedPageOfMillionsOfPathsEndsAtTheSegmentBound) {
    std::string content;
    for (int i = 0; i < 400000; ++i)
        content += "0 0 m 1 1 l S\n";
    const std::string stream = Deflate(content);
    ASSERT_LT(stream.size(), 100000u);
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Length " + std::to_string(stream.size()) +
                            " /Filter /FlateDecode >>\nstream\n" + stream + "\nendstream\nendobj\n%%EOF\n";
    kitfixtures::TempFile file(kitfixtures::TempPath("bomb.pdf"));
    WriteBytes(file.path, pdf);
    const std::string error = ImportError(file.path);
    EXPECT_NE(error.find("200000 path segments"), std::string::npos) << error;
}

TEST_F(CraftedFilesTest, AFifoOrADeviceIsNoFileToRead) {
    const std::string fifo = kitfixtures::TempPath("pipe.stp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoPdf = kitfixtures::TempPath("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifoPdf.c_str(), 0600), 0);
    for (const std::string& path : {fifo, fifoPdf}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ImportError(path).empty());
    }
    fs::remove(fifo);
    fs::remove(fifoPdf);
}

TEST_F(CraftedFilesTest, DeepAssembliesEndAtTheInstanceBound) {
    const fs::path path = fs::path(kitfixtures::TempPath("deep.stp"));
    ASSERT_FALSE(kitfixtures::WriteStepAssemblies(path.string(), 15, 2).empty());
    EXPECT_LT(fs::file_size(path), 200000u);
    const std::string error = ImportError(path.string());
    EXPECT_NE(error.find("20000 instances"), std::string::npos) << error;
    fs::remove(path);
}

// External references are followed only to regular files in the importing file's folder or below.
TEST_F(CraftedFilesTest, ExternalReferencesStayInTheFilesFolder) {
    const fs::path dir = fs::path(kitfixtures::TempPath("external"));
    fs::remove_all(dir);
    fs::create_directories(dir / "inner");
    const fs::path main = dir / "inner" / "main.stp";
    ASSERT_FALSE(kitfixtures::WriteStepAssemblies(main.string(), 1, 2, true).empty());
    std::vector<fs::path> parts;
    for (const auto& entry : fs::directory_iterator(dir / "inner"))
        if (entry.path() != main)
            parts.push_back(entry.path());
    ASSERT_FALSE(parts.empty());
    const std::string text = ReadBytes(main);
    // Beside the file: read.
    {
        GuardedDocument document;
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        std::string error;
        ASSERT_TRUE(ImportFile(document.database, platform::FromUtf8(main.string()), false, &objects, &error))
            << error;
        EXPECT_EQ(objects.size(), 2u);
    }
    const std::string partName = parts.front().filename().string();
    ASSERT_NE(text.find("'" + partName + "'"), std::string::npos);
    // The same reference pointing up out of the folder, to a FIFO and to a device: none is read, and
    // the import ends at once with what the file holds itself (nothing).
    fs::rename(parts.front(), dir / partName);
    const fs::path fifo = dir / "inner" / "pipe.stp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {"../" + partName, std::string("pipe.stp"), std::string("/dev/zero")}) {
        SCOPED_TRACE(target);
        std::string changed = text;
        for (std::size_t at = 0; (at = changed.find("'" + partName + "'", at)) != std::string::npos;)
            changed.replace(at, partName.size() + 2, "'" + target + "'"), at += target.size() + 2;
        WriteBytes(main, changed);
        const auto start = std::chrono::steady_clock::now();
        GuardedDocument document;
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        std::string error;
        ImportFile(document.database, platform::FromUtf8(main.string()), false, &objects, &error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kCraftedBound);
        EXPECT_TRUE(objects.empty());
    }
    fs::remove_all(dir);
}

} // namespace

namespace {

// A cut EPS or IGES file imports what it holds up to the cut and says that it ended early.
TEST_F(CraftedFilesTest, CutFilesSayTheyEndedEarly) {
    const std::string eps =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 m\n100 0 l\n100 100 l\nf\n0 0 m\n50 0 l\n50 50";
    const std::string igesPath =
        kitfixtures::WriteIges("whole.igs", {{kitfixtures::Shape::Box, {}}}, 1, "MM");
    ASSERT_FALSE(igesPath.empty());
    std::string iges = ReadBytes(igesPath);
    fs::remove(igesPath);
    // Cut just before the terminate line: every entity is there, the end is not.
    while (!iges.empty() && (iges.back() == '\n' || iges.back() == '\r'))
        iges.pop_back();
    iges.resize(iges.find_last_of('\n') + 1);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    for (const Case& c : {Case{"cut.eps", eps, "ended early, in the middle of a path: 2 paths were read"},
                          Case{"cut.igs", iges, "ended early, without its terminate section"},
                          Case{"whole.eps", eps + " l\nf\n", ""}}) {
        SCOPED_TRACE(c.name);
        kitfixtures::TempFile file(kitfixtures::TempPath(c.name));
        WriteBytes(file.path, c.bytes);
        GuardedDocument document;
        std::string error;
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        const bool ok = ImportFile(document.database, platform::FromUtf8(file.path), false, &objects, &error);
        ASSERT_TRUE(ok) << error;
        EXPECT_FALSE(objects.empty());
        if (*c.says)
            EXPECT_NE(GetLastFileCommandNotice().find(c.says), std::string::npos)
                << GetLastFileCommandNotice();
        else
            EXPECT_EQ(GetLastFileCommandNotice(), "");
    }
}

// Imports through the reader started ahead: a ready spare serves the import, a killed one is replaced
// and the import still reads the file, and a damaged file read by the spare ends in its error with the
// document untouched.
TEST(SpareReaderImportTest, ImportsTakeTheSpareAndSurviveAKilledOne) {
    ResetDefaultStyles();
    const std::string good = kitfixtures::WriteStep(
        "spare.stp", {{kitfixtures::Shape::Box, "box"}, {kitfixtures::Shape::Cylinder, "pin"}}, "MM");
    ASSERT_FALSE(good.empty());
    const fs::path damaged = fs::path(kitfixtures::TempPath("spare_damaged.stp"));
    std::string bytes = ReadBytes(good);
    bytes.replace(0, 16, "garbage header\n");
    WriteBytes(damaged, bytes);
    struct Case {
        const char* label;
        bool kill;
        bool damagedFile;
    };
    const Case cases[] = {
        {"ready spare", false, false}, {"killed spare", true, false}, {"damaged file", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HwPrepareSpareReader();
        const pid_t spare = HwGetSpareReaderPid();
        ASSERT_GT(spare, 0);
        if (c.kill) {
            ASSERT_EQ(::kill(spare, SIGKILL), 0);
            // Until the process has ended (its parent reaps it).
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                 std::chrono::steady_clock::now() < until;) {
                std::ifstream in("/proc/" + std::to_string(spare) + "/stat");
                std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const std::size_t close = stat.rfind(')');
                if (close == std::string::npos || stat.compare(close, 3, ") Z") == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        GuardedDocument document;
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        std::string error;
        const bool ok =
            ImportFile(document.database, platform::FromUtf8(c.damagedFile ? damaged.string() : good), false,
                       &objects, &error);
        EXPECT_FALSE(HwHasSpareReader()); // taken, or ended when dead
        if (c.damagedFile) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("not a readable STEP file"), std::string::npos) << error;
            document.ExpectUnchanged();
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(objects.size(), 2u);
            EXPECT_EQ(document.database.GetObjectCount(), 3u);
        }
    }
    HwEndSpareReader();
    fs::remove(good);
    fs::remove(damaged);
}

} // namespace
