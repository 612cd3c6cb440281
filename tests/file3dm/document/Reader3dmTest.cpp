// Opening and importing hand-made 3DM models: every record kind becomes the right document object with
// its exact shape, attributes and layer state; what cannot be converted is counted and kept.
#include <cmath>

#include "Document3dmSupport.h"
#include "core/KernelContext.h"
#include "document/Convert3dm.h"
#include "document/ObjectStyle.h"
#include "document/Reader3dm.h"
#include "document/UserData3dm.h"
#include "document/Writer3dm.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_NurbsSurface.h"
#include "file3dm/ON_PlaneSurface.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"
#include "file3dm/ON_PolylineCurve.h"
#include "file3dm/ON_RevSurface.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineSurface.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest distance allowed between a converted shape and its formula, in model units.
constexpr double kTol = 1e-9;

// Makes a repeatable identifier from a small number, so a test can find a record again after a
// save: Id(3) has Data1 = 0x1003. Different numbers give different identifiers.
ON_UUID Id(int n) {
    ON_UUID id;
    id.Data1 = 0x1000u + uint32_t(n);
    id.Data2 = 0x77;
    id.Data4[7] = 1;
    return id;
}

// Appends a record whose identifier is Id(n), so n must not repeat within a model. The layer is a
// position in the layer table, which AddLayer fills in call order.
void AddObject(ONX_Model& model, std::shared_ptr<ON_Object> object, const char16_t* name, int layer, int n) {
    ONX_ModelObject item;
    item.m_object = std::move(object);
    item.m_attributes.m_uuid = Id(n);
    item.m_attributes.m_name = name;
    item.m_attributes.m_layer_index = layer;
    model.m_object_table.push_back(std::move(item));
}

// The order of calls fixes the layer numbers: the first layer gets 0, the next 1, and so on.
void AddLayer(ONX_Model& model, const char16_t* name, ON_Color color, bool visible = true,
              bool locked = false) {
    auto layer = std::make_shared<ON_Layer>();
    layer->m_name = name;
    layer->m_color = color;
    layer->m_bVisible = visible;
    layer->m_bLocked = locked;
    // The table size is read before the layer is appended, so it equals the position the layer is
    // about to take.
    layer->m_layer_index = int(model.m_layer_table.size());
    // Starting at 900 keeps layer identifiers apart from the small numbers the tests give to
    // objects.
    layer->m_layer_id = Id(900 + int(model.m_layer_table.size()));
    model.m_layer_table.push_back(layer);
}

// The arc lies in its default plane moved to the centre. Its parameter range equals its angle
// range, so a parameter is the angle in radians.
std::shared_ptr<ON_ArcCurve> MakeArc(ON_3dPoint centre, double radius, double a0, double a1) {
    auto arc = std::make_shared<ON_ArcCurve>();
    arc->m_arc.plane.origin = centre;
    arc->m_arc.radius = radius;
    arc->m_arc.m_angle = ON_Interval(a0, a1);
    arc->m_t = ON_Interval(a0, a1);
    return arc;
}

// A rational quadratic quarter circle of radius 1 about the origin.
std::shared_ptr<ON_NurbsCurve> QuarterCircle() {
    auto c = std::make_shared<ON_NurbsCurve>(3, true, 3, 3);
    // The middle weight of a quarter circle is cos 45°. The control points are stored already
    // multiplied by their weight, so (w, w, 0, w) stands for the point (1, 1, 0), where the end
    // tangents meet.
    const double w = std::sqrt(0.5);
    const double cvs[3][4] = {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            c->CV(i)[k] = cvs[i][k];
    // A 3DM knot vector has order + point count - 2 entries, here 3 + 3 - 2 = 4, without the extra
    // knot at each end that other conventions add.
    c->m_knot = {0, 0, 1, 1};
    return c;
}

// The model every shape test opens.
ONX_Model ShapesModel() {
    // Holds nine objects with identifiers Id(1) to Id(9) on three layers. Tests count on these
    // numbers, names and layers, so an addition here changes the expected counts in several of
    // them.
    ONX_Model model;
    model.m_settings.m_ModelUnitsAndTolerances.m_unit_system = int(ON_LengthUnitSystem_Type::Millimeters);
    AddLayer(model, u"Curves", ON_Color::FromRgb(255, 0, 0));
    AddLayer(model, u"Hidden", ON_Color::FromRgb(0, 0, 255), false);
    AddLayer(model, u"Locked", ON_Color::FromRgb(0, 255, 0), true, true);
    AddObject(model, std::make_shared<ON_Point>(ON_3dPoint{1.5, -2, 7}), u"point", 0, 1);
    AddObject(model, std::make_shared<ON_LineCurve>(ON_3dPoint{0, 0, 0}, ON_3dPoint{3, 4, 0}), u"line", 0, 2);
    AddObject(model, MakeArc({1, 2, 3}, 2.0, 0.3, 2.5), u"arc", 0, 3);
    AddObject(model, MakeArc({0, 0, 0}, 1.5, 0.0, 2 * kPi), u"circle", 0, 4);
    AddObject(model, QuarterCircle(), u"rational", 0, 5);
    auto polyline = std::make_shared<ON_PolylineCurve>();
    polyline->m_pline = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 2, 1}};
    // One parameter per point, with uneven steps of 1, 2 and 3, so that a conversion can't pass by
    // assuming unit steps.
    polyline->m_t = {0, 1, 3, 6};
    AddObject(model, polyline, u"polyline", 0, 6);
    auto poly = std::make_shared<ON_PolyCurve>();
    // The line runs from (-1,0,0) to (1,0,0) and the half circle leads from there back to the
    // start, so the polycurve is closed.
    poly->Append(std::make_unique<ON_LineCurve>(ON_3dPoint{-1, 0, 0}, ON_3dPoint{1, 0, 0}));
    std::shared_ptr<ON_ArcCurve> arc = MakeArc({0, 0, 0}, 1.0, 0.0, kPi);
    // Duplicate gives a pointer to a more general type, while Append takes ownership of a curve.
    // The cast is valid because the copy has the type of its source, an arc curve.
    poly->Append(std::unique_ptr<ON_Curve>(static_cast<ON_Curve*>(arc->Duplicate().release())));
    AddObject(model, poly, u"polycurve", 0, 7);
    auto plane = std::make_shared<ON_PlaneSurface>();
    // The parameter ranges differ from the extents on purpose: the real size is 4 by 2, so taking
    // the domain for the size would give a 10 by 2 sheet.
    plane->m_domain[0] = ON_Interval(0, 10);
    plane->m_domain[1] = ON_Interval(-1, 1);
    plane->m_extents[0] = ON_Interval(0, 4);
    plane->m_extents[1] = ON_Interval(0, 2);
    AddObject(model, plane, u"plane", 1, 8);
    auto sphere = std::make_shared<ON_RevSurface>();
    sphere->m_curve = std::make_unique<ON_ArcCurve>(*MakeArc({0, 0, 0}, 2.0, -kPi / 2, kPi / 2));
    // The profile in the x-z plane.
    auto* profile = static_cast<ON_ArcCurve*>(sphere->m_curve.get());
    // With the plane's y axis turned to world z, the arc angle becomes a latitude: angle a gives
    // (2 cos a, 0, 2 sin a), from the south pole to the north pole. The z axis is set to match, as
    // x cross z is -y.
    profile->m_arc.plane.yaxis = {0, 0, 1};
    profile->m_arc.plane.zaxis = {0, -1, 0};
    // Turning the half circle about the z axis sweeps out the sphere. The turning angle keeps its
    // default, and the shape test expects points all the way round.
    sphere->m_axis = ON_Line{{0, 0, 0}, {0, 0, 1}};
    AddObject(model, sphere, u"sphere", 2, 9);
    return model;
}

Point3d P(double x, double y, double z) {
    return Point3d(x, y, z);
}

} // namespace

// Writes the model to a real file and opens it, so the archive code and the conversion are tested
// together. Shapes are checked against points computed from formulas, not against the records.
TEST_F(Document3dmTest, OpenMakesEveryKindWithItsExactShape) {
    TempFolder folder;
    ONX_Model model = ShapesModel();
    ASSERT_TRUE(model.Write(folder.File("shapes.3dm")));
    Read3dmReport report;
    std::vector<Read3dmStyle> styles;
    Read3dmResults results;
    results.report = &report;
    results.styles = &styles;
    ASSERT_TRUE(Read3dmFile(folder.WFile("shapes.3dm"), false, results)) << report.error;
    EXPECT_EQ(report.unconvertedObjects, 0);
    // One document object for each record of ShapesModel; the polyline and the polycurve stay
    // single objects with several segments.
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), 9u);
    EXPECT_EQ(GetGeometryDatabase()->GetUnits(), 1); // millimetres
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_EQ(styles[0].name, u"Curves");
    EXPECT_EQ(styles[0].color, 0xFF0000u);
    EXPECT_EQ(styles[1].color, 0x0000FFu);
    EXPECT_EQ(GetStyleCount(), 3);

    auto* point = dynamic_cast<PointObject*>(FindByName(u"point"));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetPoint(), P(1.5, -2, 7));
    // The identifier of the record becomes that of the document object, which lets a later save
    // match the two again.
    EXPECT_EQ(point->GetId(), GuidFromOnUuid(Id(1)));

    // A curve to look up by name, its expected segment count and points that must lie on it.
    struct CurveCase {
        const char16_t* name;
        size_t segments;
        std::vector<Point3d> on;
    };
    std::vector<CurveCase> cases = {
        {u"line", 1, {P(0, 0, 0), P(1.5, 2, 0), P(3, 4, 0)}},
        {u"arc", 1, {}},
        {u"circle", 1, {}},
        {u"rational", 1, {}},
        {u"polyline", 3, {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(1, 2, 0), P(2.5, 2, 0.5), P(4, 2, 1)}},
        {u"polycurve", 2, {P(-1, 0, 0), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(-1, 0, 0)}},
    };
    // Fills the empty point lists by index, so the arc, circle and rational entries must stay at
    // positions 1, 2 and 3 of the table. Eleven points run from one end to the other.
    for (int k = 0; k <= 10; ++k) {
        // Covers the arc's range from 0.3 to 2.5: k = 5 gives 1.4 and k = 10 gives 2.5.
        const double a = 0.3 + 2.2 * k / 10;
        cases[1].on.push_back(P(1 + 2 * std::cos(a), 2 + 2 * std::sin(a), 3));
        const double b = 2 * kPi * k / 10;
        cases[2].on.push_back(P(1.5 * std::cos(b), 1.5 * std::sin(b), 0));
        // The quarter circle is checked against the true circle, which holds just when the weights
        // survive the conversion.
        const double c = 0.5 * kPi * k / 10;
        cases[3].on.push_back(P(std::cos(c), std::sin(c), 0));
    }
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        auto* curve = dynamic_cast<Curve*>(FindByName(c.name));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetSegmentCount(), c.segments);
        for (const Point3d& p : c.on)
            EXPECT_LE(DistanceToCurveObject(curve, p), kTol) << p.x << " " << p.y << " " << p.z;
    }
    // Points off the arc are not on it: the check above has teeth.
    EXPECT_GT(DistanceToCurveObject(dynamic_cast<Curve*>(FindByName(u"arc")), P(1, 2, 3)), 1.0);

    auto* plane = dynamic_cast<BRep*>(FindByName(u"plane"));
    ASSERT_NE(plane, nullptr);
    // The corners come from the extents 4 and 2 and not from the parameter ranges of the record.
    for (const Point3d& p : {P(0, 0, 0), P(4, 0, 0), P(4, 2, 0), P(0, 2, 0)})
        EXPECT_LE(DistanceToVertex(plane, p), kTol);
    EXPECT_TRUE(plane->IsHidden()); // on the hidden layer

    auto* sphere = dynamic_cast<BRep*>(FindByName(u"sphere"));
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(sphere->IsLocked()); // on the locked layer
    // Latitudes on both sides of the equator and longitudes in all four quadrants, each turned
    // into a point at distance 2 from the origin.
    for (double lat : {-1.2, -0.4, 0.0, 0.9})
        for (double lon : {0.1, 1.7, 3.9, 5.5}) {
            Point3d p(2 * std::cos(lat) * std::cos(lon), 2 * std::cos(lat) * std::sin(lon),
                      2 * std::sin(lat));
            EXPECT_LE(DistanceToBRep(sphere, p), kTol) << lat << " " << lon;
        }
}

TEST(Convert3dm, SurfaceOfRevolutionMapsParametersExactly) {
    // S(angle, t) of the record equals the kernel surface at the mapped parameters.
    ON_RevSurface rev;
    // A profile of radius 3 in the x-z plane whose parameter runs from 5 to 9 while its angle runs
    // from -1.0 to 1.2. Since the ranges differ, mixing up parameter and angle gives a wrong
    // point.
    auto profile = std::make_unique<ON_ArcCurve>();
    profile->m_arc.plane.origin = {0, 0, 0};
    profile->m_arc.plane.xaxis = {1, 0, 0};
    profile->m_arc.plane.yaxis = {0, 0, 1};
    profile->m_arc.radius = 3.0;
    profile->m_arc.m_angle = ON_Interval(-1.0, 1.2);
    profile->m_t = ON_Interval(5, 9);
    rev.m_curve = std::move(profile);
    rev.m_axis = ON_Line{{0, 0, 0}, {0, 0, 2}};
    // A part turn from 0.2 to 5.0, spread over the parameters -2 to 3.
    rev.m_angle = ON_Interval(0.2, 5.0);
    rev.m_t = ON_Interval(-2, 3);
    // Transposing swaps which surface direction is the turn and which the profile; the points must
    // stay the same.
    for (bool transposed : {false, true}) {
        rev.m_bTransposed = transposed;
        SurfaceParameterMap map;
        // The caller owns the returned surface. The map is filled in the same call and belongs to
        // this surface, so both are made anew in each round.
        std::unique_ptr<IwBSplineSurface> s(SurfaceFromOnSurface(rev, &map));
        ASSERT_NE(s, nullptr);
        for (double fs : {0.0, 0.13, 0.5, 0.77, 1.0})
            for (double ft : {0.0, 0.31, 0.66, 1.0}) {
                // Turns fractions into parameters of the record, sa for the turn and tt for the
                // profile. For fs = 0.5 and ft = 1.0 they are 0.5 and 9.
                const double sa = -2 + 5 * fs, tt = 5 + 4 * ft;
                // The same fractions as angles: fs = 0.5 gives 0.2 + 2.4 = 2.6, and ft = 1.0 gives
                // 1.2, the end of the profile.
                const double angle = 0.2 + 4.8 * fs, lat = -1.0 + 2.2 * ft;
                IwPoint3d got;
                // The map takes a record parameter to a kernel parameter, separately for u and v.
                // When transposed, the profile parameter goes into u and the turn into v.
                IwPoint2d uv = transposed ? IwPoint2d(map.u.Map(tt), map.v.Map(sa))
                                          : IwPoint2d(map.u.Map(sa), map.v.Map(tt));
                ASSERT_EQ(s->EvaluatePoint(uv, got), IW_SUCCESS);
                // The distance from the axis at this latitude; the turn then spreads it over x and
                // y.
                const double r = 3 * std::cos(lat);
                EXPECT_NEAR(got.x, r * std::cos(angle), kTol);
                EXPECT_NEAR(got.y, r * std::sin(angle), kTol);
                EXPECT_NEAR(got.z, 3 * std::sin(lat), kTol);
            }
    }
}

// Tests both sides of the limit: degree 28 still converts, and degree 29 gives a null pointer
// instead of a curve.
TEST(Convert3dm, DegreeLimitOfCurves) {
    struct Case {
        int degree;
        bool converted;
    };
    for (Case c : {Case{1, true}, Case{28, true}, Case{29, false}}) {
        SCOPED_TRACE(c.degree);
        // As many control points as the order, so the curve is a single Bézier span and needs no
        // inner knots.
        ON_NurbsCurve curve(3, false, c.degree + 1, c.degree + 1);
        for (int i = 0; i <= c.degree; ++i) {
            curve.CV(i)[0] = i;
            curve.CV(i)[1] = (i % 3) * 0.5;
            curve.CV(i)[2] = 0;
        }
        // Order + point count - 2 is 2 * degree here. Degree 28 has 56 knots, the first 28 at 0
        // and the other 28 at 1.
        curve.m_knot.assign(size_t(2 * c.degree), 0.0);
        for (int i = c.degree; i < 2 * c.degree; ++i)
            curve.m_knot[size_t(i)] = 1.0;
        std::unique_ptr<IwBSplineCurve> k(CurveFromOnNurbsCurve(curve));
        EXPECT_EQ(k != nullptr, c.converted);
    }
}

TEST(Convert3dm, UnclampedCurveKeepsItsShape) {
    // A uniform cubic with unclamped knots: the kernel curve is clamped but runs through the same points.
    ON_NurbsCurve curve(3, false, 4, 6);
    const double cvs[6][3] = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}, {7, 4, 0}, {8, 0, 1}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            curve.CV(i)[k] = cvs[i][k];
    // Eight knots for order 4 and six points. The curve is defined from the third knot to the
    // third last, 0 to 3, and the knots outside that range still shape its ends.
    curve.m_knot = {-2, -1, 0, 1, 2, 3, 4, 5};
    std::unique_ptr<IwBSplineCurve> k(CurveFromOnNurbsCurve(curve));
    ASSERT_NE(k, nullptr);
    EXPECT_NEAR(k->GetNaturalInterval().GetMin(), 0.0, 1e-12);
    EXPECT_NEAR(k->GetNaturalInterval().GetMax(), 3.0, 1e-12);
    for (double t : {0.0, 0.4, 1.0, 1.7, 2.5, 3.0}) {
        // The record's own evaluation is the reference. Comparing at equal t shows that the
        // parameters are kept along with the shape.
        ON_3dPoint want = curve.PointAt(t);
        IwPoint3d got;
        ASSERT_EQ(k->EvaluatePoint(t, got), IW_SUCCESS);
        EXPECT_NEAR(got.x, want.x, kTol);
        EXPECT_NEAR(got.y, want.y, kTol);
        EXPECT_NEAR(got.z, want.z, kTol);
    }
}

TEST_F(Document3dmTest, PolylineWithZeroLengthSegmentGivesSeparateLines) {
    TempFolder folder;
    ONX_Model model;
    AddLayer(model, u"Default", ON_Color());
    auto polyline = std::make_shared<ON_PolylineCurve>();
    // The second and third points coincide, so the middle segment has no length although its
    // parameters go from 1 to 2.
    polyline->m_pline = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    polyline->m_t = {0, 1, 2, 3};
    AddObject(model, polyline, u"broken", 0, 1);
    ASSERT_TRUE(model.Write(folder.File("broken.3dm")));
    Read3dmReport report;
    Read3dmResults results;
    results.report = &report;
    ASSERT_TRUE(Read3dmFile(folder.WFile("broken.3dm"), false, results));
    // The two real segments become two objects, since the one record cannot be kept as a single
    // chain; the message checked below tells the user.
    ASSERT_EQ(GetGeometryDatabase()->GetObjects().size(), 2u);
    for (const auto& o : GetGeometryDatabase()->GetObjects())
        EXPECT_EQ(dynamic_cast<Curve*>(o.Get())->GetSegmentCount(), 1u);
    EXPECT_FALSE(report.messages.empty());
}

TEST_F(Document3dmTest, UnconvertedObjectsAreCountedAndSavedBack) {
    TempFolder folder;
    ONX_Model model = ShapesModel();
    // A record of a class this program does not represent (its bytes are kept as read).
    auto mesh = std::make_shared<ON_UnknownObject>();
    // The record carries a class identifier and a mesh type, but its content is plain bytes that
    // the test later compares one by one.
    mesh->m_class_uuid = ON_UUID::Parse("4ED7D4E4-E947-11D3-BFE5-0010830122F0");
    mesh->m_object_type = ON_ObjectType_Type::Mesh;
    mesh->m_data = {1, 2, 3, 4, 5, 6, 7, 8};
    AddObject(model, mesh, u"mesh", 0, 50);
    // A curve that cannot be converted: degree 29.
    auto high = std::make_shared<ON_NurbsCurve>(3, false, 30, 30);
    for (int i = 0; i < 30; ++i)
        high->CV(i)[0] = i;
    high->m_knot.assign(58, 0.0);
    for (int i = 29; i < 58; ++i)
        high->m_knot[size_t(i)] = 1.0;
    AddObject(model, high, u"high", 0, 51);
    ASSERT_TRUE(model.Write(folder.File("mixed.3dm")));

    Read3dmReport report;
    Read3dmResults results;
    results.report = &report;
    ASSERT_TRUE(Read3dmFile(folder.WFile("mixed.3dm"), false, results));
    // The two extra records are counted, while the nine convertible ones still arrive.
    EXPECT_EQ(report.unconvertedObjects, 2);
    EXPECT_EQ(GetGeometryDatabase()->GetObjects().size(), 9u);

    // Saved unchanged, the file holds every record again: the converted ones and the two kept ones.
    ASSERT_TRUE(Write3dmFile(folder.WFile("saved.3dm")));
    // The archive model is read directly, without the document reader, because the test has to see
    // the raw records, including those that never became objects.
    ONX_Model saved;
    ASSERT_TRUE(saved.Read(folder.File("saved.3dm")));
    // Nine converted records and two kept ones.
    ASSERT_EQ(saved.m_object_table.size(), 11u);
    int kept = 0;
    for (const ONX_ModelObject& o : saved.m_object_table) {
        if (o.m_attributes.m_uuid == Id(50)) {
            auto* unknown = dynamic_cast<const ON_UnknownObject*>(o.m_object.get());
            ASSERT_NE(unknown, nullptr);
            EXPECT_EQ(unknown->m_data, mesh->m_data);
            ++kept;
        }
        if (o.m_attributes.m_uuid == Id(51)) {
            auto* curve = dynamic_cast<const ON_NurbsCurve*>(o.m_object.get());
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->Degree(), 29);
            ++kept;
        }
        // Unchanged converted objects go back as the records they were read from.
        if (o.m_attributes.m_uuid == Id(3)) {
            EXPECT_NE(dynamic_cast<const ON_ArcCurve*>(o.m_object.get()), nullptr);
        }
    }
    // The checks in the loop run just for identifiers that are found, so this count catches a
    // record that is missing altogether.
    EXPECT_EQ(kept, 2);
}

// Imports the same millimetre file twice into a document in inches, once with scaling and once
// with the numbers taken as they are.
TEST_F(Document3dmTest, ImportScalesToTheDocumentUnitsWhenAsked) {
    TempFolder folder;
    ONX_Model model = ShapesModel(); // millimetres
    ASSERT_TRUE(model.Write(folder.File("mm.3dm")));
    struct Case {
        bool scale;
        double factor;
    };
    // One inch is 25.4 mm, so the point's z of 7 becomes 7 / 25.4, about 0.2756, with scaling and
    // stays 7 without.
    for (Case c : {Case{true, 1 / 25.4}, Case{false, 1.0}}) {
        SCOPED_TRACE(c.scale);
        ResetDocument();
        // Must follow ResetDocument, which sets the units back to 1.
        GetGeometryDatabase()->SetUnits(5, 0); // inches
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        Read3dmResults results;
        results.objects = &objects;
        results.scaleToDocumentUnits = c.scale;
        ASSERT_TRUE(Read3dmFile(folder.WFile("mm.3dm"), true, results));
        EXPECT_EQ(objects.size(), 9u);
        EXPECT_EQ(GetGeometryDatabase()->GetUnits(), 5); // import keeps the document's units
        auto* point = dynamic_cast<PointObject*>(FindByName(u"point"));
        ASSERT_NE(point, nullptr);
        EXPECT_NEAR(point->GetPoint().z, 7 * c.factor, 1e-12);
        EXPECT_TRUE(point->IsSelected()); // imported objects come selected
        auto* line = dynamic_cast<Curve*>(FindByName(u"line"));
        // The far end of the line, (3, 4, 0) in the file, must be scaled in all coordinates and
        // not just moved.
        EXPECT_LE(DistanceToCurveObject(line, P(3 * c.factor, 4 * c.factor, 0)), kTol);
        auto* plane = dynamic_cast<BRep*>(FindByName(u"plane"));
        EXPECT_LE(DistanceToVertex(plane, P(4 * c.factor, 2 * c.factor, 0)), kTol);
    }
}

TEST_F(Document3dmTest, OpenTakesLayersAsNamedStylesAndTheCurrentLayer) {
    TempFolder folder;
    ONX_Model model = ShapesModel();
    // The last of the three layers is chosen, so that a current style left at a first or default
    // position fails the test.
    model.m_settings.m_current_layer_index = 2;
    ASSERT_TRUE(model.Write(folder.File("styles.3dm")));
    ASSERT_TRUE(Read3dmFile(folder.WFile("styles.3dm"), false));
    ASSERT_EQ(GetStyleList().GetCount(), 3u);
    const char16_t* names[] = {u"Curves", u"Hidden", u"Locked"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        platform::WString name;
        GetStyleName(i, name);
        EXPECT_EQ(name, names[i]);
    }
    EXPECT_EQ(GetStyleColor(std::uint32_t(2)) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(GetCurrentStyleIndex(), 2u);
}

TEST_F(Document3dmTest, ImportMergesTheFileStylesIntoTheTable) {
    TempFolder folder;
    ASSERT_TRUE(ShapesModel().Write(folder.File("styles.3dm")));
    // The document already has the file's first style and one of its own.
    StyleVector table;
    // "Curves" matches the file's first layer in both name and colour but sits at index 1 here.
    // The file's layer 0 must therefore lead to style 1, which a plain copy of layer numbers would
    // miss.
    for (auto [color, name] :
         {std::pair<std::uint32_t, const char16_t*>{0x123456, u"Mine"}, {0xFF0000, u"Curves"}}) {
        ComPtr<ObjectStyle> s = NewObjectStyle();
        s->SetColor(color);
        s->SetName(name);
        table.push_back(s);
    }
    // GetStyles returns a reference, so the assignment replaces the document's whole table,
    // including the style set by the reset.
    GetStyleList().GetStyles() = table;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    Read3dmResults results;
    results.objects = &objects;
    ASSERT_TRUE(Read3dmFile(folder.WFile("styles.3dm"), true, results));
    ASSERT_EQ(GetStyleList().GetCount(), 4u); // Mine, Curves, Hidden, Locked
    platform::WString name;
    // Looks styles up by name, because their indices in the merged table differ from the layer
    // numbers in the file.
    GetStyleName(std::uint32_t(FindByName(u"line")->GetStyleIndex()), name);
    EXPECT_EQ(name, u"Curves");
    GetStyleName(std::uint32_t(FindByName(u"sphere")->GetStyleIndex()), name);
    EXPECT_EQ(name, u"Locked");
}

// Three cases with a single plain layer: a file with this program's creation text gets the default
// styles, the same file with a mark on its layer keeps its one style, and a file without the text
// keeps it too.
TEST_F(Document3dmTest, OwnFilesWithOnlyThePlaceholderStyleGetTheDefaults) {
    struct Case {
        bool own;
        bool marked;
        bool defaults;
    };
    for (Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.own) + std::to_string(c.marked));
        ResetDocument();
        TempFolder folder;
        ONX_Model model;
        // This start section text is what tells the program's own files from others in this test.
        if (c.own)
            model.m_sStartSectionComment = u"Archive created by Vyn version 0.1";
        AddLayer(model, u"Default", ON_Color());
        // The mark is user data attached to the layer, so it travels in the file with the layer.
        if (c.marked)
            SetFlagsUserData(*model.m_layer_table[0], kFlagsUserData_KeepDefaultStyle);
        ASSERT_TRUE(model.Write(folder.File("one.3dm")));
        ASSERT_TRUE(Read3dmFile(folder.WFile("one.3dm"), false));
        // Any count other than one is taken to mean that the defaults were loaded; the test does
        // not depend on how many there are.
        EXPECT_EQ(GetStyleList().GetCount() != 1, c.defaults);
    }
}

TEST_F(Document3dmTest, SolidsWrittenAsOuterShellAndCavitiesAreJoined) {
    ParamPlane frame = MakeWorldFrame();
    // The three boxes are held by smart pointers and not added to the document, so they outlive
    // the reset in each round.
    CComClassPtr<BRep> outer(CreateBoxObject(frame, 10, 10, 10));
    ParamPlane inner = frame;
    // The outer box spans 0 to 10 on each axis, this cavity 2 to 4 and the next 6 to 8. Both lie
    // inside the outer box and do not touch each other.
    inner.origin = Point3d(2, 2, 2);
    CComClassPtr<BRep> cavityA(CreateBoxObject(inner, 2, 2, 2));
    inner.origin = Point3d(6, 6, 6);
    CComClassPtr<BRep> cavityB(CreateBoxObject(inner, 2, 2, 2));
    // The same number is given to the outer shell's record below, so the cavities refer to their
    // solid by its identifier.
    const ON_UUID solidId = Id(77);
    // Makes a new record on each call, because the user data set on it differs between shells and
    // must not carry over to the next round.
    auto shell = [&](BRep* b) {
        return std::shared_ptr<ON_Object>(OnBrepFromKernelBrep(b->GetIwBrep()).release());
    };
    struct Case {
        const char* what;
        std::vector<int> order; // 0 outer, 1 and 2 the cavities
        size_t objects;
    };
    // The order of records must not matter. In the last case the outer shell announces two
    // cavities but one is in the file, so nothing is joined and both records stay separate
    // objects.
    for (const Case& c : {Case{"outer first", {0, 1, 2}, 1}, Case{"cavities first", {2, 1, 0}, 1},
                          Case{"one cavity missing", {1, 0}, 2}}) {
        SCOPED_TRACE(c.what);
        ResetDocument();
        TempFolder folder;
        ONX_Model model;
        AddLayer(model, u"Default", ON_Color());
        for (int k : c.order) {
            std::shared_ptr<ON_Object> record =
                shell(k == 0 ? outer.Get() : (k == 1 ? cavityA.Get() : cavityB.Get()));
            // The outer shell carries the number of cavities to expect, and a cavity carries the
            // identifier of its solid; the reader needs both to know when a solid is complete.
            if (k == 0)
                SetOuterShellUserData(*record, 2);
            else
                SetCavityUserData(*record, solidId);
            AddObject(model, record, k == 0 ? u"solid" : u"cavity", 0, k == 0 ? 77 : 80 + k);
        }
        ASSERT_TRUE(model.Write(folder.File("cavities.3dm")));
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        ASSERT_TRUE(Read3dmFile(folder.WFile("cavities.3dm"), false, results)) << report.error;
        ASSERT_EQ(GetGeometryDatabase()->GetObjects().size(), c.objects);
        if (c.objects == 1) {
            auto* solid = dynamic_cast<BRep*>(GetGeometryDatabase()->GetObjects()[0].Get());
            ASSERT_NE(solid, nullptr);
            // The joined solid keeps the identifier of the outer shell, not that of a cavity.
            EXPECT_EQ(solid->GetId(), GuidFromOnUuid(solidId));
            // Three boxes with six faces each.
            EXPECT_EQ(solid->GetIwBrep()->GetFaceCount(), 18u);
            IwTArray<IwRegion*> regions;
            // Regions are the parts of space that the faces divide. Leaving out the infinite one
            // and the voids leaves the material, which must be a single region.
            solid->GetIwBrep()->GetRegions(regions);
            size_t solids = 0;
            for (IwRegion* r : regions)
                if (!r->IsInfiniteRegion() && !r->IsVoid()) {
                    ++solids;
                    IwTArray<IwShell*> shells;
                    r->GetShells(shells);
                    EXPECT_EQ(shells.GetSize(), 3u); // the outer shell and both cavities bound it
                }
            EXPECT_EQ(solids, 1u);
            // Saved as one B-rep and opened again: still one solid bounded by three shells.
            ASSERT_TRUE(Write3dmFile(folder.WFile("joined.3dm")));
            // Empties the document so that the object found next can only come from the file. The
            // pointer solid must not be used after this.
            ResetDocument();
            ASSERT_TRUE(Read3dmFile(folder.WFile("joined.3dm"), false));
            ASSERT_EQ(GetGeometryDatabase()->GetObjects().size(), 1u);
            auto* again = dynamic_cast<BRep*>(GetGeometryDatabase()->GetObjects()[0].Get());
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->GetIwBrep()->GetFaceCount(), 18u);
            EXPECT_TRUE(again->GetIwBrep()->IsManifoldSolid());
            again->GetIwBrep()->GetRegions(regions);
            // Stays 0 when no material region is found, so the check after the loop also fails in
            // that case.
            size_t bounded = 0;
            for (IwRegion* r : regions)
                if (!r->IsInfiniteRegion() && !r->IsVoid()) {
                    IwTArray<IwShell*> shells;
                    r->GetShells(shells);
                    bounded = shells.GetSize();
                }
            EXPECT_EQ(bounded, 3u);
        }
    }
}
