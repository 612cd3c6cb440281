// Files written by other programs, archive versions 1 to 8: counts and kinds of what they hold, and the
// values of the example writers' files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_Point.h"

namespace {

// Opens sample files and compares what comes out with values known beforehand. One group runs down
// the table g_samples, one test for each row, and KindSummary turns the objects of a model into a
// single line of text to match against the row. The other group, on SampleValuesTest, loads named
// files for names, colours and geometry, and also reads version 1 archives whose bytes have been
// cut or changed in memory. Where HaveSamples finds no sample directory, both groups skip.
std::string SamplePath(const std::string& name) {
    return std::string(VYN_SHARED_DATA) + "/3dm/" + name;
}

// Only the directory is looked for, so with it in place a single missing file fails its test
// instead of skipping it.
bool HaveSamples() {
    return std::filesystem::is_directory(std::string(VYN_SHARED_DATA) + "/3dm");
}

// "ON_Brep=1 ON_LineCurve=2 unknown:512=3", sorted by name.
std::string KindSummary(const ONX_Model& model) {
    // The map sorts the kinds as text, so unknown:1073741824 comes before unknown:2, and
    // unknown:4096 before unknown:512. The strings in g_samples have to follow that order.
    std::map<std::string, int> kinds;
    for (const auto& item : model.m_object_table) {
        std::string kind = item.m_object->ClassName();
        // Records of different unknown kinds share one class name, so the object type is added to
        // tell them apart.
        if (kind == "ON_UnknownObject")
            kind = "unknown:" + std::to_string(uint32_t(item.m_object->ObjectType()));
        kinds[kind]++;
    }
    // A model without objects gives the empty string, as in the row of v3_my_viewports.3dm.
    std::string text;
    for (const auto& [kind, count] : kinds)
        text += (text.empty() ? "" : " ") + kind + "=" + std::to_string(count);
    return text;
}

// What one sample file should hold. The version is the number the model reports: 1 to 4, then 50,
// 60, 70 and 80. kinds has to equal KindSummary's text exactly.
struct SampleCase {
    const char* file;
    int version;
    size_t layers;
    size_t objects;
    size_t views;
    int unit_system;
    const char* kinds;
};

// In each row the counts in kinds add up to objects: 33 + 4 + 2 = 39 for v1_Hypercycloid.3dm. Keep
// that when adding a file.
const SampleCase g_samples[] = {
    {"v1_three_curves.3dm", 1, 1, 3, 0, 2, "ON_LineCurve=1 ON_NurbsCurve=2"},
    {"v1_five_solids.3dm", 1, 1, 5, 0, 2, "ON_Brep=5"},
    {"v1_Hypercycloid.3dm", 1, 1, 39, 0, 2, "ON_LineCurve=33 ON_NurbsCurve=4 unknown:8192=2"},
    {"v2_my_curves.3dm", 2, 3, 4, 0, 8, "ON_NurbsCurve=4"},
    {"v2_my_brep.3dm", 2, 1, 1, 0, 2, "ON_Brep=1"},
    {"v2_my_trimmed_surface.3dm", 2, 1, 1, 0, 2, "ON_Brep=1"},
    {"v2_Flow1.3dm", 2, 1, 7, 3, 2, "ON_PolyCurve=4 unknown:1=3"},
    {"v3_my_surfaces.3dm", 3, 1, 1, 0, 2, "ON_NurbsSurface=1"},
    {"v3_my_points.3dm", 3, 3, 3, 0, 4, "ON_Point=2 unknown:2=1"},
    {"v3_my_viewports.3dm", 3, 1, 0, 7, 2, ""},
    {"v3_T-Joint2.3dm", 3, 3, 43, 4, 2,
     "ON_ArcCurve=6 ON_Brep=13 ON_LineCurve=14 ON_PolyCurve=4 ON_PolylineCurve=2 unknown:8192=4"},
    {"v4_MechPartB.3dm", 4, 1, 1, 4, 2, "ON_Brep=1"},
    {"v4_WishBone.3dm", 4, 1, 1, 4, 0, "ON_Brep=1"},
    {"v4_example_file.3dm", 4, 9, 28, 4, 2,
     "ON_ArcCurve=1 ON_Brep=5 ON_LineCurve=1 ON_NurbsCurve=4 ON_Point=3 ON_PolylineCurve=1 unknown:2=1 "
     "unknown:32=2 unknown:4096=3 unknown:512=6 unknown:65536=1"},
    {"v5_my_brep.3dm", 50, 1, 1, 0, 2, "ON_Brep=1"},
    {"v5_my_trimmed_surface.3dm", 50, 1, 1, 0, 0, "ON_Brep=1"},
    {"v5_extrusions.3dm", 50, 2, 17, 4, 2,
     "ON_ArcCurve=3 ON_NurbsCurve=5 ON_PolylineCurve=2 unknown:1073741824=7"},
    {"v5_example_file.3dm", 50, 8, 35, 5, 2,
     "ON_ArcCurve=3 ON_Brep=4 ON_LineCurve=3 ON_NurbsCurve=5 ON_Point=1 unknown:1073741824=3 unknown:2=1 "
     "unknown:32=7 unknown:32768=1 unknown:512=7"},
    {"my_curves.3dm", 60, 3, 4, 0, 8, "ON_ArcCurve=2 ON_LineCurve=1 ON_NurbsCurve=1"},
    {"my_trimmed_surface.3dm", 60, 1, 1, 0, 2, "ON_Brep=1"},
    {"V6_annotation.3dm", 60, 1, 7, 1, 2, "ON_PolyCurve=1 unknown:512=6"},
    {"v7_my_brep.3dm", 70, 1, 1, 0, 2, "ON_Brep=1"},
    {"v7_rhino_logo_subd.3dm", 70, 1, 6, 4, 2, "unknown:262144=6"},
    {"v8_caps_and_joins.3dm", 80, 1, 6, 4, 2, "ON_PolylineCurve=3 unknown:512=3"},
    {"v8_section_hatch.3dm", 80, 1, 4, 4, 2, "unknown:1073741824=3 unknown:536870912=1"},
    {"mesh.3dm", 80, 1, 1, 4, 2, "unknown:32=1"},
};

// The fixture holds no state; it only passes a row of g_samples to the test.
class SampleFileTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleFileTest, OpensWithExpectedCountsAndKinds) {
    if (!HaveSamples())
        GTEST_SKIP() << "no sample data";
    const SampleCase& c = GetParam();
    ONX_Model model;
    std::string error;
    ASSERT_TRUE(model.Read(SamplePath(c.file), &error)) << error;
    EXPECT_EQ(model.m_3dm_file_version, c.version);
    EXPECT_FALSE(model.m_sStartSectionComment.empty());
    EXPECT_EQ(model.m_layer_table.size(), c.layers);
    EXPECT_EQ(model.m_object_table.size(), c.objects);
    EXPECT_EQ(model.m_settings.m_views.size(), c.views);
    EXPECT_EQ(model.m_settings.m_ModelUnitsAndTolerances.m_unit_system, c.unit_system);
    EXPECT_EQ(KindSummary(model), c.kinds);
    // Objects of unknown kinds don't count as damaged: rows that list them expect 0 here too.
    EXPECT_EQ(model.m_damaged_record_count, 0);
    // An index check alone says little about a B-rep without faces, so those are asked for as
    // well.
    for (const auto& item : model.m_object_table) {
        if (const auto* brep = dynamic_cast<const ON_Brep*>(item.m_object.get())) {
            EXPECT_TRUE(brep->IsValidTopology());
            EXPECT_FALSE(brep->m_F.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleFileTest, ::testing::ValuesIn(g_samples),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             std::string name = info.param.file;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be different. v3_T-Joint2.3dm becomes
                             // v3_T_Joint2.
                             name = name.substr(0, name.find('.'));
                             // isalnum is undefined for negative values other than EOF, hence the
                             // cast to unsigned char.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

class SampleValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all, so the tests need no check of
        // their own.
        if (!HaveSamples())
            GTEST_SKIP() << "no sample data";
    }
    // A failed read is recorded but doesn't end the test, since a function that returns a model
    // can't use the fatal checks; the caller then goes on with what was read.
    ONX_Model Load(const char* file) {
        ONX_Model model;
        std::string error;
        EXPECT_TRUE(model.Read(SamplePath(file), &error)) << error;
        return model;
    }
};

TEST_F(SampleValuesTest, TwistedCubeBrepIsTheSameInEveryVersion) {
    for (const char* file : {"v2_my_brep.3dm", "v5_my_brep.3dm", "v7_my_brep.3dm"}) {
        SCOPED_TRACE(file);
        ONX_Model model = Load(file);
        ASSERT_EQ(model.m_object_table.size(), 1u);
        const auto* brep = dynamic_cast<const ON_Brep*>(model.m_object_table[0].m_object.get());
        ASSERT_NE(brep, nullptr);
        EXPECT_EQ(model.m_object_table[0].m_attributes.m_name, u"Twisted b-rep");
        // The counts of a closed cube fit together: 8 - 12 + 6 = 2, and the 24 trims are both 12
        // edges with two trims and 6 loops with four.
        EXPECT_EQ(brep->m_V.size(), 8u);
        EXPECT_EQ(brep->m_E.size(), 12u);
        EXPECT_EQ(brep->m_T.size(), 24u);
        EXPECT_EQ(brep->m_L.size(), 6u);
        EXPECT_EQ(brep->m_F.size(), 6u);
        EXPECT_EQ(brep->m_S.size(), 6u);
        EXPECT_TRUE(brep->IsSolid());
        for (const auto& edge : brep->m_E)
            EXPECT_EQ(edge.m_ti.size(), 2u);
        for (const auto& trim : brep->m_T)
            EXPECT_EQ(trim.m_type, ON_BrepTrimType_Type::Mated);
        for (const auto& loop : brep->m_L) {
            EXPECT_EQ(loop.m_type, ON_BrepLoopType_Type::Outer);
            EXPECT_EQ(loop.m_ti.size(), 4u);
        }
        EXPECT_EQ(brep->m_V[0].point, (ON_3dPoint{0, 0, 0}));
    }
}

TEST_F(SampleValuesTest, CurvesFileHasNamedLayersAndObjects) {
    ONX_Model model = Load("my_curves.3dm");
    ASSERT_EQ(model.m_layer_table.size(), 3u);
    EXPECT_EQ(model.m_layer_table[0]->m_name, u"line layer");
    EXPECT_EQ(model.m_layer_table[1]->m_name, u"green NURBS wiggle");
    EXPECT_EQ(model.m_layer_table[1]->m_color, ON_Color::FromRgb(0, 255, 0));
    EXPECT_EQ(model.m_layer_table[2]->m_name, u"blue circles");
    EXPECT_EQ(model.m_layer_table[2]->m_color, ON_Color::FromRgb(0, 0, 255));
    for (const auto& layer : model.m_layer_table) {
        EXPECT_TRUE(layer->IsVisible());
        EXPECT_FALSE(layer->IsLocked());
    }
    ASSERT_EQ(model.m_object_table.size(), 4u);
    EXPECT_EQ(model.m_object_table[0].m_attributes.m_name, u"straight line curve");
    EXPECT_EQ(model.m_object_table[1].m_attributes.m_name, u"wiggly cubic curve");
    // Layer indexes count from 0, so 1 is the green layer and 2 the blue one.
    EXPECT_EQ(model.m_object_table[1].m_attributes.m_layer_index, 1);
    EXPECT_EQ(model.m_object_table[2].m_attributes.m_layer_index, 2);
    // The cast gives null when the curve was read as another class; the ASSERT stops the test
    // before the pointer is used.
    const auto* nurbs = dynamic_cast<const ON_NurbsCurve*>(model.m_object_table[1].m_object.get());
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(nurbs->Order(), 4);
    EXPECT_EQ(nurbs->CVCount(), 6);
    EXPECT_EQ(nurbs->Domain(), ON_Interval(0, 4));
    const auto* circle = dynamic_cast<const ON_ArcCurve*>(model.m_object_table[2].m_object.get());
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->IsCircle());
    EXPECT_DOUBLE_EQ(circle->m_arc.radius, 3.0);
    EXPECT_EQ(model.m_properties.m_Application.m_application_name,
              u"OpenNURBS toolkit Example: write_curves_example() function");
    EXPECT_EQ(model.m_settings.m_ModelUnitsAndTolerances.m_unit_system,
              int(ON_LengthUnitSystem_Type::Inches));
}

TEST_F(SampleValuesTest, PointsAndViewsOfTheVersion3Examples) {
    ONX_Model points = Load("v3_my_points.3dm");
    ASSERT_EQ(points.m_object_table.size(), 3u);
    const auto* first = dynamic_cast<const ON_Point*>(points.m_object_table[0].m_object.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->point, (ON_3dPoint{1, 4, 5}));
    EXPECT_EQ(points.m_object_table[0].m_attributes.m_name, u"first point");
    EXPECT_EQ(points.m_object_table[2].m_attributes.m_layer_index, 2);
    EXPECT_EQ(points.m_layer_table[1]->m_name, u"red points");
    EXPECT_EQ(points.m_layer_table[1]->m_color, ON_Color::FromRgb(255, 0, 0));

    ONX_Model views = Load("v3_my_viewports.3dm");
    ASSERT_EQ(views.m_settings.m_views.size(), 7u);
    EXPECT_EQ(views.m_settings.m_views[0].m_name, u"+X+Y parallel");
    EXPECT_TRUE(views.m_settings.m_views[0].m_vp.IsParallelProjection());
    EXPECT_EQ(views.m_settings.m_views[0].m_vp.m_CamUp, (ON_3dVector{0, 1, 0}));
    const ON_3dmView& skew = views.m_settings.m_views[6];
    EXPECT_EQ(skew.m_name, u"skew perspective");
    EXPECT_TRUE(skew.m_vp.IsPerspectiveProjection());
    // Only the sign is checked: a perspective view has to have a real opening angle.
    EXPECT_GT(skew.m_vp.CameraAngle(), 0.0);
}

// Version 1 curves: the circle's weights and clamped knots are read so that every point lies on the
// circle, the cubic's ends are its end control points, and the line runs between its two points.
TEST_F(SampleValuesTest, VersionOneCurvesKeepTheirShape) {
    ONX_Model model = Load("v1_three_curves.3dm");
    EXPECT_EQ(model.m_3dm_file_version, 1);
    EXPECT_NE(platform::ToUtf8(model.m_sStartSectionComment).find("Preprocessor"), std::string::npos);
    ASSERT_EQ(model.m_object_table.size(), 3u);
    const auto* circle = dynamic_cast<const ON_NurbsCurve*>(model.m_object_table[0].m_object.get());
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(circle->IsValid());
    EXPECT_TRUE(circle->IsRational());
    EXPECT_EQ(circle->Order(), 3);
    // Nine control points of order 3 make a full circle of four quarter arcs, 2 * 4 + 1 = 9.
    EXPECT_EQ(circle->CVCount(), 9);
    const ON_Interval domain = circle->Domain();
    const ON_3dPoint start = circle->PointAt(domain.m_t[0]);
    // Half the domain of the full circle is the point opposite the start, so the centre lies
    // midway between them and needs no value from the file.
    const ON_3dPoint half = circle->PointAt((domain.m_t[0] + domain.m_t[1]) / 2);
    const ON_3dPoint centre{(start.x + half.x) / 2, (start.y + half.y) / 2, (start.z + half.z) / 2};
    auto distance = [](const ON_3dPoint& a, const ON_3dPoint& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    const double radius = distance(start, centre);
    // A circle shrunk to a point would pass the distance checks below, so the radius is checked
    // first.
    EXPECT_GT(radius, 1.0);
    for (int i = 0; i <= 64; ++i) {
        // i from 0 to 64 gives 65 points, both ends included. The distance tolerance grows with
        // the radius.
        const double t = domain.m_t[0] + domain.Length() * i / 64;
        EXPECT_NEAR(distance(circle->PointAt(t), centre), radius, 1e-9 * radius) << t;
        EXPECT_NEAR(circle->PointAt(t).y, 0.0, 1e-12) << "in the xz plane";
    }
    const auto* cubic = dynamic_cast<const ON_NurbsCurve*>(model.m_object_table[1].m_object.get());
    ASSERT_NE(cubic, nullptr);
    ASSERT_TRUE(cubic->IsValid());
    EXPECT_EQ(cubic->Order(), 4);
    const ON_3dPoint first = cubic->PointAt(cubic->Domain().m_t[0]);
    const ON_3dPoint last = cubic->PointAt(cubic->Domain().m_t[1]);
    // Clamped knots make the curve start and end in its outer control points. The stored numbers
    // are compared as they are, without dividing by a weight.
    EXPECT_NEAR(distance(first, {cubic->CV(0)[0], cubic->CV(0)[1], cubic->CV(0)[2]}), 0.0, 1e-12);
    const double* end = cubic->CV(cubic->CVCount() - 1);
    EXPECT_NEAR(distance(last, {end[0], end[1], end[2]}), 0.0, 1e-12);
    const auto* line = dynamic_cast<const ON_LineCurve*>(model.m_object_table[2].m_object.get());
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->Domain().Length(), 0.0);
    EXPECT_NEAR(line->m_line.from.x, -12.027586206896551, 1e-12);
    EXPECT_NEAR(line->m_line.to.x, -2.6850574712643676, 1e-12);
    ASSERT_EQ(model.m_layer_table.size(), 1u);
    EXPECT_EQ(model.m_layer_table[0]->m_name, u"Default");
    EXPECT_TRUE(model.m_layer_table[0]->IsVisible());
    for (const auto& item : model.m_object_table)
        EXPECT_EQ(item.m_attributes.m_layer_index, 0);
}

// A version 1 archive cut short inside an object's chunk gives a message, never a crash.
TEST_F(SampleValuesTest, VersionOneArchivesCutShortAreRefused) {
    std::ifstream in(SamplePath("v1_three_curves.3dm"), std::ios::binary);
    // The extra parentheses keep the compiler from reading the line as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fixed offsets 87500 and 87260 must lie inside the file. A file that can't be opened
    // gives no bytes and stops here too.
    ASSERT_GT(bytes.size(), 88000u);
    for (size_t cut : {bytes.size() - 1, bytes.size() - 150, size_t(87500), size_t(87260)}) {
        ONX_Model model;
        std::string error;
        EXPECT_FALSE(model.Read(bytes.data(), cut, &error)) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
}

// Faces and shells of a version 1 archive cut short or with a damaged byte give a message or B-reps whose
// topology holds, never a crash.
TEST_F(SampleValuesTest, DamagedVersionOneSolidsAreRefusedOrWhole) {
    std::ifstream in(SamplePath("v1_five_solids.3dm"), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both loops below start at byte 87243, so a shorter file would leave them with few rounds or
    // none.
    ASSERT_GT(bytes.size(), 113000u);
    // Two outcomes pass: a refusal with a message, or a read whose B-reps have consistent indexes.
    // The return in the first case leaves the lambda only, so the loops carry on.
    auto check = [](const std::vector<char>& data, size_t size, const std::string& what) {
        ONX_Model model;
        std::string error;
        if (!model.Read(data.data(), size, &error)) {
            EXPECT_FALSE(error.empty()) << what;
            return;
        }
        for (const auto& item : model.m_object_table)
            if (const auto* brep = dynamic_cast<const ON_Brep*>(item.m_object.get())) {
                std::string message;
                EXPECT_TRUE(brep->IsValidTopology(&message)) << what << ": " << message;
            }
    };
    // The shells and faces lie from byte 87243 to the end.
    for (size_t cut = 87243; cut < bytes.size(); cut += 331)
        check(bytes, cut, "cut at " + std::to_string(cut));
    // With more than 113000 bytes, steps of 97 give at least 266 damaged copies, spread over the
    // shells and faces.
    for (size_t at = 87243; at < bytes.size(); at += 97) {
        // A fresh copy each time keeps the damage to one byte.
        std::vector<char> damaged = bytes;
        // Inverting the bits always changes the byte, which writing a random value would not.
        damaged[at] = char(~damaged[at]);
        check(damaged, damaged.size(), "byte " + std::to_string(at) + " inverted");
    }
}

TEST_F(SampleValuesTest, HiddenInstanceDefinitionObjectsKeepTheirMode) {
    ONX_Model model = Load("v4_example_file.3dm");
    // Objects that belong to an instance definition lie in the same table as the others and are
    // told apart here by their mode alone.
    int idef_objects = 0;
    for (const auto& item : model.m_object_table)
        if (item.m_attributes.m_mode == ON_ObjectMode_Type::IdefObject)
            ++idef_objects;
    EXPECT_GT(idef_objects, 0);
    EXPECT_EQ(model.m_idef_table.size(), 2u);
    EXPECT_EQ(model.m_material_table.size(), 3u);
    // Layer 8 is the last of the nine that g_samples expects for this file.
    EXPECT_EQ(model.m_layer_table[8]->m_name, u"IRefs");
}

} // namespace
