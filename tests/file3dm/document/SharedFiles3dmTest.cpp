// Every 3DM file of the shared data set (files written by other programs) against the peer 3DM library:
// opened here, it gives the objects the peer reads (those the document does not show are kept and
// counted), and saved here, the peer reads back the same objects, of the same kinds, in the same box.
// Skips when the data set or the peer library is absent.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "Document3dmSupport.h"
#include "document/Reader3dm.h"
#include "document/Writer3dm.h"

namespace {

using boost::property_tree::ptree;

const std::filesystem::path kShared3dm = std::filesystem::path(VYN_SHARED_DATA) / "3dm";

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
        if (!peer[i].read || peer[i].version == 1)
            continue;
        ASSERT_TRUE(ours[i].opened) << report.error;
        ours[i].shown = GetGeometryDatabase()->GetObjects().size();
        // The peer lists the lights of the light table among the objects.
        ours[i].kept = GetRetained3dmModel().m_model.m_object_table.size() +
                       GetRetained3dmModel().m_model.m_light_table.size();
        ours[i].version = GetRetained3dmModel().m_model.m_3dm_file_version;
        // Every object the peer reads is shown or kept.
        EXPECT_EQ(ours[i].shown + ours[i].kept, size_t(peer[i].count));
        Write3dmReport written;
        saved.push_back(folder.File("saved_" + name));
        ASSERT_TRUE(Write3dmFile(platform::FromUtf8(saved.back()), &written)) << written.error;
        EXPECT_EQ(written.droppedRecords, 0);
        EXPECT_EQ(written.unwrittenObjects, 0);
    }
    const std::vector<Inventory> back = PeerInventories(saved, folder.File("saved.json"));
    for (size_t i = 0, j = 0; i < sources.size(); ++i) {
        if (!peer[i].read || peer[i].version == 1)
            continue;
        SCOPED_TRACE(sources[i]);
        const Inventory& b = back[j++];
        ASSERT_TRUE(b.read);
        EXPECT_EQ(b.version, ours[i].version);
        EXPECT_EQ(b.count, peer[i].count);
        EXPECT_EQ(b.kinds, peer[i].kinds);
        ASSERT_EQ(b.min.size(), peer[i].min.size());
        const double tolerance = 1e-3 * std::max(1.0, Diagonal(peer[i]));
        for (size_t k = 0; k < b.min.size(); ++k) {
            EXPECT_NEAR(b.min[k], peer[i].min[k], tolerance);
            EXPECT_NEAR(b.max[k], peer[i].max[k], tolerance);
        }
    }
}
