// Writing a model and reading it back gives the same model, for every record kind the archive knows.
#include <gtest/gtest.h>

#include <filesystem>

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_NurbsSurface.h"
#include "file3dm/ON_PlaneSurface.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"
#include "file3dm/ON_PolylineCurve.h"
#include "file3dm/ON_RevSurface.h"
#include "file3dm/ON_SumSurface.h"
#include "file3dm/ON_UserData.h"

namespace {

// A user-data class of the kind plug-ins register: one id as payload.
class IdUserData : public ON_ObjectImpl<IdUserData, ON_UserData> {
public:
    // The same id serves as class id and as user-data id: the factory is registered under it, and
    // GetUserData finds the attached object by it.
    static ON_UUID Id() { return ON_UUID::Parse("BF9D774C-B90C-4419-AA63-F39827CC72E2"); }
    IdUserData() { m_userdata_uuid = Id(); }
    ON_UUID ClassUuid() const override { return Id(); }
    const char* ClassName() const override { return "IdUserData"; }
    bool Archive() const override { return true; }
    // Read has to take back just what Write puts out, in the same order; here that is a single id.
    bool Read(ON_BinaryArchive& archive) override { return archive.ReadUuid(m_id); }
    bool Write(ON_BinaryArchive& archive) const override { return archive.WriteUuid(m_id); }
    ON_UUID m_id;
};

// Registration runs while globals are initialised, before a test starts. It tells the archive how
// to make an IdUserData for this id, and the dynamic_cast in the round trip needs that class back.
// Nothing reads the variable, hence maybe_unused.
[[maybe_unused]] const bool g_registered = ON_RegisterClassId(
    "IdUserData", "ON_UserData", [] { return static_cast<ON_Object*>(new IdUserData); }, IdUserData::Id());

// A failed write is recorded and the test goes on with whatever the buffer holds, since the fatal
// checks of GoogleTest need a void function.
std::vector<uint8_t> WriteModel(const ONX_Model& model) {
    ON_MemoryArchive archive;
    std::string error;
    EXPECT_TRUE(model.Write(archive, &error)) << error;
    return archive.Buffer();
}

// The model is returned even after a failed read; the tests stop at a table of the wrong size
// before they index it.
ONX_Model ReadModel(const std::vector<uint8_t>& bytes) {
    ONX_Model model;
    std::string error;
    EXPECT_TRUE(model.Read(bytes.data(), bytes.size(), &error)) << error;
    return model;
}

// n goes whole into Data1, so different numbers give different ids; its low byte also closes
// Data4. MakeId(901) has Data1 = 901 and ends in 133, the rest of 901 after 3 * 256.
ON_UUID MakeId(uint32_t n) {
    ON_UUID id;
    id.Data1 = n;
    id.Data2 = 0x1234;
    id.Data3 = 0x4567;
    id.Data4 = {1, 2, 3, 4, 5, 6, 7, uint8_t(n)};
    return id;
}

std::unique_ptr<ON_NurbsCurve> MakeNurbsCurve(int dim, bool rational) {
    auto curve = std::make_unique<ON_NurbsCurve>(dim, rational, 3, 4);
    // Order 3 with 4 control points takes 3 + 4 - 2 = 5 knots. The doubled ends give the domain 0
    // to 2, which the segment parameters of the ON_PolyCurve in MakeModel depend on.
    const double knots[] = {0, 0, 1, 2, 2};
    for (int i = 0; i < curve->KnotCount(); ++i)
        curve->m_knot[size_t(i)] = knots[i];
    // CVSize is the dimension, plus one for the weight of a rational curve. Each number is
    // different, CV(2)[1] being 21.5 for instance, so a shifted or swapped value shows up in the
    // comparison.
    for (int i = 0; i < curve->CVCount(); ++i)
        for (int k = 0; k < curve->CVSize(); ++k)
            curve->CV(i)[k] = i * 10.0 + k + 0.5;
    return curve;
}

std::unique_ptr<ON_NurbsSurface> MakeNurbsSurface() {
    auto surface = std::make_unique<ON_NurbsSurface>(3, true, 2, 3, 2, 3);
    // The two directions differ in order, knots and control points: 2 + 2 - 2 = 2 knots in the
    // first, 3 + 3 - 2 = 4 in the second. Mixing them up would change the counts.
    surface->m_knot[0] = {0, 1};
    surface->m_knot[1] = {0, 0, 1, 1};
    // i + 2j runs from 0 to 5 and 0.25k stays below 1, so all 24 numbers differ, and they are
    // exact in binary. The fourth of each point, the weight, is at least 0.75.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k)
                surface->CV(i, j)[k] = i + 2.0 * j + 0.25 * k;
    return surface;
}

std::unique_ptr<ON_LineCurve> Line(double x0, double y0, double x1, double y1, int dim = 3) {
    auto line = std::make_unique<ON_LineCurve>(ON_3dPoint{x0, y0, 0}, ON_3dPoint{x1, y1, 0});
    line->m_dim = dim;
    return line;
}

// A unit square face on a plane surface: 4 vertices, 4 edges, 4 trims, one outer loop.
std::unique_ptr<ON_Brep> MakeSquareBrep() {
    auto brep = std::make_unique<ON_Brep>();
    auto plane = std::make_unique<ON_PlaneSurface>();
    plane->m_plane.origin = {0, 0, 1};
    // The plane's equation depends on its origin, so it is renewed after the origin has moved to z
    // = 1, the height of the corners below.
    plane->m_plane.UpdateEquation();
    brep->m_S.push_back(std::move(plane));
    const ON_3dPoint corner[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Corner i lies over parameter point i, so each 3D edge curve and its 2D trim curve run alike
    // from 0 to 1.
    const ON_3dPoint uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ON_BrepLoop loop;
    loop.m_loop_index = 0;
    loop.m_type = ON_BrepLoopType_Type::Outer;
    loop.m_fi = 0;
    for (int i = 0; i < 4; ++i) {
        ON_BrepVertex v;
        v.m_vertex_index = i;
        v.point = corner[i];
        // Edge i runs from corner i to corner i + 1, the last one back to corner 0. Vertex i thus
        // touches edge i, which starts there, and the edge before it: for vertex 0 the edges 0 and
        // 3.
        v.m_ei = {i, (i + 3) % 4};
        v.m_tolerance = 0.0;
        brep->m_V.push_back(v);
        brep->m_C3.push_back(std::make_unique<ON_LineCurve>(corner[i], corner[(i + 1) % 4]));
        auto c2 = std::make_unique<ON_LineCurve>(uv[i], uv[(i + 1) % 4]);
        // The trim curve lies in the surface's parameter plane, so it is marked as
        // two-dimensional.
        c2->m_dim = 2;
        brep->m_C2.push_back(std::move(c2));
        ON_BrepEdge e;
        e.m_edge_index = i;
        e.m_c3i = i;
        e.m_proxy_domain = e.m_domain = {0, 1};
        e.m_vi[0] = i;
        e.m_vi[1] = (i + 1) % 4;
        // Each edge has one trim, which makes the trims Boundary and the B-rep an open one; the
        // round trip expects IsSolid to be false.
        e.m_ti = {i};
        e.m_tolerance = 0.0;
        brep->m_E.push_back(e);
        ON_BrepTrim t;
        t.m_trim_index = i;
        t.m_c2i = i;
        t.m_proxy_domain = {0, 1};
        t.m_ei = i;
        t.m_vi[0] = i;
        t.m_vi[1] = (i + 1) % 4;
        t.m_type = ON_BrepTrimType_Type::Boundary;
        // This gives 4, 5, 6, 4, so the comparison after reading sees more than one value.
        t.m_iso = ON_SurfaceIso_Type(4 + i % 3);
        t.m_li = 0;
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        brep->m_T.push_back(t);
        loop.m_ti.push_back(i);
    }
    // push_back copies the loop, so it has to wait until all four trims are listed.
    brep->m_L.push_back(loop);
    ON_BrepFace f;
    f.m_face_index = 0;
    f.m_li = {0};
    f.m_si = 0;
    f.m_bRev = true;
    f.m_face_uuid = MakeId(77);
    brep->m_F.push_back(f);
    // User data is hung on a curve inside the B-rep, not on the B-rep itself, so it has to survive
    // one level down.
    auto id = std::make_unique<IdUserData>();
    id->m_id = MakeId(5);
    brep->m_C3[0]->AttachUserData(std::move(id));
    return brep;
}

// The order of the objects matters: EveryRecordKindComesBackUnchanged reaches them by fixed index,
// from the ON_Point at 0 to the ON_Brep at 11. A new kind belongs at the end, or those indexes
// have to move with it.
ONX_Model MakeModel() {
    ONX_Model model;
    model.m_sStartSectionComment = u"Archive created by Vyn version 1.0";
    model.m_properties.m_Application.m_application_name = u"Vyncraft";
    // The accented letter checks that text outside ASCII survives.
    model.m_properties.m_Application.m_application_details = u"d\u00e9tails";
    model.m_properties.m_Notes.m_notes = u"notes";
    model.m_properties.m_RevisionHistory.m_revision_count = 3;
    auto& units = model.m_settings.m_ModelUnitsAndTolerances;
    units.m_unit_system = int(ON_LengthUnitSystem_Type::Inches);
    units.m_absolute_tolerance = 0.0025;
    units.m_distance_display_mode = 2;
    model.m_settings.m_current_layer_index = 1;
    ON_3dmView view;
    view.m_name = u"Perspective";
    view.m_vp.m_projection = ON_ViewProjection_Type::Perspective;
    view.m_vp.m_CamLoc = {10, -20, 30};
    view.m_vp.m_CamDir = {-1, 2, -3};
    view.m_bMaximized = true;
    view.m_target = {1, 2, 3};
    view.m_bTargetSet = true;
    view.m_cplane.m_plane.origin = {5, 5, 0};
    model.m_settings.m_views.push_back(view);

    for (int i = 0; i < 3; ++i) {
        auto layer = std::make_shared<ON_Layer>();
        layer->m_name = u"Layer " + platform::FromUtf8(std::to_string(i));
        layer->m_layer_index = i;
        layer->m_color = ON_Color::FromRgb(10 * i, 20, 30);
        // Layer 0 is visible and unlocked, layer 1 hidden, layer 2 locked, so a mix-up of the two
        // flags would show.
        layer->m_bVisible = i != 1;
        layer->m_bLocked = i == 2;
        layer->m_layer_id = MakeId(100 + uint32_t(i));
        model.m_layer_table.push_back(layer);
    }

    std::vector<std::unique_ptr<ON_Object>> objects;
    objects.push_back(std::make_unique<ON_Point>(ON_3dPoint{1, 2, 3}));
    objects.push_back(MakeNurbsCurve(3, false));
    objects.push_back(MakeNurbsCurve(2, true));
    objects.push_back(Line(0, 0, 5, 1));
    auto arc = std::make_unique<ON_ArcCurve>();
    arc->m_arc.radius = 2.5;
    arc->m_arc.m_angle = {0.0, 1.5};
    // The parameter runs to 3.75 = 2.5 * 1.5, the length of the arc, while the angle ends at 1.5,
    // so the two intervals have to be stored apart.
    arc->m_t = {0.0, 3.75};
    objects.push_back(std::move(arc));
    auto polyline = std::make_unique<ON_PolylineCurve>();
    polyline->m_pline = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    polyline->m_t = {0, 1, 2};
    objects.push_back(std::move(polyline));
    auto poly = std::make_unique<ON_PolyCurve>();
    poly->Append(Line(0, 0, 1, 0));
    // The line's domain has length 1 and the NURBS curve's length 2, so the segments meet at the
    // parameters 0, 1 and 3, which the round trip expects.
    poly->Append(MakeNurbsCurve(3, false));
    objects.push_back(std::move(poly));
    objects.push_back(MakeNurbsSurface());
    auto plane = std::make_unique<ON_PlaneSurface>();
    // Extents are changed in one direction and the domain in the other, so the two can't be
    // mistaken for each other.
    plane->m_extents[0] = {-2, 3};
    plane->m_domain[1] = {0, 7};
    objects.push_back(std::move(plane));
    auto rev = std::make_unique<ON_RevSurface>();
    rev->m_curve = Line(1, 0, 1, 4);
    rev->m_angle = {0, 3};
    rev->m_bTransposed = true;
    objects.push_back(std::move(rev));
    auto sum = std::make_unique<ON_SumSurface>();
    sum->m_curve[0] = Line(0, 0, 1, 0);
    sum->m_curve[1] = Line(0, 0, 0, 1);
    sum->m_basepoint = {0.5, 0.5, 0};
    objects.push_back(std::move(sum));
    objects.push_back(MakeSquareBrep());

    // n counts from 1 to 12, and the attributes follow from it: object 4 gets layer 1 and mode 1
    // and is hidden, as are 8 and 12; only object 2 has groups.
    uint32_t n = 1;
    for (auto& object : objects) {
        ONX_ModelObject item;
        item.m_attributes.m_uuid = MakeId(n);
        item.m_attributes.m_name = u"object " + platform::FromUtf8(std::to_string(n));
        item.m_attributes.m_layer_index = int(n % 3);
        item.m_attributes.m_color = ON_Color::FromRgb(int(n), 2, 3);
        item.m_attributes.m_color_source = ON_ColorSource_Type::FromObject;
        item.m_attributes.m_mode = ON_ObjectMode_Type(n % 3);
        item.m_attributes.m_bVisible = n % 4 != 0;
        if (n == 2)
            item.m_attributes.m_group = {4, 5};
        // The move turns unique into shared ownership and leaves an empty pointer behind in
        // objects.
        item.m_object = std::move(object);
        model.m_object_table.push_back(std::move(item));
        ++n;
    }
    // Unknown user data rides along on the first object.
    auto unknown = std::make_unique<ON_UnknownUserData>();
    // No class is registered here under id 900, so the data stays raw bytes; 901 is the id
    // GetUserData finds it by.
    unknown->m_unknownclass_uuid = MakeId(900);
    unknown->m_userdata_uuid = MakeId(901);
    unknown->m_data = {1, 2, 3, 250};
    // The checksum covers the bytes just set, so it has to be computed after them.
    unknown->m_data_crc = ON_CRC32(0, unknown->m_data.data(), unknown->m_data.size());
    model.m_object_table[0].m_object->AttachUserData(std::move(unknown));

    ON_3dmUserTable table;
    table.plugin_id = ON_UUID::Parse("0F997D5A-000D-4CAA-819A-8117C8138A8A");
    table.data = {0, 0, 0, 0, 0, 0, 0, 0};
    model.m_userdata_table.push_back(table);
    return model;
}

// Both a bad index, through at(), and a wrong class throw, which GoogleTest reports as a failure
// of the running test alone. The reference points into the model, so the model has to outlive it.
template <class T> const T& As(const ONX_Model& model, size_t index) {
    const auto* typed = dynamic_cast<const T*>(model.m_object_table.at(index).m_object.get());
    if (!typed)
        throw std::runtime_error("unexpected class");
    return *typed;
}

TEST(RoundTripTest, EveryRecordKindComesBackUnchanged) {
    const ONX_Model original = MakeModel();
    const ONX_Model model = ReadModel(WriteModel(original));

    // MakeModel sets no version, and the archive then gets the one new models are written in.
    EXPECT_EQ(model.m_3dm_file_version, ONX_Model::g_writeVersion);
    EXPECT_EQ(model.m_sStartSectionComment, original.m_sStartSectionComment);
    EXPECT_EQ(model.m_properties.m_Application.m_application_details, u"d\u00e9tails");
    EXPECT_EQ(model.m_properties.m_Notes.m_notes, u"notes");
    EXPECT_EQ(model.m_properties.m_RevisionHistory.m_revision_count, 3);
    const auto& units = model.m_settings.m_ModelUnitsAndTolerances;
    EXPECT_EQ(units.m_unit_system, int(ON_LengthUnitSystem_Type::Inches));
    EXPECT_EQ(units.m_absolute_tolerance, 0.0025);
    EXPECT_EQ(units.m_distance_display_mode, 2);
    EXPECT_EQ(model.m_settings.m_current_layer_index, 1);
    ASSERT_EQ(model.m_settings.m_views.size(), 1u);
    const ON_3dmView& view = model.m_settings.m_views[0];
    EXPECT_EQ(view.m_name, u"Perspective");
    EXPECT_TRUE(view.m_vp.IsPerspectiveProjection());
    EXPECT_EQ(view.m_vp.m_CamLoc, (ON_3dPoint{10, -20, 30}));
    EXPECT_EQ(view.m_vp.m_CamDir, (ON_3dVector{-1, 2, -3}));
    EXPECT_TRUE(view.m_bMaximized);
    EXPECT_TRUE(view.m_bTargetSet);
    EXPECT_EQ(view.m_target, (ON_3dPoint{1, 2, 3}));
    EXPECT_EQ(view.m_cplane.m_plane.origin, (ON_3dPoint{5, 5, 0}));

    ASSERT_EQ(model.m_layer_table.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ON_Layer& a = *original.m_layer_table[i];
        const ON_Layer& b = *model.m_layer_table[i];
        EXPECT_EQ(b.m_name, a.m_name);
        EXPECT_EQ(b.m_color, a.m_color);
        EXPECT_EQ(b.IsVisible(), a.IsVisible());
        EXPECT_EQ(b.IsLocked(), a.IsLocked());
        EXPECT_EQ(b.m_layer_id, a.m_layer_id);
        EXPECT_EQ(b.m_layer_index, a.m_layer_index);
    }

    ASSERT_EQ(model.m_object_table.size(), original.m_object_table.size());
    for (size_t i = 0; i < model.m_object_table.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = original.m_object_table[i];
        const auto& b = model.m_object_table[i];
        EXPECT_STREQ(b.m_object->ClassName(), a.m_object->ClassName());
        EXPECT_EQ(b.m_object->ObjectType(), a.m_object->ObjectType());
        EXPECT_EQ(b.m_attributes.m_uuid, a.m_attributes.m_uuid);
        EXPECT_EQ(b.m_attributes.m_name, a.m_attributes.m_name);
        EXPECT_EQ(b.m_attributes.m_layer_index, a.m_attributes.m_layer_index);
        EXPECT_EQ(b.m_attributes.m_color, a.m_attributes.m_color);
        EXPECT_EQ(b.m_attributes.m_color_source, a.m_attributes.m_color_source);
        EXPECT_EQ(b.m_attributes.m_mode, a.m_attributes.m_mode);
        EXPECT_EQ(b.m_attributes.m_bVisible, a.m_attributes.m_bVisible);
        EXPECT_EQ(b.m_attributes.m_group, a.m_attributes.m_group);
    }

    EXPECT_EQ(As<ON_Point>(model, 0).point, (ON_3dPoint{1, 2, 3}));
    for (size_t i : {1u, 2u}) {
        const auto& a = As<ON_NurbsCurve>(original, i);
        const auto& b = As<ON_NurbsCurve>(model, i);
        EXPECT_EQ(b.m_dim, a.m_dim);
        EXPECT_EQ(b.m_is_rat, a.m_is_rat);
        EXPECT_EQ(b.m_order, a.m_order);
        EXPECT_EQ(b.m_knot, a.m_knot);
        EXPECT_EQ(b.m_cv, a.m_cv);
    }
    EXPECT_EQ(As<ON_LineCurve>(model, 3).m_line, As<ON_LineCurve>(original, 3).m_line);
    const auto& arc = As<ON_ArcCurve>(model, 4);
    EXPECT_EQ(arc.m_arc, As<ON_ArcCurve>(original, 4).m_arc);
    EXPECT_EQ(arc.m_t, ON_Interval(0.0, 3.75));
    EXPECT_FALSE(arc.IsCircle());
    EXPECT_EQ(As<ON_PolylineCurve>(model, 5).m_pline, As<ON_PolylineCurve>(original, 5).m_pline);
    EXPECT_EQ(As<ON_PolylineCurve>(model, 5).m_t, As<ON_PolylineCurve>(original, 5).m_t);
    const auto& poly = As<ON_PolyCurve>(model, 6);
    ASSERT_EQ(poly.Count(), 2);
    EXPECT_STREQ(poly.SegmentCurve(0)->ClassName(), "ON_LineCurve");
    EXPECT_STREQ(poly.SegmentCurve(1)->ClassName(), "ON_NurbsCurve");
    EXPECT_EQ(poly.m_t, (std::vector<double>{0, 1, 3}));
    const auto& surface = As<ON_NurbsSurface>(model, 7);
    EXPECT_EQ(surface.m_knot[1], As<ON_NurbsSurface>(original, 7).m_knot[1]);
    EXPECT_EQ(surface.m_cv, As<ON_NurbsSurface>(original, 7).m_cv);
    EXPECT_EQ(surface.CVCount(1), 3);
    EXPECT_EQ(As<ON_PlaneSurface>(model, 8).Extents(0), ON_Interval(-2, 3));
    EXPECT_EQ(As<ON_PlaneSurface>(model, 8).Domain(1), ON_Interval(0, 7));
    const auto& rev = As<ON_RevSurface>(model, 9);
    ASSERT_NE(rev.m_curve, nullptr);
    EXPECT_TRUE(rev.m_bTransposed);
    EXPECT_EQ(rev.m_angle, ON_Interval(0, 3));
    EXPECT_EQ(rev.Domain(0), ON_Interval(0, 1)); // transposed: u runs along the profile
    const auto& sum = As<ON_SumSurface>(model, 10);
    EXPECT_EQ(sum.m_basepoint, (ON_3dVector{0.5, 0.5, 0}));
    ASSERT_NE(sum.m_curve[1], nullptr);

    const auto& brep = As<ON_Brep>(model, 11);
    const auto& brep0 = As<ON_Brep>(original, 11);
    ASSERT_EQ(brep.m_F.size(), 1u);
    EXPECT_TRUE(brep.m_F[0].m_bRev);
    EXPECT_EQ(brep.m_F[0].m_face_uuid, MakeId(77));
    ASSERT_EQ(brep.m_E.size(), 4u);
    ASSERT_EQ(brep.m_T.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(brep.m_V[i].point, brep0.m_V[i].point);
        EXPECT_EQ(brep.m_V[i].m_ei, brep0.m_V[i].m_ei);
        EXPECT_EQ(brep.m_E[i].m_vi[1], brep0.m_E[i].m_vi[1]);
        EXPECT_EQ(brep.m_E[i].m_ti, brep0.m_E[i].m_ti);
        EXPECT_EQ(brep.m_T[i].m_iso, brep0.m_T[i].m_iso);
        EXPECT_EQ(brep.m_T[i].m_type, ON_BrepTrimType_Type::Boundary);
        EXPECT_EQ(brep.m_T[i].m_ei, int(i));
    }
    EXPECT_EQ(brep.m_L[0].m_ti, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(brep.IsSolid());
    // The cast gives null if the reader brought the data back as another class, so this checks the
    // registration as well as the payload.
    const auto* edge_id = dynamic_cast<const IdUserData*>(brep.m_C3[0]->GetUserData(IdUserData::Id()));
    ASSERT_NE(edge_id, nullptr);
    EXPECT_EQ(edge_id->m_id, MakeId(5));

    const auto* unknown =
        dynamic_cast<const ON_UnknownUserData*>(model.m_object_table[0].m_object->GetUserData(MakeId(901)));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->m_unknownclass_uuid, MakeId(900));
    EXPECT_EQ(unknown->m_data, (std::vector<uint8_t>{1, 2, 3, 250}));

    ASSERT_EQ(model.m_userdata_table.size(), 1u);
    EXPECT_EQ(model.m_userdata_table[0].plugin_id, original.m_userdata_table[0].plugin_id);
    EXPECT_EQ(model.m_userdata_table[0].data, original.m_userdata_table[0].data);
}

TEST(RoundTripTest, SavingWhatWasReadGivesTheSameBytes) {
    const std::vector<uint8_t> first = WriteModel(MakeModel());
    // Equal bytes also cover fields that the test above doesn't compare, and they require that
    // saving adds nothing that varies from one save to the next.
    const std::vector<uint8_t> second = WriteModel(ReadModel(first));
    EXPECT_EQ(first, second);
}

TEST(RoundTripTest, FileArchiveWritesWhatTheMemoryArchiveWrites) {
    const ONX_Model original = MakeModel();
    const std::string path = (std::filesystem::temp_directory_path() / "file3dm_round_trip.3dm").string();
    std::string error;
    ASSERT_TRUE(original.Write(path, &error)) << error;
    ONX_Model model;
    ASSERT_TRUE(model.Read(path, &error)) << error;
    // The file isn't needed once it is read, so it goes before the comparison, which works on
    // memory archives alone.
    std::filesystem::remove(path);
    EXPECT_EQ(WriteModel(model), WriteModel(original));
}

// Files of other writers come back with the same objects after a save, in the archive version they came
// in; unknown records come back byte for byte, also those of archives with 4-byte chunk lengths.
class SampleRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleRoundTripTest, SaveKeepsTheObjects) {
    const std::string path = std::string(VYN_SHARED_DATA) + "/3dm/" + GetParam();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample data";
    ONX_Model original;
    std::string error;
    ASSERT_TRUE(original.Read(path, &error)) << error;
    ON_MemoryArchive archive;
    // -1 is a value no count can have, so the 0 expected below must come from Write.
    int dropped = -1;
    ASSERT_TRUE(original.Write(archive, &error, &dropped)) << error;
    const ONX_Model model = ReadModel(archive.Buffer());
    EXPECT_EQ(model.m_3dm_file_version, original.m_3dm_file_version);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(model.m_layer_table.size(), original.m_layer_table.size());
    EXPECT_EQ(model.m_settings.m_views.size(), original.m_settings.m_views.size());
    EXPECT_EQ(model.m_userdata_table.size(), original.m_userdata_table.size());
    size_t j = 0;
    for (const auto& item : original.m_object_table) {
        const auto* unknown = dynamic_cast<const ON_UnknownObject*>(item.m_object.get());
        // j keeps step with the loop; the check against the size stops the test before a lost
        // object would be read past the end.
        ASSERT_LT(j, model.m_object_table.size());
        const auto& copy = model.m_object_table[j++];
        EXPECT_STREQ(copy.m_object->ClassName(), item.m_object->ClassName());
        EXPECT_EQ(copy.m_object->ObjectType(), item.m_object->ObjectType());
        EXPECT_EQ(copy.m_attributes.m_uuid, item.m_attributes.m_uuid);
        EXPECT_EQ(copy.m_attributes.m_layer_index, item.m_attributes.m_layer_index);
        EXPECT_EQ(copy.m_object->UserData().size(), item.m_object->UserData().size());
        if (unknown) {
            // The cast to a reference throws if the copy is no longer an ON_UnknownObject.
            EXPECT_EQ(dynamic_cast<const ON_UnknownObject&>(*copy.m_object).m_data, unknown->m_data);
        }
    }
    EXPECT_EQ(j, model.m_object_table.size());
    // A second save of the saved model is byte-identical.
    EXPECT_EQ(WriteModel(model), archive.Buffer());
}

// Without a name generator the cases are numbered from 0 in this order. No version 1 file is among
// them; those are read in SampleFilesTest.cpp.
INSTANTIATE_TEST_SUITE_P(Samples, SampleRoundTripTest,
                         ::testing::Values("v2_my_brep.3dm", "v2_Flow1.3dm", "v3_T-Joint2.3dm",
                                           "v4_example_file.3dm", "v5_example_file.3dm", "v5_extrusions.3dm",
                                           "my_curves.3dm", "V6_annotation.3dm", "v7_rhino_logo_subd.3dm",
                                           "v8_section_hatch.3dm", "mesh.3dm"));

} // namespace
