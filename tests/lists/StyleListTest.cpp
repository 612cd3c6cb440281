// The style table: built-in defaults, index clamping and colours, style edits that rewrite object
// indices, the editor's undo bracket, defaults and pasted styles merged in, copying, and style blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ObjectStream.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "document/GeometryDatabase.h"
#include "document/StyleList.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/PointObject.h"

namespace {

// A document and a table of its own for each test, with the undo seams counted.
class StyleTest : public ::testing::Test {
protected:
    // Tallies of the service callbacks. gtest creates a new fixture for each test, so they start
    // at zero.
    struct Calls {
        // Raised by recordStylesAndObjectStates, which the style edits use because they can
        // rewrite object indices; styleSnapshots counts recordStyleSnapshot, used when pasting
        // adds styles.
        int snapshots = 0;
        int styleSnapshots = 0;
        std::vector<std::u16string> groups;
        int groupEnds = 0;
    } calls;

    void SetUp() override {
        GetGeometryDatabase()->Clear();
        GetStyleList().GetStyles().clear();
        StyleServices& services = GetStyleServices();
        // Resetting first also drops the template callbacks that a test may have installed, so the
        // built-in styles are the default source again.
        services = StyleServices();
        services.recordStylesAndObjectStates = [this] { ++calls.snapshots; };
        services.recordStyleSnapshot = [this] { ++calls.styleSnapshots; };
        services.beginUndoGroup = [this](platform::WStringView name) { calls.groups.emplace_back(name); };
        services.endUndoGroup = [this] { ++calls.groupEnds; };
    }
    void TearDown() override {
        // The editor depth is global and a failed test can leave it above zero. Closing happens
        // before the services are reset, while the callbacks still refer to a living fixture; each
        // close must lower the depth by one for the loop to end.
        while (GetStyleList().GetEditorDepth() > 0)
            StyleEditorClosed();
        GetStyleServices() = StyleServices();
        GetGeometryDatabase()->Clear();
        GetStyleList().GetStyles().clear();
    }

    // Replaces the whole table, with the position in the list becoming the style index. Pairs are
    // name first and colour second, the reverse of CreateObjectStyle. A failed ASSERT leaves this
    // helper but not the calling test.
    static void MakeTable(std::initializer_list<std::pair<const char16_t*, std::uint32_t>> styles) {
        StyleVector& table = GetStyleList().GetStyles();
        table.clear();
        for (auto [name, color] : styles) {
            ComPtr<ObjectStyle> style;
            ASSERT_EQ(CreateObjectStyle(color, name, &style), S_OK);
            table.push_back(style);
        }
    }
    static std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        for (const auto& style : GetStyleList().GetStyles())
            names.push_back(style->GetName());
        return names;
    }
    // Points in the document with the given style indices.
    std::vector<CComClassPtr<PointObject>> AddPoints(const std::vector<std::int32_t>& indices) {
        std::vector<CComClassPtr<PointObject>> points;
        for (std::int32_t index : indices) {
            // The size is read before the new point is inserted, so the points lie at x = 0, 1, 2
            // and so on.
            points.emplace_back(CreatePointObject({double(points.size()), 0, 0}));
            // Added first: the document gives an object without a style the current one.
            EXPECT_TRUE(GetGeometryDatabase()->AddObject(points.back().Get()));
            // The index is stored as given and not clamped to the table, which lets tests plant -1
            // or a number past the end.
            points.back()->SetStyleIndex(index, false);
        }
        return points;
    }
    static std::vector<std::int32_t> Indices(const std::vector<CComClassPtr<PointObject>>& points) {
        std::vector<std::int32_t> out;
        for (const auto& point : points)
            out.push_back(point->GetStyleIndex());
        return out;
    }
};

TEST_F(StyleTest, DefaultsAreTheSevenBuiltInStyles) {
    SetCurrentStyleIndex(3);
    ResetDefaultStyles();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Default", u"Red", u"Orange", u"Green", u"Cyan", u"Blue",
                                                    u"Magenta"}));
    const std::uint32_t colors[] = {0x000000, 0xFF0000, 0xFF7F00, 0x00DD00, 0x00CCCC, 0x0000FF, 0xFF00FF};
    for (std::uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(GetStyleList().GetStyle(i)->GetColor(), colors[i]);
    EXPECT_EQ(GetCurrentStyleIndex(), 0u);

    // A startup template's layers take the place of the built-in styles.
    GetStyleServices().getStartupTemplate = [] { return platform::WString(u"template.3dm"); };
    GetStyleServices().readStylesFromTemplate = [](platform::WStringView path, StyleVector& styles) {
        ComPtr<ObjectStyle> layer;
        CreateObjectStyle(0x123456, path, &layer);
        styles.push_back(layer);
    };
    ResetDefaultStyles();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"template.3dm"}));
}

TEST_F(StyleTest, IndicesOutsideTheTableReadAsTheFirstStyle) {
    // One lookup: clamped is the index after ClampStyleIndex, color the opaque colour, and
    // colorOrNone the same value, except for -1 where the index resolves to the first style.
    struct Case {
        std::uint32_t index;
        std::uint32_t clamped;
        std::uint32_t color;
        std::int32_t colorOrNone;
        const char16_t* name;
    };
    // Three styles, so 3 is the first index outside the table. It falls back to 0 and not to the
    // last style.
    MakeTable({{u"None", 0}, {u"Teal", 0x008080}, {u"Odd", 0xAB123456}});
    const Case cases[] = {
        {0, 0, 0xFF000000, -1, u"None"},
        {1, 1, 0xFF008080, std::int32_t(0xFF008080), u"Teal"},
        // The colour is stored unchanged; only the low 24 bits are ever shown... but the word is kept.
        {2, 2, 0xFF000000 | 0xAB123456, std::int32_t(0xFF000000 | 0xAB123456), u"Odd"},
        {3, 0, 0xFF000000, -1, u"None"},
        {0xFFFFFFFF, 0, 0xFF000000, -1, u"None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::uint32_t index = c.index;
        // The function returns the table size and corrects the index through its reference
        // parameter. It gets a copy, so the lookups below still see the original index.
        EXPECT_EQ(ClampStyleIndex(index), 3u);
        EXPECT_EQ(index, c.clamped);
        // The top byte is set to 0xFF by an OR: 0x008080 becomes 0xFF008080 and 0xAB123456 becomes
        // 0xFF123456.
        EXPECT_EQ(GetStyleColor(c.index), c.color);
        EXPECT_EQ(GetStyleDisplayColor(c.index), c.color);
        // Opaque colours are negative too when read as a signed number, so a caller has to compare
        // with -1 and not test the sign.
        EXPECT_EQ(GetStyleColorOrNone(c.index), c.colorOrNone);
        platform::WString name;
        GetStyleName(c.index, name);
        EXPECT_EQ(name, c.name);
    }
    // With an empty table the size is 0 and there is no first style to fall back on, so the
    // lookups answer with opaque black, -1 and an empty name.
    GetStyleList().GetStyles().clear();
    std::uint32_t index = 5;
    EXPECT_EQ(ClampStyleIndex(index), 0u);
    EXPECT_EQ(GetStyleColor(5), 0xFF000000u);
    EXPECT_EQ(GetStyleColorOrNone(0), -1);
    // Filled beforehand to show that GetStyleName clears the string when there is no style, and
    // does not leave the old text.
    platform::WString name = u"stale";
    GetStyleName(0, name);
    EXPECT_EQ(name, u"");
}

TEST_F(StyleTest, RemovingAStyleRewritesEveryObjectsIndex) {
    MakeTable({{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}, {u"E", 5}});
    auto points = AddPoints({0, 1, 2, 3, 4, -1, 9});
    // A B-rep's faces and edges are rewritten too.
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 1, 1));
    box->GetFaces()[0]->SetStyleIndex(4, false);
    box->GetEdgeCurves()[0]->SetStyleIndex(2, false);
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(box.Get()));
    // This reference keeps the style alive after it leaves the table, so it can be queried and
    // removed a second time below.
    ComPtr<ObjectStyle> c = GetStyleList().GetStyles()[2];
    // Index 4 is E. Once C at index 2 is gone E sits at 3, and the current index has to follow it.
    SetCurrentStyleIndex(4);
    std::uint64_t revision = GetDatabaseRevision();
    ASSERT_EQ(c->remove(), S_OK);
    EXPECT_EQ(GetCurrentStyleIndex(), 3u) << "the current style stays E";
    EXPECT_GT(GetDatabaseRevision(), revision);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B", u"D", u"E"}));
    // With index 2 removed, 0 and 1 stay, 2 falls back to 0, 3 and 4 move down to 2 and 3, and -1
    // stays. The 9 was outside the table and becomes -1.
    EXPECT_EQ(Indices(points), (std::vector<std::int32_t>{0, 1, 0, 2, 3, -1, -1}));
    // The face goes from 4 to 3 and the edge from the removed 2 to 0, by the same rule as the
    // points.
    EXPECT_EQ(box->GetFaces()[0]->GetStyleIndex(), 3);
    EXPECT_EQ(box->GetEdgeCurves()[0]->GetStyleIndex(), 0);
    EXPECT_EQ(calls.snapshots, 1);

    // The removed style answers as not in the table; removing it again changes nothing.
    std::uint32_t index = 0;
    ASSERT_EQ(c->get_Index(&index), S_OK);
    EXPECT_EQ(index, kNoStyleIndex);
    revision = GetDatabaseRevision();
    ASSERT_EQ(c->remove(), S_OK);
    EXPECT_EQ(GetDatabaseRevision(), revision);
    EXPECT_EQ(Indices(points), (std::vector<std::int32_t>{0, 1, 0, 2, 3, -1, -1}));
    // The snapshot is recorded even though the second removal changes nothing.
    EXPECT_EQ(calls.snapshots, 2);
}

TEST_F(StyleTest, MovingSwapsNeighboursAndTheirObjects) {
    MakeTable({{u"A", 1}, {u"B", 2}, {u"C", 3}});
    auto points = AddPoints({0, 1, 2, 7});
    // The rows are steps on one shared table, so each starts from the order the previous one left,
    // and style is an index into that current order.
    struct Case {
        std::uint32_t style;
        bool up;
        std::vector<std::u16string> names;
        std::vector<std::int32_t> indices;
    };
    // The first two rows try to move past an end and change nothing. The third swaps C with B, so
    // object indices 1 and 2 trade places. The fourth swaps A with C, turning {0, 2, 1} into {1,
    // 2, 0}. Index 7 is outside the table and stays.
    const Case cases[] = {
        {0, true, {u"A", u"B", u"C"}, {0, 1, 2, 7}},
        {2, false, {u"A", u"B", u"C"}, {0, 1, 2, 7}},
        {2, true, {u"A", u"C", u"B"}, {0, 2, 1, 7}},
        {0, false, {u"C", u"A", u"B"}, {1, 2, 0, 7}},
    };
    int snapshots = 0;
    // B is current. Its index goes from 1 to 2 in the third row, and the check follows it by name.
    SetCurrentStyleIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << (c.up ? " up" : " down"));
        ComPtr<ObjectStyle> style = GetStyleList().GetStyles()[c.style];
        ASSERT_EQ(c.up ? style->moveUp() : style->moveDown(), S_OK);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(GetStyleList().GetStyles()[GetCurrentStyleIndex()]->GetName(), u"B") << "current follows";
        EXPECT_EQ(Indices(points), c.indices);
        EXPECT_EQ(calls.snapshots, ++snapshots) << "every edit records a snapshot";
    }
}

TEST_F(StyleTest, ScriptMembersOfAStyle) {
    MakeTable({{u"A", 0}});
    ComPtr<ObjectStyle> style = GetStyleList().GetStyles()[0];
    struct Case {
        std::uint32_t color;
        const char16_t* hex;
    };
    // The hex form has six uppercase digits padded with zeros and drops the top byte, so
    // 0xFF123456 reads as #123456 while the stored colour keeps that byte.
    const Case cases[] = {
        {0, u"#000000"}, {0xABCDEF, u"#ABCDEF"}, {0x00000A, u"#00000A"}, {0xFF123456, u"#123456"}};
    for (const Case& c : cases) {
        ASSERT_EQ(PutPropertyByName(style.Get(), u"color", Variant::UInt(c.color)), S_OK);
        EXPECT_EQ(style->GetColor(), c.color) << "stored unchanged";
        Variant hex;
        ASSERT_EQ(GetPropertyByName(style.Get(), u"hexcolor", &hex), S_OK);
        ASSERT_EQ(hex.vt, VT_BSTR);
        EXPECT_EQ(BStrView(hex.bstrVal), c.hex);
    }
    ASSERT_EQ(PutPropertyByName(style.Get(), u"name", Variant::String(u"Walls")), S_OK);
    EXPECT_EQ(style->GetName(), u"Walls");
    // A null string is accepted and empties the name, whereas the getters below reject a null
    // output pointer.
    EXPECT_EQ(style->put_name(nullptr), S_OK);
    EXPECT_EQ(style->GetName(), u"");
    Variant index;
    ASSERT_EQ(GetPropertyByName(style.Get(), u"Index", &index), S_OK);
    // The value is read just when the variant has the expected type; otherwise 99 makes the check
    // fail without reading the wrong union member.
    EXPECT_EQ(index.vt == VT_UI4 ? index.ulVal : 99u, 0u);
    EXPECT_EQ(style->get_name(nullptr), E_POINTER);
    EXPECT_EQ(style->get_hexcolor(nullptr), E_POINTER);
}

TEST_F(StyleTest, FindStyleIgnoresCaseAndCanCreate) {
    MakeTable({{u"Default", 0}, {u"Red", 0xFF0000}});
    ComPtr<IDispatch> found;
    ASSERT_EQ(FindStyle(BStr(u"RED"), false, &found), S_OK);
    // Comparing interface pointers shows that the search hands out the style held in the table and
    // not a copy.
    EXPECT_EQ(found.Get(), static_cast<IDispatch*>(GetStyleList().GetStyles()[1].Get()));

    ComPtr<IDispatch> missing;
    // A missing style is not an error: the call returns S_OK with a null result, so a caller has
    // to test the pointer.
    ASSERT_EQ(FindStyle(BStr(u"Glass"), false, &missing), S_OK);
    EXPECT_EQ(missing.Get(), nullptr);
    EXPECT_EQ(GetStyleList().GetCount(), 2u);

    ComPtr<IDispatch> created;
    // With creation allowed, the missing name is appended at the end of the table with colour 0.
    ASSERT_EQ(FindStyle(BStr(u"Glass"), true, &created), S_OK);
    ASSERT_EQ(GetStyleList().GetCount(), 3u);
    EXPECT_EQ(created.Get(), static_cast<IDispatch*>(GetStyleList().GetStyles()[2].Get()));
    EXPECT_EQ(GetStyleList().GetStyles()[2]->GetName(), u"Glass");
    EXPECT_EQ(GetStyleList().GetStyles()[2]->GetColor(), 0u);

    ComPtr<IDispatch> none;
    // Creation is requested here, yet null and empty names are refused, so no unnamed style can be
    // added this way. The count checked below is still 3.
    EXPECT_EQ(FindStyle(nullptr, true, &none), E_INVALIDARG);
    EXPECT_EQ(FindStyle(BStr(u""), true, &none), E_INVALIDARG);
    EXPECT_EQ(FindStyle(BStr(u"Red"), true, nullptr), E_POINTER);
    EXPECT_EQ(GetStyleList().GetCount(), 3u);

    ComPtr<IVynList> list;
    ASSERT_EQ(GetObjectStyles(&list), S_OK);
    std::int32_t length = 0;
    list->get_length(&length);
    EXPECT_EQ(length, 3);
}

TEST_F(StyleTest, TheEditorBracketMakesOneUndoStep) {
    MakeTable({{u"A", 1}, {u"B", 2}});
    // Opened twice to nest the bracket. The undo group begins at depth 1 and the second call adds
    // none.
    StyleEditorOpened();
    StyleEditorOpened();
    EXPECT_EQ(calls.groups, (std::vector<std::u16string>{u"Edit styles"}));
    // A colour change, a rename and an added style: three edits of different kinds that share the
    // one snapshot of the open bracket.
    GetStyleList().GetStyles()[0]->put_color(5);
    GetStyleList().GetStyles()[1]->put_name(BStr(u"Renamed"));
    ComPtr<IDispatch> added;
    AddStyle(&added);
    EXPECT_EQ(calls.snapshots, 1) << "one snapshot while the editor is open";
    StyleEditorClosed();
    // The first close lowers the depth from 2 to 1, so the group stays open until the second.
    EXPECT_EQ(calls.groupEnds, 0);
    StyleEditorClosed();
    EXPECT_EQ(calls.groupEnds, 1);
    GetStyleList().GetStyles()[0]->put_color(6);
    EXPECT_EQ(calls.snapshots, 2) << "outside the editor every edit records";
    // Closing an editor that is not open still ends a group.
    StyleEditorClosed();
    EXPECT_EQ(calls.groupEnds, 2);
}

TEST_F(StyleTest, AddingDefaultsKeepsOtherStylesAfterThem) {
    // Custom has no counterpart among the defaults, while Red equals a built-in style in name and
    // colour. Both cases are needed to see one moved and one merged.
    MakeTable({{u"Custom", 0x123456}, {u"Red", 0xFF0000}});
    auto points = AddPoints({0, 1, -1});
    // No template is installed, so the seven built-in styles are used.
    AddDefaultStylesFromTemplate();
    ASSERT_EQ(GetStyleList().GetCount(), 8u);
    EXPECT_EQ(Names().back(), u"Custom");
    // The defaults take indices 0 to 6 and Custom follows at 7, giving 8 styles because Red is not
    // doubled. Points using Custom go from 0 to 7, those using Red keep 1, which is also Red's
    // place among the defaults, and -1 is left alone.
    EXPECT_EQ(Indices(points), (std::vector<std::int32_t>{7, 1, -1}));
    EXPECT_EQ(calls.groups, (std::vector<std::u16string>{u"Add default styles"}));
    EXPECT_EQ(calls.snapshots, 1);

    std::uint64_t revision = GetDatabaseRevision();
    AddDefaultStylesFromTemplate();
    EXPECT_EQ(GetStyleList().GetCount(), 8u);
    EXPECT_EQ(Indices(points), (std::vector<std::int32_t>{7, 1, -1}));
    EXPECT_EQ(calls.groups.size(), 1u) << "the second call changes nothing";
    EXPECT_EQ(GetDatabaseRevision(), revision);
    // An empty list of defaults leaves the table as it is.
    AddDefaultStyles({});
    EXPECT_EQ(GetStyleList().GetCount(), 8u);
}

TEST_F(StyleTest, PastedStylesMapOntoEqualOnesOrAreAppended) {
    MakeTable({{u"A", 1}, {u"B", 2}});
    auto make = [](const char16_t* name, std::uint32_t color) {
        ComPtr<ObjectStyle> style;
        CreateObjectStyle(color, name, &style);
        return style;
    };
    // Same name and colour at another position, an existing one, a same-named style of another colour.
    StyleVector pasted{make(u"B", 2), make(u"A", 1), make(u"B", 3)};
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    // Indices 5 and -1 name no pasted style. Unlike an edit of the table, pasting turns both into
    // 0.
    for (std::int32_t index : {0, 1, 2, 5, -1}) {
        objects.emplace_back(CreatePointObject({0, 0, 0}));
        objects.back()->SetStyleIndex(index, false);
    }
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 1, 1));
    box->GetFaces()[1]->SetStyleIndex(2, false);
    objects.emplace_back(box.Get());
    // The objects are not in the document, so the merge works on the list it is given and rewrites
    // their indices, from positions in the pasted list to positions in the table.
    MergePastedStyles(pasted, objects);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B", u"B"}));
    EXPECT_EQ(GetStyleList().GetStyles()[2]->GetColor(), 3u);
    EXPECT_EQ(calls.styleSnapshots, 1);
    std::vector<std::int32_t> indices;
    // The first five entries are the points; the sixth is the box, whose face is checked on its
    // own.
    for (std::size_t i = 0; i < 5; ++i)
        indices.push_back(objects[i]->GetStyleIndex());
    EXPECT_EQ(indices, (std::vector<std::int32_t>{1, 0, 2, 0, 0}));
    EXPECT_EQ(box->GetFaces()[1]->GetStyleIndex(), 2);

    // Pasting styles that all exist adds none and saves nothing.
    MergePastedStyles(StyleVector{make(u"A", 1), make(u"B", 2)}, {});
    EXPECT_EQ(GetStyleList().GetCount(), 3u);
    EXPECT_EQ(calls.styleSnapshots, 1);
}

TEST_F(StyleTest, CopyingTakesOnlyTheStylesInUse) {
    MakeTable({{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}});
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 1, 1));
    box->SetStyleIndex(1, false);
    box->GetFaces()[2]->SetStyleIndex(3, false);
    CComClassPtr<PointObject> point(CreatePointObject({0, 0, 0}));
    // Index 9 lies outside the four styles, so flagging this point must neither mark a style nor
    // write past the end of the flags.
    point->SetStyleIndex(9, false);
    std::vector<std::uint8_t> flags;
    MakeStyleUseFlags(flags);
    ASSERT_EQ(flags.size(), 4u);
    FlagStyleUsed(box.Get(), flags);
    FlagStyleUsed(point.Get(), flags);
    // The box itself marks style 1 and its face marks style 3, so the parts of a B-rep count as
    // users of a style too.
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    StyleVector used;
    std::vector<std::uint32_t> map;
    BuildUsedStyleList(flags, used, map);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0]->GetName(), u"B");
    EXPECT_EQ(used[1]->GetName(), u"D");
    // Maps an old index to its place in the shortened list: 1 becomes 0 and 3 becomes 1. Unused
    // styles also hold 0, which is a real position, so an entry means something just where the
    // flag is set.
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 0, 0, 1}));

    StyleVector none;
    std::vector<std::uint32_t> unchanged{42};
    // Two flags for a table of four styles do not fit, and both outputs are left untouched,
    // including the 42.
    BuildUsedStyleList({1, 1}, none, unchanged);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(unchanged, (std::vector<std::uint32_t>{42}));
}

TEST_F(StyleTest, StyleBlocksRoundTripAndRestoreOnlyWhenWhole) {
    // The accented letter checks that names outside ASCII survive the round trip.
    MakeTable({{u"A", 0x010203}, {u"B \u00e9", 0xFFFFFF}});
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(SerializeStyleTable(block));
    StyleVector read;
    ASSERT_TRUE(DeserializeStyles(read, block));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(StylesEqual(read[1].Get(), GetStyleList().GetStyles()[1].Get()));
    EXPECT_FALSE(StylesEqual(read[0].Get(), nullptr));

    // A different table is put in place first, so the names found afterwards can come from the
    // block alone.
    MakeTable({{u"Other", 7}});
    ASSERT_TRUE(RestoreStyleTable(block));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B \u00e9"}));

    // A block that is not all styles, an empty one, a broken one: the table stays.
    ObjectStreamWriter w(64);
    // Begins with a valid style, so a restore that filled the table while reading would already
    // have altered it before meeting the plane record.
    w.WriteStyleRecord(u"X", 1);
    w.WritePlaneRecord(ParamPlane());
    std::vector<std::uint8_t> mixed;
    w.TakeVector(mixed);
    std::vector<std::uint8_t> broken = block;
    // Cutting three bytes off the end leaves a block whose start is still intact.
    broken.resize(broken.size() - 3);
    for (const auto* bytes : {&mixed, &broken}) {
        EXPECT_FALSE(RestoreStyleTable(*bytes));
        EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"B \u00e9"}));
    }
    EXPECT_FALSE(RestoreStyleTable({}));
    StyleVector empty;
    std::vector<std::uint8_t> nothing{1};
    // An empty list of styles gives no block; the call reports false.
    EXPECT_FALSE(SerializeStyles(empty, nothing));
}

TEST_F(StyleTest, ObjectBlocksCarryStylesAfterTheObjects) {
    MakeTable({{u"A", 0x0A0B0C}, {u"B", 0x102030}});
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    point->SetStyleIndex(1, false);
    ObjectStreamWriter w(128);
    // Sends both styles to index 0, so the point's index 1 is written as 0. That differs from the
    // original and shows that the map was applied.
    std::vector<std::uint32_t> map{0, 0};
    w.WriteObject(point.Get(), false, false, false, &map);
    // Written in table order, since an index in the block refers to the position among these
    // records.
    for (const auto& style : GetStyleList().GetStyles())
        w.WriteStyleRecord(*style);
    std::vector<std::uint8_t> block;
    w.TakeVector(block);

    ObjectStreamReader r(64, block.data(), block.size());
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    StyleVector styles;
    // With a style list passed, the records are collected there and not added to the global table;
    // merging them is a separate step.
    r.ReadObjects(objects, true, &styles, nullptr);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetStyleIndex(), 0);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_TRUE(StylesEqual(styles[0].Get(), GetStyleList().GetStyles()[0].Get()));
    EXPECT_TRUE(StylesEqual(styles[1].Get(), GetStyleList().GetStyles()[1].Get()));

    // Without a style list the records are skipped.
    ObjectStreamReader again(64, block.data(), block.size());
    objects.clear();
    again.ReadObjects(objects, true, nullptr, nullptr);
    EXPECT_EQ(objects.size(), 1u);
}

TEST_F(StyleTest, CurrentStyleIsClampedToTheTable) {
    MakeTable({{u"A", 1}, {u"B", 2}, {u"C", 3}});
    SetCurrentStyleIndex(2);
    EXPECT_EQ(GetCurrentStyleIndex(), 2u);
    // One past the end selects the first style, not the last.
    SetCurrentStyleIndex(3);
    EXPECT_EQ(GetCurrentStyleIndex(), 0u);
    // Moves the current index off 0 again, so the check after ClearStyles shows a real reset.
    SetCurrentStyleIndex(2);
    ClearStyles();
    EXPECT_EQ(GetStyleList().GetCount(), 0u);
    EXPECT_EQ(GetCurrentStyleIndex(), 0u);
    std::uint64_t revision = GetDatabaseRevision();
    // Clearing a table that is already empty must not advance the revision.
    ClearStyles();
    EXPECT_EQ(GetDatabaseRevision(), revision);
}

} // namespace
