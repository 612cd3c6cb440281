// The orientation editor a script waits on, in a headless top view: a click on a section curve flips it in
// the factory's orientation list and updates the factory, a drag of a closed curve's seam marker along the
// curve moves the seam, and the editor's end takes its markers out of the document; unusable arguments make
// no editor.
#include "PickerTestSupport.h"

#include "document/ObjectList.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/PointObject.h"
#include "input/OrientationEditor.h"

namespace {

// Runs the orientation editor against a small factory that computes nothing and only counts its
// runs. The fixture adds two closed circles, puts them in a curve list and stores one orientation
// record for each in the factory; the editor is created from that list, that factory and the input
// index. Presses go straight to the editor, and the effect is read back from the factory's
// records, its run count and the seam markers. The position in this table is the input index, so
// the orientation list has to stay second to match the 1 used throughout.
constexpr InputDescriptor kSectionInputs[] = {
    {FactoryInput_ObjectList, u"Curves"},
    {FactoryInput_List, u"Orientations"},
};

// A factory with the orientation-list input at index 1, counting its runs.
class SectionsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sectionsprobe")
    void ProcessObjects(GeomObjectVector&, GeomObjectVector&) override { ++runs; }

public:
    // Only ever grows, so tests compare it with a value taken earlier.
    int runs = 0;
};

} // namespace

void SectionsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    // Hands out a pointer to the table, which stays valid because the table has static lifetime.
    ReturnInputDescriptors(kSectionInputs, table, count);
}

namespace {

class OrientationEditorTest : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        factory = MakeCom<SectionsFactory>();
        factory->Initialize(nullptr);
        ParamPlane left, right;
        left.origin = {-5, 0, 0};
        right.origin = {5, 0, 0};
        a = Add(CreateCircleObject(left, 2, nullptr));
        b = Add(CreateCircleObject(right, 2, nullptr));
        // The order here fixes the indices used later: record and marker 0 belong to the left
        // circle, 1 to the right one.
        curves = CreateObjectListFromVector({a, b});
        // One record for each curve, both starting unflipped with the seam at 0.
        factory->SetOrientationListInput(1, {{false, 0}, {false, 0}});
    }
    void TearDown() override {
        // Messages still queued are delivered while the factory and the curves exist; only then
        // are they released, ahead of the base fixture.
        Drain();
        factory = nullptr;
        curves = nullptr;
        PickerTest::TearDown();
    }
    static void Drain() {
        platform::MSG msg;
        while (platform::PeekMessage(msg, true))
            platform::DispatchMessage(msg);
    }
    ComPtr<OrientationEditor> Make() {
        IDispatch* made = nullptr;
        EXPECT_EQ(CreateOrientationEditor(static_cast<IVynObjectList*>(curves.Get()),
                                          static_cast<IVynGeometryFactory*>(factory.Get()), 1, &made),
                  S_OK);
        // Attach takes over the reference handed out by the create call without adding another, so
        // it is given back when this pointer goes. The pointer returned below holds a reference of
        // its own.
        ComPtr<IVynWaitableObject> face =
            ComPtr<IVynWaitableObject>::Attach(static_cast<IVynWaitableObject*>(made));
        // The cast gives null for an object of another class, which is why tests check the result
        // before using it.
        return ComPtr<OrientationEditor>(dynamic_cast<OrientationEditor*>(face.Get()));
    }
    // Reads the factory's input anew on each call, so a vector fetched before a click does not
    // show its effect.
    std::vector<CurveOrientationData> Records() {
        std::vector<CurveOrientationData> records;
        factory->GetOrientationListInput(1, records);
        return records;
    }
    // Only the press is sent. For a drag, the move and the release must already be in the queue.
    void ClickAt(OrientationEditor& editor, const Point3d& p) {
        const Point2d s = Screen(top, p);
        editor.OnLButtonDown(top, 0, int(std::lround(s.x)), int(std::lround(s.y)));
    }

    ComPtr<SectionsFactory> factory;
    ComPtr<ObjectList> curves;
    Curve* a = nullptr;
    Curve* b = nullptr;
};

TEST_F(OrientationEditorTest, AClickOnACurveFlipsItAndUpdatesTheFactory) {
    ComPtr<OrientationEditor> editor = Make();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->Editor().GetMarkers().size(), 2u) << "both sections are closed: one seam marker each";
    // Taken once the editor exists, so a run caused by creating it is not counted as the click's.
    const int runsBefore = factory->runs;

    // The far side of the left circle, away from its seam at (-3, 0, 0).
    ClickAt(*editor, {-7, 0, 0});
    std::vector<CurveOrientationData> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].flipped);
    EXPECT_FALSE(records[1].flipped);
    // Asks for more runs, not exactly one more, so the editor is free to update the factory
    // several times for one click.
    EXPECT_GT(factory->runs, runsBefore) << "the factory computed again";

    ClickAt(*editor, {-7, 0, 0});
    EXPECT_FALSE(Records()[0].flipped) << "a second click flips it back";

    // Empty space changes nothing.
    ClickAt(*editor, {0, 6, 0});
    records = Records();
    EXPECT_FALSE(records[0].flipped);
    EXPECT_FALSE(records[1].flipped);
}

TEST_F(OrientationEditorTest, DraggingASeamMarkerAlongItsCurveMovesTheSeam) {
    ComPtr<OrientationEditor> editor = Make();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->Editor().GetMarkers().size(), 2u);
    const Point3d seam = editor->Editor().GetMarkers()[1]->GetPoint();
    // The right circle's centre at x = 5 plus its radius of 2.
    ExpectNear(seam, {7, 0, 0}, 1e-9);

    // Pressed on the right circle's marker, released a quarter turn on: the top of the circle.
    const Point2d to = Screen(top, {5, 2, 0});
    // The move has to come before the release, so that the drag has reached its target when it
    // ends.
    PostMouse(top, vynmsg::WM_MOUSEMOVE, to.x, to.y);
    PostMouse(top, vynmsg::WM_LBUTTONUP, to.x, to.y);
    ClickAt(*editor, seam);

    const std::vector<CurveOrientationData> records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The seam is stored as a fraction of the closed curve: a quarter turn from (7, 0, 0) to (5,
    // 2, 0) is 0.25. The tolerance allows for the cursor sitting on whole pixels.
    EXPECT_NEAR(records[1].seam, 0.25, 1e-3);
    EXPECT_NEAR(records[0].seam, 0, 1e-12) << "the other seam stays";
    // A press on the marker also lies on the circle, yet it must move the seam and not flip the
    // curve.
    EXPECT_FALSE(records[1].flipped);
    ExpectNear(editor->Editor().GetMarkers()[1]->GetPoint(), {5, 2, 0}, 1e-2);
    EXPECT_TRUE(GetPickedPointHistory().points.empty()) << "the seam's pick leaves no picked point behind";
}

TEST_F(OrientationEditorTest, TheEndOfTheEditorTakesItsMarkersOutOfTheDocument) {
    // Counted after the set-up, so both circles are already included.
    const std::size_t before = GetGeometryDatabase()->GetObjectCount();
    {
        // The only lasting reference to the editor, given up at the end of this block; the count
        // after it therefore shows what the editor's end removes.
        ComPtr<OrientationEditor> editor = Make();
        ASSERT_TRUE(editor);
        EXPECT_EQ(GetGeometryDatabase()->GetObjectCount(), before + 2) << "two markers in the document";
    }
    EXPECT_EQ(GetGeometryDatabase()->GetObjectCount(), before);
}

TEST_F(OrientationEditorTest, MissingOrUnusableArgumentsMakeNoEditor) {
    ComPtr<ObjectList> noCurves = CreateObjectListFromVector({});
    ComPtr<IVynGeometryFactory> plainFactory = static_cast<IVynGeometryFactory*>(factory.Get());
    struct Case {
        IDispatch* curves;
        IDispatch* factory;
        const char* what;
    } cases[] = {
        {nullptr, plainFactory.Get(), "no curve list"},
        {static_cast<IVynObjectList*>(curves.Get()), nullptr, "no factory"},
        {static_cast<IVynObjectList*>(noCurves.Get()), plainFactory.Get(), "a list without curves"},
        {static_cast<IVynObjectList*>(curves.Get()), static_cast<IVynObjectList*>(curves.Get()),
         "a factory that is none"},
    };
    for (const Case& c : cases) {
        // A pointer that is not null and must not be used, so the check for null below proves that
        // a failed call clears it.
        IDispatch* made = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(CreateOrientationEditor(c.curves, c.factory, 1, &made), E_INVALIDARG) << c.what;
        EXPECT_EQ(made, nullptr) << c.what;
    }
    // Both other arguments are unusable too, so this also shows that the missing result pointer is
    // reported ahead of them.
    EXPECT_EQ(CreateOrientationEditor(nullptr, nullptr, 1, nullptr), E_POINTER);
}

} // namespace
