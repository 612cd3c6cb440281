// The import and export settings and the command object's options and non-repeating commands.
#include "SettingsFixture.h"
#include "factory/ActiveFactories.h"
#include "objectmodel/CommandObject.h"
#include "objectmodel/SettingsObject.h"

namespace {

using platform::WString;

// Takes over the BSTR: the characters are copied into the returned string before SysFreeString
// runs, so a caller must not use or free its pointer afterwards. The tests reuse one pointer
// variable for several getters, which works because each result passes through here before the
// next call.
std::u16string Text(BSTR text) {
    std::u16string s(BStrView(text));
    SysFreeString(text);
    return s;
}

using SettingsObjectTest = SettingsFixture;

TEST_F(SettingsObjectTest, OrientationStylesAndDoublesInTheFile) {
    // "abc" is not a number, so the scale read below is the default 1.0. The style "lightwave" is
    // matched without regard to case.
    WriteIni("[OBJ Export]\nScale=abc\n[LWO]\nVertexNormalsStyleModoOrLW=lightwave\n"
             "[NURBS Export]\nWriteAnalytics=y\n[IGES]\nJoinOnImport=n\n");
    ComPtr<SettingsObject> settings = MakeCom<SettingsObject>(m_file);
    BSTR text = nullptr;
    settings->get_objExportOrientation(&text);
    EXPECT_EQ(Text(text), u"Y-Up"); // no SwapAxes
    settings->get_lwoVertexNormalsStyle(&text);
    EXPECT_EQ(Text(text), u"LightWave");
    double scale = 0;
    settings->get_objExportScaleFactor(&scale);
    EXPECT_EQ(scale, 1.0);
    EXPECT_FALSE(settings->Import().igesJoinOnImport);

    // Any orientation but "Z-Up" writes y.
    BStr sideways(u"sideways");
    settings->put_objExportOrientation(sideways);
    settings->put_objExportScaleFactor(2.5);
    settings->WriteSettings(m_file);
    EXPECT_EQ(Value(u"OBJ Export", u"SwapAxes"), "y");
    EXPECT_EQ(Value(u"OBJ Export", u"Scale"), "2.5");
    // One style has three spellings: "lightwave" is accepted from the file, the getter gives
    // "LightWave", and the write stores the short "LW".
    EXPECT_EQ(Value(u"LWO", u"VertexNormalsStyleModoOrLW"), "LW");
    // The file began with WriteAnalytics=y, so the write has to remove the key rather than leave
    // the old line standing.
    EXPECT_EQ(Value(u"NURBS Export", u"WriteAnalytics"), "<missing>");
    EXPECT_EQ(Value(u"STL Export", u"FileType"), "Binary");

    BStr zUp(u"z-up");
    settings->put_objExportOrientation(zUp);
    // A whole number still gets a decimal on writing: 1 becomes "1.0", while the 2.5 above was
    // written as "2.5".
    settings->put_objExportScaleFactor(1);
    settings->WriteSettings(m_file);
    EXPECT_EQ(Value(u"OBJ Export", u"SwapAxes"), "n");
    EXPECT_EQ(Value(u"OBJ Export", u"Scale"), "1.0");

    // A second object reads the file anew, so the orientation must survive as SwapAxes=n and come
    // back spelled "Z-Up", not as the "z-up" that was put.
    ComPtr<SettingsObject> again = MakeCom<SettingsObject>(m_file);
    again->get_objExportOrientation(&text);
    EXPECT_EQ(Text(text), u"Z-Up");
}

TEST_F(SettingsObjectTest, PutsNotifyOnChangeAndReachTheWriters) {
    ComPtr<SettingsObject> settings = MakeCom<SettingsObject>(m_file);
    ComPtr<RecordingSink> sink = Listen(*settings);
    settings->put_objExportScaleFactor(1.0); // stored value
    settings->put_objExportScaleFactor(0.001);
    // No WriteSettings call comes in between, so a put has to reach the settings the exporters
    // read at once, not just the object or the file.
    EXPECT_EQ(GetExportSettings().objScale, 0.001);
    BStr zUp(u"Z-Up");
    settings->put_objExportOrientation(zUp);
    EXPECT_FALSE(GetExportSettings().objSwapAxes);
    settings->put_igesJoinOnImport(VARIANT_FALSE);
    EXPECT_FALSE(GetKitImportSettings().igesJoinOnImport);

    BStr modo(u"MODO"), other(u"blender"), empty(u"");
    EXPECT_EQ(settings->put_lwoVertexNormalsStyle(other), E_INVALIDARG);
    EXPECT_EQ(settings->put_lwoVertexNormalsStyle(empty), E_INVALIDARG);
    EXPECT_EQ(settings->put_lwoVertexNormalsStyle(modo), S_OK); // already Modo
    // Seven puts leave three notices: 0x5 for the scale of 0.001, 0x8 for the orientation and 0xa
    // for the IGES flag. Putting the stored scale or style again sends none, and neither does a
    // refused style.
    EXPECT_EQ(sink->dispids, (std::vector<DISPID>{0x5, 0x8, 0xa}));
    EXPECT_EQ(settings->get_lwoScaleToMeters(nullptr), E_POINTER);
}

using CommandObjectTest = SettingsFixture;

TEST(CommandNames, SplitAtBlanksCommasAndSemicolons) {
    // Separators may touch: the empty pieces in "delete,," and "undo ;" are dropped. Case is kept,
    // which is why "Delete" does not match "delete" below.
    EXPECT_EQ(SplitCommandNames(u"delete,,undo ;redo"), (std::set<WString>{u"delete", u"undo", u"redo"}));
    EXPECT_TRUE(SplitCommandNames(u" ,; ").empty());
    EXPECT_EQ(SplitCommandNames(u"Delete").count(u"delete"), 0u);
}

TEST_F(CommandObjectTest, NonRepeatingCommandsReadBackAsWritten) {
    ComPtr<CommandObject> command = MakeCom<CommandObject>(m_file);
    EXPECT_TRUE(command->IsNonRepeating(u"undo"));
    BStr names(u"delete,,undo ;redo");
    command->put_nonRepeatingCommands(names);
    BSTR text = nullptr;
    command->get_nonRepeatingCommands(&text);
    EXPECT_EQ(Text(text), u"delete,,undo ;redo");
    EXPECT_EQ(command->NonRepeatingSet(), (std::set<WString>{u"delete", u"undo", u"redo"}));
    EXPECT_FALSE(command->IsNonRepeating(u"Delete"));
    // A null put empties the set, whereas an empty key in the file keeps the default, as the end
    // of this test shows. The two must stay distinct.
    command->put_nonRepeatingCommands(nullptr);
    EXPECT_TRUE(command->NonRepeatingSet().empty());

    WriteIni("[Commands]\nNonRepeatingCommands=\nDoNotRepeatShortcutKeys=yes\n");
    ComPtr<CommandObject> read = MakeCom<CommandObject>(m_file);
    EXPECT_TRUE(read->IsNonRepeating(u"delete")); // empty key keeps the default
    EXPECT_TRUE(read->DoNotRepeatShortcutKeys());
}

TEST_F(CommandObjectTest, OptionsInMemoryAndInTheFile) {
    WriteIni("[Commands]\nyesOption=yes\nnumber=12\n");
    ComPtr<CommandObject> command = MakeCom<CommandObject>(m_file);
    Variant value;
    BStr never(u"never"), yes(u"yesOption"), number(u"number"), a(u"a"), blank(u"blank");
    // The flag picks the store: VARIANT_FALSE looks in memory, VARIANT_TRUE in the file. A name
    // found in neither is E_FAIL and leaves the caller's variant empty.
    EXPECT_EQ(command->getOption(never, VARIANT_FALSE, &value), E_FAIL);
    EXPECT_EQ(command->getOption(never, VARIANT_TRUE, &value), E_FAIL);
    EXPECT_EQ(value.vt, VT_EMPTY);
    ASSERT_EQ(command->getOption(yes, VARIANT_TRUE, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    ASSERT_EQ(command->getOption(number, VARIANT_TRUE, &value), S_OK);
    EXPECT_EQ(value.StringView(), u"12");
    EXPECT_EQ(command->getOption(nullptr, VARIANT_FALSE, &value), E_INVALIDARG);
    EXPECT_EQ(command->getOption(yes, VARIANT_FALSE, nullptr), E_POINTER);

    EXPECT_EQ(command->setOption(a, Variant::Bool(true), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Value(u"Commands", u"a"), "y");
    EXPECT_EQ(command->getOption(a, VARIANT_FALSE, &value), E_FAIL); // the file only
    EXPECT_EQ(command->setOption(blank, Variant::String(u""), VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(Value(u"Commands", u"blank"), "<missing>");
    EXPECT_EQ(command->setOption(number, Variant::Int(1), VARIANT_TRUE), S_OK);
    ASSERT_EQ(command->getOption(number, VARIANT_TRUE, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BOOL); // "1" reads back as a boolean

    // An option in memory keeps its type, so the double comes back as 2.5. The "y" stored for the
    // same name in the file is a separate value.
    EXPECT_EQ(command->setOption(a, Variant::Double(2.5), VARIANT_FALSE), S_OK);
    ASSERT_EQ(command->getOption(a, VARIANT_FALSE, &value), S_OK);
    EXPECT_EQ(value.dblVal, 2.5);
    EXPECT_EQ(command->setOption(nullptr, Variant::Int(1), VARIANT_FALSE), E_INVALIDARG);
}

TEST_F(CommandObjectTest, NamesTheSectionCannotHoldAreRefused) {
    ComPtr<CommandObject> command = MakeCom<CommandObject>(m_file);
    // Written as a key, these names would be misread or would clash: "=" ends a key, ";" opens a
    // comment, brackets mark a section and a line feed splits the line. Two are keys the section
    // already uses, refused in any case, as the lower-case one shows.
    for (const char16_t* name : {u"a=b", u"x]", u"[y", u"NonRepeatingCommands", u"donotrepeatshortcutkeys",
                                 u"line\nbreak", u";comment", u" padded"}) {
        BStr option(name);
        EXPECT_EQ(command->setOption(option, Variant::String(u"v"), VARIANT_TRUE), E_INVALIDARG)
            << platform::ToUtf8(name);
        // In memory any name is fine.
        EXPECT_EQ(command->setOption(option, Variant::String(u"v"), VARIANT_FALSE), S_OK);
    }
    // Had "a=b" been written as it stands, it would read back as a key "a", so that is the key to
    // look for.
    EXPECT_EQ(Value(u"Commands", u"a"), "<missing>");
    EXPECT_EQ(Value(u"Commands", u"NonRepeatingCommands"), "<missing>");
    BStr fine(u"myPage.htm#width");
    EXPECT_EQ(command->setOption(fine, Variant::Int(12), VARIANT_TRUE), S_OK);
    EXPECT_EQ(Value(u"Commands", u"myPage.htm#width"), "12");
}

TEST_F(CommandObjectTest, FactoriesComeFromTheRegistryAndGoLive) {
    ComPtr<CommandObject> command = MakeCom<CommandObject>(m_file);
    IVynGeometryFactory* factory = nullptr;
    BStr empty(u""), name(u"Line"), unknown(u"NoSuchFactory");
    EXPECT_EQ(command->createFactory(empty, &factory), E_INVALIDARG);
    EXPECT_EQ(command->createFactory(name, nullptr), E_POINTER);
    EXPECT_EQ(command->createFactory(unknown, &factory), E_INVALIDARG); // the registry's answer
    EXPECT_EQ(factory, nullptr);

    // The list of active factories is shared by the whole process, so the test measures growth
    // from this count instead of expecting exactly one entry.
    const std::size_t live = GetActiveFactories().size();
    ASSERT_EQ(command->createFactory(name, &factory), S_OK);
    ASSERT_NE(factory, nullptr);
    const std::vector<ComPtr<IVynGeometryFactory>> factories = GetActiveFactories();
    ASSERT_EQ(factories.size(), live + 1);
    EXPECT_EQ(IdentityOf(factories.back().Get()), IdentityOf(factory));
    // Takes the factory off the shared list so that later tests do not find it. The reference
    // createFactory handed out is separate and is released by the next line.
    CancelActiveFactories();
    factory->Release();
}

} // namespace
