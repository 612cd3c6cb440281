// Pages of the user interface, behind our own interface: views that show pages of the program's vyn://
// scheme, give their frames script globals (C++ objects behind IDispatch) and let C++ reach a page's
// objects, all synchronously and re-entrantly.
//
// The implementation is WebKitGTK (WebKitHtmlHost.cpp): one web context with an ephemeral data manager
// and the program's own settings, every view related to one hidden first view so that all pages share one
// web process, our extension in that process (platform/webext), and a Unix socket between them. A view
// loads only vyn:// and about:blank.
//
// Order of start-up: the first view is made when the host is first used. No JavaScriptCore context may be
// made in this process before that (WebKit then stalls), so the UI makes the host before any script host.
#pragma once

#include "com/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace platform::html {

// The scheme handler's answer for one vyn:// URL: the bytes (kept by the handler; served without a copy)
// and their MIME type (empty: the engine sniffs); ok false fails the request.
struct SchemeReply {
    bool ok = false;
    std::shared_ptr<const std::string> data;
    std::string mime;
};
using SchemeHandler = std::function<SchemeReply(const std::string& uri)>;

class HtmlView {
public:
    virtual ~HtmlView() = default;
    // The widget to place in a window (a GtkWidget owned by the view).
    virtual GtkWidget* GetWidget() const = 0;
    virtual void LoadUri(const std::string& uri) = 0;
    virtual std::string GetUri() const = 0;
    // The last load finished (successfully or not) and no other started since.
    virtual bool IsLoadFinished() const = 0;
    // Called when a load finished.
    virtual void SetLoadFinishedHandler(std::function<void()> handler) = 0;
    // Script globals of every frame of the page, set when a frame's window object is made (so from the next
    // load on). A null object removes the name.
    virtual void SetGlobal(const std::string& name, IDispatch* object) = 0;
    // The main frame's window object (its global object) as a proxy whose calls run in the page; null
    // until the page's script world exists.
    virtual ComPtr<IDispatch> GetWindowObject() const = 0;
    // Runs script text in the main frame and answers its value (E_FAIL with the message when it throws, or
    // when there is no page yet).
    virtual HRESULT Evaluate(const std::string& script, Variant* result, std::string* error = nullptr) = 0;
    // Writes what the view shows as a PNG file; waits (running the loop) until the engine answered. False
    // at once while a page waits for the program (the engine could not answer before the call returns).
    virtual bool SaveSnapshot(const std::string& pngPath) = 0;
    // Asks the engine for a picture of what the view shows and returns at once; `done` gets it later, from
    // the loop, as rows of 32-bit premultiplied ARGB (native order) with their stride in bytes, or width 0
    // when no picture could be made. It is not called once the view is gone.
    using SnapshotHandler =
        std::function<void(int width, int height, const std::uint8_t* pixels, int stride)>;
    virtual void RequestSnapshot(SnapshotHandler done) { done(0, 0, nullptr, 0); }
};

class HtmlHost {
public:
    virtual ~HtmlHost() = default;
    virtual std::unique_ptr<HtmlView> CreateView() = 0;
    virtual void SetSchemeHandler(SchemeHandler handler) = 0;
    virtual SchemeHandler GetSchemeHandler() const = 0;
    // Adds script text that runs in every frame of every view at document start, before the page's own
    // scripts, from the next load on. With URL patterns ("vyn://*/*": scheme, host and path, "*" for any
    // host and a trailing "*" for any rest of a path) it runs only in frames whose document's URL matches
    // one; the engine then does not even read it elsewhere.
    virtual void AddUserScript(const std::string& source, const std::vector<std::string>& onlyIn = {}) = 0;
    // Adds a style sheet that every frame of every view has from the next load on (URL patterns as for
    // AddUserScript). It is not one of a document's style sheets: page script does not see it.
    virtual void AddUserStyleSheet(const std::string& source,
                                   const std::vector<std::string>& onlyIn = {}) = 0;
};

// The process's host, made on first use; null when there is no display (GTK not ready).
HtmlHost* GetHtmlHost();

// True while the program serves a page's synchronous call: the web process then waits for the answer and
// neither paints, loads nor answers anything but calls on its objects until the call returns.
bool IsPageWaitingForProgram();
// True while the program waits for a page to answer one of its calls (running script in the page, reading
// its elements).
bool IsProgramWaitingForPage();

} // namespace platform::html
