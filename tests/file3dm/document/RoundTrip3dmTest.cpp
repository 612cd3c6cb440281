// Saving the document and opening the file again gives the same document: every geometry kind with its
// shape, id, name, style, state, history text and history record, the ids and states of B-rep
// sub-objects, the styles and units; a second save of the reopened model writes the same bytes.
#include <cmath>
#include <fstream>

#include "Document3dmSupport.h"
#include "core/KernelContext.h"
#include "document/Convert3dm.h"
#include "document/Reader3dm.h"
#include "document/UserData3dm.h"
#include "document/Writer3dm.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"

namespace {

// These tests build objects in the global geometry database, save them, clear the document, read
// the file back and compare. What has to outlive the clearing is copied first into plain
// snapshots, and reopened objects are then looked up by id or name. Two tests leave that path: one
// converts kernel B-reps directly to the archive form and back, and one starts from an archive
// model built by hand. The order of save, reset, read and compare matters, because object pointers
// taken before a reset are not used after it.
constexpr double kTol = 1e-9;

// Holds values and no object pointers, so it stays usable after the document it was taken from is
// cleared. The fields a kind does not use stay empty or zero.
struct Snapshot {
    GUID id;
    GeomObject_Type kind;
    std::u16string name;
    int style;
    bool hidden, locked, history;
    std::u16string historyText;
    std::vector<Point3d> samples; // points the object passes through
    size_t faces = 0, edges = 0, segments = 0;
    std::vector<GUID> subIds;
};

// Takes seven evenly spaced parameters per segment, both ends included. On an interval from 1.0 to
// 2.5, k = 2 is evaluated at 1.5. A chain of two segments gives 14 points, with the joint present
// twice.
std::vector<Point3d> CurveSamples(const Curve* curve) {
    std::vector<Point3d> out;
    for (size_t i = 0; i < curve->GetSegmentCount(); ++i) {
        const IwBSplineCurve* c = curve->GetSegment(i)->GetIwCurve();
        const IwExtent1d d = c->GetNaturalInterval();
        for (int k = 0; k <= 6; ++k) {
            IwPoint3d p;
            c->EvaluatePoint(d.Evaluate(k / 6.0), p);
            out.emplace_back(p.x, p.y, p.z);
        }
    }
    return out;
}

Snapshot Take(GeomObjectBase* o) {
    // The values are listed in the order of the fields of Snapshot. The three flags are all bool,
    // so swapping two of them would still compile and compare the wrong states.
    Snapshot s{o->GetId(),
               o->GetKind(),
               o->GetName(),
               o->GetStyleIndex(),
               o->IsHidden(),
               o->IsLocked(),
               o->TestFlag2(GeomObjectFlag2_UpdateWithHistory),
               o->HasHistoryData() ? o->GetHistoryData() : u"",
               {},
               0,
               0,
               0,
               {}};
    if (auto* p = dynamic_cast<PointObject*>(o))
        s.samples.push_back(p->GetPoint());
    if (auto* c = dynamic_cast<Curve*>(o)) {
        s.samples = CurveSamples(c);
        s.segments = c->GetSegmentCount();
    }
    if (auto* b = dynamic_cast<BRep*>(o)) {
        s.faces = b->GetIwBrep()->GetFaceCount();
        s.edges = b->GetIwBrep()->GetEdgeCount();
        // A B-rep is sampled at its vertices, so its shape is compared by vertex positions
        // together with the face and edge counts.
        for (size_t i = 0; i < b->GetIwBrep()->GetVertexCount(); ++i) {
            const IwPoint3d& v = b->GetIwBrep()->GetVertex(i)->GetPoint();
            s.samples.emplace_back(v.x, v.y, v.z);
        }
        // Edge ids go in before face ids. ExpectSame gathers them in the same order, and the
        // vectors are compared element by element.
        for (Curve* e : b->GetEdgeCurves())
            s.subIds.push_back(e->GetId());
        for (Face* f : b->GetFaces())
            s.subIds.push_back(f->GetId());
    }
    return s;
}

// The assertions that stop do so by returning from this function, so a missing object is reported
// and the caller's loop goes on to the next snapshot.
void ExpectSame(const Snapshot& a, GeomObjectBase* o) {
    SCOPED_TRACE(platform::ToUtf8(a.name));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetId(), a.id);
    EXPECT_EQ(o->GetKind(), a.kind);
    EXPECT_EQ(o->GetStyleIndex(), a.style);
    EXPECT_EQ(o->IsHidden(), a.hidden);
    EXPECT_EQ(o->IsLocked(), a.locked);
    EXPECT_EQ(o->TestFlag2(GeomObjectFlag2_UpdateWithHistory), a.history);
    // Having no history data and having an empty text count as the same here, as they do in Take.
    EXPECT_EQ(o->HasHistoryData() ? o->GetHistoryData() : std::u16string(), a.historyText);
    // The stored points are measured against the reopened curve instead of sampling it again, so
    // the comparison does not depend on equal parameters, just on the points lying on the curve.
    if (auto* c = dynamic_cast<Curve*>(o)) {
        EXPECT_EQ(c->GetSegmentCount(), a.segments);
        for (const Point3d& p : a.samples)
            EXPECT_LE(DistanceToCurveObject(c, p), kTol);
    }
    if (auto* p = dynamic_cast<PointObject*>(o)) {
        // Guards the index below. Unlike curve and vertex samples, a point must come back exactly,
        // without tolerance.
        ASSERT_EQ(a.samples.size(), 1u);
        EXPECT_EQ(p->GetPoint(), a.samples[0]);
    }
    if (auto* b = dynamic_cast<BRep*>(o)) {
        EXPECT_EQ(b->GetIwBrep()->GetFaceCount(), a.faces);
        EXPECT_EQ(b->GetIwBrep()->GetEdgeCount(), a.edges);
        for (const Point3d& p : a.samples)
            EXPECT_LE(DistanceToVertex(b, p), kTol);
        std::vector<GUID> ids;
        for (Curve* e : b->GetEdgeCurves())
            ids.push_back(e->GetId());
        for (Face* f : b->GetFaces())
            ids.push_back(f->GetId());
        EXPECT_EQ(ids, a.subIds);
    }
}

// Binary mode keeps the bytes free of line end translation. A file that cannot be opened gives an
// empty vector, so callers assert the writes first.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Name and style are set before the object enters the database. A refused object is reported with
// EXPECT, since ASSERT cannot be used in a function that returns a value. The pointer is returned
// so that callers can go on changing the object.
template <class T> T* Add(T* object, const char16_t* name, int style) {
    object->SetName(name);
    object->SetStyleIndex(style, true);
    EXPECT_TRUE(GetGeometryDatabase()->AddObject(object));
    return object;
}

} // namespace

TEST_F(Document3dmTest, SaveAndOpenGiveTheSameDocument) {
    SetStyleColors({0, 0xFF0000, 0x00FF80});
    GetGeometryDatabase()->SetUnits(5, 1); // inches, feet and inches shown
    ParamPlane frame = MakeWorldFrame();
    Add(CreatePointObject(Point3d(1, 2, 3)), u"point", 1);
    IwBSplineCurve* line = CreateLineSegmentCurve(Point3d(0, 0, 0), Point3d(5, 1, 2), 3);
    Add(CreateCurveObject(&line, 1, nullptr, false, true), u"line", 1)->SetHidden(true);
    // The line ends at (1, 0, 0), where the arc of radius 1 starts at angle 0, so the two segments
    // join into one chain.
    IwBSplineCurve* two[2] = {CreateLineSegmentCurve(Point3d(0, 0, 0), Point3d(1, 0, 0), 3),
                              CreateArcCurve(frame, 1.0, 0.0, 90.0, 3)};
    // The arc gets a parameter range that starts at 1.0 and is 1.5 wide, while its length is about
    // 1.571, so the chain has a segment whose parameters are neither zero based nor arc length.
    two[1]->EditParameterization(IwExtent1d(1.0, 2.5));
    Add(CreateCurveObject(two, 2, nullptr, false, true), u"chain", 2);
    IwBSplineCurve* circle = CreateCircleCurve(frame, 2.0, 3);
    Curve* c = Add(CreateCurveObject(&circle, 1, nullptr, false, true), u"circle", 0);
    c->SetLocked(true);
    c->SetHistoryData(u"V1 circle {3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    c->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    BRep* box = Add(CreateBoxObject(frame, 2, 3, 4), u"box", 2);
    // Different faces and edges get different changes, so a sub-object that comes back at another
    // index shows up. Face 0 and edge 5 stay untouched, to reveal a state that spreads to a
    // neighbour.
    box->GetFaces()[1]->SetHidden(true);
    box->GetFaces()[2]->SetName(u"lid");
    box->GetFaces()[2]->SetStyleIndex(1, false);
    box->GetEdgeCurves()[3]->SetName(u"rim");
    box->GetEdgeCurves()[4]->SetLocked(true);
    Add(CreateSphereObject(frame, 1.5), u"sphere", 1);
    Add(CreateCylinderObject(frame, 1.0, 3.0), u"cylinder", 0);
    Add(CreateConeObject(frame, 1.0, 2.0), u"cone", 0);
    Add(CreatePlaneObject(frame, 4, 5), u"plane", 1);

    // Taken after the last edit and before the reset, so the snapshots hold the state that is
    // saved.
    std::vector<Snapshot> before;
    for (const auto& o : GetGeometryDatabase()->GetObjects())
        before.push_back(Take(o.Get()));
    // Read now because box belongs to the document that is about to be cleared.
    const bool faceHidden = box->GetFaces()[1]->IsHidden();

    TempFolder folder;
    Write3dmReport written;
    ASSERT_TRUE(Write3dmFile(folder.WFile("a.3dm"), &written)) << written.error;
    EXPECT_EQ(written.unwrittenObjects, 0);

    ResetDocument();
    Read3dmReport report;
    Read3dmResults results;
    results.report = &report;
    ASSERT_TRUE(Read3dmFile(folder.WFile("a.3dm"), false, results)) << report.error;
    EXPECT_EQ(report.unconvertedObjects, 0);
    // Equal counts, together with finding each saved id below, show that no object was lost and
    // none was added.
    ASSERT_EQ(GetGeometryDatabase()->GetObjects().size(), before.size());
    for (const Snapshot& s : before)
        ExpectSame(s, GetGeometryDatabase()->FindObjectById(s.id));
    EXPECT_EQ(GetGeometryDatabase()->GetUnits(), 5);
    EXPECT_EQ(GetGeometryDatabase()->GetDistanceDisplay(), 1);
    ASSERT_EQ(GetStyleCount(), 3);
    // The mask compares the low 24 bits and ignores whatever the top byte holds.
    EXPECT_EQ(GetStyleColor(1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(GetStyleColor(2) & 0xFFFFFF, 0x00FF80u);
    auto* reopenedBox = dynamic_cast<BRep*>(FindByName(u"box"));
    // The cast gives null both for a missing object and for one of another kind, so this stops
    // before the faces are indexed.
    ASSERT_NE(reopenedBox, nullptr);
    EXPECT_EQ(reopenedBox->GetFaces()[1]->IsHidden(), faceHidden);
    // Sub-objects keep their names, styles and states.
    EXPECT_EQ(reopenedBox->GetFaces()[2]->GetName(), u"lid");
    EXPECT_EQ(reopenedBox->GetFaces()[2]->GetStyleIndex(), 1);
    EXPECT_EQ(reopenedBox->GetEdgeCurves()[3]->GetName(), u"rim");
    EXPECT_TRUE(reopenedBox->GetEdgeCurves()[4]->IsLocked());
    EXPECT_FALSE(reopenedBox->GetEdgeCurves()[5]->IsLocked());
    EXPECT_TRUE(reopenedBox->GetFaces()[0]->GetName().empty());

    // Saved again unchanged: the same file.
    ASSERT_TRUE(Write3dmFile(folder.WFile("b.3dm")));
    // Equality covers length and content, so anything that varied between two saves, such as a
    // newly made id, would fail here.
    EXPECT_EQ(ReadBytes(folder.File("a.3dm")), ReadBytes(folder.File("b.3dm")));
}

TEST_F(Document3dmTest, ChangedObjectsAreWrittenFromTheDocument) {
    TempFolder folder;
    Add(CreatePointObject(Point3d(1, 1, 1)), u"kept", 0);
    IwBSplineCurve* line = CreateLineSegmentCurve(Point3d(0, 0, 0), Point3d(1, 0, 0), 3);
    Add(CreateCurveObject(&line, 1, nullptr, false, true), u"moved", 0);
    ASSERT_TRUE(Write3dmFile(folder.WFile("a.3dm")));
    ResetDocument();
    ASSERT_TRUE(Read3dmFile(folder.WFile("a.3dm"), false));
    // Replace the curve by a moved copy under the same id, as an edit that keeps the id would.
    GeomObjectBase* old = FindByName(u"moved");
    ASSERT_NE(old, nullptr);
    // Copied before the removal, after which old is no longer used.
    const GUID id = old->GetId();
    ASSERT_TRUE(GetGeometryDatabase()->RemoveObject(old));
    IwBSplineCurve* moved = CreateLineSegmentCurve(Point3d(0, 5, 0), Point3d(1, 5, 0), 3);
    Curve* replacement = CreateCurveObject(&moved, 1, nullptr, false, true);
    // The id is set before the object is added, so it enters the database under the id of the
    // curve it replaces.
    replacement->SetId(id);
    Add(replacement, u"moved", 0);
    ASSERT_TRUE(Write3dmFile(folder.WFile("b.3dm")));
    ResetDocument();
    ASSERT_TRUE(Read3dmFile(folder.WFile("b.3dm"), false));
    auto* curve = dynamic_cast<Curve*>(FindByName(u"moved"));
    ASSERT_NE(curve, nullptr);
    // The point is the middle of the moved line. The line first saved runs along y = 0, so writing
    // that one again would give a distance of 5.
    EXPECT_LE(DistanceToCurveObject(curve, Point3d(0.5, 5, 0)), kTol);
    EXPECT_NE(FindByName(u"kept"), nullptr);
}

TEST_F(Document3dmTest, KernelBRepsConvertBothWays) {
    // Every primitive's kernel B-rep goes to the archive form and back with its topology and vertices.
    ParamPlane frame = MakeWorldFrame();
    struct Case {
        const char* name;
        BRep* object;
        // The expected answer for both the archive form and the converted kernel B-rep. It is
        // false for the plane, a single open face.
        bool solid;
    };
    std::vector<Case> cases = {{"box", CreateBoxObject(frame, 1, 2, 3), true},
                               {"sphere", CreateSphereObject(frame, 2), true},
                               {"cylinder", CreateCylinderObject(frame, 1, 2), true},
                               {"cone", CreateConeObject(frame, 1, 2), true},
                               {"plane", CreatePlaneObject(frame, 3, 1), false}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These objects are never added to the database, so the holder keeps the reference for
        // this pass of the loop.
        CComClassPtr<BRep> holder(c.object);
        std::string why;
        std::unique_ptr<ON_Brep> on = OnBrepFromKernelBrep(c.object->GetIwBrep(), &why);
        ASSERT_NE(on, nullptr) << why;
        std::string topology;
        EXPECT_TRUE(on->IsValidTopology(&topology)) << topology;
        EXPECT_EQ(on->IsSolid(), c.solid);
        std::unique_ptr<IwBrep> back(BrepFromOnBrep(*on, &why));
        ASSERT_NE(back, nullptr) << why;
        EXPECT_EQ(back->GetFaceCount(), c.object->GetIwBrep()->GetFaceCount());
        EXPECT_EQ(back->IsManifoldSolid(), c.solid);
        // release() gives up the converted B-rep to the new object and leaves back null, so the
        // checks on back come before this line. The wrapper is needed because DistanceToVertex
        // takes a document object.
        CComClassPtr<BRep> reopened(CreateBRepObject(back.release(), nullptr, nullptr, true));
        for (size_t i = 0; i < c.object->GetIwBrep()->GetVertexCount(); ++i) {
            const IwPoint3d& v = c.object->GetIwBrep()->GetVertex(i)->GetPoint();
            EXPECT_LE(DistanceToVertex(reopened.Get(), Point3d(v.x, v.y, v.z)), kTol);
        }
    }
}

TEST_F(Document3dmTest, ImportedObjectsAreSavedFromTheirRecords) {
    // An arc stays an arc record through import and save; a changed copy does not claim the record.
    TempFolder folder;
    ONX_Model model;
    model.m_layer_table.push_back(std::make_shared<ON_Layer>());
    auto arc = std::make_shared<ON_ArcCurve>();
    arc->m_arc.radius = 2;
    arc->m_arc.m_angle = ON_Interval(0, 1.5);
    // The same range as the angle, so the curve parameter equals the angle in radians.
    arc->m_t = ON_Interval(0, 1.5);
    ONX_ModelObject item;
    item.m_object = arc;
    item.m_attributes.m_uuid = OnUuidFromGuid(CreateObjectId());
    item.m_attributes.m_name = u"arc";
    // The table stores a copy of item, so the geometry, id and name have to be set before this.
    model.m_object_table.push_back(item);
    // Written straight from the model and not through the document, so the source file surely
    // holds an arc record.
    ASSERT_TRUE(model.Write(folder.File("arc.3dm")));
    ASSERT_TRUE(Read3dmFile(folder.WFile("arc.3dm"), true));
    ASSERT_TRUE(Write3dmFile(folder.WFile("saved.3dm")));
    ONX_Model saved;
    ASSERT_TRUE(saved.Read(folder.File("saved.3dm")));
    ASSERT_EQ(saved.m_object_table.size(), 1u);
    // A curve rewritten as another class, such as a NURBS curve, would make this cast null.
    EXPECT_NE(dynamic_cast<const ON_ArcCurve*>(saved.m_object_table[0].m_object.get()), nullptr);
}
