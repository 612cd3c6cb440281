// HtmlHost on WebKitGTK 4.1 (see HtmlHost.h).
#include "platform/html/HtmlHost.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/gtk/GtkWindows.h"
#include "platform/html/PageBridge.h"
#include "platform/html/PageUris.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace platform::html {

namespace {

// Shows the program's pages in WebKitGTK views and joins them to the page bridge. GetHtmlHost
// makes the one host, whose Start sets up the web context, the vyn scheme, the shared settings and
// a hidden first view; CreateView then makes views related to that one. Each view enters itself in
// the host's table under its WebKit page id. By that id the host finds a page's globals and passes
// on the main frame's window object, through which Evaluate runs script. SaveSnapshot turns the
// default main loop while it waits, so other handlers can run inside it.
class WebKitHtmlHost;

// Is in the host's table from its constructor to its destructor, so the host must outlive it.
class WebKitView final : public HtmlView {
public:
    WebKitView(WebKitHtmlHost& host, WebKitWebView* view);
    ~WebKitView() override;

    GtkWidget* GetWidget() const override { return GTK_WIDGET(m_view); }
    void LoadUri(const std::string& uri) override {
        // Reset here rather than on the load signal, so a caller asking straight after this call
        // does not see the former page as finished, and Evaluate fails until the new page's window
        // arrives.
        m_loadFinished = false;
        m_window = nullptr;
        webkit_web_view_load_uri(m_view, uri.c_str());
    }
    std::string GetUri() const override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri ? uri : "";
    }
    bool IsLoadFinished() const override { return m_loadFinished; }
    void SetLoadFinishedHandler(std::function<void()> handler) override {
        m_onLoadFinished = std::move(handler);
    }
    // Keeps at most one entry per name: the old one goes first, the new one is put at the end, and
    // a null object just removes. Only this list changes; nothing is sent to a page already
    // loaded.
    void SetGlobal(const std::string& name, IDispatch* object) override {
        for (auto it = m_globals.names.begin(); it != m_globals.names.end(); ++it)
            if (it->first == name) {
                m_globals.names.erase(it);
                break;
            }
        if (object)
            m_globals.names.emplace_back(name, ComPtr<IDispatch>(object));
    }
    ComPtr<IDispatch> GetWindowObject() const override { return m_window; }
    HRESULT Evaluate(const std::string& script, Variant* result, std::string* error) override;
    bool SaveSnapshot(const std::string& pngPath) override;
    void RequestSnapshot(SnapshotHandler done) override;

    const PageGlobals& Globals() const { return m_globals; }
    void SetWindow(ComPtr<IDispatch> window) { m_window = std::move(window); }
    std::uint64_t PageId() const { return webkit_web_view_get_page_id(m_view); }

private:
    // A load that fails also ends with the finished event, so the flag means that loading is over,
    // not that it worked. It is set before the handler runs, which may ask for it.
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (event == WEBKIT_LOAD_STARTED)
            self->m_loadFinished = false;
        if (event == WEBKIT_LOAD_FINISHED) {
            self->m_loadFinished = true;
            if (self->m_onLoadFinished)
                self->m_onLoadFinished();
        }
    }
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
        g_printerr("vyn: page %s did not load: %s\n", uri, error ? error->message : "");
        return FALSE;
    }

    WebKitHtmlHost& m_host;
    WebKitWebView* m_view;
    bool m_loadFinished = false;
    std::function<void()> m_onLoadFinished;
    PageGlobals m_globals;
    ComPtr<IDispatch> m_window;
};

// Owns what the views share and is the bridge's directory of pages. The hidden first view is not
// in m_views, so for its page GetGlobals answers false and a window object is dropped.
class WebKitHtmlHost final : public HtmlHost, public PageDirectory {
public:
    bool Start();
    std::unique_ptr<HtmlView> CreateView() override;
    void SetSchemeHandler(SchemeHandler handler) override { m_scheme = std::move(handler); }
    SchemeHandler GetSchemeHandler() const override { return m_scheme; }
    void AddUserScript(const std::string& source, const std::vector<std::string>& onlyIn) override {
        std::vector<const char*> patterns = Patterns(onlyIn);
        // Runs before the page's own scripts, in sub-frames too. An empty onlyIn must become a
        // null list, which means every page; the patterns vector would then hold just its
        // terminator.
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, onlyIn.empty() ? nullptr : patterns.data(), nullptr);
        webkit_user_content_manager_add_script(m_content, script);
        webkit_user_script_unref(script);
    }
    void AddUserStyleSheet(const std::string& source, const std::vector<std::string>& onlyIn) override {
        std::vector<const char*> patterns = Patterns(onlyIn);
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER,
            onlyIn.empty() ? nullptr : patterns.data(), nullptr);
        webkit_user_content_manager_add_style_sheet(m_content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }

    bool GetGlobals(std::uint64_t pageId, PageGlobals& globals) override {
        auto found = m_views.find(pageId);
        if (found == m_views.end())
            return false;
        globals = found->second->Globals();
        return true;
    }
    void OnMainFrameWindow(std::uint64_t pageId, ComPtr<IDispatch> window) override {
        auto found = m_views.find(pageId);
        if (found != m_views.end())
            found->second->SetWindow(std::move(window));
    }
    void Add(WebKitView* view) { m_views[view->PageId()] = view; }
    void Remove(WebKitView* view) {
        auto found = m_views.find(view->PageId());
        // Only the view's own entry goes, not that of another view entered under the same id.
        if (found != m_views.end() && found->second == view)
            m_views.erase(found);
    }

private:
    // The patterns as the engine takes them: null-terminated, pointing into onlyIn.
    static std::vector<const char*> Patterns(const std::vector<std::string>& onlyIn) {
        // Two patterns give three entries, the last one null. The pointers are good only while the
        // strings of onlyIn live unchanged.
        std::vector<const char*> patterns;
        for (const std::string& pattern : onlyIn)
            patterns.push_back(pattern.c_str());
        patterns.push_back(nullptr);
        return patterns;
    }

    // WebKit emits this before it starts a web process. The pair of socket path and token must
    // keep the order and types that the extension unpacks at its start.
    static void OnInitializeExtensions(WebKitWebContext* context, gpointer data) {
        auto* self = static_cast<WebKitHtmlHost*>(data);
        std::string dir = ToUtf8(WithTrailingSeparator(self->m_moduleDir)) + "webext";
        webkit_web_context_set_web_extensions_directory(context, dir.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context,
            g_variant_new("(ss)", self->m_bridge.GetSocketPath().c_str(), self->m_bridge.GetToken().c_str()));
    }
    static void OnScheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<WebKitHtmlHost*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        SchemeReply reply;
        if (self->m_scheme && uri)
            reply = self->m_scheme(uri);
        if (!reply.ok || !reply.data) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "cannot load %s", uri ? uri : "");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // The body is lent to WebKit, not copied: this heap-held shared_ptr keeps the string alive
        // as long as the GBytes, whose free function deletes it. The stream may be read after this
        // function has returned.
        auto* keep = new std::shared_ptr<const std::string>(reply.data);
        GBytes* bytes = g_bytes_new_with_free_func(
            reply.data->data(), reply.data->size(),
            [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, keep);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        webkit_uri_scheme_request_finish(request, stream, gint64(reply.data->size()),
                                         reply.mime.empty() ? nullptr : reply.mime.c_str());
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    WebKitWebContext* m_context = nullptr;
    WebKitSettings* m_settings = nullptr;
    WebKitUserContentManager* m_content = nullptr; // shared by every view
    WebKitWebView* m_first = nullptr;              // hidden; every view is related to it
    SchemeHandler m_scheme;
    PageBridge m_bridge{*this};
    // Borrowed pointers: each view adds itself when made and removes itself when destroyed.
    std::map<std::uint64_t, WebKitView*> m_views;
    WString m_moduleDir;

    friend class WebKitView;
};

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsAllowedPageUri(uri))
        return FALSE;
    g_printerr("vyn: a page may not open %s\n", uri ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE; // no context menu on the program's pages
}

// A new widget has a floating reference; sinking makes it ours, so the widget stays when a
// container lets it go. The two handlers that touch no view state get null data, and so stay
// connected when the destructor disconnects those that carry this.
WebKitView::WebKitView(WebKitHtmlHost& host, WebKitWebView* view) : m_host(host), m_view(view) {
    g_object_ref_sink(m_view);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
    // Files dropped on a page reach the window around it.
    gtk_drag_dest_unset(GTK_WIDGET(m_view));
    m_host.Add(this);
}

WebKitView::~WebKitView() {
    // Remove asks the widget for its page id, so it comes before the unref. The disconnect must
    // too: a widget still held by a window would otherwise call the load handlers with a deleted
    // view.
    m_host.Remove(this);
    m_window = nullptr;
    g_signal_handlers_disconnect_matched(m_view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    // The widget may sit in a window's layout, which holds its own reference until the window goes.
    g_object_unref(m_view);
}

// Runs the script by calling eval on the page's window object. The error text is written only on
// failure, result gets the value in either case, and any failure code comes back as E_FAIL.
HRESULT WebKitView::Evaluate(const std::string& script, Variant* result, std::string* error) {
    if (!m_window) {
        if (error)
            *error = "the page has no script world yet";
        return E_FAIL;
    }
    Variant arg = Variant::String(FromUtf8(script));
    EXCEPINFO info;
    Variant value;
    HRESULT hr = InvokeByName(m_window.Get(), u"eval", DISPATCH_METHOD, &arg, 1, &value, &info);
    if (FAILED(hr) && error)
        *error = info.bstrDescription ? ToUtf8(BStrView(info.bstrDescription)) : "script failed";
    ClearExcepInfo(&info);
    if (result)
        *result = std::move(value);
    return FAILED(hr) ? E_FAIL : S_OK;
}

bool WebKitView::SaveSnapshot(const std::string& pngPath) {
    // A page that waits for the program sits in a blocking read and cannot draw, so the wait below
    // could only run out.
    if (IsPageWaitingForProgram()) {
        g_printerr("vyn: no snapshot of %s while its page waits for the program\n", pngPath.c_str());
        return false;
    }
    // The wait is shared with the answer: a page that never draws (its process gone or stuck) gets no
    // snapshot after 30 s rather than a wait for ever, and the answer that may still come frees it then.
    struct Wait {
        bool done = false;
        bool abandoned = false;
        cairo_surface_t* surface = nullptr;
    };
    // On the heap because the answer may come after this function has returned. This function
    // frees it when the answer came in time, the callback when abandoned is set.
    auto* wait = new Wait;
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            w->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
            w->done = true;
            if (w->abandoned) {
                if (w->surface)
                    cairo_surface_destroy(w->surface);
                delete w;
            }
        },
        wait);
    bool late = false;
    // The timer writes to a local variable, so it must be gone before the function returns: either
    // it fired and removed itself, or it is removed below.
    const guint timer = g_timeout_add_seconds(
        30, [](gpointer data) { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &late);
    // Each turn blocks until something happens, and the timer makes sure of a wake-up at 30 s.
    // Other handlers run in here, so the program may be entered again before this returns.
    while (!wait->done && !late)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timer);
    // Tests done and not late: if answer and timer come in the same turn, the picture is still
    // used.
    if (!wait->done) {
        wait->abandoned = true;
        g_printerr("vyn: no snapshot of %s: the page did not draw within 30 s\n", pngPath.c_str());
        return false;
    }
    std::unique_ptr<Wait> held(wait);
    if (!wait->surface)
        return false;
    const bool ok = cairo_surface_write_to_png(wait->surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(wait->surface);
    return ok;
}

void WebKitView::RequestSnapshot(SnapshotHandler done) {
    // The request holds the handler and a weak reference to the view: a view destroyed meanwhile hears
    // nothing.
    struct Request {
        SnapshotHandler done;
        GWeakRef view;
    };
    auto* request = new Request{std::move(done), {}};
    // GLib records the address of a GWeakRef, so it is initialised only once the struct has its
    // final place on the heap.
    g_weak_ref_init(&request->view, m_view);
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* request = static_cast<Request*>(data);
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
            // Takes a strong reference, so the widget stays while the handler runs. Null means it
            // is gone, and then the handler is not called.
            if (GObject* alive = static_cast<GObject*>(g_weak_ref_get(&request->view))) {
                cairo_surface_t* image = nullptr;
                if (surface) {
                    // The engine may answer with any kind of surface: draw it into an image of our format.
                    const int w = cairo_image_surface_get_width(surface) > 0
                                      ? cairo_image_surface_get_width(surface)
                                      : gtk_widget_get_allocated_width(GTK_WIDGET(alive));
                    const int h = cairo_image_surface_get_height(surface) > 0
                                      ? cairo_image_surface_get_height(surface)
                                      : gtk_widget_get_allocated_height(GTK_WIDGET(alive));
                    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                    cairo_t* cr = cairo_create(image);
                    cairo_set_source_surface(cr, surface, 0, 0);
                    // Copies colour and alpha as they are instead of blending them, so transparent
                    // parts of the page stay transparent.
                    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                    cairo_paint(cr);
                    cairo_destroy(cr);
                    cairo_surface_flush(image);
                }
                // Cairo returns an error surface rather than null when it cannot make one, hence
                // the status test. The pixels belong to image, which is destroyed right after the
                // call, so a handler that keeps them must copy them.
                if (image && cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
                    request->done(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image),
                                  cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image));
                else
                    request->done(0, 0, nullptr, 0);
                if (image)
                    cairo_surface_destroy(image);
                g_object_unref(alive);
            }
            if (surface)
                cairo_surface_destroy(surface);
            g_weak_ref_clear(&request->view);
            delete request;
        },
        request);
}

// The order counts: the socket, the start-up signal and the scheme must be in place before the
// first view is made, since a web process gets the socket path and token as it starts.
bool WebKitHtmlHost::Start() {
    static int anchor;
    m_moduleDir = GetModulePathOf(&anchor);
    // For example, "/opt/app/html.so" becomes "/opt/app/". Without a slash, npos + 1 wraps to 0
    // and the folder is empty.
    m_moduleDir = m_moduleDir.substr(0, m_moduleDir.find_last_of(u'/') + 1);
    if (!m_bridge.Listen())
        g_printerr("vyn: the page bridge has no socket; pages get no program objects\n");
    // A key typed while the program waits for a page's answer inside another key's delivery waits for
    // that key, so keys are never routed out of order.
    platform::gtk::SetKeyHoldPredicate([] { return IsProgramWaitingForPage(); });
    // Ephemeral: cookies and page storage stay in memory and are not written to disk.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    m_context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(m_context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions), this);
    webkit_web_context_register_uri_scheme(m_context, "vyn", OnScheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vyn");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vyn");
    webkit_security_manager_register_uri_scheme_as_local(security, "vyn");

    m_settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(m_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(m_settings, FALSE);
    // Frames of vyn:// pages reach each other only with these (a custom scheme has no tuple origin); safe
    // because a view loads nothing but vyn:// and the extension cancels every other request.
    webkit_settings_set_allow_universal_access_from_file_urls(m_settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(m_settings, TRUE);
    // The pages are plain documents: drawn without the compositor, a new view (a flyout's) shows its first
    // frame in about half the time, where the compositor would first set up its GL surface.
    webkit_settings_set_hardware_acceleration_policy(m_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The variable's presence counts, not its value: VYN_PAGE_CONSOLE=0 also turns the messages
    // on.
    webkit_settings_set_enable_write_console_messages_to_stdout(m_settings,
                                                                std::getenv("VYN_PAGE_CONSOLE") != nullptr);
    m_content = webkit_user_content_manager_new();
    m_first = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "settings",
                                           m_settings, "user-content-manager", m_content, nullptr));
    // No container takes this view, so the host claims the floating reference itself.
    g_object_ref_sink(m_first);
    return true;
}

std::unique_ptr<HtmlView> WebKitHtmlHost::CreateView() {
    // A related view shares the web process and context of m_first, so no context is named here.
    // WebKitView's constructor claims the floating reference.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", m_first, "settings",
                                              m_settings, "user-content-manager", m_content, nullptr));
    return std::make_unique<WebKitView>(*this, view);
}

} // namespace

// Tries once and remembers the outcome: if GTK cannot start, later calls return null without a new
// try. A host that started is not deleted, so callers may keep the pointer.
HtmlHost* GetHtmlHost() {
    static WebKitHtmlHost* host = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (gtk::InitGtk()) {
            host = new WebKitHtmlHost;
            if (!host->Start()) {
                delete host;
                host = nullptr;
            }
        }
    }
    return host;
}

} // namespace platform::html
