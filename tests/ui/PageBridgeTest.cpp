// Pages in the real engine: host calls from a page, calls back into it, errors, and what a page may not
// reach.
#include "TestHost.h"
#include "UiTestHarness.h"

#include "platform/gtk/GtkWindows.h"
#include "ui/HtmlDialogHost.h"
#include "ui/ProtocolHandler.h"
#include "ui/ScriptWindow.h"
#include "ui/UIWindow.h"

#include "platform/html/BridgeWire.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A top-level window showing one test page, the page's "vyn" a TestHost that records reports.
class PageFixture : public ::testing::Test {
protected:
    // The scheme handler and the "vyn" global are in place before a test opens its page, so the
    // page's first load and first script already find them. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        host = platform::html::GetHtmlHost();
        ASSERT_TRUE(host);
        // vyn://ui/ is the test's pages folder.
        host->SetSchemeHandler([](const std::string& uri) {
            const platform::WString pages = platform::FromUtf8(VYN_TEST_PAGES_DIR);
            return ServeUiUrl(uri, pages, pages);
        });
        testHost = MakeCom<TestHost>();
        // Each report overwrites the last, and a call without arguments leaves it empty. Tests
        // wait for the string to become non-empty, so a page has to send some text to be noticed.
        testHost->Add(u"report", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant*, WORD) {
            report = args.empty() ? "" : platform::ToUtf8(args[0].StringView());
            return S_OK;
        });
        SetPageGlobal("vyn", ComPtr<IDispatch>(testHost.Get()));
        top.Create();
        platform::SetWindowPos(top.GetHwnd(), 0, 0, 640, 400, platform::SWP_NOZORDER);
        ASSERT_TRUE(platform::gtk::AttachTopLevel(top));
        scriptWindow = MakeCom<ScriptWindow>();
        scriptWindow->SetHwnd(top.GetHwnd());
    }
    // The global is withdrawn first, as it gives pages testHost, whose handlers capture this
    // fixture. The panel is let go while its parent window still exists, and that window is
    // destroyed last.
    void TearDown() override {
        SetPageGlobal("vyn", nullptr);
        panel.reset();
        platform::DestroyWindow(top.GetHwnd());
    }
    void Open(const char* url) {
        panel = RegisterUIWindow(top.GetHwnd(), scriptWindow.Get(), platform::FromUtf8(url));
        ASSERT_TRUE(panel);
        platform::SetWindowPos(panel->GetHwnd(), 0, 0, 640, 400,
                               platform::SWP_SHOWWINDOW | platform::SWP_NOZORDER);
        platform::ShowWindow(top.GetHwnd(), platform::SW_SHOW);
    }

    platform::html::HtmlHost* host = nullptr;
    ComPtr<TestHost> testHost;
    ComPtr<ScriptWindow> scriptWindow;
    platform::Window top;
    std::shared_ptr<UIWindow> panel;
    std::string report;
};

// Before a side sleeps for an answer it looks for one a while: it must see an answer or a peer that has
// gone (so that it reads the end rather than sleep), and let the caller sleep when nothing comes.
TEST(BridgeWait, LooksForAnAnswerOrTheEndAndOtherwiseLetsTheCallerSleep) {
    struct Case {
        const char* what;
        bool write, closePeer, expected;
    };
    const Case cases[] = {
        {"an answer waiting", true, false, true},
        {"the peer gone", false, true, true},
        {"nothing yet", false, false, false},
    };
    for (const Case& c : cases) {
        // fds[0] is the side that looks and fds[1] its peer. Each case gets a fresh pair, so
        // neither bytes nor a closed end carry over into the next.
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        if (c.write) {
            ASSERT_TRUE(platform::html::wire::WriteFrame(fds[1], std::string(9, 'x')));
        }
        if (c.closePeer)
            close(fds[1]);
        EXPECT_EQ(platform::html::wire::LookForInputBeforeSleeping(fds[0]), c.expected) << c.what;
        close(fds[0]);
        // Closed here only if the case did not do it above: a second close could hit a descriptor
        // number that has since been given to something else.
        if (!c.closePeer)
            close(fds[1]);
    }
}

TEST_F(PageFixture, PageCallsTheHostSynchronouslyBothWays) {
    testHost->Add(u"add", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant* result, WORD) {
        Variant a, b;
        VariantChangeType(&a, &args.at(0), VT_R8);
        VariantChangeType(&b, &args.at(1), VT_R8);
        *result = Variant::Double(a.dblVal + b.dblVal);
        return S_OK;
    });
    testHost->Add(u"fail", DISPATCH_METHOD,
                  [](std::vector<Variant>&, Variant*, WORD) { return DISP_E_EXCEPTION; });
    std::u16string greeting = u"hello";
    // One handler serves both directions and tells them apart by flags: a put stores args[0], a
    // get fills result. It works on the test's own string, so the test can check what the page
    // wrote without asking the page.
    testHost->Add(u"greeting", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
                  [&greeting](std::vector<Variant>& args, Variant* result, WORD flags) {
                      if (flags & DISPATCH_PROPERTYPUT)
                          greeting = std::u16string(args.at(0).StringView());
                      else
                          *result = Variant::String(greeting);
                      return S_OK;
                  });
    // The page hands over a function, which arrives as VT_DISPATCH, and the host calls it before
    // its own call has returned. Sent 21, the function's answer goes straight into result and so
    // back to the page, which is expected to report 42.
    testHost->Add(u"callBack", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant* result, WORD) {
        if (args.empty() || args[0].vt != VT_DISPATCH)
            return E_INVALIDARG;
        Variant arg = Variant::Int(21);
        DISPPARAMS params{&arg, nullptr, 1, 0};
        return args[0].pdispVal->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr,
                                        nullptr);
    });
    testHost->Add(u"readCells", DISPATCH_METHOD, [this](std::vector<Variant>&, Variant* result, WORD) {
        // While the page waits in this call, C++ reads its DOM.
        return panel->GetView()->Evaluate("document.title + ' / ' + document.querySelectorAll('td').length",
                                          result);
    });
    testHost->Add(u"echo", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant* result, WORD) {
        *result = args.at(0);
        return S_OK;
    });
    // Compares COM identities, not raw pointers, since one object may hand out different pointers
    // for different interfaces. The vt test comes first so that pdispVal is only read when the
    // variant really holds an object.
    testHost->Add(u"isSelf", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant* result, WORD) {
        *result = Variant::Bool(args.at(0).vt == VT_DISPATCH &&
                                IdentityOf(args[0].pdispVal).Get() == IdentityOf(testHost.Get()).Get());
        return S_OK;
    });
    std::string notes;
    // Turns each argument into text and joins them with single spaces across calls, so the order
    // of arrival can be read off the string.
    testHost->Add(u"note", DISPATCH_METHOD, [&notes](std::vector<Variant>& args, Variant*, WORD) {
        for (const Variant& arg : args) {
            Variant text;
            VariantChangeType(&text, &arg, VT_BSTR);
            notes += (notes.empty() ? "" : " ") + platform::ToUtf8(text.StringView());
        }
        return S_OK;
    });
    testHost->Add(u"notes", DISPATCH_METHOD, [&notes](std::vector<Variant>&, Variant* result, WORD) {
        *result = Variant::String(platform::FromUtf8(notes));
        return S_OK;
    });
    Open("vyn://ui/bridge.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return !report.empty(); }, 20000)) << "the page never reported";
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "bridge_window");
    uitest::SavePageSnapshot(*panel->GetView(), "bridge_page");
    EXPECT_NE(report.find("\"sum\":5"), std::string::npos) << report;
    EXPECT_NE(report.find("\"restored\":true"), std::string::npos) << report;
    EXPECT_NE(report.find("\"closed\":false"), std::string::npos) << report;
    EXPECT_NE(report.find("\"failed\":\"VynError: host says no\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"greeting\":\"hello\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"greetingAfter\":\"changed\""), std::string::npos) << report;
    EXPECT_EQ(greeting, u"changed");
    EXPECT_NE(report.find("\"callback\":42"), std::string::npos) << report;
    EXPECT_NE(report.find("\"reentrant\":\"Bridge page / 3\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"unicode\":\"Grüße ✓\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"sameObject\":true"), std::string::npos) << report;
    EXPECT_NE(report.find("\"posted\":\"one two 2\""), std::string::npos)
        << "posted calls are made in order, a failing one between them answered to nobody: " << report;
    EXPECT_NE(report.find("\"postToPage\":\"VynError\""), std::string::npos) << report;

    // C++ reaches an element by id and reads it through the page.
    ComPtr<IDispatch> box;
    ASSERT_EQ(FindHtmlElementById(u"box", &box), S_OK);
    Variant width;
    ASSERT_EQ(GetPropertyByName(box.Get(), u"offsetWidth", &width), S_OK);
    // lVal is read without a conversion, so the width has to arrive as a 32-bit integer and not as
    // a double.
    EXPECT_EQ(width.lVal, 120);
    EXPECT_EQ(FindHtmlElementById(u"nothing-here", &box), E_FAIL);
    EXPECT_EQ(FindUIWindowByUrlName(u"VYN://UI/BRIDGE.HTM"), panel);
}

TEST_F(PageFixture, PageReachesNothingOutsideTheProgramsFolders) {
    Open("vyn://ui/escape.htm");
    ASSERT_TRUE(uitest::WaitFor([this] { return !report.empty(); }, 30000)) << "the page never reported";
    uitest::SavePageSnapshot(*panel->GetView(), "escape_page");
    // "root:" is how the first line of /etc/passwd usually begins, so its absence shows that no
    // such content was reported. Three absences alone would also hold for a page that tried
    // nothing; the last check, that the report names the file, rules that out.
    EXPECT_EQ(report.find("root:"), std::string::npos) << report;
    EXPECT_EQ(report.find("loaded"), std::string::npos) << report;
    EXPECT_EQ(report.find("read:"), std::string::npos) << report;
    EXPECT_NE(report.find("file:///etc/passwd"), std::string::npos) << report;
}

TEST_F(PageFixture, RealClicksReachThePageAndKeysTheRouterFirst) {
    std::vector<platform::MSG> keys;
    // Every message is recorded before the decision, so keys also holds those the page never gets.
    // Returning true takes the key; false passes it on.
    platform::gtk::SetKeyHook([&keys](const platform::MSG& msg) {
        keys.push_back(msg);
        // The router takes F5 and leaves every other key to the page.
        return msg.message == platform::WM_KEYDOWN && msg.wParam == 0x74;
    });
    // The hook refers to the local keys, so it must be gone before keys is. Declared after it,
    // unhook is destroyed first, also when an ASSERT or the skip below leaves the test early.
    struct Unhook {
        ~Unhook() { platform::gtk::SetKeyHook(nullptr); }
    } unhook;
    Open("vyn://ui/input.htm");
    GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
    ASSERT_TRUE(uitest::WaitFor([&] { return panel->IsReady() && gtk_widget_get_mapped(widget); }, 20000));
    uitest::Settle();

    const platform::Rect button = uitest::ElementScreenRect(*panel->GetView(), "#go");
    // The exact size shows that page units and screen units agree one to one. The click at the
    // centre lands 80 right of and 30 below the corner, so the 280,150 reported below puts that
    // corner at 200,120 in the page.
    ASSERT_EQ(button.Width(), 160);
    ASSERT_EQ(button.Height(), 60);
    uitest::Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ASSERT_TRUE(uitest::WaitFor([this] { return !report.empty(); })) << "the click never reached the page";
    uitest::SavePageSnapshot(*panel->GetView(), "input_page_clicked");
    EXPECT_EQ(report, "click trusted=true at 280,150");

    gtk_window_present(GTK_WINDOW(widget));
    // Keys go to the window that has the focus, so without it the key checks would say nothing
    // about this page and are skipped; the click checks above have already run.
    if (!uitest::WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); }))
        GTEST_SKIP() << "the window manager gave the window no focus";
    // The click's report is still there and would end the next wait at once.
    report.clear();
    uitest::PressKey("F5");
    uitest::PressKey("b");
    ASSERT_TRUE(uitest::WaitFor([this] { return !report.empty(); })) << "the page saw no key";
    // F5 went to the router, which took it, so the page only saw "b"; "b" went to the router as a key
    // and then as a character before the page had it.
    EXPECT_EQ(report, "page key b");
    // The release of "b" may or may not have arrived by now, so only the first four messages are
    // fixed; the size is asserted because the indexing below relies on it.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0].message, platform::WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, 0x74u);
    EXPECT_EQ(keys[0].hwnd, top.GetHwnd());
    EXPECT_EQ(keys[1].message, platform::WM_KEYUP);
    EXPECT_EQ(keys[1].wParam, 0x74u);
    EXPECT_EQ(keys[2].message, platform::WM_KEYDOWN);
    // Key messages carry the key's code, which is the capital letter, while WM_CHAR carries the
    // character typed, here the small one.
    EXPECT_EQ(keys[2].wParam, platform::WPARAM('B'));
    EXPECT_EQ(keys[3].message, platform::WM_CHAR);
    EXPECT_EQ(keys[3].wParam, platform::WPARAM('b'));
}

} // namespace
