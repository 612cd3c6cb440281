// The program's HTML dialogs in the real toolkit: options, titles, sizing to content, modal runs and
// their ends, waits on a dialog, remembered sizes, nested modal dialogs and the dialog pages of the UI
// folder driven by real clicks and keys.
#include "UiTestHarness.h"

#include "core/FileUtilities.h"
#include "core/RegisteredNames.h"
#include "core/SettingsFile.h"
#include "core/StringsTable.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/DialogManager.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>

using platform::WString;

namespace {

// Runs the action once, from the loop, as soon as the condition holds. When it never does, the modal
// dialog that runs then is ended with "timeout" after 30 s, so a failing test does not hang.
void RunWhen(std::function<bool()> condition, std::function<void()> action) {
    // Shared, because the timer callback captures by value and must find the same flag and count
    // on each tick.
    auto done = std::make_shared<bool>(false);
    auto ticks = std::make_shared<int>(0);
    platform::SetTimer(nullptr, 0, 20, [=](platform::UINT_PTR id) {
        if (*done)
            return;
        // 1500 ticks of 20 ms make the 30 s bound.
        if (++*ticks > 1500) {
            *done = true;
            platform::KillTimer(nullptr, id);
            ADD_FAILURE() << "the condition never held";
            // With no modal dialog running there is nothing to end, and the failure recorded above
            // is all that happens.
            if (HtmlDialogWindow* dialog = FindEnabledDialog())
                dialog->GetScriptWindow()->endDialog(Variant::String(u"timeout"));
            return;
        }
        if (!condition())
            return;
        *done = true;
        // The flag is set and the timer stopped before the action, because an action may run a
        // modal loop of its own, where a live timer would start it a second time.
        platform::KillTimer(nullptr, id);
        action();
    });
}

// While it lives, a modal dialog still running after 30 s is ended with "timeout".
class ModalBound {
public:
    // For calls that create their dialog themselves, so the test has no pointer to it: the bound
    // ends whichever dialog is enabled when it fires.
    ModalBound() {
        m_timer = platform::SetOneShotTimer(nullptr, 0, 30000, [](platform::UINT_PTR) {
            if (HtmlDialogWindow* dialog = FindEnabledDialog())
                dialog->GetScriptWindow()->endDialog(Variant::String(u"timeout"));
        });
    }
    // Without this the timer would outlive the run it guards and could end the dialog of a later
    // one.
    ~ModalBound() { platform::KillTimer(nullptr, m_timer); }

private:
    platform::UINT_PTR m_timer = 0;
};

// Shown on the screen where the program put it, with the keyboard focus.
bool IsShown(HtmlDialogWindow* dialog) {
    // Null is allowed, so callers can pass the answer of FindEnabledDialog straight in.
    if (!dialog || !dialog->finished || !platform::IsWindowVisible(dialog->GetHwnd()))
        return false;
    GtkWidget* widget = platform::gtk::GetWidget(dialog->GetHwnd());
    platform::Rect rect;
    platform::GetWindowRect(dialog->GetHwnd(), rect);
    // Being mapped is not enough. Keys need the active window, and clicks need the toolkit's
    // window to be where the program believes it is, which holds only once the window manager has
    // placed it.
    return widget && gtk_widget_get_mapped(widget) && gtk_window_is_active(GTK_WINDOW(widget)) &&
           uitest::WidgetScreenRect(widget) == rect;
}

// A screenshot of the dialog once the engine painted its page (the area holds more than one colour).
void SaveDialogScreenshot(HtmlDialogWindow* dialog, const std::string& name) {
    GtkWidget* widget = platform::gtk::GetWidget(dialog->GetHwnd());
    // The answer of the wait is ignored: a page that stays in one colour for 10 s is still saved,
    // and the test does not fail for it.
    uitest::WaitFor(
        [widget] {
            // Read again on each try, as the dialog may still move or change size.
            const platform::Rect rect = uitest::WidgetScreenRect(widget);
            // Taken from the root window, so it holds what is really on the screen at that place.
            GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.left, rect.top,
                                                           rect.Width(), rect.Height());
            if (!pixbuf)
                return false;
            const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
            bool varied = false;
            // Compares the first three bytes of each pixel with the top left one and stops at the
            // first difference. Rows are addressed through the stride because they may be padded.
            for (int y = 0; y < gdk_pixbuf_get_height(pixbuf) && !varied; ++y)
                for (int x = 0; x < gdk_pixbuf_get_width(pixbuf) && !varied; ++x)
                    varied = std::memcmp(pixels + y * stride + x * channels, pixels, 3) != 0;
            // Each try gets a pixbuf of its own, which has to be released here.
            g_object_unref(pixbuf);
            return varied;
        },
        10000);
    uitest::SaveWidgetScreenshot(widget, name);
}

// The centre of the page element on the screen, once the page laid it out.
bool ElementCentre(HtmlDialogWindow* dialog, const std::string& selector, int& x, int& y) {
    // Usable as a RunWhen condition: false until the element has a rectangle, with x and y left
    // alone, then true with the point the action should click.
    platform::Rect rect = uitest::ElementScreenRect(*dialog->GetPageHost()->GetView(), selector);
    if (rect.IsEmpty())
        return false;
    x = (rect.left + rect.right) / 2;
    y = (rect.top + rect.bottom) / 2;
    return true;
}

// Gives each test a visible owner window, the HTML host serving the test pages, and a settings
// file of its own. OpenShown brings a dialog up on that owner, and RunBounded runs one modally
// with a time limit.
class HtmlDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        platform::html::HtmlHost* host = platform::html::GetHtmlHost();
        ASSERT_TRUE(host);
        // The tests' own pages first, then the program's UI folder.
        host->SetSchemeHandler([](const std::string& uri) {
            // The handler captures nothing from the fixture, so it stays usable after the test
            // object is gone.
            const WString pages = platform::FromUtf8(VYN_TEST_PAGES_DIR);
            platform::WString path;
            // Only asks whether the test folder has the page; ServeUiUrl works from the URL again,
            // so path is not used further.
            if (MapUiUrlToPath(uri, pages, pages, path))
                return ServeUiUrl(uri, pages, pages);
            return ServeUiUrl(uri, core::GetUIDir(), core::GetCommandsDir());
        });
        // The process id keeps test processes that run side by side from sharing remembered sizes,
        // and the removal drops what an earlier test left.
        ini = std::filesystem::temp_directory_path() / ("vyn-dialogs-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        owner.Create();
        platform::SetWindowPos(owner.GetHwnd(), 100, 100, 700, 500, platform::SWP_NOZORDER);
        ASSERT_TRUE(platform::gtk::AttachTopLevel(owner));
        platform::ShowWindow(owner.GetHwnd(), platform::SW_SHOW);
        ASSERT_TRUE(uitest::WaitFor(
            [this] { return gtk_widget_get_mapped(platform::gtk::GetWidget(owner.GetHwnd())); }));
    }
    void TearDown() override {
        // Dialogs go before the owner they were opened on; the loop then runs what their end left
        // pending, so that it does not reach into the next test.
        DestroyAllDialogs();
        platform::DestroyWindow(owner.GetHwnd());
        uitest::Settle();
        std::filesystem::remove(ini);
    }
    // Opens on the fixture's owner unless a parent is given. A dialog that does not show is
    // recorded as a failure but still returned, so a caller's check of the pointer covers creation
    // only.
    ComPtr<HtmlDialogWindow> OpenShown(const char16_t* url, const char16_t* options = u"",
                                       platform::HWND parent = nullptr) {
        ComPtr<HtmlDialogWindow> dialog =
            OpenPopupHtmlWindow(parent ? parent : owner.GetHwnd(), url, options);
        EXPECT_TRUE(dialog);
        if (dialog) {
            EXPECT_TRUE(uitest::WaitFor([&] { return IsShown(dialog.Get()); })) << "the dialog did not show";
        }
        uitest::Settle();
        return dialog;
    }
    // Runs the dialog modally; a bound ends it with "timeout" when the test's steps never did.
    bool RunBounded(HtmlDialogWindow* dialog, Variant& result) {
        // Holds the dialog through the run, and the timer's copy holds it until the callback is
        // dropped, so ending it late never touches a deleted object.
        ComPtr<HtmlDialogWindow> keep(dialog);
        const platform::UINT_PTR bound =
            platform::SetOneShotTimer(nullptr, 0, 30000, [keep](platform::UINT_PTR) {
                // Ends this very dialog and not the enabled one, so in nested runs each bound ends
                // its own.
                keep->GetScriptWindow()->endDialog(Variant::String(u"timeout"));
            });
        const bool ok = RunDialogModal(dialog, result);
        platform::KillTimer(nullptr, bound);
        return ok;
    }

    std::filesystem::path ini;
    platform::Window owner;
};

TEST(DialogUrls, ABareNameGetsTheUiFolderAndVynUrlsStayAsTheyAre) {
    EXPECT_EQ(NormalizeUiUrl(u"Options.htm"), u"vyn://ui/Options.htm");
    EXPECT_EQ(NormalizeUiUrl(u"vyn://commands/line.htm"), u"vyn://commands/line.htm");
    EXPECT_EQ(NormalizeUiUrl(u"vyn:/ui/x.htm"), u"vyn://ui/vyn:/ui/x.htm");
}

TEST_F(HtmlDialogTest, OptionsSetSizeAndResizabilityInThePagesEm) {
    auto shown = OpenShown(u"dialogs/plain.htm");
    ASSERT_TRUE(shown);
    // The pages' em is their body's font size (the UI font's otherwise).
    shown->GetPageHost()->GetView()->Evaluate("document.body.style.fontSize = '16px'", nullptr);
    // The em is taken from the page of the dialog opened above, which is why that one must stay
    // open while the cases run.
    ASSERT_EQ(GetDialogEmSize(), 16);
    platform::Rect monitor, work;
    ASSERT_TRUE(platform::gtk::GetMonitorRects(nullptr, monitor, work));
    // Sizes are capped at 7/8 of the monitor: on a 1024 x 768 screen that is 896 x 672.
    const int capWidth = monitor.Width() * 7 / 8, capHeight = monitor.Height() * 7 / 8;
    // With an em of 16, 40em is 640 and 20EM is 320, while 200em is 3200 and gets the cap. A
    // negative width gets the cap too. Values that do not parse, such as "abc" or "1e3", leave the
    // defaults of 650 x 500. Blanks around a value are accepted, but a blank before a name makes
    // the piece unknown.
    struct Case {
        const char16_t* options;
        bool resizeable;
        int width, height;
    } cases[] = {
        {u"resizeable,defaultWidth=40em", true, 640, 500},
        {u"resizeable, defaultWidth=700", true, 650, 500}, // the blank makes the piece unknown
        {u"defaultWidth=abc,defaultHeight=300", false, 650, 300},
        {u"DEFAULTWIDTH=200em", false, capWidth, 500},
        {u"defaultWidth=-5", false, capWidth, 500},
        {u"defaultheight= 20EM ", false, 650, 320},
        {u"defaultHeight=5000", false, 650, capHeight},
        {u",,Resizeable,,defaultWidth=1e3", true, 650, 500},
        {u"", false, 650, 500},
    };
    for (const Case& c : cases) {
        // Initialised but not opened: the getters are read at once, with no loop run in between.
        auto dialog = MakeCom<HtmlDialogWindow>();
        dialog->Initialize(u"x-options.htm", c.options);
        EXPECT_EQ(dialog->IsResizeable(), c.resizeable) << platform::ToUtf8(c.options);
        EXPECT_EQ(dialog->GetDefaultWidth(), c.width) << platform::ToUtf8(c.options);
        EXPECT_EQ(dialog->GetDefaultHeight(), c.height) << platform::ToUtf8(c.options);
    }
}

// The third page has a title of its own and wins over both parameters; the first two show that
// title and titleid each work alone.
TEST_F(HtmlDialogTest, TitleComesFromTheDocumentThenTitleThenTitleId) {
    auto byId = OpenShown(u"dialogs/plain.htm?titleid=Import&x=1");
    auto byText = OpenShown(u"dialogs/plain.htm?title=Hello");
    auto byDocument = OpenShown(u"dialogs/titled.htm?title=Hello&titleid=Import");
    ASSERT_TRUE(byId && byText && byDocument);
    EXPECT_EQ(platform::GetWindowText(byId->GetHwnd()), core::GetStringsTable().GetText(u"Import"));
    // Without this, a text missing from the table could pass the comparison above as two empty
    // strings.
    EXPECT_FALSE(platform::GetWindowText(byId->GetHwnd()).empty());
    EXPECT_EQ(platform::GetWindowText(byText->GetHwnd()), u"Hello");
    EXPECT_EQ(platform::GetWindowText(byDocument->GetHwnd()), u"Page Title");
    EXPECT_EQ(byId->GetUrl(), u"vyn://ui/dialogs/plain.htm?titleid=Import&x=1");
    EXPECT_EQ(GetOpenDialogs().size(), 3u);
    EXPECT_EQ(FindDialogByHwnd(byText->GetHwnd()), byText.Get());
    EXPECT_EQ(FindPopupByHwnd(byText->GetHwnd()), byText.Get());
}

TEST_F(HtmlDialogTest, FlowingTextTakesAWindowOfTheGoldenProportionsThatShowsAllOfIt) {
    auto dialog = OpenShown(u"dialogs/prose.htm");
    ASSERT_TRUE(dialog);
    platform::Rect rect;
    platform::GetWindowRect(dialog->GetHwnd(), rect);
    SaveDialogScreenshot(dialog.Get(), "dialog-flowing-text");
    // The cast matters, as dividing two ints would give 1 or 2 and miss the range. The bounds lie
    // loosely around the golden ratio of about 1.618, because the text breaks only at whole lines.
    const double proportion = double(rect.Width()) / rect.Height();
    EXPECT_GT(proportion, 1.3) << rect.Width() << " x " << rect.Height();
    EXPECT_LT(proportion, 2.2) << rect.Width() << " x " << rect.Height();
    Variant fits;
    // True when nothing overflows in either direction and the root element carries no width left
    // over from measuring.
    ASSERT_EQ(dialog->GetPageHost()->GetView()->Evaluate(
                  "document.body.scrollWidth <= innerWidth && document.body.scrollHeight <= innerHeight &&"
                  " document.documentElement.style.width === ''",
                  &fits),
              S_OK);
    EXPECT_EQ(fits.vt, VT_BOOL);
    // The type is checked again here because EXPECT_EQ does not stop the test, and boolVal means
    // nothing for another type.
    EXPECT_TRUE(fits.vt == VT_BOOL && fits.boolVal) << "every word shows, and the page keeps its own styles";
}

TEST_F(HtmlDialogTest, ADialogTakesItsContentsSizeCentredOnItsOwnerAndRefitsOncePerBurst) {
    auto dialog = OpenShown(u"dialogs/grow.htm");
    ASSERT_TRUE(dialog);
    platform::Rect rect, ownerRect;
    platform::GetWindowRect(dialog->GetHwnd(), rect);
    platform::GetWindowRect(owner.GetHwnd(), ownerRect);
    EXPECT_EQ(rect.Width(), 240);
    EXPECT_EQ(rect.Height(), 100);
    // One pixel of tolerance, since halving an odd sum rounds down.
    EXPECT_NEAR((rect.left + rect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);
    SaveDialogScreenshot(dialog.Get(), "dialog-sized-to-content");

    // The page grows: two notices in a row, one fit, to the new size.
    const int before = dialog->GetContentRefits();
    dialog->GetPageHost()->GetView()->Evaluate("document.getElementById('box').style.height = '150px'",
                                               nullptr);
    // Both notices are sent before the loop runs again, so they fall into one burst.
    platform::SendMessage(dialog->GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    platform::SendMessage(dialog->GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    ASSERT_TRUE(uitest::WaitFor([&] {
        platform::Rect now;
        platform::GetWindowRect(dialog->GetHwnd(), now);
        return now.Height() == 150;
    })) <<
        [&] {
            // Evaluated only when the wait failed, so the message gives the size the dialog had in
            // the end.
            platform::Rect now;
            platform::GetWindowRect(dialog->GetHwnd(), now);
            return std::to_string(now.Width()) + " x " + std::to_string(now.Height());
        }();
    uitest::Settle();
    // The page's own resize observer may have told of the change too: still one fit for the burst.
    EXPECT_GE(dialog->GetContentRefits() - before, 1);
    EXPECT_LE(dialog->GetContentRefits() - before, 2);
    platform::GetWindowRect(dialog->GetHwnd(), rect);
    EXPECT_EQ(rect.Width(), 240);

    // Content wider than 7/8 of the screen: 7/8 of its width, with room below for the scroll bar.
    platform::Rect screen, work;
    ASSERT_TRUE(platform::gtk::GetMonitorRects(nullptr, screen, work));
    dialog->GetPageHost()->GetView()->Evaluate("document.getElementById('box').style.width = '3000px'",
                                               nullptr);
    platform::SendMessage(dialog->GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    // The condition writes to the outer rect, so the message below shows the last size seen. The
    // height is the 150 of the content plus 15 for the scroll bar.
    EXPECT_TRUE(uitest::WaitFor([&] {
        platform::GetWindowRect(dialog->GetHwnd(), rect);
        return rect.Width() == 7 * screen.Width() / 8 && rect.Height() == 165;
    })) << rect.Width()
        << " x " << rect.Height();
    SaveDialogScreenshot(dialog.Get(), "dialog-wider-than-the-screen");
}

// The content keeps its size here, so the page has no change of its own to report and the count
// can be exact, unlike in the test before.
TEST_F(HtmlDialogTest, TwoContentNoticesInARowGiveOneRefit) {
    auto dialog = OpenShown(u"dialogs/grow.htm");
    ASSERT_TRUE(dialog);
    const int before = dialog->GetContentRefits();
    platform::SendMessage(dialog->GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    platform::SendMessage(dialog->GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    uitest::Settle();
    ASSERT_TRUE(uitest::WaitFor([&] { return dialog->GetContentRefits() > before; }));
    // Gives a surplus refit the time to happen before the count is read.
    uitest::Settle();
    EXPECT_EQ(dialog->GetContentRefits() - before, 1);
}

TEST_F(HtmlDialogTest, TheCloseButtonDuringAModalRunEndsItWithMinusOneAndKeepsTheWindow) {
    auto dialog = OpenShown(u"dialogs/plain.htm");
    ASSERT_TRUE(dialog);
    // Queued first, because RunBounded does not return before the dialog ends. A disabled owner is
    // the sign that the modal run has begun.
    RunWhen([&] { return IsShown(dialog.Get()) && !platform::IsWindowEnabled(owner.GetHwnd()); },
            [&] { gtk_window_close(GTK_WINDOW(platform::gtk::GetWidget(dialog->GetHwnd()))); });
    Variant result;
    EXPECT_FALSE(RunBounded(dialog.Get(), result));
    Variant number;
    // Converted first, so the check does not depend on which type the result came in.
    ASSERT_EQ(VariantChangeType(&number, &result, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, -1);
    // Closing during a modal run ends only the run; the window itself stays until it is closed or
    // destroyed.
    EXPECT_TRUE(platform::IsWindow(dialog->GetHwnd()));
    EXPECT_TRUE(platform::IsWindowEnabled(owner.GetHwnd())); // the owner takes input again
    EXPECT_EQ(FindEnabledDialog(), nullptr);
}

TEST_F(HtmlDialogTest, AClickOnTheDialogsButtonEndsTheRunWithItsValue) {
    auto dialog = OpenShown(u"dialogs/plain.htm");
    ASSERT_TRUE(dialog);
    // Filled by the condition and used by the action; both capture them by reference, which is
    // fine because RunBounded returns within this scope.
    int x = 0, y = 0;
    RunWhen(
        [&] {
            return !platform::IsWindowEnabled(owner.GetHwnd()) &&
                   ElementCentre(dialog.Get(), "#DialogOK", x, y);
        },
        [&] {
            EXPECT_EQ(FindEnabledDialog(), dialog.Get());
            SaveDialogScreenshot(dialog.Get(), "dialog-modal");
            uitest::Click(x, y);
        });
    Variant result;
    EXPECT_TRUE(RunBounded(dialog.Get(), result));
    EXPECT_EQ(result.StringView(), u"ok");
    EXPECT_FALSE(platform::IsWindowVisible(dialog->GetHwnd())); // ended: out of sight until closed
    // With no run to end, the same close request now destroys the window. The list of open dialogs
    // lets go of it later, from the loop, hence the wait.
    platform::SendMessage(dialog->GetHwnd(), platform::WM_CLOSE, 0, 0);
    EXPECT_FALSE(platform::IsWindow(dialog->GetHwnd()));
    ASSERT_TRUE(uitest::WaitFor([] { return GetOpenDialogs().empty(); })); // gone from the list
}

TEST_F(HtmlDialogTest, ClosingAWaitedDialogFinishesTheWaitOrCancelsItWhenItsValueIsMinusOne) {
    for (const bool cancelled : {false, true}) {
        auto dialog = OpenShown(u"dialogs/plain.htm");
        ASSERT_TRUE(dialog);
        // Sets the dialog's value ahead of the wait; the close below then reads as a cancellation.
        if (cancelled)
            dialog->GetScriptWindow()->endDialog(Variant::Int(-1));
        // Holds on the first tick, so the close arrives while waitForEvent runs the loop and not
        // before the wait has begun.
        RunWhen([] { return true; },
                [&] { platform::SendMessage(dialog->GetHwnd(), platform::WM_CLOSE, 0, 0); });
        VARIANT_BOOL ok = VARIANT_FALSE;
        // The call succeeds in both rounds; whether the wait was cancelled shows only in ok, the
        // event and the reason.
        ASSERT_EQ(dialog->waitForEvent(&ok), S_OK);
        BStr event, reason;
        dialog->get_event(&event);
        dialog->get_cancelReason(&reason);
        EXPECT_EQ(ok != VARIANT_FALSE, !cancelled);
        EXPECT_EQ(event.View(), cancelled ? u"cancel" : u"finished");
        EXPECT_EQ(reason.View(), cancelled ? u"other" : u"none");
        EXPECT_TRUE(platform::IsWindow(dialog->GetHwnd())); // a waited window stays; the script decides
        // The close left the window standing, so it has to be destroyed here before the next
        // round.
        DestroyDialog(dialog.Get());
    }
}

TEST_F(HtmlDialogTest, AWaitOnADialogStillLoadingEndsWithDisplayWhenItShows) {
    // Opened directly, because OpenShown would wait until the dialog is shown and leave nothing to
    // wait for.
    ComPtr<HtmlDialogWindow> dialog = OpenPopupHtmlWindow(owner.GetHwnd(), u"dialogs/plain.htm", u"");
    ASSERT_TRUE(dialog);
    ASSERT_FALSE(dialog->finished);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(dialog->waitForEvent(&ok), S_OK);
    BStr event;
    dialog->get_event(&event);
    EXPECT_EQ(event.View(), u"display");
    EXPECT_TRUE(platform::IsWindowVisible(dialog->GetHwnd()));
    ComPtr<IVynWindow> window;
    ASSERT_EQ(dialog->get_window(&window), S_OK);
    EXPECT_EQ(window.Get(), static_cast<IVynWindow*>(dialog->GetScriptWindow()));
    ComPtr<IDispatch> document;
    EXPECT_EQ(dialog->get_htmlDocument(&document), S_OK);
    EXPECT_TRUE(document);
    EXPECT_EQ(dialog->get_htmlWindow(nullptr), E_POINTER);
}

TEST_F(HtmlDialogTest, OnlyResizeableDialogsUseAndKeepRememberedSizes) {
    DialogManager* sizes = GetDialogManager();
    // Both pages get a remembered size, so the difference between the two dialogs comes from the
    // resizeable option alone.
    sizes->RememberSize(u"dialogs/plain.htm", 700, 520);
    sizes->RememberSize(u"dialogs/grow.htm", 500, 400);
    auto plain = OpenShown(u"dialogs/plain.htm");
    auto grow = OpenShown(u"dialogs/grow.htm", u"resizeable");
    ASSERT_TRUE(plain && grow);
    platform::Rect rect;
    platform::GetWindowRect(plain->GetHwnd(), rect);
    EXPECT_EQ(rect.Width(), 300); // its content's size, not the remembered one
    ASSERT_TRUE(uitest::WaitFor([&] {
        platform::GetWindowRect(grow->GetHwnd(), rect);
        return rect.Width() == 500 && rect.Height() == 400;
    }));
    // Both are made larger; closing remembers only the resizeable one. (The other one, sizing to its
    // content, may fit itself again when its page tells of the new size: either way it keeps nothing.)
    platform::SetWindowPos(plain->GetHwnd(), 0, 0, 333, 222, platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    platform::SetWindowPos(grow->GetHwnd(), 0, 0, 520, 410, platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    // Closing stores the size, so the toolkit must have taken in the new one first.
    ASSERT_TRUE(uitest::WaitFor(
        [&] { return uitest::WidgetScreenRect(platform::gtk::GetWidget(grow->GetHwnd())).Width() == 520; }));
    uitest::Settle();
    platform::SendMessage(plain->GetHwnd(), platform::WM_CLOSE, 0, 0);
    platform::SendMessage(grow->GetHwnd(), platform::WM_CLOSE, 0, 0);
    int width = 0, height = 0;
    ASSERT_TRUE(sizes->GetRememberedSize(u"dialogs/plain.htm", width, height));
    // Still 700 and not 333: closing the dialog that is not resizeable did not overwrite its
    // entry.
    EXPECT_EQ(width, 700);
    ASSERT_TRUE(sizes->GetRememberedSize(u"dialogs/grow.htm", width, height));
    EXPECT_EQ(width, 520);
    EXPECT_EQ(height, 410);
    // It reopens where it was, at that size, while the program runs.
    auto again = OpenShown(u"dialogs/grow.htm", u"resizeable");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->HasSavedPlacement());
    ASSERT_TRUE(uitest::WaitFor([&] {
        platform::GetWindowRect(again->GetHwnd(), rect);
        return rect.Width() == 520 && rect.Height() == 410;
    }));
    // The sizes go to the settings first and from there to the disk; the file is read directly
    // below, so both steps are needed.
    sizes->SaveSizes();
    core::GetSettingsFile().Flush();
    std::ifstream file(ini);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Dialog Sizes]"), std::string::npos);
    EXPECT_NE(text.find("dialogs/grow.htm=520,410"), std::string::npos) << text;
}

TEST(DialogSizes, BadValuesAreSkippedAndSizesOutOfRangeNeverKept) {
    const auto ini =
        std::filesystem::temp_directory_path() / ("vyn-dialogsizes-" + std::to_string(::getpid()) + ".ini");
    {
        // The inner block closes the stream, so the text is on disk before the settings read it.
        std::ofstream out(ini);
        // Width and height must each lie in 1 to 5000: "5000,1" is kept, while "0,100" and
        // "100,5001" are dropped. Three numbers, a single one, a word or a blank before the comma
        // also lose the entry.
        out << "[Dialog Sizes]\nOptions.htm=700,520\nthree=1,2,3\none=5\nzero=0,100\nlarge=100,5001\n"
               "word=x,5\nnegative=-3,20\nedge=5000,1\nspace=10 ,20\n";
    }
    core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
    // A manager of its own and not the shared one, so sizes remembered by other tests cannot
    // answer here.
    DialogManager sizes;
    int width = 0, height = 0;
    ASSERT_TRUE(sizes.GetRememberedSize(u"Options.htm", width, height));
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 520);
    EXPECT_TRUE(sizes.GetRememberedSize(u"edge", width, height));
    for (const char16_t* skipped : {u"three", u"one", u"zero", u"large", u"word", u"space", u"negative"})
        EXPECT_FALSE(sizes.GetRememberedSize(skipped, width, height)) << platform::ToUtf8(skipped);
    // The same range holds for sizes given by the program: these calls store nothing.
    sizes.RememberSize(u"huge", 6000, 10);
    sizes.RememberSize(u"negative", -1, 10);
    EXPECT_FALSE(sizes.GetRememberedSize(u"huge", width, height));
    EXPECT_FALSE(sizes.GetRememberedSize(u"negative", width, height));
    std::filesystem::remove(ini);
}

TEST_F(HtmlDialogTest, OfTwoNestedModalDialogsTheInnerIsTheEnabledOne) {
    auto outer = OpenShown(u"dialogs/plain.htm");
    ASSERT_TRUE(outer);
    HtmlDialogWindow* seenInner = nullptr;
    HtmlDialogWindow* afterInner = nullptr;
    // Starts as true, so the false expected below must come from the inner run.
    bool innerResult = true;
    // This action runs inside the outer dialog's modal loop and starts a second one there, with
    // the outer dialog as parent.
    RunWhen([&] { return FindEnabledDialog() == outer.Get(); },
            [&] {
                auto inner = OpenShown(u"dialogs/grow.htm", u"", outer->GetHwnd());
                ASSERT_TRUE(inner);
                // Captures the local inner by reference, which holds because the inner run ends
                // before this action returns.
                RunWhen([&] { return !platform::IsWindowEnabled(outer->GetHwnd()); },
                        [&] {
                            seenInner = FindEnabledDialog();
                            inner->GetScriptWindow()->endDialog(Variant::Int(-1));
                        });
                Variant value;
                innerResult = RunBounded(inner.Get(), value);
                // The inner run is over but the outer one is not, so the outer dialog must be the
                // enabled one again.
                afterInner = FindEnabledDialog();
                outer->GetScriptWindow()->endDialog(Variant::String(u"-2"));
            });
    Variant value;
    EXPECT_TRUE(RunBounded(outer.Get(), value));
    // The inner dialog is local to the action, so its pointer is only compared, never followed.
    EXPECT_EQ(seenInner != nullptr && seenInner != outer.Get(), true);
    EXPECT_FALSE(innerResult); // -1 cancels
    EXPECT_EQ(afterInner, outer.Get());
    // Only -1 stands for cancelling; the text "-2" is an ordinary result, and the run answers true
    // for it.
    EXPECT_EQ(value.StringView(), u"-2");
    EXPECT_EQ(FindEnabledDialog(), nullptr);
    EXPECT_TRUE(platform::IsWindowEnabled(owner.GetHwnd()));
}

TEST_F(HtmlDialogTest, TheNameDialogShowsTheNameAndGivesBackWhatWasTyped) {
    for (const bool typed : {true, false}) {
        RunWhen(
            [] {
                // ShowEditNameDialog creates the dialog itself and gives no pointer to it, so it
                // is looked up as the enabled one.
                HtmlDialogWindow* dialog = FindEnabledDialog();
                Variant value;
                // IsShown goes first, as it also rejects null. The field must have the focus and
                // its old name before keys are sent, or the first ones would be lost.
                return IsShown(dialog) &&
                       SUCCEEDED(dialog->GetPageHost()->GetView()->Evaluate(
                           "document.activeElement && document.activeElement.id == 'name' && "
                           "document.getElementById('name').value == 'Box 1'",
                           &value)) &&
                       value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE;
            },
            [typed] {
                HtmlDialogWindow* dialog = FindEnabledDialog();
                SaveDialogScreenshot(dialog, "dialog-edit-name");
                if (typed) {
                    // PressKey presses a key and not a character, so the capital needs Shift held.
                    // Nothing clears the field first: "Sphere" comes out only if typing replaces
                    // "Box 1".
                    for (const char* key : {"S", "p", "h", "e", "r", "e"})
                        uitest::PressKey(key, std::string(key) == "S" ? std::vector<std::string>{"Shift_L"}
                                                                      : std::vector<std::string>{});
                    uitest::PressKey("Return");
                } else {
                    uitest::PressKey("Escape");
                }
            });
        // Any text the dialog would not give, so the Escape round can show that a cancelled dialog
        // leaves the name alone.
        WString name = u"unchanged";
        ModalBound bound;
        EXPECT_EQ(ShowEditNameDialog(u"Import", u"Box 1", name), typed);
        EXPECT_EQ(name, typed ? u"Sphere" : u"unchanged");
        // The next round looks for the enabled dialog again and must not find this one.
        ASSERT_TRUE(uitest::WaitFor([] { return GetOpenDialogs().empty(); }));
    }
}

TEST_F(HtmlDialogTest, ThePromptPagesEndWithTheValuesTheirCallersRead) {
    struct Case {
        const char16_t* page;
        const char* button;
        const char16_t* text;
    } cases[] = {
        {u"PromptDragDrop.htm", "#open", u"open"},          {u"PromptDragDrop.htm", "#DialogOK", u"merge"},
        {u"PromptDragDrop.htm", "#DialogClose", u"cancel"}, {u"PromptEditIni.htm", "#DialogOK", u"0"},
        {u"PromptEditIni.htm", "#DialogClose", u"-1"},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        // The condition keeps the button's centre for the click, and fails while no dialog is
        // enabled or the button has no place yet.
        RunWhen(
            [&] {
                HtmlDialogWindow* dialog = FindEnabledDialog();
                return IsShown(dialog) && ElementCentre(dialog, c.button, x, y);
            },
            [&] {
                SaveDialogScreenshot(FindEnabledDialog(), "dialog-prompt");
                uitest::Click(x, y);
            });
        Variant result, text;
        ModalBound bound;
        // True also for the buttons that give "cancel" or "-1", so a caller has to read the value
        // to learn what was chosen.
        ASSERT_TRUE(RunModalPageDialog(c.page, result));
        // Compared as text, whichever type the page ended with.
        ASSERT_EQ(VariantChangeType(&text, &result, VT_BSTR), S_OK);
        EXPECT_EQ(text.StringView(), c.text) << platform::ToUtf8(c.page) << " " << c.button;
        ASSERT_TRUE(uitest::WaitFor([] { return GetOpenDialogs().empty(); }));
    }
}

} // namespace
