#include "ui/BehaviorHost.h"

#include "com/MemberTableDispatch.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "display/ViewportScript.h"
#include "document/GeometryDatabase.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/SettingsValues.h"
#include "objectmodel/UIObject.h"
#include "platform/Files.h"
#include "platform/html/HtmlHost.h"
#include "ui/CommandPanel.h"
#include "ui/HtmlDialogHost.h"
#include "ui/KeyboardFocusState.h"
#include "ui/LayoutPanelObject.h"
#include "ui/ScreenDpi.h"
#include "ui/ScriptWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

using platform::WString;

namespace {

std::map<std::string, ComPtr<IDispatch>>& Services() {
    static auto* services = new std::map<std::string, ComPtr<IDispatch>>();
    return *services;
}

// A page object (a script object with the method "OnChanged") advised on a program object.
// When the page cannot be reached any more (its web process ended without unadvising), the sink calls
// gone, which unadvises it.
class PageNotifySink final : public ComImpl<IPropertyNotifySink> {
public:
    PageNotifySink(IDispatch* page, std::function<void()> gone) : m_page(page), m_gone(std::move(gone)) {}
    HRESULT OnChanged(DISPID dispid) override {
        const Variant arg = Variant::Int(dispid);
        if (InvokeByName(m_page.Get(), u"OnChanged", DISPATCH_METHOD, &arg, 1, nullptr) == E_FAIL && m_gone)
            std::exchange(m_gone, nullptr)();
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

private:
    ComPtr<IDispatch> m_page;
    std::function<void()> m_gone;
};

} // namespace

std::string JsonQuotedText(platform::WStringView text) {
    std::string quoted = "\"";
    std::size_t run = 0; // the start of the characters not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'"' && c != u'\\' && c >= 0x20)
            continue;
        quoted += platform::ToUtf8(text.substr(run, i - run));
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
        quoted += escaped;
        run = i + 1;
    }
    return quoted + platform::ToUtf8(text.substr(run)) + "\"";
}

namespace {

// A stored option as the page would read it alone: [text], [number, the number's text as the program shows
// numbers], [flag] or null; 0 for a value that has no such form (the page then asks for it alone).
std::string OptionJson(const Variant& value) {
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return "null";
    case VT_BOOL:
        return value.boolVal != VARIANT_FALSE ? "[true]" : "[false]";
    case VT_BSTR:
        for (char16_t c : value.StringView())
            if (c >= 0xD800 && c <= 0xDFFF)
                return "0";
        return "[" + JsonQuotedText(value.StringView()) + "]";
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_R4:
    case VT_R8: {
        Variant number;
        if (VariantChangeType(&number, &value, VT_R8) != S_OK || !std::isfinite(number.dblVal))
            return "0";
        char text[40];
        std::snprintf(text, sizeof text, "[%.17g,", number.dblVal);
        return text + JsonQuotedText(FormatNumber(number.dblVal, -1)) + "]";
    }
    default:
        return "0";
    }
}

// A bound source's value as bindSource answers it: [value] for a text, number, flag or null, [] for no
// value, 0 for one the page reads alone (an object, a text that is not whole UTF-16, a number JSON has no
// form for), so that the page gets what it would have read itself.
std::string SourceValueJson(const Variant& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return "[]";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return "0";
    case VT_NULL:
        return "[null]";
    case VT_BOOL:
    case VT_BSTR:
        return OptionJson(value);
    default: {
        Variant number;
        if (VariantChangeType(&number, &value, VT_R8) != S_OK)
            return "[]";
        return OptionJson(number);
    }
    }
}

// The lines of a text of keys (an empty text is one empty key).
std::vector<WString> SplitLines(const WString& text) {
    std::vector<WString> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == WString::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The stored options of the keys (one a line) as a JSON array of their OptionJson forms, null for none
// stored; an empty array when there is no store.
std::string OptionsJson(const WString& keys) {
    std::string json = "[";
    if (auto& get = GetCommandPanelHooks().getOption)
        for (const WString& key : SplitLines(keys)) {
            Variant value;
            if (json.size() > 1)
                json += ',';
            json += get(key, value) ? OptionJson(value) : "null";
        }
    return json + "]";
}

// Whether the program serves the URL.
bool CanLoad(const WString& text) {
    platform::html::HtmlHost* host = platform::html::GetHtmlHost();
    auto handler = host ? host->GetSchemeHandler() : platform::html::SchemeHandler();
    const std::string url = platform::ToUtf8(text);
    return url == "about:blank" || (handler && url.starts_with("vyn://") && handler(url).ok);
}

IDispatch* DispatchArg(const Variant& v) {
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
}

WString TextArg(const Variant& v) {
    if (v.vt == VT_BSTR)
        return WString(v.StringView());
    Variant text;
    return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? WString(text.StringView()) : WString();
}

bool BoolArg(const Variant& v) {
    Variant flag;
    return VariantChangeType(&flag, &v, VT_BOOL) == S_OK && flag.boolVal != VARIANT_FALSE;
}

std::uint32_t NumberArg(const Variant& v) {
    Variant n;
    return VariantChangeType(&n, &v, VT_R8) == S_OK && n.dblVal > 0 ? std::uint32_t(n.dblVal) : 0;
}

class BehaviorHost final : public MemberTableDispatch {
public:
    using Method = std::function<HRESULT(std::vector<Variant>& args, Variant& result)>;

    BehaviorHost() {
        Add(u"log", [](auto& args, Variant&) {
            VYN_LOG(platform::ToUtf8(args.empty() ? WString() : TextArg(args[0])));
            return S_OK;
        });
        Add(u"dpiX", [](auto&, Variant& result) {
            result = Variant::Int(GetScreenDpiX());
            return S_OK;
        });
        Add(u"dpiY", [](auto&, Variant& result) {
            result = Variant::Int(GetScreenDpiY());
            return S_OK;
        });
        // The UI setting "DisableNumericInputFlyout" (false before the UI object exists).
        Add(u"disableNumericInputFlyout", [](auto&, Variant& result) {
            const UIObject* ui = GetUIObject();
            result = Variant::Bool(ui && ui->Settings().disableNumericInputFlyout);
            return S_OK;
        });
        // Persisted values of command-page controls; null when none is stored.
        Add(u"getOption", [](auto& args, Variant& result) {
            Variant value;
            auto& get = GetCommandPanelHooks().getOption;
            result = !args.empty() && get && get(TextArg(args[0]), value) ? value : Variant::Null();
            return S_OK;
        });
        // Several at once, for the controls of a page becoming ready: the keys one a line; a JSON array
        // of [value] for a stored text, number or flag, null for none, 0 for one to ask for alone.
        Add(u"getOptions", [](auto& args, Variant& result) {
            result =
                Variant::String(platform::FromUtf8(OptionsJson(args.empty() ? WString() : TextArg(args[0]))));
            return S_OK;
        });
        Add(u"setOption", [](auto& args, Variant&) {
            if (args.size() < 2)
                return E_INVALIDARG;
            if (auto& set = GetCommandPanelHooks().setOption)
                set(TextArg(args[0]), args[1]);
            return S_OK;
        });
        // Several at once, as the controls of a page store them when it unloads: the keys one a line,
        // then one value each, stored in that order. Nothing is stored when the counts differ.
        Add(u"setOptions", [](auto& args, Variant&) {
            if (args.empty())
                return E_INVALIDARG;
            const std::vector<WString> keys = SplitLines(TextArg(args[0]));
            if (keys.size() != args.size() - 1)
                return E_INVALIDARG;
            if (auto& set = GetCommandPanelHooks().setOption)
                for (std::size_t i = 0; i < keys.size(); ++i)
                    set(keys[i], args[i + 1]);
            return S_OK;
        });
        Add(u"fireUIEvent", [](auto& args, Variant&) {
            const WString id = args.empty() ? WString() : TextArg(args[0]);
            if (auto& run = GetCommandPanelHooks().runUICommand; run && !id.empty())
                run(id);
            return S_OK;
        });
        // A command button's click: its command text, else its command set.
        Add(u"execCommand", [](auto& args, Variant&) {
            const WString text = args.empty() ? WString() : TextArg(args[0]);
            if (auto& exec = GetCommandPanelHooks().execCommand; exec && !text.empty())
                exec(text);
            return S_OK;
        });
        Add(u"execCommandSet", [](auto& args, Variant&) {
            const WString name = args.empty() ? WString() : TextArg(args[0]);
            if (auto& exec = GetCommandPanelHooks().execCommandSet; exec && !name.empty())
                exec(name);
            return S_OK;
        });
        Add(u"isCommandRunning", [](auto&, Variant& result) {
            auto& running = GetCommandPanelHooks().isCommandRunning;
            result = Variant::Bool(running && running());
            return S_OK;
        });
        Add(u"forgetCommandSet",
            [](auto&, Variant&) { return Run(GetCommandPanelHooks().forgetCommandSet); });
        Add(u"showPropertiesPanel",
            [](auto&, Variant&) { return Run(GetCommandPanelHooks().showPropertiesPanel); });
        Add(u"hidePropertiesPanel",
            [](auto&, Variant&) { return Run(GetCommandPanelHooks().hidePropertiesPanel); });
        // The command buttons of the pending or running command: set buttons first.
        Add(u"activeCommandButton", [](auto& args, Variant& result) {
            std::vector<ComPtr<IDispatch>> buttons;
            if (auto& active = GetCommandPanelHooks().activeCommandButtons)
                buttons = active();
            const std::size_t index = args.empty() ? 0 : NumberArg(args[0]);
            result = index < buttons.size() ? Variant::Dispatch(buttons[index].Get()) : Variant::Null();
            return S_OK;
        });
        // A program object's dispid for a name; null when it has no such member.
        Add(u"dispid", [](auto& args, Variant& result) {
            DISPID id = DISPID_UNKNOWN;
            IDispatch* object = args.size() < 2 ? nullptr : DispatchArg(args[0]);
            result = object && SUCCEEDED(GetDispId(object, TextArg(args[1]), &id)) ? Variant::Int(id)
                                                                                   : Variant::Null();
            return S_OK;
        });
        // Advises a page sink on a program object's change notices; 0 when the object sends none.
        Add(u"advise", [this](auto& args, Variant& result) {
            result = Variant::Int(0);
            if (args.size() >= 2)
                result = Variant::Int(std::int32_t(Advise(DispatchArg(args[0]), DispatchArg(args[1]))));
            return S_OK;
        });
        // What a binding needs of a program object's property as its source, in one call: (object, name,
        // page sink or null, read) -> "[dispid, cookie, value]" as a JSON text, the cookie as advise
        // answers it (0 when no sink was given or the object sends no notices, and nothing is read then)
        // and the value read after the sink was advised, as SourceValueJson gives it (0 when not read);
        // null when the object has no such member.
        Add(u"bindSource", [this](auto& args, Variant& result) {
            const std::string answer = BindSourceJson(args, 0);
            result = answer == "null" ? Variant::Null() : Variant::String(platform::FromUtf8(answer));
            return S_OK;
        });
        Add(u"unadvise", [this](auto& args, Variant&) {
            Unadvise(args.empty() ? 0 : NumberArg(args[0]));
            return S_OK;
        });
        Add(u"registerCommandUIContainer", [](auto& args, Variant& result) {
            std::uint32_t token = 0;
            if (args.size() >= 2)
                RegisterCommandUIContainer(NumberArg(args[0]) == 0 ? CommandUIKind::CommandSet
                                                                   : CommandUIKind::Command,
                                           DispatchArg(args[1]), token);
            result = Variant::Int(std::int32_t(token));
            return S_OK;
        });
        Add(u"unregisterCommandUIContainer", [](auto& args, Variant&) {
            if (!args.empty())
                UnregisterCommandUIContainer(NumberArg(args[0]));
            return S_OK;
        });
        Add(u"registerCommandButton", [](auto& args, Variant& result) {
            std::uint32_t token = 0;
            if (args.size() >= 3)
                RegisterCommandButton(DispatchArg(args[0]), TextArg(args[1]), TextArg(args[2]), token);
            result = Variant::Int(std::int32_t(token));
            return S_OK;
        });
        Add(u"unregisterCommandButton", [](auto& args, Variant&) {
            if (!args.empty())
                UnregisterCommandButton(NumberArg(args[0]));
            return S_OK;
        });
        // Whether the program serves the URL (a panel does not wait for a page that cannot load).
        Add(u"canLoad", [](auto& args, Variant& result) {
            result = Variant::Bool(CanLoad(args.empty() ? WString() : TextArg(args[0])));
            return S_OK;
        });
        // canLoad, getOptions and the sources' bindSource in one call, as a command panel starts to load a
        // page: (url, keys one a line, the sources' quadruples as bindSource takes them…) -> null when the
        // program does not serve the URL (nothing is bound then), else the stored options of the keys as
        // getOptions answers them, and when sources were given, a line break and their answers as a JSON
        // array of bindSource's, in order (without a sink, one reads after the sinks before it advised).
        Add(u"pageOptions", [this](auto& args, Variant& result) {
            if (!CanLoad(args.empty() ? WString() : TextArg(args[0]))) {
                result = Variant::Null();
                return S_OK;
            }
            std::string answer = OptionsJson(args.size() < 2 ? WString() : TextArg(args[1]));
            if (args.size() >= 6)
                answer += "\n" + BindSourcesJson(args, 2);
            result = Variant::String(platform::FromUtf8(answer));
            return S_OK;
        });
        // The keyboard target: a page object; the token clears it only while it is still the target.
        Add(u"setKeyboardTarget", [this](auto& args, Variant& result) {
            ComPtr<KeyboardTarget> target =
                MakePageKeyboardTarget(args.empty() ? nullptr : DispatchArg(args[0]));
            SetKeyboardTarget(target.Get());
            m_targetToken = target ? m_nextToken++ : 0;
            m_target = target;
            result = Variant::Int(std::int32_t(m_targetToken));
            return S_OK;
        });
        Add(u"clearKeyboardTargetIf", [this](auto& args, Variant&) {
            if (!args.empty() && m_target && NumberArg(args[0]) == m_targetToken) {
                ClearKeyboardTargetIf(m_target.Get());
                m_target = nullptr;
                m_targetToken = 0;
            }
            return S_OK;
        });
        Add(u"service", [](auto& args, Variant& result) {
            const auto found = Services().find(platform::ToUtf8(args.empty() ? WString() : TextArg(args[0])));
            result = found == Services().end() ? Variant::Null() : Variant::Dispatch(found->second.Get());
            return S_OK;
        });
        Add(u"setTextFieldFocused", [](auto& args, Variant&) {
            KeyboardFocusState& state = GetKeyboardFocusState();
            state.textFieldFocused = !args.empty() && BoolArg(args[0]);
            state.routedEntryPending = false;
            return S_OK;
        });
    }

private:
    // The token of a page sink advised on the object's change notices; 0 when it sends none.
    std::uint32_t Advise(IDispatch* object, IDispatch* page) {
        PropertyNotifySinks* sinks = object && page ? FindPropertyNotifySinks(object) : nullptr;
        if (!sinks)
            return 0;
        const std::uint32_t token = m_nextToken++;
        ComPtr<PageNotifySink> sink = MakeCom<PageNotifySink>(page, [this, token] { Unadvise(token); });
        std::uint32_t cookie = 0;
        if (FAILED(sinks->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie)))
            return 0;
        m_advised[token] = Advised{ComPtr<IDispatch>(object), sinks, cookie};
        return token;
    }
    // bindSource's answer for args[at…at+3] (object, name, page sink or null, read): "[dispid, cookie,
    // value]", or null when the object has no such member.
    std::string BindSourceJson(std::vector<Variant>& args, std::size_t at) {
        IDispatch* object = args.size() < at + 2 ? nullptr : DispatchArg(args[at]);
        DISPID id = DISPID_UNKNOWN;
        if (!object || FAILED(GetDispId(object, TextArg(args[at + 1]), &id)))
            return "null";
        IDispatch* page = args.size() < at + 3 ? nullptr : DispatchArg(args[at + 2]);
        const std::uint32_t cookie = page ? Advise(object, page) : 0;
        std::string value = "0";
        if ((cookie || !page) && args.size() >= at + 4 && BoolArg(args[at + 3]))
            value = ReadSourceJson(object, id);
        return "[" + std::to_string(id) + "," + std::to_string(cookie) + "," + value + "]";
    }
    // The answers for the sources a page about to load will bind (bindSource's quadruples from args[from]
    // on): a JSON array of bindSource's answers in their order. A quadruple without a sink reads after the
    // sinks before it were advised.
    std::string BindSourcesJson(std::vector<Variant>& args, std::size_t from) {
        std::string answers = "[";
        for (std::size_t at = from; at + 4 <= args.size(); at += 4)
            answers += (at > from ? "," : "") + BindSourceJson(args, at);
        return answers + "]";
    }
    // The property's value as the page would read it, as SourceValueJson gives it; 0 for a method or a read
    // that fails (the page reads it alone and meets the same).
    static std::string ReadSourceJson(IDispatch* object, DISPID id) {
        if (auto described = QueryAs<IDispatchMemberKinds>(object)) {
            const WORD kinds = described->GetMemberKinds(id);
            if ((kinds & DISPATCH_METHOD) && !(kinds & DISPATCH_PROPERTYGET))
                return "0";
        }
        DISPPARAMS params{};
        Variant value;
        EXCEPINFO info{};
        std::uint32_t argError = 0;
        const HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params,
                                          &value, &info, &argError);
        ClearExcepInfo(&info);
        return FAILED(hr) ? "0" : SourceValueJson(value);
    }
    void Unadvise(std::uint32_t token) {
        auto found = m_advised.find(token);
        if (found == m_advised.end())
            return;
        Advised advised = std::move(found->second);
        m_advised.erase(found);
        advised.sinks->Unadvise(advised.cookie);
    }
    static HRESULT Run(const std::function<void()>& hook) {
        if (hook)
            hook();
        return S_OK;
    }
    void Add(const std::u16string& name, Method method) {
        MemberTableDispatch::Add(
            name, DISPATCH_METHOD,
            [method = std::move(method)](std::vector<Variant>& args, Variant* result, WORD) {
                Variant value;
                HRESULT hr = method(args, value);
                if (result)
                    *result = std::move(value);
                return hr;
            });
    }

    struct Advised {
        ComPtr<IDispatch> object; // keeps the sinks alive
        PropertyNotifySinks* sinks = nullptr;
        std::uint32_t cookie = 0;
    };
    std::map<std::uint32_t, Advised> m_advised;
    std::uint32_t m_nextToken = 1;
    ComPtr<KeyboardTarget> m_target;
    std::uint32_t m_targetToken = 0;
};

} // namespace

void AddBehaviorHostService(const std::string& name, ComPtr<IDispatch> service) {
    // Every page gets the service as a global of its own as well, so that none has to ask for it.
    SetPageGlobal(kBehaviorServiceGlobalPrefix + name, service);
    Services()[name] = std::move(service);
}

PropertyNotifySinks* FindPropertyNotifySinks(IDispatch* object) {
    if (!object)
        return nullptr;
    if (auto* settings = dynamic_cast<SettingsNotifier*>(object))
        return &settings->GetPropertyNotifySinks();
    if (auto* window = dynamic_cast<ScriptWindow*>(object))
        return &window->GetPropertyNotifySinks();
    if (auto* panel = dynamic_cast<LayoutPanelObject*>(object))
        return &panel->GetPropertyNotifySinks();
    if (auto* document = dynamic_cast<GeometryDatabase*>(object))
        return &document->GetPropertyNotifySinks();
    if (auto* viewport = dynamic_cast<ViewportScript*>(object))
        return &viewport->GetPropertyNotifySinks();
    if (auto* viewPanel = dynamic_cast<ViewPanelScript*>(object))
        return &viewPanel->GetPropertyNotifySinks();
    return nullptr;
}

IDispatch* GetBehaviorHost() {
    static ComPtr<BehaviorHost>* host = new ComPtr<BehaviorHost>(MakeCom<BehaviorHost>());
    return host->Get();
}

namespace {

// The runtime is one function of a frame's window. A frame whose parent page runs the runtime runs the
// parent's function with its own window: the same code, which the parent's pages have already run (the
// engine has compiled it), and no copy of its own to evaluate. Each run keeps its own state, and the names
// below are those of the run's window, so that the frame's events, timers, observers, style properties,
// handler scripts and errors are the frame's own.
constexpr const char* kRuntimeHead = R"((function () {
  'use strict';
  if (!/^vyn:/i.test(document.URL) || window.VynBehaviors)
    return;
  let runtime = null;
  try {
    const parent = window.parent;
    if (parent !== window && /^vyn:/i.test(parent.document.URL) && typeof parent.__vynRuntime === 'function')
      runtime = parent.__vynRuntime;
  } catch (e) { /* a parent of another origin */ }
  // What the runtime keeps for all the frames it serves (made once, by the frame that defines it).
  const shared = {};
  if (!runtime)
    runtime = function (window) {
      // The frame's own globals. Those few pages need (CSS, CustomEvent, Image, console, its location and
      // ResizeObserver) are read from the window where they are used: the engine makes a window's objects,
      // constructors and their prototypes when they are first read, work a page that never uses them
      // should not wait for. The node types are numbers, not read from the frame's Node.
      const { document, Error, Function, MutationObserver, Promise } = window;
      const Node = { ELEMENT_NODE: 1, TEXT_NODE: 3 };
      const ResizeObserver = function (callback) { return new window.ResizeObserver(callback); };
      const getComputedStyle = (element, pseudo) => window.getComputedStyle(element, pseudo);
      const queueMicrotask = (callback) => window.queueMicrotask(callback);
      const setTimeout = (callback, ms, ...args) => window.setTimeout(callback, ms, ...args);
      const clearTimeout = (id) => window.clearTimeout(id);
      const setInterval = (callback, ms, ...args) => window.setInterval(callback, ms, ...args);
      const clearInterval = (id) => window.clearInterval(id);
)";
constexpr const char* kRuntimeTail = R"(    };
  Object.defineProperty(window, '__vynRuntime', { value: runtime });
  runtime(window);
})();
)";

// The files of the folder with the extension, joined in the order of their names, each after a comment
// line naming it.
std::string JoinFolderFiles(const WString& folder, const char* extension, const char* commentStart,
                            const char* commentEnd) {
    const std::filesystem::path dir(
        platform::ToUtf8(folder.empty() ? core::GetUIDir() + u"behaviors/" : folder));
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += commentStart + file.filename().string() + commentEnd + "\n" + content.str() + "\n";
    }
    return text;
}

} // namespace

std::string ReadBehaviorStyleSheet(const WString& folder) {
    return JoinFolderFiles(folder, ".css", "/* ", " */");
}

namespace {

// The custom properties the sheet registers as not inherited and without an initial value, as a script
// array of their names.
std::string NotInheritedProperties(const std::string& text) {
    static const std::regex comment(R"(/\*[\s\S]*?\*/)");
    static const std::regex rule(R"(@property\s+(--[A-Za-z0-9_-]+)\s*\{([^}]*)\})");
    static const std::regex notInherited(R"(inherits\s*:\s*false\b)");
    const std::string sheet = std::regex_replace(text, comment, " ");
    std::string names;
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), rule), end; it != end; ++it) {
        const std::string body = (*it)[2];
        if (!std::regex_search(body, notInherited) || body.find("initial-value") != std::string::npos)
            continue;
        names += (names.empty() ? "'" : ", '") + (*it)[1].str() + "'";
    }
    return "[" + names + "]";
}

} // namespace

std::string ReadBehaviorRuntime(const std::string& styleSheet, const WString& folder) {
    const std::string source = JoinFolderFiles(folder, ".js", "// ", "");
    if (source.empty())
        return source;
    return kRuntimeHead + std::string("      const kStylePropertiesInSheet = ") +
           (styleSheet.empty() ? "false" : "true") +
           ";\n      const kNotInheritedStyleProperties = " + NotInheritedProperties(styleSheet) + ";\n" +
           source + kRuntimeTail;
}

bool InstallBehaviorRuntime(const WString& folder) {
    static bool installed = false;
    if (installed)
        return true;
    platform::html::HtmlHost* host = platform::html::GetHtmlHost();
    const std::string sheet = host ? ReadBehaviorStyleSheet(folder) : std::string();
    const std::string source = host ? ReadBehaviorRuntime(sheet, folder) : std::string();
    if (source.empty()) {
        VYN_LOG("The pages' behaviour runtime was not found; pages get plain elements");
        return false;
    }
    // Only the program's own pages: a frame of another URL (the empty page every new frame starts
    // with) would merely read the whole runtime to leave at its first line.
    host->AddUserScript(source, {"vyn://*/*"});
    // The style properties, registered once for every page rather than by each frame's runtime.
    if (!sheet.empty())
        host->AddUserStyleSheet(sheet, {"vyn://*/*"});
    SetPageGlobal(kBehaviorHostGlobal, ComPtr<IDispatch>(GetBehaviorHost()));
    installed = true;
    return true;
}
