// The program's user data and user table: payloads as stored, empty payloads, records skipped by their
// length, damaged tables refused without reading past them, and where background images are looked for.
#include <fstream>

#include "Document3dmSupport.h"
#include "document/Reader3dm.h"
#include "document/UserData3dm.h"
#include "document/Writer3dm.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_Point.h"

namespace {

// Writes the user data onto a point record and reads the record back.
std::unique_ptr<ON_Object> RoundTrip(const ON_Object& object) {
    // The reader is handed the address and size of out's buffer, so out is declared first and
    // lives until the read is over. Both sides use archive version 50.
    ON_MemoryArchive out;
    out.SetArchive3dmVersion(50);
    EXPECT_TRUE(out.WriteObject(object));
    ON_MemoryArchive in(out.Buffer().data(), out.Buffer().size(), 50);
    std::unique_ptr<ON_Object> read;
    // A result of 1 means that an object was read. The check cannot be an ASSERT, because the
    // function returns a value, so callers test the returned pointer for null before using it.
    EXPECT_EQ(in.ReadObject(read), 1);
    return read;
}

// Appends v as four bytes, lowest first, whatever the byte order of the host: 1000 is 0x3E8 and
// becomes E8 03 00 00. The tables below are built by hand from such values.
void U32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

TEST(UserData3dm, PayloadsSurviveTheArchive) {
    // Registration comes before the round trip, because the point that is read back has to carry
    // user data of these classes.
    Register3dmUserDataClasses();
    ON_Point point(ON_3dPoint{1, 2, 3});
    const ON_UUID id = ON_UUID::Parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    SetUUIDUserData(point, id);
    // Two flags are set and Locked is left out, so the checks below cover both a flag that is
    // present and one that is absent.
    SetFlagsUserData(point, kFlagsUserData_Selected | kFlagsUserData_History);
    SetHistoryUserData(point, u"V1 extrude {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // The second byte is zero on purpose: a payload handled as zero-terminated text would come
    // back with one byte instead of five.
    SetObjectStateUserData(point, {21, 0, 9, 8, 7});
    SetOuterShellUserData(point, 2);
    SetCavityUserData(point, id);
    std::unique_ptr<ON_Object> read = RoundTrip(point);
    ASSERT_NE(read, nullptr);
    ON_UUID gotId;
    EXPECT_TRUE(GetUUIDUserData(*read, gotId));
    EXPECT_EQ(gotId, id);
    EXPECT_TRUE(TestFlagsUserData(*read, kFlagsUserData_History));
    EXPECT_FALSE(TestFlagsUserData(*read, kFlagsUserData_Locked));
    platform::WString text;
    EXPECT_TRUE(GetHistoryUserData(*read, text));
    EXPECT_EQ(text, u"V1 extrude {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // This getter hands out a pointer to the stored bytes instead of filling a vector, so the
    // pointer is checked before it is dereferenced.
    const std::vector<uint8_t>* bytes = nullptr;
    EXPECT_TRUE(GetObjectStateUserData(*read, &bytes));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{21, 0, 9, 8, 7}));
    int32_t count = 0;
    EXPECT_TRUE(GetOuterShellUserData(*read, count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(GetCavityUserData(*read, gotId));
    EXPECT_EQ(gotId, id);
}

TEST(UserData3dm, EmptyPayloadsReadAsEmpty) {
    Register3dmUserDataClasses();
    // Payloads with count 0, as other writers store them.
    struct Case {
        const char* what;
        std::unique_ptr<ON_UserData> data;
    };
    std::vector<Case> cases;
    // Default-constructed user data holds no text and no bytes. It is attached directly here
    // instead of through the Set functions used in the test above.
    cases.push_back({"history", std::make_unique<HistoryUserData>()});
    cases.push_back({"state", std::make_unique<ObjectStateUserData>()});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ON_Point point;
        // The point takes over the user data, which leaves c.data null. From here on only c.what
        // tells the cases apart.
        point.AttachUserData(std::move(c.data));
        std::unique_ptr<ON_Object> read = RoundTrip(point);
        ASSERT_NE(read, nullptr);
        // The text starts as "x", so finding it empty afterwards proves that the getter wrote an
        // empty value rather than leaving its argument alone.
        platform::WString text = u"x";
        const std::vector<uint8_t>* bytes = nullptr;
        if (std::string(c.what) == "history") {
            EXPECT_TRUE(GetHistoryUserData(*read, text));
            EXPECT_TRUE(text.empty());
        } else {
            EXPECT_TRUE(GetObjectStateUserData(*read, &bytes));
            ASSERT_NE(bytes, nullptr);
            EXPECT_TRUE(bytes->empty());
        }
    }
    // Absent data gives the defaults.
    ON_Point bare;
    // The id starts out valid, so the nil check below shows that a failing getter also resets its
    // output.
    ON_UUID id = ON_UUID::Parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    EXPECT_FALSE(GetUUIDUserData(bare, id));
    EXPECT_TRUE(id.IsNil());
    // The mask covers the eight low flags, so without flag data none of them may be reported as
    // set.
    EXPECT_FALSE(TestFlagsUserData(bare, 0xFF));
}

TEST(UserData3dm, UserTableRoundTrip) {
    OwnUserTable table;
    table.hasViewOptions = true;
    table.drawOrder = 2;
    table.showIn = 1;
    table.transparency = 40;
    OwnUserTableImage image;
    image.fileName = u"C:\\pictures\\front.png";
    // Multiples of 0.5 have an exact binary form, so the last element, 11 * 0.5 = 5.5, can be
    // compared without a tolerance.
    for (int i = 0; i < 12; ++i)
        image.frame[i] = i * 0.5;
    image.width = 120;
    image.height = 80;
    image.hidden = true;
    image.embedded = {0x89, 'P', 'N', 'G', 1, 2, 3};
    table.images.push_back(image);
    // The same struct is reused for the second image. It keeps width, height and frame but has no
    // embedded bytes, which tests an image with a file name alone after one that carries data.
    image.fileName = u"side.jpg";
    image.embedded.clear();
    image.hidden = false;
    table.images.push_back(image);
    OwnUserTable read;
    // Writer and reader are given the same archive version, 50, and the read works on the plain
    // bytes without a model file around them.
    ASSERT_TRUE(ReadOwnUserTable(WriteOwnUserTableBytes(table, 50), 50, read));
    EXPECT_TRUE(read.hasViewOptions);
    EXPECT_EQ(read.drawOrder, 2);
    EXPECT_EQ(read.showIn, 1);
    EXPECT_EQ(read.transparency, 40);
    ASSERT_EQ(read.images.size(), 2u);
    EXPECT_EQ(read.images[0].fileName, u"C:\\pictures\\front.png");
    EXPECT_EQ(read.images[0].embedded, table.images[0].embedded);
    EXPECT_TRUE(read.images[0].hidden);
    EXPECT_EQ(read.images[1].fileName, u"side.jpg");
    EXPECT_TRUE(read.images[1].embedded.empty());
    EXPECT_EQ(read.images[1].width, 120);
    EXPECT_EQ(read.images[1].frame[11], 5.5);
}

TEST(UserData3dm, UserTableSkipsUnknownRecordsByLength) {
    std::vector<uint8_t> b;
    // The table starts with its record count. Each record is a type, a byte length and that many
    // bytes. The image count follows the last record, so a wrong skip in any record would shift
    // everything behind it.
    U32(b, 2);
    U32(b, 7); // an unknown record type with 5 bytes
    U32(b, 5);
    b.insert(b.end(), {9, 9, 9, 9, 9});
    U32(b, 1); // background-image options; a longer payload than the three bytes
    U32(b, 4);
    // The first byte comes back as drawOrder 1 and the third as transparency 75. The fourth, 0xEE,
    // has to be passed over by the length 4, or the image count would be read one byte too early.
    b.insert(b.end(), {1, 0, 75, 0xEE});
    // An image is a field count followed by fields of type, length and bytes. Here there is one
    // field of type 3 with two bytes.
    U32(b, 1); // one image: an unknown field, then nothing else
    U32(b, 1);
    U32(b, 3);
    U32(b, 2);
    b.insert(b.end(), {1, 2});
    OwnUserTable read;
    ASSERT_TRUE(ReadOwnUserTable(b, 50, read));
    EXPECT_TRUE(read.hasViewOptions);
    EXPECT_EQ(read.drawOrder, 1);
    EXPECT_EQ(read.transparency, 75);
    EXPECT_TRUE(read.images.empty()); // an image without properties is dropped
}

TEST(UserData3dm, DamagedUserTablesAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;
        // Nothing follows the count, so the reader has to give up without looping or reserving
        // memory for two billion records.
        U32(b, 0x7FFFFFFF); // count far beyond the bytes
        cases.push_back({"huge record count", b});
    }
    {
        std::vector<uint8_t> b;
        U32(b, 1);
        U32(b, 1);
        // Only three bytes follow a claimed length of 1000, so the length must be compared with
        // what is left before the payload is touched.
        U32(b, 1000); // length past the end
        b.insert(b.end(), {1, 2, 3});
        cases.push_back({"record longer than the table", b});
    }
    {
        std::vector<uint8_t> b;
        // No records, one image, one field of type 1 with 8 bytes. Four of those bytes hold the
        // unit count, which leaves room for two 16-bit units.
        U32(b, 0);
        U32(b, 1);
        U32(b, 1);
        U32(b, 1);
        U32(b, 8);
        U32(b, 0x40000000); // a name of a billion units in an 8-byte field
        U32(b, 0);
        cases.push_back({"name longer than its field", b});
    }
    {
        std::vector<uint8_t> b;
        U32(b, 0);
        U32(b, 100000); // images
        cases.push_back({"huge image count", b});
    }
    {
        std::vector<uint8_t> b;
        U32(b, 1);
        U32(b, 1);
        U32(b, 2);
        // Two bytes are too few for the view options. The previous test shows that four are
        // accepted, so three is a minimum and not an exact size.
        b.insert(b.end(), {1, 1});
        cases.push_back({"short view options", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnUserTable read;
        std::string error;
        EXPECT_FALSE(ReadOwnUserTable(c.bytes, 50, read, &error));
        EXPECT_FALSE(error.empty());
    }
    OwnUserTable empty;
    // Eight zero bytes are a valid table with no records and no images. This shows that the
    // refusals above come from the damage and not from the small size.
    std::vector<uint8_t> zero;
    U32(zero, 0);
    U32(zero, 0);
    EXPECT_TRUE(ReadOwnUserTable(zero, 50, empty));
    EXPECT_FALSE(empty.hasViewOptions);
    EXPECT_TRUE(empty.images.empty());
}

TEST(UserData3dm, BackgroundImagesAreFoundOnlyWhereAllowed) {
    // near.png exists in both folders, so the returned path tells which one was searched, while
    // far.png exists only outside the model's folder.
    TempFolder models, elsewhere;
    std::ofstream(models.File("near.png")) << "x";
    std::ofstream(elsewhere.File("far.png")) << "x";
    std::ofstream(elsewhere.File("near.png")) << "x";
    // The model file itself is never created; only its path is needed to find the folder next to
    // it.
    const platform::WString model = models.WFile("model.3dm");
    struct Case {
        std::string stored;
        std::string expected; // empty: not found
    };
    // The "../" row names a file that really exists, so its empty result comes from a refusal and
    // not from a missing file.
    const std::vector<Case> cases = {
        {elsewhere.File("far.png"), elsewhere.File("far.png")},          // an absolute path that exists
        {"/no/such/folder/near.png", models.File("near.png")},           // missing: the model's folder
        {"C:\\Users\\someone\\near.png", models.File("near.png")},       // written elsewhere
        {"../" + elsewhere.Path().filename().string() + "/far.png", ""}, // never outside the model's folder
        {"far.png", ""},
        {"", ""},
        {"..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(platform::ToUtf8(ResolveBackgroundImagePath(platform::FromUtf8(c.stored), model)),
                  c.expected);
    }
    // Without a model path there is no folder to search, so a bare file name finds nothing.
    EXPECT_TRUE(ResolveBackgroundImagePath(u"near.png", u"").empty());
}

TEST_F(Document3dmTest, OpenKeepsTheUserTableAndImportIgnoresIt) {
    TempFolder folder;
    // A model with the program's user table.
    ONX_Model model;
    model.m_layer_table.push_back(std::make_shared<ON_Layer>());
    OwnUserTable table;
    table.hasViewOptions = true;
    table.drawOrder = 1;
    table.transparency = 30;
    ON_3dmUserTable t;
    // The plug-in id marks this entry as the program's own table among the user tables of the
    // model.
    t.plugin_id = g_ownUserTablePluginId;
    t.archive_3dm_version = 50;
    t.data = WriteOwnUserTableBytes(table, 50);
    model.m_userdata_table.push_back(t);
    ASSERT_TRUE(model.Write(folder.File("table.3dm")));

    // The flag true imports and false opens. The import runs first, before any open in this test
    // could have retained a table.
    ASSERT_TRUE(Read3dmFile(folder.WFile("table.3dm"), true));
    EXPECT_FALSE(GetRetained3dmModel().m_hasOwnUserTable);
    ASSERT_TRUE(Read3dmFile(folder.WFile("table.3dm"), false));
    ASSERT_TRUE(GetRetained3dmModel().m_hasOwnUserTable);
    EXPECT_EQ(GetRetained3dmModel().m_ownUserTable.transparency, 30);
    // Saved and opened again, the table is still there.
    ASSERT_TRUE(Write3dmFile(folder.WFile("again.3dm")));
    // The document is reset between saving and reopening, so that the values checked below have to
    // come from again.3dm.
    ResetDocument();
    ASSERT_TRUE(Read3dmFile(folder.WFile("again.3dm"), false));
    ASSERT_TRUE(GetRetained3dmModel().m_hasOwnUserTable);
    EXPECT_EQ(GetRetained3dmModel().m_ownUserTable.drawOrder, 1);
    EXPECT_EQ(GetRetained3dmModel().m_ownUserTable.transparency, 30);
}
