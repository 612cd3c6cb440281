// The main window in the real toolkit: its layout from the program's layout file, its placement in
// vyn.ini, and closing with unsaved changes.
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/TextRenderer.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/HtmlDialogHost.h"
#include "ui/LayoutPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScreenDpi.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>

namespace {

// Each test gets its own settings file and creates the main window itself, since some must write
// settings or install hooks before the window reads them. The geometry database and the UI object
// are not part of the fixture, so tests that change them put them back.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini = std::filesystem::temp_directory_path() /
              ("vyn-mainwindow-" + std::to_string(::getpid()) + ".ini");
        // A file left by an earlier process with the same id would supply a stored placement, and
        // the first-start test depends on there being none.
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
    }
    void TearDown() override {
        // The prompts that tests install capture local variables by reference, and those are gone
        // by now. The prompt must be cleared before the window is destroyed.
        SetSaveChangesPrompt(nullptr);
        main.reset();
        // The destroyed window asked the loop to end; that request is this test's, not the next one's.
        platform::MSG msg;
        // Empties the queue: every message is taken off, the quit request is dropped and the
        // others are still delivered.
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        std::filesystem::remove(ini);
    }
    // May be called twice in a test: the new window object is constructed first, then the
    // assignment destroys the old one. A failed assertion in here only leaves this helper, and the
    // calling test goes on.
    void Start() {
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(
            uitest::WaitFor([this] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); }));
        uitest::Settle();
    }
    // Closes through the window manager's close request, as the user's click on the close button does.
    void CloseAndWait() {
        platform::SendMessage(main->GetHwnd(), platform::WM_CLOSE, 0, 0);
        uitest::Settle();
    }
    // A missing key and an empty value both come back as an empty string. Tests use this to tell
    // that no placement has been written yet.
    std::string Read(const char16_t* key) {
        platform::WString value;
        return core::GetSettingsFile().ReadString(u"Main Window", key, value) ? platform::ToUtf8(value) : "";
    }

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
};

TEST_F(MainWindowFixture, FirstStartOpensMaximisedWithThePanesOfTheLayoutFile) {
    Start();
    EXPECT_TRUE(uitest::WaitFor([this] { return platform::IsZoomed(main->GetHwnd()); }));
    EXPECT_EQ(platform::GetWindowText(main->GetHwnd()), u"Vyn");
    auto side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    auto browser = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
    ASSERT_TRUE(side && browser);
    EXPECT_TRUE(uitest::WaitFor([&] { return side->IsReady() && browser->IsReady(); }));
    // Wait until the arrangement after the pages loaded gave the panes their widths.
    platform::Rect client;
    platform::GetClientRect(main->GetHwnd(), client);
    // The side pane is measured by its parent window and the browser pane by its own. The 100
    // pixel minimum rejects panes that sit at the right edge but have not been given their width
    // yet.
    ASSERT_TRUE(uitest::WaitFor([&] {
        platform::Rect s, b;
        platform::GetWindowRect(platform::GetParent(side->GetHwnd()), s);
        platform::GetWindowRect(browser->GetHwnd(), b);
        return s.left == 0 && s.Width() > 100 && b.right == client.right && b.Width() > 100;
    })) << "the side pane is not docked left and the browser pane right: "
        << [&] {
               // This part runs only if the assertion fails. It measures again, so the message
               // shows where the panes ended up and not what an earlier poll saw.
               platform::Rect s, b;
               platform::GetWindowRect(platform::GetParent(side->GetHwnd()), s);
               platform::GetWindowRect(browser->GetHwnd(), b);
               return std::to_string(s.left) + "," + std::to_string(s.Width()) + " / " +
                      std::to_string(b.right) + "," + std::to_string(b.Width()) + " in " +
                      std::to_string(client.right);
           }();
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "main_window_first_start");
    uitest::SavePageSnapshot(*side->GetView(), "main_window_side_pane");
    // The side pane's page says how wide it is (its content is 220 px plus 2 x 12 px of padding).
    platform::Rect s;
    // This time it is the page's own window and not its parent. 220 + 24 gives 244, with one pixel
    // allowed for rounding.
    platform::GetWindowRect(side->GetHwnd(), s);
    EXPECT_NEAR(s.Width(), 244, 1);
}

// Reads the inline style set on the page's body, not the computed one, so it shows what the
// program put there. String() turns any value into text. "(none)" means the script failed, while
// an unset style gives an empty string.
std::string BodyStyle(UIWindow& page, const char* property) {
    Variant value;
    const std::string script = std::string("String(document.body.style.") + property + ")";
    if (FAILED(page.GetView()->Evaluate(script, &value)) || value.vt != VT_BSTR)
        return "(none)";
    return platform::ToUtf8(value.StringView());
}

// Asks GDK and not the program's own state, so it tells what the window manager really did. A
// widget that has no GDK window yet counts as not full screen.
bool IsFullscreen(platform::HWND hwnd) {
    GdkWindow* window = gtk_widget_get_window(platform::gtk::GetWidget(hwnd));
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
}

TEST_F(MainWindowFixture, UISettingsReachThePagesTheTextRendererAndTheMaximisedWindow) {
    UIObject* ui = GetUIObject();
    ASSERT_NE(ui, nullptr);
    // Set before the window exists, so this size can reach the page only through what the page
    // takes when it becomes ready.
    ASSERT_EQ(ui->put_fontSize(14), S_OK);
    Start();
    auto side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    ASSERT_TRUE(side);
    ASSERT_TRUE(uitest::WaitFor([&] { return side->IsReady(); }));
    // A page takes the UI font when it is ready, and again when the font changes.
    EXPECT_TRUE(uitest::WaitFor([&] { return BodyStyle(*side, "fontSize") == "14pt"; }));
    ASSERT_EQ(ui->put_fontSize(17.5f), S_OK);
    // There is no wait here: the new size must be in the page by the time the put returns.
    EXPECT_EQ(BodyStyle(*side, "fontSize"), "17.5pt");
    // The viewports' text is drawn in the UI font at its size (points at the screen's resolution).
    ASSERT_EQ(ui->put_fontName(BStr(u"DejaVu Sans").Get()), S_OK);
    FontDescription font;
    ASSERT_TRUE(GetFontInfo(font));
    EXPECT_EQ(font.faceName, "DejaVu Sans");
    // The size is set in points but the renderer wants a height in pixels, so the expected value
    // depends on the screen the test runs on and is computed, not written out.
    EXPECT_EQ(font.height, FontHeightForPoints(GetScreenDpiY(), 17.5f));
    ASSERT_EQ(ui->put_fontName(BStr(u"Liberation Serif").Get()), S_OK);
    // The page gives a family name that contains a space back in quotes, hence the escaped ones.
    EXPECT_EQ(BodyStyle(*side, "fontFamily"), "\"Liberation Serif\"");
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "main_window_font_17_5");

    // Full-screen maximising covers the monitor without a frame at once, and gives the frame back.
    ASSERT_TRUE(uitest::WaitFor([this] { return platform::IsZoomed(main->GetHwnd()); }));
    // The setting acts on a window that is already maximised, which is why the test waited for
    // that state first.
    ASSERT_EQ(ui->put_maximizeToFullScreen(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(uitest::WaitFor([this] { return IsFullscreen(main->GetHwnd()); }))
        << "the maximised window did not go full screen: zoomed " << platform::IsZoomed(main->GetHwnd())
        << " state " << gdk_window_get_state(gtk_widget_get_window(platform::gtk::GetWidget(main->GetHwnd())))
        << " wm " << uitest::HasWindowManager();
    platform::Rect monitor, work, placed;
    ASSERT_TRUE(platform::gtk::GetMonitorRects(main->GetHwnd(), monitor, work));
    // Compared with the whole monitor and not the work area, which leaves out desktop panels. The
    // window manager resizes in its own time, so the rectangle is polled.
    EXPECT_TRUE(uitest::WaitFor([&] {
        platform::GetWindowRect(main->GetHwnd(), placed);
        return placed == monitor;
    })) << "full screen covers the monitor";
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "main_window_full_screen");
    ASSERT_EQ(ui->put_maximizeToFullScreen(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(uitest::WaitFor([this] { return !IsFullscreen(main->GetHwnd()); }));
    // The UI object outlives this window, so a font left changed would show up in later tests.
    ui->put_fontSize(DefaultUIFontSize());
    ui->put_fontName(BStr(u"Arial").Get());
}

TEST_F(MainWindowFixture, PlacementIsWrittenOnCloseAndRestoredOnlyOnTheSameScreen) {
    const platform::Rect screen = platform::gtk::GetVirtualScreenRect();
    core::SettingsFile& settings = core::GetSettingsFile();
    // Stored with another screen size: the default place.
    settings.WriteRect(u"Main Window", u"Position", core::RECT{100, 120, 700, 520});
    // One pixel more than the real width makes the stored size wrong on whatever screen the test
    // runs.
    settings.WriteIntPair(u"Main Window", u"PositionScreenResolution", screen.Width() + 1, screen.Height());
    // A maximised window would fill the screen wherever its stored position lay, so the comparison
    // needs a normal one.
    settings.WriteBool(u"Main Window", u"Maximized", false);
    Start();
    platform::Rect placed;
    platform::GetWindowRect(main->GetHwnd(), placed);
    EXPECT_NE(placed, (platform::Rect{100, 120, 700, 520}));
    EXPECT_FALSE(platform::IsZoomed(main->GetHwnd()));
    CloseAndWait();
    EXPECT_FALSE(platform::IsWindow(main->GetHwnd()));
    EXPECT_EQ(Read(u"Maximized"), "n");
    // Closing has replaced the wrong size written above with the real one. The second half of the
    // test builds on this.
    EXPECT_EQ(Read(u"PositionScreenResolution"),
              std::to_string(screen.Width()) + "," + std::to_string(screen.Height()));
    EXPECT_FALSE(Read(u"Position").empty());

    // Stored with this screen size: restored there.
    settings.WriteRect(u"Main Window", u"Position", core::RECT{100, 120, 700, 520});
    // Only the position was written again. The matching screen size and the "n" for Maximized come
    // from the close before, and with them the stored position is now accepted.
    Start();
    EXPECT_TRUE(uitest::WaitFor([this] {
        platform::Rect r;
        platform::GetWindowRect(main->GetHwnd(), r);
        return r == platform::Rect{100, 120, 700, 520};
    }));
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "main_window_restored_place");
}

TEST_F(MainWindowFixture, ClosingWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
    Start();
    // The database is shared by the process, so it is first brought to an empty, unnamed document.
    // The object added below is then the only unsaved change.
    GeometryDatabase& database = *GetGeometryDatabase();
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
    const Point3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    CComClassPtr<Curve> curve(CreatePolylineObject(corners, 3));
    database.AddObject(curve.Get());
    ASSERT_TRUE(database.IsModified());
    int asked = 0;
    SaveChangesAnswer_Type answer = SaveChanges_Cancel;
    // The answer is captured by reference, so assigning the variable later changes the reply
    // without installing the prompt again.
    SetSaveChangesPrompt([&](GeometryDatabase&) {
        ++asked;
        return answer;
    });
    // The window manager's close button.
    gtk_window_close(GTK_WINDOW(platform::gtk::GetWidget(main->GetHwnd())));
    EXPECT_TRUE(uitest::WaitFor([&] { return asked == 1; }));
    // The prompt has been asked, but a close that ignored the cancel would only take effect
    // afterwards. Settling gives it time to show.
    uitest::Settle();
    EXPECT_TRUE(platform::IsWindowVisible(main->GetHwnd())) << "cancel keeps the program running";
    EXPECT_TRUE(Read(u"Maximized").empty()) << "a refused close writes no placement";

    answer = SaveChanges_Discard;
    gtk_window_close(GTK_WINDOW(platform::gtk::GetWidget(main->GetHwnd())));
    EXPECT_TRUE(uitest::WaitFor([&] { return !platform::IsWindow(main->GetHwnd()); }));
    // Two close requests gave two questions in all, so each close asks exactly once.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(Read(u"Maximized").empty());
    // The discarded curve is still in the shared database; a new document keeps it from reaching
    // the tests that follow.
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
}

TEST_F(MainWindowFixture, StartupScriptThatClosesBeforeShowingLeavesTheWindowHidden) {
    auto& hooks = GetMainWindowCommandHooks();
    // Takes the place of running the script: whatever command arrives, it asks the window to
    // close. The lambda looks up "main" when it is called, so it can be installed before the
    // window is created.
    hooks.execCommand = [this](platform::WStringView) { return main->PostClose(false); };
    main = std::make_unique<CMainWindow>();
    main->m_startupScript = u"quit.js";
    // Start() cannot be used here, because it waits for the window to become visible, which must
    // not happen in this test.
    ASSERT_TRUE(main->Initialize());
    const bool closed = uitest::WaitFor([this] { return !platform::IsWindow(main->GetHwnd()); });
    // Cleared before the assertion, since a failing ASSERT leaves the test at once and the hook
    // would stay behind with a pointer to this fixture.
    hooks.execCommand = nullptr;
    ASSERT_TRUE(closed);
    EXPECT_TRUE(main->finished);
    EXPECT_EQ(main->GetScriptWindow()->GetState(), WindowState_Closed);
}

// Blocks a worker link hands over: only the program's tag with a log text of whole UTF-16 units is taken.
TEST(MainWindowCopyData, TakesOnlyTaggedWorkerTextsOfWholeUnits) {
    // The window is never initialised; the handler is called directly on the bare object.
    CMainWindow window;
    // Builds a block as the handler expects it: four bytes of tag in the machine's own byte order,
    // then the text's bytes.
    auto block = [](std::uint32_t tag, const std::string& text) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &tag, 4);
        return bytes + text;
    };
    // "ok" as little-endian UTF-16. The length is given because the text contains zero bytes, at
    // the first of which a plain C string would end.
    const std::string ok("o\0k\0", 4);
    struct Case {
        const char* what;
        std::uintptr_t kind;
        std::string bytes;
        // 1 means taken and 0 refused. The tag alone, 4 bytes, is a valid empty text, and 3 bytes
        // are too few. The odd row has 4 + 3 = 7 bytes, and 3 bytes of text are not whole two-byte
        // units.
        platform::LRESULT taken;
    } cases[] = {
        {"a log text", COPYDATA_ERROR_TEXT, block(kCopyDataTag, ok), 1},
        {"an empty log text", COPYDATA_ERROR_TEXT, block(kCopyDataTag, ""), 1},
        {"shorter than its tag", COPYDATA_ERROR_TEXT, block(kCopyDataTag, "").substr(0, 3), 0},
        {"an odd length", COPYDATA_ERROR_TEXT, block(kCopyDataTag, ok.substr(0, 3)), 0},
        {"another tag", COPYDATA_ERROR_TEXT, block(kCopyDataTag + 1, ok), 0},
        {"another kind of block", COPYDATA_ERROR_TEXT + 1, block(kCopyDataTag, ok), 0},
    };
    for (Case& c : cases) {
        platform::COPYDATASTRUCT data{c.kind, std::uint32_t(c.bytes.size()), c.bytes.data()};
        EXPECT_EQ(window.OnCopyDataMessage(&data), c.taken) << c.what;
    }
    EXPECT_EQ(window.OnCopyDataMessage(nullptr), 0);
    // The size alone would pass, being 4 bytes of tag and 4 of text, so only the null pointer can
    // be the reason for refusing it.
    platform::COPYDATASTRUCT empty{COPYDATA_ERROR_TEXT, 8, nullptr};
    EXPECT_EQ(window.OnCopyDataMessage(&empty), 0) << "a block without its bytes";
}

// Dropped files: only openable ones count; on an empty scene the first opens and the others are imported,
// after which the scene has no file name and nothing the drop brought is selected.
TEST(MainWindowDrops, OpenTheFirstOpenableFileAndImportTheRest) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vyn-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<platform::WString> models;
    // Each file holds exactly one rectangle, so the scene's object count later tells how many
    // files were brought in. A separate local database is exported, which leaves the shared one
    // untouched.
    for (int i = 0; i < 3; ++i) {
        GeometryDatabase source;
        CComClassPtr<Curve> rectangle(CreateRectangleObject(ParamPlane(), 10 + i, 5));
        source.AddObject(rectangle.Get());
        models.push_back(platform::FromUtf8((dir / ("part" + std::to_string(i) + ".ai")).string()));
        std::string error;
        ASSERT_TRUE(ExportFile(source, models.back(), u"", &error)) << error;
    }
    const platform::WString notes = platform::FromUtf8((dir / "notes.txt").string());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before it is dropped.
    std::ofstream(platform::ToUtf8(notes)) << "not a model";

    GeometryDatabase& database = *GetGeometryDatabase();
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
    CMainWindow window;
    // One file exists but is no model, the other has a model's ending but does not exist.
    window.OnDropFiles({notes, platform::FromUtf8((dir / "missing.obj").string())});
    EXPECT_EQ(database.GetObjectCount(), 0u) << "files that do not open are left alone";

    // The text file in the middle is skipped without stopping the rest, so three of the four files
    // arrive.
    window.OnDropFiles({models[0], notes, models[1], models[2]});
    EXPECT_EQ(database.GetObjectCount(), 3u);
    EXPECT_TRUE(database.GetCurrentFileName().empty());
    for (const auto& object : database.GetObjects())
        EXPECT_FALSE(object->IsSelected());

    // Onto a scene with objects the prompt decides: cancel does nothing, merge imports every file,
    // open replaces the scene by the first file and imports the rest.
    ObjectModelHooks& hooks = GetObjectModelHooks();
    std::vector<platform::WString> asked;
    const char16_t* answer = u"cancel";
    // Stands in for the dialog: it notes which page was requested and returns whatever "answer"
    // holds at that moment.
    hooks.runModalDialog = [&](platform::WStringView page, Variant& result) {
        asked.emplace_back(page);
        result = Variant::String(answer);
        return true;
    };
    window.OnDropFiles({models[0]});
    EXPECT_EQ(database.GetObjectCount(), 3u) << "cancel";
    answer = u"Merge";
    // Merging keeps the three objects and adds one for each file, 3 + 2 = 5. The first file is
    // imported too, not opened.
    window.OnDropFiles({models[0], models[1]});
    EXPECT_EQ(database.GetObjectCount(), 5u) << "merge";
    // Opening asks about the unsaved changes first: kept, nothing opens; discarded, the file opens.
    int savesAsked = 0;
    SaveChangesAnswer_Type keep = SaveChanges_Cancel;
    SetSaveChangesPrompt([&](GeometryDatabase&) {
        ++savesAsked;
        return keep;
    });
    answer = u"open";
    window.OnDropFiles({models[2], models[0]});
    EXPECT_EQ(database.GetObjectCount(), 5u) << "open, changes kept";
    keep = SaveChanges_Discard;
    // The first file replaces all five objects with its one and the second adds another, which
    // makes 2.
    window.OnDropFiles({models[2], models[0]});
    // Cleared here because the prompt refers to local variables of this test.
    SetSaveChangesPrompt(nullptr);
    EXPECT_EQ(savesAsked, 2);
    EXPECT_EQ(database.GetObjectCount(), 2u) << "open";
    EXPECT_TRUE(database.GetCurrentFileName().empty());
    // One entry each for the cancelled drop, the merge and the two opens. The earlier drops came
    // before this hook was installed and are not in the list.
    EXPECT_EQ(asked, std::vector<platform::WString>(4, u"PromptDragDrop.htm"));
    hooks.runModalDialog = nullptr;
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
    std::filesystem::remove_all(dir);
}

} // namespace
