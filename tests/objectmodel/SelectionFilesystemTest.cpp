// The selection and filesystem components of the root object: the click-selection filter by name, file
// names for scripts and the file dialogs through the foundation's dialog runner.
#include "RootFixture.h"
#include "SettingsFixture.h"
#include "com/BStr.h"
#include "core/FileUtilities.h"
#include "objectmodel/FilesystemObject.h"
#include "objectmodel/SelectionObject.h"

namespace {

using SelectionFilesystemTest = RootFixture;

// Known names are accepted in any case and read back in their standard spelling, so "EDGE" gives
// "Edge". Other texts are refused and leave the filter as it was.
TEST_F(SelectionFilesystemTest, TheFilterTakesTheFourNamesWithoutCase) {
    ComPtr<IDispatch> component = Component(u"selection");
    ASSERT_TRUE(component);
    ComPtr<IVynSelection> selection = QueryAs<IVynSelection>(component.Get());
    ASSERT_TRUE(selection);
    SelectionObject* object = GetSelectionObject();
    // Taken before the first put, since the check for a new component's filter comes at the end of
    // the test.
    const std::int32_t before = object->GetFilter();
    ComPtr<RecordingSink> sink = Listen(*object);
    EXPECT_EQ(selection->put_filter(BStr(u"EDGE")), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(selection->get_filter(&text), S_OK);
    EXPECT_EQ(BStrView(text), u"Edge");
    SysFreeString(text);
    EXPECT_EQ(sink->dispids, std::vector<DISPID>{1});
    EXPECT_EQ(selection->put_filter(BStr(u"edge")), S_OK);
    EXPECT_EQ(sink->dispids.size(), 1u) << "no notice without a change";
    // Neither an empty text nor a name that merely begins like a known one is accepted; empty does
    // not stand for Auto.
    for (const char16_t* bad : {u"", u"Edges", u"Surface"})
        EXPECT_EQ(selection->put_filter(BStr(bad)), E_INVALIDARG) << platform::ToUtf8(bad);
    EXPECT_EQ(selection->put_filter(nullptr), E_INVALIDARG);
    EXPECT_EQ(object->GetFilter(), SelectionFilter_Edge);
    EXPECT_EQ(object->GetPickRadius(), 12u);
    EXPECT_EQ(before, SelectionFilter_Auto) << "a new component filters nothing";
    selection->put_filter(BStr(u"Auto"));
}

TEST_F(SelectionFilesystemTest, FileNamesForScripts) {
    ComPtr<IVynFilesystemOM> files = QueryAs<IVynFilesystemOM>(Component(u"filesystem").Get());
    ASSERT_TRUE(files);
    BSTR out = nullptr;
    EXPECT_EQ(files->incrementFileName(BStr(u""), &out), E_INVALIDARG);
    EXPECT_EQ(files->incrementFileName(nullptr, &out), E_INVALIDARG);
    // The failed calls left the result null, so there is no string to free.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(files->incrementFileName(BStr(u"a"), nullptr), E_POINTER);
    ASSERT_EQ(files->getFileNameFromPath(BStr(u"/models/bracket 7.3dm"), &out), S_OK);
    EXPECT_EQ(BStrView(out), u"bracket 7.3dm");
    SysFreeString(out);
    // An empty path is an error for incrementFileName, but here and in getCompactPath it gives an
    // empty text that the caller still has to free.
    ASSERT_EQ(files->getFileNameFromPath(BStr(u""), &out), S_OK);
    EXPECT_EQ(BStrView(out), u"");
    SysFreeString(out);
    ASSERT_EQ(files->getCompactPath(BStr(u""), 10, &out), S_OK);
    EXPECT_EQ(BStrView(out), u"");
    SysFreeString(out);
}

TEST_F(SelectionFilesystemTest, FileDialogsGiveThePathOrAnEmptyTextWhenCancelled) {
    ComPtr<IVynFilesystemOM> files = QueryAs<IVynFilesystemOM>(Component(u"filesystem").Get());
    ASSERT_TRUE(files);
    core::FileDialogRequest seen;
    std::vector<core::DialogFilter> seenFilters;
    bool choose = false;
    // Stands in for the dialog: it records the request and returns whether a file was chosen.
    core::SetFileDialogRunner([&](core::FileDialogRequest& request) {
        seen = request;
        std::vector<core::DialogFilter> copied(request.filters, request.filters + request.filterCount);
        // The filter array belongs to the caller and need not outlive the call. The entries are
        // copied, and the pointer in the kept request is cleared so that nothing reads it later.
        seen.filters = nullptr;
        seenFilters = copied;
        if (choose)
            request.path = u"/tmp/chosen";
        return choose;
    });
    BSTR out = nullptr;
    // The text is a row of descriptions and patterns divided by bars, so these four parts make two
    // filters. Cancelling is no error: the result is S_OK with an empty text.
    ASSERT_EQ(files->getOpenFileName(BStr(u"Open a model"), BStr(u"Models|*.3dm|All files|*.*"), &out), S_OK);
    EXPECT_EQ(BStrView(out), u"") << "cancelled";
    SysFreeString(out);
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.title, u"Open a model");
    ASSERT_EQ(seenFilters.size(), 2u);
    EXPECT_EQ(seenFilters[1].description, u"All files");
    EXPECT_EQ(seenFilters[1].pattern, u"*.*");
    EXPECT_EQ(seen.filterIndex, 0) << "the first filter is selected";
    choose = true;
    ASSERT_EQ(files->getSaveFileName(BStr(u""), nullptr, &out), S_OK);
    EXPECT_EQ(BStrView(out), u"/tmp/chosen") << "a name without extension is kept";
    SysFreeString(out);
    EXPECT_TRUE(seen.save);
    ASSERT_EQ(seenFilters.size(), 1u) << "without filters every file is listed";
    EXPECT_EQ(seenFilters[0].pattern, u"*");
    // The runner is global and refers to locals of this test, and the fixture doesn't reset it, so
    // it has to be removed here.
    core::SetFileDialogRunner({});
}

} // namespace
