// Every 3DM file of the shared data set (files written by other programs) against the peer 3DM library:
// opened here, it gives the objects the peer reads (those the document does not show are kept and
// counted), and saved here, the peer reads back the same objects, of the same kinds, in the same box.
// Skips when the data set or the peer library is absent.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "Document3dmSupport.h"
#include "document/DocumentServices.h"
#include "document/Reader3dm.h"
#include "document/Writer3dm.h"

namespace {

using boost::property_tree::ptree;

const std::filesystem::path kShared3dm = std::filesystem::path(VYN_SHARED_DATA) / "3dm";

// The peer's kinds of the objects the document shows (points, curves, surfaces and polysurfaces).
const std::set<std::string> kShownKinds = {"Point",        "LineCurve",     "NurbsCurve", "ArcCurve",
                                           "PolyCurve",    "PolylineCurve", "Brep",       "NurbsSurface",
                                           "PlaneSurface", "RevSurface",    "SumSurface"};

bool PeerReady() {
    return std::system("node --version > /dev/null 2>&1") == 0 &&
           std::filesystem::exists(std::filesystem::path(VYN_PEER3DM_MODULES) / "rhino3dm" / "package.json");
}

struct Inventory {
    bool read = false;
    int version = 0;
    int count = 0;
    std::map<std::string, int> kinds;
    std::vector<double> min, max;
};

std::vector<double> Numbers(const ptree& array) {
    std::vector<double> out;
    for (const auto& v : array)
        out.push_back(v.second.get_value<double>());
    return out;
}

// The peer's inventories of the files, in their order (one run of the peer for all of them).
std::vector<Inventory> PeerInventories(const std::vector<std::string>& files, const std::string& json) {
    std::string command = "NODE_PATH='" + std::string(VYN_PEER3DM_MODULES) + "' node '" +
                          std::string(VYN_PEER3DM_SCRIPTS) + "/inventory.js'";
    for (const std::string& f : files)
        command += " '" + f + "'";
    command += " > '" + json + "' 2> /dev/null";
    std::vector<Inventory> out(files.size());
    if (std::system(command.c_str()) != 0)
        return out;
    std::ifstream in(json);
    std::string line;
    for (size_t i = 0; i < files.size() && std::getline(in, line); ++i) {
        std::istringstream text(line);
        ptree tree;
        boost::property_tree::read_json(text, tree);
        if (tree.count("error"))
            continue;
        Inventory& inv = out[i];
        inv.read = true;
        inv.version = tree.get<int>("version");
        inv.count = tree.get<int>("count");
        for (const auto& [kind, n] : tree.get_child("kinds"))
            inv.kinds[kind] = n.get_value<int>();
        inv.min = Numbers(tree.get_child("min"));
        inv.max = Numbers(tree.get_child("max"));
    }
    return out;
}

double Diagonal(const Inventory& inv) {
    double d = 0.0;
    for (size_t k = 0; k < inv.min.size() && k < inv.max.size(); ++k)
        d += (inv.max[k] - inv.min[k]) * (inv.max[k] - inv.min[k]);
    return std::sqrt(d);
}

} // namespace

TEST(SharedFiles3dmTest, OpenedAndSavedFilesKeepEveryObjectThePeerReads) {
    if (!std::filesystem::exists(kShared3dm))
        GTEST_SKIP() << "no shared data in " << kShared3dm;
    if (!PeerReady())
        GTEST_SKIP() << "the peer 3DM library is not installed";
    TempFolder folder;
    std::vector<std::string> sources, saved;
    for (const auto& entry : std::filesystem::directory_iterator(kShared3dm))
        if (entry.path().extension() == ".3dm")
            sources.push_back(entry.path().string());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    const std::vector<Inventory> peer = PeerInventories(sources, folder.File("sources.json"));

    struct Ours {
        bool opened = false;
        size_t shown = 0, kept = 0;
        int version = 0;
    };
    std::vector<Ours> ours(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = std::filesystem::path(sources[i]).filename().string();
        SCOPED_TRACE(name);
        ResetDocument();
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        ours[i].opened = Read3dmFile(platform::FromUtf8(sources[i]), false, results);
        if (!peer[i].read)
            continue;
        ASSERT_TRUE(ours[i].opened) << report.error;
        ours[i].shown = GetGeometryDatabase()->GetObjects().size();
        // The peer lists the lights of the light table among the objects.
        ours[i].kept = GetRetained3dmModel().m_model.m_object_table.size() +
                       GetRetained3dmModel().m_model.m_light_table.size();
        ours[i].version = GetRetained3dmModel().m_model.m_3dm_file_version;
        // Every object the peer reads is shown or kept; those of the kinds the document has are shown.
        EXPECT_EQ(ours[i].shown + ours[i].kept, size_t(peer[i].count));
        size_t showable = 0;
        for (const auto& [kind, n] : peer[i].kinds)
            if (kShownKinds.count(kind))
                showable += size_t(n);
        EXPECT_EQ(ours[i].shown, showable);
        Write3dmReport written;
        saved.push_back(folder.File("saved_" + name));
        ASSERT_TRUE(Write3dmFile(platform::FromUtf8(saved.back()), &written)) << written.error;
        // A version 1 file is saved in a later version, without what was not read (the save says so).
        EXPECT_EQ(written.droppedRecords, peer[i].version == 1 ? int(ours[i].kept) : 0);
        EXPECT_EQ(written.unwrittenObjects, 0);
    }
    const std::vector<Inventory> back = PeerInventories(saved, folder.File("saved.json"));
    for (size_t i = 0, j = 0; i < sources.size(); ++i) {
        if (!peer[i].read)
            continue;
        SCOPED_TRACE(sources[i]);
        const Inventory& b = back[j++];
        ASSERT_TRUE(b.read);
        if (peer[i].version == 1) {
            // What was shown comes back, in the box the peer reads from the source when that is all.
            EXPECT_EQ(b.version, ONX_Model::g_writeVersion);
            std::map<std::string, int> shown;
            for (const auto& [kind, n] : peer[i].kinds)
                if (kShownKinds.count(kind))
                    shown[kind] = n;
            EXPECT_EQ(b.kinds, shown);
            if (shown != peer[i].kinds)
                continue;
        } else {
            EXPECT_EQ(b.version, ours[i].version);
            EXPECT_EQ(b.count, peer[i].count);
            EXPECT_EQ(b.kinds, peer[i].kinds);
        }
        ASSERT_EQ(b.min.size(), peer[i].min.size());
        const double tolerance = 1e-3 * std::max(1.0, Diagonal(peer[i]));
        for (size_t k = 0; k < b.min.size(); ++k) {
            EXPECT_NEAR(b.min[k], peer[i].min[k], tolerance);
            EXPECT_NEAR(b.max[k], peer[i].max[k], tolerance);
        }
    }
}

// A file whose objects the document cannot show still opens, and the user is told how many of which
// kinds the file keeps; an import says they are left out.
TEST(SharedFiles3dmTest, OpeningTellsWhatIsKeptButNotShown) {
    if (!std::filesystem::exists(kShared3dm))
        GTEST_SKIP() << "no shared data in " << kShared3dm;
    struct Case {
        const char* file;
        std::map<std::string, int> kinds;
    };
    const Case cases[] = {
        {"mesh.3dm", {{"mesh", 1}}},
        {"v7_rhino_logo_subd.3dm", {{"SubD", 6}}},
        {"V6_annotation.3dm", {{"annotation", 6}}},
        {"my_curves.3dm", {}},
    };
    std::vector<std::string> notices;
    DocumentServices& services = GetDocumentServices();
    auto saved = services.showFileNotice;
    services.showFileNotice = [&](platform::WStringView caption, platform::WStringView text) {
        notices.push_back(platform::ToUtf8(caption) + ": " + platform::ToUtf8(text));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const bool import : {false, true}) {
            ResetDocument();
            notices.clear();
            Read3dmReport report;
            Read3dmResults results;
            results.report = &report;
            ASSERT_TRUE(Read3dmFile(platform::FromUtf8((kShared3dm / c.file).string()), import, results))
                << report.error;
            EXPECT_EQ(report.leftOutKinds, c.kinds);
            if (c.kinds.empty()) {
                EXPECT_TRUE(notices.empty());
                continue;
            }
            ASSERT_EQ(notices.size(), 1u);
            for (const auto& [kind, n] : c.kinds)
                EXPECT_NE(notices[0].find(kind + ": " + std::to_string(n)), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find(import ? "cannot be imported" : "kept and saved back"),
                      std::string::npos)
                << notices[0];
        }
    }
    services.showFileNotice = saved;
}

// A kept record the written archive cannot frame is announced before the save, not dropped in silence.
TEST(SharedFiles3dmTest, SaveTellsWhatItCannotKeepBeforeWriting) {
    ResetDocument();
    Retained3dmModel& retained = GetRetained3dmModel();
    retained.m_hasModel = true;
    retained.m_model.m_3dm_file_version = 50;
    ON_3dmRecord record;
    record.typecode = TCODE_MATERIAL_RECORD;
    record.data = {1, 2, 3, 4};
    record.chunk_length_size = 4;
    retained.m_model.m_material_table.push_back(record);
    std::vector<std::string> notices;
    DocumentServices& services = GetDocumentServices();
    auto saved = services.showFileNotice;
    services.showFileNotice = [&](platform::WStringView, platform::WStringView text) {
        notices.push_back(platform::ToUtf8(text));
    };
    std::vector<std::uint8_t> bytes;
    Write3dmReport report;
    ASSERT_TRUE(Write3dmMemory(*GetGeometryDatabase(), bytes, &report)) << report.error;
    services.showFileNotice = saved;
    EXPECT_EQ(report.droppedRecords, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], report.notice);
    EXPECT_NE(report.notice.find("1 records kept from the opened file"), std::string::npos) << report.notice;
    ResetDocument();
}

// Version 1 files open with their points, curves and solids; what is not read is counted and told.
TEST(SharedFiles3dmTest, VersionOneFilesOpenWithTheirCurvesAndTellWhatIsNotRead) {
    if (!std::filesystem::exists(kShared3dm))
        GTEST_SKIP() << "no shared data in " << kShared3dm;
    struct Case {
        const char* file;
        size_t shown;
        std::map<std::string, int> notRead;
    };
    const Case cases[] = {
        {"v1_three_curves.3dm", 3, {}},
        {"v1_Hypercycloid.3dm", 37, {{"text dot", 2}}},
        {"v1_five_solids.3dm", 5, {}},
    };
    std::vector<std::string> notices;
    DocumentServices& services = GetDocumentServices();
    auto saved = services.showFileNotice;
    services.showFileNotice = [&](platform::WStringView, platform::WStringView text) {
        notices.push_back(platform::ToUtf8(text));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResetDocument();
        notices.clear();
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        ASSERT_TRUE(Read3dmFile(platform::FromUtf8((kShared3dm / c.file).string()), false, results))
            << report.error;
        EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), c.shown);
        EXPECT_EQ(report.leftOutKinds, c.notRead);
        EXPECT_EQ(notices.size(), c.notRead.empty() ? 0u : 1u);
        for (const std::string& notice : notices) {
            EXPECT_NE(notice.find("cannot be read from a version 1 file"), std::string::npos) << notice;
            for (const auto& [kind, n] : c.notRead)
                EXPECT_NE(notice.find(kind + ": " + std::to_string(n)), std::string::npos) << notice;
        }
    }
    services.showFileNotice = saved;
    ResetDocument();
}
