#include "ui/controls/TextBehaviors.h"
#include "ui/SceneBrowser.h"

#include "com/MemberTableDispatch.h"
#include "core/StringsTable.h"
#include "core/UnitSystems.h"
#include "display/ViewportManager.h"
#include "document/DocumentServices.h"
#include "ui/BehaviorHost.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/ScriptWindow.h"

#include <map>
#include <memory>
#include <sstream>
#include <vector>

using platform::WString;

namespace {

IDispatch* PageObjectOf(const Variant& v) {
    return MemberTableDispatch::ObjectArgument(v);
}

WString TextOf(const Variant& v) {
    return MemberTableDispatch::TextArgument(v);
}

std::uint32_t TokenOf(const Variant& v) {
    Variant n;
    return VariantChangeType(&n, &v, VT_R8) == S_OK && n.dblVal > 0 ? std::uint32_t(n.dblVal) : 0;
}

void ForgetPageText(const WString& token);

// One live text of a page in the strings table: a language switch calls the page object's "ReapplyText".
// A page that cannot be reached any more (its process ended before it unregistered) is forgotten.
class PageText final : public core::LocalizedElement {
public:
    PageText(core::LocalizedElement_Type type, IDispatch* page, WString token)
        : m_type(type), m_page(page), m_token(std::move(token)) {}
    core::LocalizedElement_Type Type() const { return m_type; }

    void ReapplyText() override {
        if (InvokeByName(m_page.Get(), u"ReapplyText", DISPATCH_METHOD, nullptr, 0, nullptr) == E_FAIL)
            ForgetPageText(WString(m_token)); // the last step: this object is gone afterwards
    }

private:
    core::LocalizedElement_Type m_type;
    ComPtr<IDispatch> m_page;
    WString m_token;
};

struct UnitsLabel {
    std::uint32_t token;
    ComPtr<IDispatch> page;
};

struct TextRegistry {
    std::map<WString, std::unique_ptr<PageText>> texts; // by the pages' tokens
    std::vector<UnitsLabel> unitsLabels;
    std::uint32_t nextToken = 1; // of the units labels
};

TextRegistry& Registry() {
    static auto* registry = new TextRegistry();
    return *registry;
}

void ForgetPageText(const WString& token) {
    auto found = Registry().texts.find(token);
    if (found == Registry().texts.end())
        return;
    core::GetStringsTable().UnregisterElement(found->second->Type(), found->second.get());
    Registry().texts.erase(found);
}

void ForgetUnitsLabel(std::uint32_t token) {
    auto& labels = Registry().unitsLabels;
    std::erase_if(labels, [token](const UnitsLabel& label) { return label.token == token; });
}

// Sets the caption of the dialog whose window shows the page (its window object's root window). The
// caption changes once the page's call has returned: a window change made inside a call of a page that is
// still being parsed stopped that page's parsing.
void SetDialogCaption(IDispatch* windowObject, const WString& text) {
    auto* window = dynamic_cast<ScriptWindow*>(windowObject);
    platform::HWND hwnd = window ? window->GetHwnd() : nullptr;
    platform::HWND root = hwnd ? platform::GetRootWindow(hwnd) : nullptr;
    if (!root || !FindDialogByHwnd(root))
        return;
    platform::SetOneShotTimer(nullptr, 0, 0, [root, text](platform::UINT_PTR) {
        if (FindDialogByHwnd(root))
            platform::SetWindowText(root, text);
    });
}

class TextBehaviorHost final : public MemberTableDispatch {
    // "token,kind" entries separated by blanks (kind: 0 element text, 1 dialog caption, 2 list entry);
    // none when one does not read.
    static std::vector<std::pair<WString, core::LocalizedElement_Type>> ReadEntries(const std::string& text) {
        std::vector<std::pair<WString, core::LocalizedElement_Type>> entries;
        std::istringstream in(text);
        std::string item;
        while (in >> item) {
            const std::size_t comma = item.find(',');
            const std::string kind = comma == std::string::npos ? "" : item.substr(comma + 1);
            if (comma == 0 || kind.size() != 1 || kind[0] < '0' ||
                kind[0] > '0' + core::LocalizedElement_Option)
                return {};
            entries.emplace_back(platform::FromUtf8(item.substr(0, comma)),
                                 static_cast<core::LocalizedElement_Type>(kind[0] - '0'));
        }
        return entries;
    }

public:
    TextBehaviorHost() {
        // The texts a page's pass made ready, in one call that answers nothing (pages need not wait for
        // it): (entries, page object with "ReapplyText"…), the entries "token,kind" for the page objects in
        // their order, separated by blanks. The token is the page's own text for the text, unique among
        // the program's pages; a text registered again under its token replaces the one before. Nothing
        // joins when an entry does not read or a page object is missing.
        AddMethod(u"registerTexts", [](auto& args, Variant&) {
            const auto entries =
                ReadEntries(args.empty() ? std::string() : platform::ToUtf8(TextOf(args[0])));
            if (entries.empty() || entries.size() != args.size() - 1)
                return E_INVALIDARG;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!PageObjectOf(args[i + 1]))
                    return E_INVALIDARG;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const auto& [token, type] = entries[i];
                ForgetPageText(token);
                auto text = std::make_unique<PageText>(type, PageObjectOf(args[i + 1]), token);
                core::GetStringsTable().RegisterElement(type, text.get());
                Registry().texts[token] = std::move(text);
            }
            return S_OK;
        });
        // (token…): the texts leave the table.
        AddMethod(u"unregister", [](auto& args, Variant&) {
            for (const Variant& token : args)
                ForgetPageText(TextOf(token));
            return S_OK;
        });
        // (window object, text): the caption of the dialog the page is shown in; nothing elsewhere.
        AddMethod(u"setDialogCaption", [](auto& args, Variant&) {
            if (args.size() >= 2)
                SetDialogCaption(PageObjectOf(args[0]), TextOf(args[1]));
            return S_OK;
        });
        // (text id) -> the text in the current language ("" for an id the table does not hold).
        AddMethod(u"text", [](auto& args, Variant& result) {
            result =
                Variant::String(args.empty() ? WString() : core::GetStringsTable().GetText(TextOf(args[0])));
            return S_OK;
        });
        // (text id…) -> their texts as text gives them, as a JSON array of strings.
        AddMethod(u"texts", [](auto& args, Variant& result) {
            std::string json = "[";
            for (const Variant& id : args)
                json += (json.size() > 1 ? "," : "") +
                        JsonQuotedText(core::GetStringsTable().GetText(TextOf(id)));
            result = Variant::String(platform::FromUtf8(json + "]"));
            return S_OK;
        });
        AddMethod(u"unitLabel", [](auto&, Variant& result) {
            result = Variant::String(GetCurrentUnitLabel());
            return S_OK;
        });
        // (page object with "ApplyLabel") -> token
        AddMethod(u"registerUnitsLabel", [](auto& args, Variant& result) {
            result = Variant::Int(0);
            IDispatch* page = args.empty() ? nullptr : PageObjectOf(args[0]);
            if (!page)
                return S_OK;
            const std::uint32_t token = Registry().nextToken++;
            Registry().unitsLabels.push_back({token, ComPtr<IDispatch>(page)});
            result = Variant::Int(std::int32_t(token));
            return S_OK;
        });
        AddMethod(u"unregisterUnitsLabel", [](auto& args, Variant&) {
            if (!args.empty())
                ForgetUnitsLabel(TokenOf(args[0]));
            return S_OK;
        });
    }
};

} // namespace

IDispatch* GetTextBehaviorHost() {
    static ComPtr<TextBehaviorHost>* host = new ComPtr<TextBehaviorHost>(MakeCom<TextBehaviorHost>());
    return host->Get();
}

void RefreshUnitsLabels() {
    const Variant label = Variant::String(GetCurrentUnitLabel());
    // A copy: a label may go away while the walk runs (its page answers by unregistering it).
    const std::vector<UnitsLabel> labels = Registry().unitsLabels;
    for (const UnitsLabel& entry : labels)
        if (InvokeByName(entry.page.Get(), u"ApplyLabel", DISPATCH_METHOD, &label, 1, nullptr) == E_FAIL)
            ForgetUnitsLabel(entry.token);
}

std::size_t CountLivePageTexts() {
    return Registry().texts.size();
}

void InstallTextBehaviors() {
    AddBehaviorHostService("texts", ComPtr<IDispatch>(GetTextBehaviorHost()));
    // After the page texts showed again: the unit labels are texts of the table too, and the viewports
    // draw their labels in the new language.
    core::GetStringsTable().SetLanguageChangedHook([] {
        RefreshUnitsLabels();
        RefreshSceneBrowserTexts();
        InvalidateViewports();
    });
    GetDocumentServices().updateUnitLabels = [] { RefreshUnitsLabels(); };
}
