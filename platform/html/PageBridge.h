// The UI-process end of the page bridge (frames in BridgeWire.h): a listening socket in a private folder,
// one connection per web process that proves itself with the start-up token, the table of host objects
// handed to pages, and the proxies of page objects. Waits for answers run the default GMainContext, so
// GTK, WebKit and the bridge's own requests go on meanwhile; the socket's source may recurse.
#pragma once

#include "com/Dispatch.h"
#include "platform/html/BridgeWire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::html {

class BridgeConnection;

// What a page's frames get, and what the bridge tells about a page.
struct PageGlobals {
    std::vector<std::pair<std::string, ComPtr<IDispatch>>> names;
};
class PageDirectory {
public:
    virtual ~PageDirectory() = default;
    // The globals of the page with this WebKit page id; false when the page is not known.
    virtual bool GetGlobals(std::uint64_t pageId, PageGlobals& globals) = 0;
    // The main frame of the page made a new window object.
    virtual void OnMainFrameWindow(std::uint64_t pageId, ComPtr<IDispatch> window) = 0;
};

class PageBridge {
public:
    explicit PageBridge(PageDirectory& pages);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // False when the socket could not be made.
    bool Listen();
    const std::string& GetSocketPath() const { return m_socketPath; }
    const std::string& GetToken() const { return m_token; }
    PageDirectory& Pages() { return m_pages; }

private:
    static int OnAccept(int fd, unsigned condition, void* data);
    PageDirectory& m_pages;
    std::string m_dir;
    std::string m_socketPath;
    std::string m_token;
    int m_listenFd = -1;
    unsigned m_sourceId = 0;
    std::vector<std::shared_ptr<BridgeConnection>> m_connections;
};

} // namespace platform::html
