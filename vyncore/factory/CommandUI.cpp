/*
 * Keeps a command UI in memory for when no other is installed, and picks which of the two callers
 * get. Showing a panel moves its loading page onto a stack of pushed pages; unloading moves that
 * stack to a record of unloaded ones.
 */
#include "factory/CommandUI.h"

#include "core/Log.h"

namespace {

// Not deleted here, so whoever installs a UI must keep it alive until it is replaced.
CommandUI* g_commandUI = nullptr;

} // namespace

void HeadlessCommandUI::ShowUI(CommandPanel panel) {
    Panel& p = At(panel);
    if (p.loading.empty())
        return;
    // The exchange empties the loading slot, so a second call without a new load pushes nothing.
    p.pushed.push_back(std::exchange(p.loading, platform::WString()));
}

void HeadlessCommandUI::UnloadPushedPages(CommandPanel panel) {
    Panel& p = At(panel);
    for (auto& url : p.pushed)
        p.unloaded.push_back(url);
    // A page still loading stays untouched.
    p.pushed.clear();
}

platform::WString HeadlessCommandUI::GetTopPageUrl(CommandPanel panel) const {
    const Panel& p = At(panel);
    return p.pushed.empty() ? platform::WString() : p.pushed.back();
}

bool HeadlessCommandUI::IsCommandPanelElementEnabled(platform::WStringView id) const {
    auto found = panelButtons.find(platform::WString(id));
    // An unknown id counts as disabled.
    return found != panelButtons.end() && found->second;
}

bool HeadlessCommandUI::SetElementDisplay(platform::WStringView id, bool shown) {
    Element& element = ElementAt(id);
    if (!element.exists)
        return false;
    element.shown = shown;
    element.displaySet = true;
    return true;
}

bool HeadlessCommandUI::GetElementValue(platform::WStringView id, Variant& value) const {
    auto found = elements.find(platform::WString(id));
    // On false, the caller's value keeps its old content.
    if (found == elements.end() || !found->second.exists)
        return false;
    value = found->second.value;
    return true;
}

bool HeadlessCommandUI::SetElementValue(platform::WStringView id, const Variant& value) {
    Element& element = ElementAt(id);
    if (!element.exists)
        return false;
    element.value = value;
    return true;
}

void HeadlessCommandUI::ShowMessage(platform::WStringView caption, platform::WStringView text) {
    VYN_LOG(platform::ToUtf8(caption) << ": " << platform::ToUtf8(text));
    messages.emplace_back(text);
}

HeadlessCommandUI& GetHeadlessCommandUI() {
    // Never deleted, so it stays usable during static destruction.
    static HeadlessCommandUI* headless = new HeadlessCommandUI;
    return *headless;
}

CommandUI& GetCommandUI() {
    return g_commandUI ? *g_commandUI : GetHeadlessCommandUI();
}

void SetCommandUI(CommandUI* ui) {
    g_commandUI = ui;
}
