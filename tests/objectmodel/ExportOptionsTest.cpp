// The document's mesh writers follow the export options of the settings object.
#include <sstream>

#include "RootFixture.h"
#include "document/FileWriters.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"

namespace {

using ExportOptionsTest = RootFixture;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The largest coordinate of each axis over the "v" lines of an OBJ text.
std::array<double, 3> ObjMaxima(const std::string& obj) {
    std::array<double, 3> maxima{-1e300, -1e300, -1e300};
    std::istringstream lines(obj);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("v ", 0) != 0)
            continue;
        std::istringstream values(line.substr(2));
        for (double& m : maxima) {
            double v = 0;
            values >> v;
            m = std::max(m, v);
        }
    }
    return maxima;
}

TEST_F(ExportOptionsTest, ObjScaleAndOrientationAndStlFileType) {
    WriteIni("[OBJ Export]\nScale=2\nSwapAxes=n\n[STL Export]\nFileType=ascii\n");
    GetObjectModel(); // as at start-up: the writers' options come from the settings object
    GeometryDatabase database;
    database.AddObject(CreateBoxObject(BaseParamPlane<double>(), 1, 2, 3));
    const std::string obj = m_dir + "/box.obj", stl = m_dir + "/box.stl";
    std::string error;
    ASSERT_TRUE(WriteExportFile(database, platform::FromUtf8(obj), u"", &error)) << error;
    std::array<double, 3> maxima = ObjMaxima(ReadBytes(obj));
    EXPECT_NEAR(maxima[0], 2, 1e-6); // Z-Up, scaled by 2
    EXPECT_NEAR(maxima[1], 4, 1e-6);
    EXPECT_NEAR(maxima[2], 6, 1e-6);
    ASSERT_TRUE(WriteExportFile(database, platform::FromUtf8(stl), u"", &error)) << error;
    EXPECT_EQ(ReadBytes(stl).rfind("solid vyn\n", 0), 0u);

    // A script turns the file Y-Up at scale 1: the box's height becomes the file's y extent.
    BStr yUp(u"Y-Up"), binary(u"Binary");
    GetImportExportSettings()->put_objExportOrientation(yUp);
    GetImportExportSettings()->put_objExportScaleFactor(1);
    GetImportExportSettings()->put_stlExportFileType(binary);
    ASSERT_TRUE(WriteExportFile(database, platform::FromUtf8(obj), u"", &error)) << error;
    maxima = ObjMaxima(ReadBytes(obj));
    EXPECT_NEAR(maxima[0], 1, 1e-6);
    EXPECT_NEAR(maxima[1], 3, 1e-6);
    EXPECT_NEAR(maxima[2], 0, 1e-6); // -y of a box from y = 0 to 2
    ASSERT_TRUE(WriteExportFile(database, platform::FromUtf8(stl), u"", &error)) << error;
    EXPECT_NE(ReadBytes(stl).rfind("solid vyn\n", 0), 0u);
}

} // namespace
