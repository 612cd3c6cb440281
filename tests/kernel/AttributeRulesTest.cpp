/*
 * Tests how attributes travel between kernel objects when a carrier is copied, split or merged. A
 * table of rules is crossed with three events: one parameterised test puts an attribute on an
 * edge, runs the event into a bare second edge and lets the rule's own check judge the result.
 * Edge tracking follows another scheme, where one attribute instance hangs on several edges and
 * keeps a vector of them that must shrink as edges die or are merged away. The remaining tests
 * cover merging into a carrier that has its own attribute, copying a real curve, removal and
 * change notifications.
 */
#include "kernel/IwContext.h"
#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwBSplineCurve.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A stand-in carrier of the edge kind, so tracking rules can be checked without topology.
class FakeEdge : public IwObject {
public:
    using IwObject::IwObject;
    IwKind_Type GetType() const override { return IW_EDGE; }
    // Claims the edge kind and leaves other kinds to the base, so the object still counts as
    // whatever an IwObject counts as.
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_EDGE || IwObject::IsKindOf(kind); }
};

// Counts its live instances, to see when a shared attribute is really deleted.
class CountedTracking : public EdgeTrackingAttribute {
public:
    CountedTracking() { ++s_live; }
    ~CountedTracking() override { --s_live; }
    // Shared by all tests and not reset between them, so the exact 1 and 0 expected later hold
    // only while no other test leaves an instance alive.
    static inline int s_live = 0;
};

// Only the addresses matter: they give an attribute a non-null pointer to lose, so a null in the
// copy proves it was cleared.
int g_geometryObject = 0, g_curveObject = 0;

// One row of the table. The make function returns a new heap attribute, which the test hands to
// the carrier, and id is the key by which it is found again on the target.
struct CopyRule {
    const char* name;
    uint32_t id;
    std::function<IwAttribute*(IwObject& carrier)> make;
    // Checks the attribute given to a copy against the original's.
    std::function<void(const IwAttribute& original, const IwAttribute& copied)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const CopyRule& rule, std::ostream* os) {
    *os << rule.name;
}

std::vector<CopyRule> CopyRules() {
    // The shared-record row captures this pointer by value, so the record outlives the function
    // and each attribute made from that row refers to the same one.
    auto record = std::make_shared<PropertyRecord>();
    record->items = {7, 8, 9};
    record->flag = 1;
    return {
        {"GeometryObjectIsCleared", IW_ATTR_GEOMETRY_OBJECT,
         [](IwObject&) { return new GeometryObjectAttribute(&g_geometryObject); },
         [](const IwAttribute&, const IwAttribute& c) {
             // The cast is to a reference, so a copy of the wrong class throws std::bad_cast and
             // fails the test instead of giving a null to dereference.
             EXPECT_EQ(dynamic_cast<const GeometryObjectAttribute&>(c).GetGeometryObject(), nullptr);
         }},
        {"SourceKeepsItsPointer", IW_ATTR_SOURCE_OBJECT,
         [](IwObject& carrier) { return new SourceObjectAttribute(&carrier); },
         [](const IwAttribute& o, const IwAttribute& c) {
             // The source was set to the original carrier, so the copy must still name that one
             // and not its own new carrier.
             EXPECT_EQ(dynamic_cast<const SourceObjectAttribute&>(c).GetSource(),
                       dynamic_cast<const SourceObjectAttribute&>(o).GetSource());
         }},
        {"EdgeCurveIsCleared", IW_ATTR_EDGE_CURVE,
         [](IwObject&) { return new EdgeCurveAttribute(&g_curveObject); },
         [](const IwAttribute&, const IwAttribute& c) {
             EXPECT_EQ(dynamic_cast<const EdgeCurveAttribute&>(c).GetCurveObject(), nullptr);
         }},
        {"StoredIdIsKept", IW_ATTR_STORED_ID,
         [](IwObject&) {
             return new StoredIdAttribute({0x11111111u, 2, 3, 0xFFFFFFFFu});
         },
         [](const IwAttribute&, const IwAttribute& c) {
             std::array<uint32_t, 4> expected{0x11111111u, 2, 3, 0xFFFFFFFFu};
             EXPECT_EQ(dynamic_cast<const StoredIdAttribute&>(c).GetWords(), expected);
         }},
        {"FlagsAreKept", IW_ATTR_FLAGS, [](IwObject&) { return new FlagsAttribute(1 | 8); },
         [](const IwAttribute&, const IwAttribute& c) {
             // 1 | 8 is 9, so both bits have to come through.
             EXPECT_EQ(dynamic_cast<const FlagsAttribute&>(c).GetFlags(), 9u);
         }},
        {"CutterIsKept", IW_ATTR_CUTTER, [](IwObject&) { return new CutterAttribute(5); },
         [](const IwAttribute&, const IwAttribute& c) {
             EXPECT_EQ(dynamic_cast<const CutterAttribute&>(c).GetMarker(), 5);
         }},
        {"PropertyRecordIsShared", IW_ATTR_PROPERTY_RECORD,
         [record](IwObject&) { return new PropertyRecordAttribute(record); },
         [](const IwAttribute& o, const IwAttribute& c) {
             EXPECT_EQ(dynamic_cast<const PropertyRecordAttribute&>(c).GetRecord(),
                       dynamic_cast<const PropertyRecordAttribute&>(o).GetRecord());
         }},
        {"ReversedIsKept", IW_ATTR_REVERSED, [](IwObject&) { return new ReversedAttribute(true); },
         [](const IwAttribute&, const IwAttribute& c) {
             EXPECT_TRUE(dynamic_cast<const ReversedAttribute&>(c).GetValue());
         }},
        {"InsetSideIsKept", IW_ATTR_INSET_SIDE, [](IwObject&) { return new InsetSideAttribute(-1.0); },
         [](const IwAttribute&, const IwAttribute& c) {
             EXPECT_EQ(dynamic_cast<const InsetSideAttribute&>(c).GetSide(), -1.0);
         }},
        // A marked face's copies are the offset side.
        {"MarkedInsetSideBecomesOne", IW_ATTR_INSET_SIDE,
         [](IwObject&) { return new InsetSideAttribute(0.0, true); },
         [](const IwAttribute&, const IwAttribute& c) {
             // The original starts at side 0.0 with the mark set, and its copy must report 1.0
             // with the mark kept. In the row above, built without the mark, -1.0 passes through
             // unchanged.
             EXPECT_EQ(dynamic_cast<const InsetSideAttribute&>(c).GetSide(), 1.0);
             EXPECT_TRUE(dynamic_cast<const InsetSideAttribute&>(c).IsMarked());
         }},
    };
}

// The values index the name table in RuleName, so both must keep the same order.
enum class Event { Copy, Split, MergeIntoBare };

// Joins row and event, for example FlagsAreKept and Split into FlagsAreKeptSplit. GoogleTest needs
// these names to be unique and free of spaces or punctuation, which limits what a row may be
// called.
std::string RuleName(const ::testing::TestParamInfo<std::tuple<CopyRule, Event>>& info) {
    static const char* const events[] = {"Copy", "Split", "Merge"};
    return std::string(std::get<0>(info.param).name) + events[static_cast<int>(std::get<1>(info.param))];
}

class AttributeCopyRulesTest : public ::testing::TestWithParam<std::tuple<CopyRule, Event>> {};

TEST_P(AttributeCopyRulesTest, NewCarrierGetsItsOwnAttributeByTheRule) {
    const auto& [rule, event] = GetParam();
    IwContext& context = GetKernelContext();
    FakeEdge original(context);
    IwAttribute* attribute = rule.make(original);
    ASSERT_EQ(original.AddAttribute(attribute), IW_SUCCESS);

    // The target starts without attributes, so a merge, like a copy or a split, has to give it
    // one.
    FakeEdge target(context);
    if (event == Event::Copy)
        target.CopyAttributesFrom(original);
    else if (event == Event::Split)
        target.SplitAttributesFrom(original);
    else
        target.MergeAttributesFrom(original);

    IwAttribute* copied = target.FindAttribute(rule.id);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, attribute) << "each carrier holds its own attribute";
    EXPECT_EQ(copied->GetAttributeID(), rule.id);
    rule.check(*attribute, *copied);
    // The original is untouched by the copy.
    EXPECT_EQ(original.FindAttribute(rule.id), attribute);
    // A single user shows that the target was not hooked onto the original's instance; a shared
    // tracking attribute would count two here.
    EXPECT_EQ(attribute->GetUsers().size(), 1u);
}

// Ten rows times three events give 30 cases.
INSTANTIATE_TEST_SUITE_P(Rules, AttributeCopyRulesTest,
                         ::testing::Combine(::testing::ValuesIn(CopyRules()),
                                            ::testing::Values(Event::Copy, Event::Split,
                                                              Event::MergeIntoBare)),
                         RuleName);

// Here both sides hold flags, unlike the bare merge above. The survivor must stay at 1, not take 8
// or the union 9, and a list of size one shows that no second flags attribute was appended.
TEST(AttributeMergeTest, SurvivorKeepsItsOwnValue) {
    IwContext& context = GetKernelContext();
    FakeEdge survivor(context), absorbed(context);
    survivor.AddAttribute(new FlagsAttribute(1));
    absorbed.AddAttribute(new FlagsAttribute(8));
    survivor.MergeAttributesFrom(absorbed);
    auto* flags = FindProgramAttribute<FlagsAttribute>(&survivor, IW_ATTR_FLAGS);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->GetFlags(), 1u);
    EXPECT_EQ(survivor.GetAttributes().size(), 1u);
}

TEST(AttributeCopyTest, KernelCurveCopyCarriesAttributesByTheirRules) {
    IwContext& context = GetKernelContext();
    IwBSplineCurve curve(context);
    curve.AddAttribute(new GeometryObjectAttribute(&g_geometryObject));
    curve.AddAttribute(new SourceObjectAttribute(&curve));
    // The caller owns the returned copy. It is declared after the curve and so destroyed first,
    // which means its source pointer does not outlive the curve it names.
    std::unique_ptr<IwBSplineCurve> copy(curve.CopyBSpline(context));
    auto* geometry = FindProgramAttribute<GeometryObjectAttribute>(copy.get(), IW_ATTR_GEOMETRY_OBJECT);
    auto* source = FindProgramAttribute<SourceObjectAttribute>(copy.get(), IW_ATTR_SOURCE_OBJECT);
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(geometry->GetGeometryObject(), nullptr);
    EXPECT_EQ(source->GetSource(), &curve) << "the copy names the curve it was copied from";
}

// Edge tracking: one attribute shared by an edge and all its copies and pieces.
class EdgeTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        tracking = new CountedTracking();
        first = std::make_unique<FakeEdge>(GetKernelContext());
        first->AddAttribute(tracking);
        // Adding the attribute does not enter the edge in the vector, so the first edge is entered
        // by hand. Copies and pieces enter themselves.
        tracking->GetEdges().push_back(first.get());
    }
    // Not owned by the fixture: it is deleted along with its last edge, and this pointer dangles
    // from then on.
    CountedTracking* tracking = nullptr;
    std::unique_ptr<FakeEdge> first;
};

TEST_F(EdgeTrackingTest, CopiesAndPiecesOfAnEdgeShareTheAttributeAndJoinTheVector) {
    FakeEdge copy(GetKernelContext()), piece(GetKernelContext());
    copy.CopyAttributesFrom(*first);
    // The piece is split from the copy and not from the first edge, so sharing must pass along a
    // chain. The vector keeps the order of joining.
    piece.SplitAttributesFrom(copy);
    EXPECT_EQ(copy.FindAttribute(IW_ATTR_EDGE_TRACKING), tracking);
    EXPECT_EQ(piece.FindAttribute(IW_ATTR_EDGE_TRACKING), tracking);
    EXPECT_EQ(tracking->GetEdges(), (std::vector<IwObject*>{first.get(), &copy, &piece}));
    EXPECT_EQ(tracking->GetUsers().size(), 3u);
}

TEST_F(EdgeTrackingTest, CopyThatIsNotAnEdgeGetsNothing) {
    IwBSplineCurve curve(GetKernelContext());
    curve.CopyAttributesFrom(*first);
    EXPECT_EQ(curve.FindAttribute(IW_ATTR_EDGE_TRACKING), nullptr);
    EXPECT_EQ(tracking->GetEdges().size(), 1u);
}

TEST_F(EdgeTrackingTest, DestroyedEdgesLeaveTheVectorAndTheLastDeletesTheAttribute) {
    {
        FakeEdge copy(GetKernelContext());
        copy.CopyAttributesFrom(*first);
        ASSERT_EQ(tracking->GetEdges().size(), 2u);
    }
    EXPECT_EQ(tracking->GetEdges(), (std::vector<IwObject*>{first.get()}));
    EXPECT_EQ(CountedTracking::s_live, 1);
    // This drops the last user, so the attribute is gone afterwards and only the static counter
    // may still be read.
    first.reset();
    EXPECT_EQ(CountedTracking::s_live, 0);
}

TEST_F(EdgeTrackingTest, MergedAwayEdgeLeavesTheVector) {
    FakeEdge copy(GetKernelContext());
    copy.CopyAttributesFrom(*first);
    first->MergeAttributesFrom(copy);
    // The copy is still alive here, so it was the merge and not a destructor that took it out of
    // the vector.
    EXPECT_EQ(tracking->GetEdges(), (std::vector<IwObject*>{first.get()}));
}

TEST_F(EdgeTrackingTest, CopyIntoAnotherContextIsAnEmptyVector) {
    std::unique_ptr<IwAttribute> made(tracking->MakeCopy(GetKernelContext()));
    auto* copy = dynamic_cast<EdgeTrackingAttribute*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetEdges().empty());
}

TEST(AttributeListTest, RemovingAnAbsentAttributeChangesNothing) {
    FakeEdge edge(GetKernelContext());
    edge.AddAttribute(new FlagsAttribute(2));
    // Same class and id as the attached attribute, so the refusal must rest on the pointer itself.
    // It lives on the stack, and a removal that deleted it would be invalid.
    FlagsAttribute stray(1);
    EXPECT_NE(edge.RemoveAttribute(&stray), IW_SUCCESS);
    EXPECT_FALSE(edge.RemoveAttributeById(IW_ATTR_STORED_ID));
    EXPECT_EQ(edge.GetAttributes().size(), 1u);
    EXPECT_TRUE(edge.RemoveAttributeById(IW_ATTR_FLAGS));
    EXPECT_TRUE(edge.GetAttributes().empty());
}

TEST(AttributeListTest, NotificationsReachTheAttributes) {
    struct Listener : IwAttribute {
        Listener() : IwAttribute(20000, IW_ATTR_BEHAVIOUR_COPY) {}
        void Notify(IwNotification_Type n, IwObject&) override { seen.push_back(n); }
        // Returning null declines the copy; copying the curve must then leave the attribute out
        // and still succeed.
        IwAttribute* MakeCopy(IwContext&) const override { return nullptr; }
        std::vector<int> seen;
    };
    IwBSplineCurve curve(GetKernelContext());
    auto* listener = new Listener();
    curve.AddAttribute(listener);
    double knots[] = {0, 0, 1, 1};
    // Six values make two points of three coordinates, and four knots minus two points minus one
    // gives degree 1, a straight segment. Changing one array means keeping this relation.
    double points[] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(curve.SetExpert(3, 1, 5, 0, 4, knots, false, 3, points), IW_SUCCESS);
    // Comparing the whole vector checks order and number: one SetExpert call sends one before and
    // one after.
    EXPECT_EQ(listener->seen, (std::vector<int>{IW_NOTIFY_BEFORE_CHANGE, IW_NOTIFY_AFTER_CHANGE}));
    // An attribute with no copy rule stays behind.
    std::unique_ptr<IwBSplineCurve> copy(curve.CopyBSpline(GetKernelContext()));
    EXPECT_EQ(copy->FindAttribute(20000), nullptr);
}

} // namespace
