// Wide-text value forms: counted strings, bit-exact doubles, points and object ids, with malformed text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/ObjectStreamText.h"
#include "document/GeometryDatabase.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"

namespace {

// Each value is written to a wide string stream, and the text is read back through a new stream
// and compared with what went in. Some cases also pin the exact text, so that a change of format
// shows even where writer and reader still agree. Malformed text must end in serialize_error
// rather than in a default value. The object id cases also depend on the global geometry database,
// so they clear it before and after.
TEST(ObjectStreamTextTest, CountedStringsRoundTripAndSkip) {
    // These would trip a reader that splits on white space or takes leading digits of the content
    // for the count. The last is a lone surrogate, which is not valid UTF-16 by itself and must
    // still come back unchanged.
    const platform::WString texts[] = {u"",
                                       u"a",
                                       u"two words",
                                       u"\u00fc\u65e5\u672c",
                                       u"line\nbreak  ",
                                       u"7 looks like a length",
                                       platform::WString(1, char16_t(0xD800))};
    for (const platform::WString& text : texts) {
        SCOPED_TRACE(platform::ToUtf8(text));
        std::wostringstream out;
        WriteLengthPrefixedString(out, text);
        // Follows with no separator, so the empty text gives "0 4 next": taking one character too
        // many or too few breaks the next read.
        WriteLengthPrefixedString(out, u"next");
        std::wistringstream in(out.str());
        // Old content must be replaced, even by an empty string.
        platform::WString read = u"stale";
        ReadCountedString(in, read);
        EXPECT_EQ(read, text);
        ReadCountedString(in, read);
        EXPECT_EQ(read, u"next");

        std::wistringstream again(out.str());
        SkipCountedString(again);
        ReadCountedString(again, read);
        EXPECT_EQ(read, u"next");
    }
    std::wostringstream out;
    WriteLengthPrefixedString(out, u"abc");
    EXPECT_EQ(out.str(), L"3 abc");
}

TEST(ObjectStreamTextTest, MalformedTextThrows) {
    // In turn: no count, fewer characters than counted, a negative count, no number, and a count
    // too large for 64 bits.
    const wchar_t* bad[] = {L"", L"5 abc", L"-1 x", L"x 3", L"99999999999999999999999 a"};
    for (const wchar_t* text : bad) {
        SCOPED_TRACE(testing::Message() << std::wstring(text).size());
        platform::WString read;
        // Each call gets its own stream, as the first one uses up the text.
        std::wistringstream a(text), b(text);
        EXPECT_THROW(ReadCountedString(a, read), serialize_error);
        EXPECT_THROW(SkipCountedString(b), serialize_error);
    }
    std::wistringstream notHex(L"zz (1)");
    EXPECT_THROW(ReadDoubleText(notHex), serialize_error);
    // The bits alone are not enough: the value in brackets must follow.
    std::wistringstream noValue(L"3ff0000000000000");
    EXPECT_THROW(ReadDoubleText(noValue), serialize_error);
}

TEST(ObjectStreamTextTest, DoublesKeepEveryBit) {
    const double values[] = {0.1,
                             -0.0,
                             1e-310,
                             -123456.789,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values) {
        SCOPED_TRACE(value);
        std::wostringstream out;
        WriteDoubleText(out, value);
        out << L' ' << 42;
        std::wistringstream in(out.str());
        double read = ReadDoubleText(in);
        // Compared as bits, because NaN never equals itself and -0.0 == 0.0 would hide a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value));
        int after = 0;
        in >> after;
        // A reader that left the stream in hex would take 42 as 66.
        EXPECT_EQ(after, 42) << "the stream is decimal again";
    }
    std::wostringstream out;
    WriteDoubleText(out, 1.0);
    EXPECT_EQ(out.str(), L"3ff0000000000000 (1)");

    std::wostringstream points;
    WritePointText(points, {1.5, -2, 1e-9});
    std::wistringstream in(points.str());
    EXPECT_EQ(ReadPointText(in), Point3d(1.5, -2, 1e-9));
}

TEST(ObjectStreamTextTest, ObjectIdsFindTheirObjects) {
    GetGeometryDatabase()->Clear();
    CComClassPtr<PointObject> point(CreatePointObject({1, 2, 3}));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(point.Get()));
    CComClassPtr<PointObject> other(CreatePointObject({0, 0, 0}));
    ASSERT_TRUE(GetGeometryDatabase()->AddObject(other.Get()));

    std::wostringstream out;
    WriteObjectIdText(out, point.Get());
    const std::wstring text = out.str();
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), L'{');
    EXPECT_EQ(text.find_first_of(L"abcdef"), std::wstring::npos) << "upper-case digits";

    std::wistringstream in(text);
    ComPtr<IVynGeomObject> found;
    GUID id;
    EXPECT_EQ(ReadObjectIdText(in, nullptr, &found, &id), 0);
    EXPECT_EQ(id, point->GetId());
    EXPECT_EQ(GetGeomObjectBaseOf(found.Get()), point.Get());

    // A map entry gives the new id and its object.
    ObjectIdMap map{{point->GetId(), {other->GetId(), other.Get()}}};
    // The text still names the first object, which is still in the database, so getting the other
    // one shows that the map takes precedence.
    std::wistringstream mapped(text);
    ComPtr<IVynGeomObject> replaced;
    EXPECT_EQ(ReadObjectIdText(mapped, &map, &replaced, &id), 0);
    EXPECT_EQ(id, other->GetId());
    EXPECT_EQ(GetGeomObjectBaseOf(replaced.Get()), other.Get());

    GetGeometryDatabase()->RemoveObject(point.Get());
    std::wistringstream gone(text);
    ComPtr<IVynGeomObject> none;
    // 2 means that the id was read but no object has it; the id alone, asked for below without an
    // object, gives 0.
    EXPECT_EQ(ReadObjectIdText(gone, nullptr, &none, &id), 2);
    EXPECT_EQ(none.Get(), nullptr);
    std::wistringstream idOnly(text);
    EXPECT_EQ(ReadObjectIdText(idOnly, nullptr, nullptr, &id), 0);
    EXPECT_EQ(id, point->GetId());

    // The last has the shape of an id but ends in a letter that is no hex digit.
    for (const wchar_t* bad : {L"", L"{not-a-guid}", L"{11111111-2222-3333-4444-55555555555\u00e9}"}) {
        std::wistringstream broken(bad);
        EXPECT_THROW(ReadObjectIdText(broken, nullptr, nullptr, &id), serialize_error);
    }
    GetGeometryDatabase()->Clear();
}

} // namespace
