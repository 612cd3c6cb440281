// The factory state text: the "line" factory's text to the byte, round trips through the readers, and the
// readers' failures.
#include <gtest/gtest.h>

#include "document/GeometryDatabase.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "factory/FactoryStateText.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"

#include <list>
#include <sstream>

namespace {

using platform::WString;

// Checks the text form in which a factory's set inputs are saved and restored. Factories are made
// by name, filled by slot and written out; the text is then read back into a new factory, into a
// bare list of inputs, or into a factory that is already in use. Reading consumes one stream in
// order: the header with name, version and count, then that many inputs. Each test starts from a
// new document, so object ids left by an earlier test cannot resolve.
class FactoryStateTextTest : public ::testing::Test {
protected:
    void SetUp() override { GetGeometryDatabase()->BeginNewDocument(); }
    void TearDown() override {
        CancelActiveFactories();
        GetGeometryDatabase()->BeginNewDocument();
    }

    static ComPtr<IVynGeometryFactory> Make(const char16_t* name) {
        ComPtr<IVynGeometryFactory> factory;
        EXPECT_EQ(CreateFactory(name, nullptr, &factory), S_OK);
        return factory;
    }
    static Variant Point(double x, double y, double z) {
        ComPtr<IVynPoint> p;
        CreateScriptPoint({x, y, z}, &p);
        return Variant::Dispatch(p.Get());
    }
    // Attach takes over the reference the reader hands out without adding another. Since made
    // starts as null and out is assigned on failure too, a caller that reuses its pointer sees
    // null after a failed read, not the factory of the previous one.
    static int Read(const WString& text, ComPtr<IVynGeometryFactory>& out, const ObjectIdMap* map = nullptr) {
        std::wistringstream in(ToStreamText(text));
        IVynGeometryFactory* made = nullptr;
        int r = ReadFactoryState(in, map, &made);
        out = ComPtr<IVynGeometryFactory>::Attach(made);
        return r;
    }
};

// Names and inputs carry a character count in front, so they may contain spaces and line breaks.
// The 17 covers "bool 9 BothSides0" without its line break: 4 + 1 + 1 + 1 + 9 + 1. A value follows
// its name with no separator, which works because the 9 tells where the name ends. A nonzero
// coordinate is written as the hex bits of the double, 4024000000000000 for 10, with the readable
// decimal in brackets.
const WString kLineText = u"4 line V1\n"
                          u"3\n"
                          u"30 point 5 Start0 (0) 0 (0) 0 (0)\n"
                          u"44 point 3 End4024000000000000 (10) 0 (0) 0 (0)\n"
                          u"17 bool 9 BothSides0\n";

TEST_F(FactoryStateTextTest, LineFactoryTextToTheByte) {
    ComPtr<IVynGeometryFactory> line = Make(u"line");
    ASSERT_TRUE(line);
    // The count covers inputs that have been set, not the slots the factory has, so a fresh line
    // writes 0.
    EXPECT_EQ(FactoryStateText(line.Get()), u"4 line V1\n0\n");
    line->setInput(0, Point(0, 0, 0));
    line->setInput(1, Point(10, 0, 0));
    EXPECT_EQ(FactoryStateText(line.Get()), u"4 line V1\n2\n"
                                            u"30 point 5 Start0 (0) 0 (0) 0 (0)\n"
                                            u"44 point 3 End4024000000000000 (10) 0 (0) 0 (0)\n");
    // A value of false still counts as set: the input appears in the text and the count rises from
    // 2 to 3.
    line->setInput(2, Variant::Bool(false));
    EXPECT_EQ(FactoryStateText(line.Get()), kLineText);

    ComPtr<IVynGeometryFactory> back;
    ASSERT_EQ(Read(kLineText, back), kStateTextRead);
    ASSERT_TRUE(back);
    EXPECT_EQ(FactoryStateText(back.Get()), kLineText);
}

TEST_F(FactoryStateTextTest, ExtraInputsRoundTrip) {
    ComPtr<IVynGeometryFactory> line = Make(u"line");
    ASSERT_TRUE(line);
    struct Extra {
        const char16_t* type;
        const char16_t* name;
        Variant value;
    } extras[] = {
        {u"string", u"a name\nwith breaks", Variant::String(u"")},
        {u"string", u"text", Variant::String(u"x y\nz")},
        {u"double", u"d", Variant::Double(0.1)},
        {u"int", u"i", Variant::Int(-42)},
        {u"bool", u"b", Variant::Bool(true)},
    };
    // Slots 0 to 2 are the line's own start, end and both-sides inputs, so the first created input
    // lands in slot 3.
    std::uint32_t slot = 3;
    for (Extra& e : extras) {
        BSTR type = SysAllocString(platform::WStringView(e.type));
        ASSERT_EQ(line->createInput(type), S_OK);
        SysFreeString(type);
        ComPtr<IVynGeometryFactoryInput> input;
        ASSERT_EQ(line->getInput(slot, &input), S_OK);
        BSTR name = SysAllocString(platform::WStringView(e.name));
        input->put_name(name);
        SysFreeString(name);
        ASSERT_EQ(input->setValue(e.value), S_OK) << platform::ToUtf8(e.type);
        ++slot;
    }
    // The inputs read back keep their names and values (a factory would keep only the descriptors' names).
    std::wistringstream in(ToStreamText(FactoryStateText(line.Get())));
    WString name;
    std::uint32_t version = 0, count = 0;
    ASSERT_TRUE(ReadFactoryStateHeader(in, name, version, count));
    EXPECT_EQ(name, u"line");
    EXPECT_EQ(version, 1u);
    // The line's own three inputs were never set and are left out, so the count is 5, for the
    // extras alone.
    ASSERT_EQ(count, std::size(extras));
    std::list<ComPtr<IVynGeometryFactoryInput>> inputs;
    // Continues on the same stream, which the header reader has left just behind the count; the
    // two calls cannot be swapped.
    ASSERT_EQ(ReadFactoryInputs(in, count, nullptr, inputs), kStateTextRead);
    ASSERT_EQ(inputs.size(), std::size(extras));
    auto it = inputs.begin();
    for (Extra& e : extras) {
        SCOPED_TRACE(platform::ToUtf8(e.name));
        BSTR readName = nullptr;
        (*it)->get_name(&readName);
        EXPECT_EQ(BStrView(readName), platform::WStringView(e.name));
        SysFreeString(readName);
        Variant value;
        ASSERT_EQ((*it)->getValue(&value), S_OK);
        EXPECT_TRUE(VariantEquals(value, e.value));
        ++it;
    }
}

TEST_F(FactoryStateTextTest, ObjectIdsResolveThroughTheMapOrFail) {
    // The point is deliberately not added to the document, so the map is the one place where its
    // id can be found.
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    const GUID id = point->GetId();
    std::wostringstream idText;
    WriteObjectIdText(idText, point.Get());
    const WString idWord = FromStreamText(idText.str());
    ASSERT_EQ(idWord.size(), 38u);
    // An input of the probe-free kind "object" on "line" (an extra, unnamed slot keeps it).
    WString input = u"object 0 " + idWord;
    // The length is taken from the built string: "object 0 " has 9 characters and the id 38,
    // giving 47. The 0 is the length of an empty name, so the id follows right after the space.
    WString text =
        u"4 line V1\n1\n" + platform::FromUtf8(std::to_string(input.size())) + u" " + input + u"\n";

    ObjectIdMap map{{id, {id, point.Get()}}};
    ComPtr<IVynGeometryFactory> made;
    EXPECT_EQ(Read(text, made, &map), kStateTextRead);
    EXPECT_TRUE(made);
    EXPECT_EQ(Read(text, made), kStateTextMissingObject); // not in the document either
    EXPECT_FALSE(made);

    std::set<GUID> ids;
    // Gathering ids takes no map and makes no factory, so it works on a text whose objects cannot
    // be resolved.
    CollectStateTextObjectIds(text, ids);
    EXPECT_EQ(ids, std::set<GUID>{id});
}

// An unknown type is survivable because its length prefix shows where the input ends: "bogus 1 x
// 42" is 12 characters, which are passed over, leaving one input set. The other cases break the
// structure itself and must yield no factory at all. The two oversized counts must end in a
// malformed result; 999999999999 does not even fit in 32 bits.
TEST_F(FactoryStateTextTest, DamagedTextsFailOrSkipTheirInput) {
    struct Case {
        const char* name;
        WString text;
        int result;
        std::uint32_t inputs; // the made factory's count of set inputs
    } cases[] = {
        {"unknown type word skipped", u"4 line V1\n2\n30 point 5 Start0 (0) 0 (0) 0 (0)\n12 bogus 1 x 42\n",
         kStateTextRead, 1},
        {"too few input texts", u"4 line V1\n3\n30 point 5 Start0 (0) 0 (0) 0 (0)\n", kStateTextMalformed, 0},
        {"no V", u"4 line X1\n0\n", kStateTextMalformed, 0},
        {"unknown factory name", u"7 nothing V1\n0\n", kStateTextMalformed, 0},
        {"count beyond the text", u"4 line V1\n1\n999999999 point", kStateTextMalformed, 0},
        {"name count beyond the text", u"999999999999 line V1\n0\n", kStateTextMalformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IVynGeometryFactory> made;
        EXPECT_EQ(Read(c.text, made), c.result);
        EXPECT_EQ(made != nullptr, c.result == kStateTextRead);
        if (made) {
            // The number of set inputs is obtained by writing the factory out again and reading
            // the count from the new header.
            std::wstring text = ToStreamText(FactoryStateText(made.Get()));
            std::wistringstream in(text);
            WString name;
            std::uint32_t version = 0, count = 0;
            ASSERT_TRUE(ReadFactoryStateHeader(in, name, version, count));
            EXPECT_EQ(count, c.inputs);
        }
    }
}

TEST_F(FactoryStateTextTest, ReadIntoKeepsAnInputTheUserChanged) {
    ComPtr<IVynGeometryFactory> line = Make(u"line");
    ASSERT_TRUE(line);
    line->setInput(0, Point(0, 0, 0));
    line->setInput(1, Point(10, 0, 0));
    WString text = FactoryStateText(line.Get());
    // The text still says (10, 0, 0) for this slot. Reading it into the same factory must succeed
    // and yet leave (5, 5, 5) in place.
    line->setInput(1, Point(5, 5, 5)); // changed after the text was written
    auto* base = dynamic_cast<GeometryFactoryBase*>(line.Get());
    ASSERT_TRUE(base);
    std::wistringstream in(ToStreamText(text));
    ASSERT_EQ(ReadFactoryStateInto(in, nullptr, base), kStateTextRead);
    Point3d end;
    ASSERT_TRUE(base->GetPointInput(1, end));
    EXPECT_EQ(end, Point3d(5, 5, 5));
}

} // namespace
