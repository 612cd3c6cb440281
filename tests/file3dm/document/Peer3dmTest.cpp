// Checks against an independent 3DM library (the npm package installed by the peer3dm_install test):
// files it writes open here with the right objects, layers, units and shapes, and files saved here open
// there with the same objects. Skips when node or the package is not installed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "Document3dmSupport.h"
#include "core/KernelContext.h"
#include "core/UnitSystems.h"
#include "document/Reader3dm.h"
#include "document/Writer3dm.h"
#include "geometry/PointObject.h"
#include "kernel/occt/IwOcctConvert.h"

namespace {

using boost::property_tree::ptree;
// Absolute tolerance, in the units of the model, for points that went through a file or a
// conversion.
constexpr double kTol = 1e-9;

// Empty when the peer can run; else why not.
std::string PeerMissing() {
    // The shell returns a nonzero status when it can't find node, so this tests for presence
    // without needing a path.
    if (std::system("node --version > /dev/null 2>&1") != 0)
        return "node is not installed";
    // Looks for the package's own manifest, since the modules folder may exist while the package
    // is not in it.
    if (!std::filesystem::exists(std::filesystem::path(VYN_PEER3DM_MODULES) / "rhino3dm" / "package.json"))
        return std::string("the peer 3DM package is not installed in ") + VYN_PEER3DM_MODULES +
               " (the peer3dm_install test installs it with npm ci)";
    return {};
}

// Keeps a path with spaces as one shell word: a b becomes 'a b'. The text must not contain a
// single quote itself, as that would end the quoting.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Runs a peer script; its standard output goes to `output` when given.
bool RunPeer(const std::string& script, const std::string& argument, const std::string& output = "") {
    // Builds NODE_PATH='modules' node 'scripts/name.js' 'argument'. Setting the variable in front
    // of the command limits it to this one run and lets the script find the package outside its
    // own folder.
    std::string command = "NODE_PATH=" + Quote(VYN_PEER3DM_MODULES) + " node " +
                          Quote(std::string(VYN_PEER3DM_SCRIPTS) + "/" + script) + " " + Quote(argument);
    command += output.empty() ? " > /dev/null" : " > " + Quote(output);
    // Error text is dropped, so a failing script shows up just as a false result; run the command
    // by hand to see its message.
    command += " 2> /dev/null";
    return std::system(command.c_str()) == 0;
}

// read_json throws when the file is missing or malformed, and the test framework reports that
// exception as a failure of the running test.
ptree ReadJson(const std::string& path) {
    ptree tree;
    boost::property_tree::read_json(path, tree);
    return tree;
}

// The property tree holds a JSON array as children with empty keys, so the values are taken from
// item.second in order. An array that doesn't have three numbers gives a default point.
Point3d PointOf(const ptree& array) {
    std::vector<double> v;
    for (const auto& item : array)
        v.push_back(item.second.get_value<double>());
    return v.size() == 3 ? Point3d(v[0], v[1], v[2]) : Point3d();
}

// Reads an array of arrays: [[0,0,0],[1,2,3]] gives two points.
std::vector<Point3d> PointsOf(const ptree& array) {
    std::vector<Point3d> out;
    for (const auto& item : array)
        out.push_back(PointOf(item.second));
    return out;
}

// Packs red, green and blue with red highest, the layout of the document's style colours:
// [255,128,0] gives 0xFF8000. An array of another length gives 0, which is also black.
std::uint32_t ColorOf(const ptree& array) {
    std::vector<int> v;
    for (const auto& item : array)
        v.push_back(item.second.get_value<int>());
    return v.size() == 3 ? std::uint32_t(v[0]) << 16 | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) : 0;
}

// Adds the peer check to the document reset. A skip raised in SetUp keeps the test body from
// running, while TearDown still resets the document.
class Peer3dmTest : public Document3dmTest {
protected:
    void SetUp() override {
        Document3dmTest::SetUp();
        const std::string missing = PeerMissing();
        if (!missing.empty())
            GTEST_SKIP() << "peer 3DM checks skipped: " << missing;
    }
};

// The document objects of a saved-and-described model must match the description.
void ExpectPeerSees(const ptree& described) {
    const auto& objects = GetGeometryDatabase()->GetObjects();
    // With equal counts and distinct names, finding each described name in the document pairs the
    // two sets one to one. Give the objects of a test different names, or two items would be
    // checked against the same object. A failed ASSERT leaves just this function, not the calling
    // test.
    ASSERT_EQ(described.get_child("objects").size(), objects.size());
    for (const auto& [key, item] : described.get_child("objects")) {
        const std::string name = item.get<std::string>("name");
        SCOPED_TRACE(name);
        GeomObjectBase* object = FindByName(platform::FromUtf8(name));
        ASSERT_NE(object, nullptr);
        // An object without a style has a negative index and is expected on layer 0.
        EXPECT_EQ(item.get<int>("layer"), object->GetStyleIndex() < 0 ? 0 : object->GetStyleIndex());
        const std::string type = item.get<std::string>("type");
        // The kind of the document object picks the branch, and the type the peer reports is then
        // checked against it.
        if (auto* p = dynamic_cast<PointObject*>(object)) {
            EXPECT_EQ(type, "Point");
            const Point3d got = PointOf(item.get_child("point"));
            EXPECT_NEAR(got.x, p->GetPoint().x, kTol);
            EXPECT_NEAR(got.y, p->GetPoint().y, kTol);
            EXPECT_NEAR(got.z, p->GetPoint().z, kTol);
        } else if (auto* c = dynamic_cast<Curve*>(object)) {
            // A chain of several segments is expected as a polycurve, and a single segment as a
            // NURBS curve whatever its shape, so a line or a circle counts as NurbsCurve here.
            EXPECT_EQ(type, c->GetSegmentCount() > 1 ? "PolyCurve" : "NurbsCurve");
            // The samples come from the peer's curve and are measured against ours. This shows
            // that its points lie on our curve, not that they cover the whole of it.
            for (const Point3d& p : PointsOf(item.get_child("samples")))
                EXPECT_LE(DistanceToCurveObject(c, p), kTol);
        } else if (auto* b = dynamic_cast<BRep*>(object)) {
            EXPECT_EQ(type, "Brep");
            // The peer's own validity log becomes the failure message; the empty default keeps a
            // missing log entry from throwing.
            EXPECT_TRUE(item.get<bool>("valid")) << item.get<std::string>("log", "");
            EXPECT_EQ(item.get<size_t>("faces"), b->GetIwBrep()->GetFaceCount());
            EXPECT_EQ(item.get<bool>("solid"), b->GetIwBrep()->IsManifoldSolid());
            // Vertices are matched by distance and not by index, so their order in the file does
            // not matter.
            for (const Point3d& p : PointsOf(item.get_child("vertices")))
                EXPECT_LE(DistanceToVertex(b, p), kTol);
        } else {
            ADD_FAILURE() << "unexpected kind";
        }
    }
}

} // namespace

// Goes round the full circle for two files: the peer writes a model and a JSON description, the
// model is opened and compared with the description, then saved and described by the peer again.
TEST_F(Peer3dmTest, PeerFilesOpenWithTheirObjectsLayersUnitsAndShapes) {
    TempFolder folder;
    ASSERT_TRUE(RunPeer("make-fixtures.js", folder.Path().string()));
    for (const char* fixture : {"peer_v8", "peer_v5"}) {
        SCOPED_TRACE(fixture);
        // SetUp resets the document once per test, so the second file needs its own reset to start
        // from an empty one.
        ResetDocument();
        const ptree expect = ReadJson(folder.File(std::string(fixture) + ".json"));
        Read3dmReport report;
        std::vector<Read3dmStyle> styles;
        Read3dmResults results;
        results.report = &report;
        results.styles = &styles;
        // The false argument opens the file as the document, taking over its units and layers;
        // true would import it into the present document.
        ASSERT_TRUE(Read3dmFile(folder.WFile(std::string(fixture) + ".3dm"), false, results)) << report.error;
        // The first message explains a failure; the test for an empty list avoids reading
        // messages[0] when there is none.
        EXPECT_EQ(report.unconvertedObjects, 0) << (report.messages.empty() ? "" : report.messages[0]);
        // The document numbers its units differently from the 3DM format, so the value is
        // converted before it is compared with the file's number.
        EXPECT_EQ(ToOpenNurbsUnitSystem(GetGeometryDatabase()->GetUnits()), expect.get<int>("units"));
        // Layers become styles, in order, with their names and colours.
        const ptree& layers = expect.get_child("layers");
        // Has to stop the test on a mismatch, because the loop below indexes styles by the layer
        // count.
        ASSERT_EQ(styles.size(), layers.size());
        size_t i = 0;
        for (const auto& [key, layer] : layers) {
            EXPECT_EQ(platform::ToUtf8(styles[i].name), layer.get<std::string>("name"));
            EXPECT_EQ(styles[i].color, ColorOf(layer.get_child("color")));
            // The mask leaves the 24 colour bits, which is all that ColorOf produces.
            EXPECT_EQ(GetStyleColor(std::int32_t(i)) & 0xFFFFFF, ColorOf(layer.get_child("color")));
            ++i;
        }
        const ptree& objects = expect.get_child("objects");
        EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), objects.size());
        for (const auto& [key, item] : objects) {
            const std::string name = item.get<std::string>("name");
            SCOPED_TRACE(name);
            GeomObjectBase* object = FindByName(platform::FromUtf8(name));
            ASSERT_NE(object, nullptr);
            // Opening into an empty document keeps layer numbers as style indices, so the two can
            // be compared directly.
            EXPECT_EQ(object->GetStyleIndex(), item.get<int>("layer"));
            const std::string kind = item.get<std::string>("kind");
            if (kind == "point") {
                auto* p = dynamic_cast<PointObject*>(object);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->GetPoint(), PointOf(item.get_child("point")));
            } else if (kind == "curve") {
                auto* c = dynamic_cast<Curve*>(object);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->GetSegmentCount(), item.get<size_t>("segments"));
                // In the fixture's description a sample is an object with its point under "p",
                // unlike the plain list of points that ExpectPeerSees reads.
                for (const auto& [k, sample] : item.get_child("samples"))
                    EXPECT_LE(DistanceToCurveObject(c, PointOf(sample.get_child("p"))), kTol);
            } else {
                auto* b = dynamic_cast<BRep*>(object);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->GetIwBrep()->GetFaceCount(), item.get<size_t>("faces"));
                EXPECT_EQ(b->GetIwBrep()->IsManifoldSolid(), item.get<bool>("solid"));
                for (const Point3d& p : PointsOf(item.get_child("vertices")))
                    EXPECT_LE(DistanceToVertex(b, p), kTol);
                // Correct vertices alone would not show a face with the wrong surface between
                // them, so points on the surfaces are measured too.
                for (const Point3d& p : PointsOf(item.get_child("surfacePoints")))
                    EXPECT_LE(DistanceToBRep(b, p), kTol);
            }
        }
        // Saved here, the peer reads the same objects back.
        ASSERT_TRUE(Write3dmFile(folder.WFile(std::string(fixture) + "_saved.3dm")));
        // The script prints its description to standard output, which RunPeer sends to the JSON
        // file read next.
        ASSERT_TRUE(RunPeer("describe.js", folder.File(std::string(fixture) + "_saved.3dm"),
                            folder.File(std::string(fixture) + "_saved.json")));
        const ptree described = ReadJson(folder.File(std::string(fixture) + "_saved.json"));
        // Compared with the description of the first file, so a loss on either the way in or the
        // way out is caught.
        EXPECT_EQ(described.get<int>("units"), expect.get<int>("units"));
        ASSERT_EQ(described.get_child("layers").size(), layers.size());
        // Every object again, by name, on its layer; B-reps valid to the peer.
        ASSERT_EQ(described.get_child("objects").size(), objects.size());
        for (const auto& [key, item] : described.get_child("objects")) {
            SCOPED_TRACE(item.get<std::string>("name"));
            // The document still holds the objects that were opened, and the layers of the saved
            // file are checked against them.
            GeomObjectBase* object = FindByName(platform::FromUtf8(item.get<std::string>("name")));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(item.get<int>("layer"), object->GetStyleIndex());
            if (item.get<std::string>("type") == "Brep") {
                EXPECT_TRUE(item.get<bool>("valid")) << item.get<std::string>("log", "");
            }
        }
    }
}

TEST_F(Peer3dmTest, ModelsSavedHereOpenInThePeer) {
    // Three styles with indices 0, 1 and 2, which the objects below refer to. The saved layers
    // must come back in this order.
    SetStyleColors({0, 0xFF0000, 0x0080FF});
    GetGeometryDatabase()->SetUnits(3, 0); // metres
    ParamPlane frame = MakeWorldFrame();
    // Name and style are set before the object enters the database. ASSERT_TRUE inside the lambda
    // returns from the lambda alone, so after a failed add the remaining objects are still added
    // and the counts differ later.
    auto add = [](GeomObjectBase* o, const char16_t* name, int style) {
        o->SetName(name);
        o->SetStyleIndex(style, true);
        ASSERT_TRUE(GetGeometryDatabase()->AddObject(o));
    };
    add(CreatePointObject(Point3d(1, 2, 3)), u"point", 1);
    IwBSplineCurve* line = CreateLineSegmentCurve(Point3d(0, 0, 0), Point3d(5, 1, 2), 3);
    add(CreateCurveObject(&line, 1, nullptr, false, true), u"line", 1);
    // The line ends at (1,0,0), where the arc of radius 1 starts at angle 0, so the two segments
    // join into one chain. This is the one object here that takes the polycurve path.
    IwBSplineCurve* two[2] = {CreateLineSegmentCurve(Point3d(0, 0, 0), Point3d(1, 0, 0), 3),
                              CreateArcCurve(frame, 1.0, 0.0, 90.0, 3)};
    add(CreateCurveObject(two, 2, nullptr, false, true), u"chain", 2);
    IwBSplineCurve* circle = CreateCircleCurve(frame, 2.0, 3);
    add(CreateCurveObject(&circle, 1, nullptr, false, true), u"circle", 0);
    // The box, sphere, cylinder and cone are closed, while the plane further down is an open
    // sheet, so both answers to the peer's "solid" question occur.
    add(CreateBoxObject(frame, 2, 3, 4), u"box", 2);
    add(CreateSphereObject(frame, 1.5), u"sphere", 1);
    add(CreateCylinderObject(frame, 1.0, 3.0), u"cylinder", 0);
    add(CreateConeObject(frame, 1.0, 2.0), u"cone", 0);
    add(CreatePlaneObject(frame, 4, 5), u"plane", 1);

    TempFolder folder;
    ASSERT_TRUE(Write3dmFile(folder.WFile("ours.3dm")));
    ASSERT_TRUE(RunPeer("describe.js", folder.File("ours.3dm"), folder.File("ours.json")));
    const ptree described = ReadJson(folder.File("ours.json"));
    // The document's code 3 has become 4, the number the 3DM format uses for the same unit.
    EXPECT_EQ(described.get<int>("units"), 4); // metres
    const ptree& layers = described.get_child("layers");
    ASSERT_EQ(layers.size(), 3u);
    std::vector<std::uint32_t> colors;
    for (const auto& [key, layer] : layers)
        colors.push_back(ColorOf(layer.get_child("color")));
    // The parentheses around the vector are needed: without them the macro would split the braced
    // list at its commas.
    EXPECT_EQ(colors, (std::vector<std::uint32_t>{0, 0xFF0000, 0x0080FF}));
    ExpectPeerSees(described);
}

namespace {

// The volume of a solid of the version 1 example file from what the peer reads of it, by its exact form:
// a box, a cylinder, a cone, a torus or a sphere, told apart by their face and edge counts.
double ExactVolume(const ptree& item) {
    // The first point is the lower corner of the bounding box and the second the upper one, so the
    // differences below are its side lengths. The formulas hold for shapes lined up with the axes
    // as described at each case.
    const std::vector<Point3d> box = PointsOf(item.get_child("box"));
    const double d[3] = {box[1].x - box[0].x, box[1].y - box[0].y, box[1].z - box[0].z};
    const std::vector<Point3d> v = PointsOf(item.get_child("vertices"));
    const double pi = 3.14159265358979323846;
    const size_t faces = item.get<size_t>("faces"), edges = item.get<size_t>("edges");
    // The two equal sides of the box of a round shape, and the third.
    auto pair = [&](double& equal, double& other) {
        // k is the candidate for the odd side, and the other two are compared with a tolerance
        // that grows with their size. For sides 2, 2, 3 the match comes at k = 2, giving equal = 2
        // and other = 3.
        for (int k = 0; k < 3; ++k)
            if (std::fabs(d[(k + 1) % 3] - d[(k + 2) % 3]) < 1e-9 * (1.0 + d[(k + 1) % 3])) {
                equal = d[(k + 1) % 3];
                other = d[k];
                return;
            }
        // Both results stay 0 after this, so the caller computes a volume of 0 as well.
        ADD_FAILURE() << "no two equal sides";
    };
    double equal = 0.0, other = 0.0;
    // Six faces mean a box, whose bounding box is the box itself when its faces are parallel to
    // the axes.
    if (faces == 6)
        return d[0] * d[1] * d[2];
    if (faces == 3) { // cylinder: diameter twice, height
        // Diameter 2 and height 3 give pi * 4 / 4 * 3, about 9.42.
        pair(equal, other);
        return pi * equal * equal / 4.0 * other;
    }
    if (faces == 2) { // cone about an axis in the yz plane: radius from x, height from apex and rim vertex
        // With the axis at right angles to x, the x side is the full diameter. The apex and the
        // rim vertex are one slant length apart, and slant² = r² + h²: r = 3 and slant² = 25 give
        // h = 4 and a volume of 12 pi.
        const double r = d[0] / 2.0, slant2 = PointDistanceSquared(v[0], v[1]);
        return pi * r * r * std::sqrt(slant2 - r * r) / 3.0;
    }
    if (faces == 1 && edges == 2) { // torus: outer diameter twice, tube diameter
        // The equal sides are 2 * (ring + tube) and the third is 2 * tube. Sides 10, 10, 2 give
        // tube = 1, ring = 4 and a volume of 8 pi², about 78.96. The edge count is needed above
        // because a sphere has one face too.
        pair(equal, other);
        const double tube = other / 2.0, ring = equal / 2.0 - tube;
        return 2.0 * pi * pi * ring * tube * tube;
    }
    // Reached by any counts not handled above, so a new kind of solid in the example file needs
    // its own case before this line.
    return 4.0 / 3.0 * pi * std::pow(d[0] / 2.0, 3); // sphere
}

} // namespace

// The faces and shells of a version 1 file open as the solids the peer reads (counts, validity, vertices
// and the volume of their exact forms), and a save gives the peer the same solids back.
TEST_F(Peer3dmTest, VersionOneSolidsOpenAndSaveAsThePeerReadsThem) {
    const std::string source = std::string(VYN_SHARED_DATA) + "/3dm/v1_five_solids.3dm";
    // A second reason to skip besides the peer: the example file lies outside the test sources.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no shared data";
    TempFolder folder;
    // The peer describes the source file first, so the expected values do not depend on the reader
    // being tested.
    ASSERT_TRUE(RunPeer("describe.js", source, folder.File("source.json")));
    const ptree peer = ReadJson(folder.File("source.json"));
    Read3dmReport report;
    Read3dmResults results;
    results.report = &report;
    ASSERT_TRUE(Read3dmFile(platform::FromUtf8(source), false, results)) << report.error;
    EXPECT_TRUE(report.leftOutKinds.empty());
    const auto& objects = GetGeometryDatabase()->GetObjects();
    ASSERT_EQ(objects.size(), peer.get_child("objects").size());
    size_t i = 0;
    // Objects are paired by position here and not by name, so the reader must keep the order of
    // the file.
    for (const auto& [key, item] : peer.get_child("objects")) {
        SCOPED_TRACE("solid " + std::to_string(i));
        auto* brep = dynamic_cast<BRep*>(objects[i++].Get());
        ASSERT_NE(brep, nullptr);
        EXPECT_EQ(item.get<size_t>("faces"), brep->GetIwBrep()->GetFaceCount());
        EXPECT_EQ(item.get<bool>("solid"), brep->GetIwBrep()->IsManifoldSolid());
        for (const Point3d& p : PointsOf(item.get_child("vertices")))
            EXPECT_LE(DistanceToVertex(brep, p), kTol);
        // The volume and the validity check come from Open CASCADE, so the kernel B-rep is first
        // converted to one of its shapes.
        const TopoDS_Shape shape = ToTopoDS(*brep->GetIwBrep()).m_sShape;
        EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
        GProp_GProps props;
        BRepGProp::VolumeProperties(shape, props, 1e-9);
        const double exact = ExactVolume(item);
        // The sign of the computed volume follows the orientation of the faces, hence the absolute
        // value. The tolerance is relative: a volume of 1000 may be off by 0.001.
        EXPECT_NEAR(std::fabs(props.Mass()), exact, 1e-6 * exact);
    }
    Write3dmReport written;
    ASSERT_TRUE(Write3dmFile(folder.WFile("saved.3dm"), &written)) << written.error;
    // A dropped record would mean that the save lost something the file had held.
    EXPECT_EQ(written.droppedRecords, 0);
    ASSERT_TRUE(RunPeer("describe.js", folder.File("saved.3dm"), folder.File("saved.json")));
    const ptree back = ReadJson(folder.File("saved.json"));
    ASSERT_EQ(back.get_child("objects").size(), peer.get_child("objects").size());
    // Walks the saved list in step with the source list. The size check before it keeps this
    // iterator from running past the end.
    auto b = back.get_child("objects").begin();
    for (const auto& [key, item] : peer.get_child("objects")) {
        const ptree& got = (b++)->second;
        EXPECT_EQ(got.get<std::string>("type"), "Brep");
        EXPECT_TRUE(got.get<bool>("valid")) << got.get<std::string>("log", "");
        EXPECT_EQ(got.get<size_t>("faces"), item.get<size_t>("faces"));
        EXPECT_EQ(got.get<size_t>("edges"), item.get<size_t>("edges"));
        EXPECT_EQ(got.get<bool>("solid"), item.get<bool>("solid"));
        const std::vector<Point3d> want = PointsOf(item.get_child("box")),
                                   have = PointsOf(got.get_child("box"));
        // Compares both corners of the bounding box. The limit is wider than kTol, as a box is
        // computed from the shape and not stored with it.
        for (size_t k = 0; k < 2; ++k)
            EXPECT_LE((want[k] - have[k]).Length(), 1e-6);
    }
}
