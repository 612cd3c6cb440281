/*
 * Turns binding texts into live connections between COM properties. A text is split into a target
 * path and a source, and the paths are resolved to an object and a DISPID. The result is a
 * PropertyLink that copies a value or, for an expression, a FunctionBinding that runs a compiled
 * script function. Both listen through ChangeWatch and compare with ValuesEqual before writing,
 * which together with their updating flags stops notices from circling. Paths are walked once, at
 * binding time, so a link stays with the object found then.
 */
#include "ui/ElementBindings.h"

#include "com/PropertyNotify.h"
#include "objectmodel/ObjectModel.h"
#include "ui/BehaviorHost.h"

#include <cwctype>
#include <functional>

using platform::WString;
using platform::WStringView;

namespace {

// For a get, value receives the result; for a put it is the argument, which COM wants named
// DISPID_PROPERTYPUT.
HRESULT InvokeDispid(IDispatch* object, DISPID dispid, WORD flags, Variant* value) {
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgvarg = value;
        params.cArgs = 1;
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
        return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, nullptr,
                              nullptr);
    }
    return object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, value, nullptr, nullptr);
}

bool IsNumberType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Equal as the values a property holds: both null, the same number, the same object, or the same text.
bool ValuesEqual(const Variant& a, const Variant& b) {
    // Null is settled before any conversion, so null and an empty text count as different.
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return a.vt == b.vt;
    if (a.vt == VT_DISPATCH || b.vt == VT_DISPATCH)
        return a.vt == b.vt && a.pdispVal == b.pdispVal;
    // Numbers meet as doubles, so VT_I4 3 equals VT_R8 3.0. A failed conversion counts as unequal,
    // which makes the callers write the value.
    Variant x, y;
    if (IsNumberType(a.vt) && IsNumberType(b.vt))
        return VariantChangeType(&x, &a, VT_R8) == S_OK && VariantChangeType(&y, &b, VT_R8) == S_OK &&
               x.dblVal == y.dblVal;
    return VariantChangeType(&x, &a, VT_BSTR) == S_OK && VariantChangeType(&y, &b, VT_BSTR) == S_OK &&
           x.StringView() == y.StringView();
}

WStringView Trim(WStringView text) {
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// A property-notify connection to one object that hands its change notices to a callback; advised while
// it lives.
class ChangeWatch {
public:
    ChangeWatch() = default;
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;
    ~ChangeWatch() {
        // The source may still hold a reference to the sink, and the callback points into the
        // owner that is going away, so the callback is dropped first. m_source is released after
        // this body, so m_sinks is still there for Unadvise.
        if (m_sink)
            m_sink->Forget();
        if (m_sinks && m_cookie)
            m_sinks->Unadvise(m_cookie);
    }

    // Meant for one call per watch, since a second success would overwrite the cookie that ends
    // the first connection. The members are set after Advise succeeds, so a failed start leaves
    // the destructor nothing to undo.
    HRESULT Start(IDispatch* source, std::function<void(DISPID)> onChanged) {
        PropertyNotifySinks* sinks = source ? FindPropertyNotifySinks(source) : nullptr;
        if (!sinks)
            return E_FAIL;
        ComPtr<Sink> sink = MakeCom<Sink>(std::move(onChanged));
        std::uint32_t cookie = 0;
        if (FAILED(sinks->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie)))
            return E_FAIL;
        m_source = source;
        m_sinks = sinks;
        m_cookie = cookie;
        m_sink = sink;
        return S_OK;
    }

private:
    class Sink final : public ComImpl<IPropertyNotifySink> {
    public:
        explicit Sink(std::function<void(DISPID)> onChanged) : m_onChanged(std::move(onChanged)) {}
        void Forget() { m_onChanged = nullptr; }
        HRESULT OnChanged(DISPID dispid) override {
            if (m_onChanged)
                m_onChanged(dispid);
            return S_OK;
        }
        HRESULT OnRequestEdit(DISPID) override { return S_OK; }

    private:
        std::function<void(DISPID)> m_onChanged;
    };

    ComPtr<IDispatch> m_source; // holds m_sinks
    PropertyNotifySinks* m_sinks = nullptr;
    std::uint32_t m_cookie = 0;
    ComPtr<Sink> m_sink;
};

// One direction of a binding: the target's property follows the source's.
class PropertyLink {
public:
    // The callback captures this, so the link must stay at one address; ElementBindings holds it
    // by unique_ptr. Notices that arrive before active is set are ignored.
    HRESULT SetUp(IDispatch* target, DISPID targetDispid, IDispatch* source, DISPID sourceDispid) {
        if (!target || !source)
            return E_INVALIDARG;
        if (FAILED(m_watch.Start(source, [this](DISPID dispid) { OnSourceChanged(dispid); })))
            return E_FAIL;
        m_target = target;
        m_source = source;
        m_targetDispid = targetDispid;
        m_sourceDispid = sourceDispid;
        active = true;
        return S_OK;
    }

    // Reads the source afresh, as the notice carries no value. DISPID -1 is the COM notice for
    // several or unknown properties and counts as a match. A notice that arrives during the copy
    // is dropped, not queued.
    void OnSourceChanged(DISPID dispid) {
        if ((dispid != m_sourceDispid && dispid != DISPID(-1)) || suppressed || m_updating || !active)
            return;
        m_updating = true;
        Variant value, current;
        // A target that cannot be read is written anyway; one that already holds the value is left
        // alone.
        if (SUCCEEDED(InvokeDispid(m_source.Get(), m_sourceDispid, DISPATCH_PROPERTYGET, &value)) &&
            (FAILED(InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYGET, &current)) ||
             !ValuesEqual(current, value))) {
            // The put can make the target announce a change, and the reverse link must not copy
            // that back. If the source holds 150 and the target stores it as 100, the target's
            // notice finds the partner suppressed and the source keeps 150.
            if (partner)
                partner->suppressed = true;
            InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYPUT, &value);
            if (partner)
                partner->suppressed = false;
        }
        m_updating = false;
    }

    bool active = false;
    bool suppressed = false;
    PropertyLink* partner = nullptr;

private:
    ComPtr<IDispatch> m_target, m_source;
    DISPID m_targetDispid = DISPID_UNKNOWN, m_sourceDispid = DISPID_UNKNOWN;
    bool m_updating = false;
    // Declared last so that it is destroyed first: the callback is gone before the objects it uses
    // are released.
    ChangeWatch m_watch;
};

// A property computed by a script function, run again when one of the properties its text names changes.
class FunctionBinding {
public:
    // One source that cannot be watched refuses the whole binding and drops the watches already
    // made. With no sources the function runs once, here, and not again.
    HRESULT SetUp(IDispatch* target, DISPID targetDispid, IDispatch* function, IDispatch* thisObject,
                  const std::vector<PathReference>& sources) {
        for (const PathReference& source : sources) {
            auto watch = std::make_unique<ChangeWatch>();
            const DISPID watched = source.dispid;
            if (FAILED(watch->Start(source.object.Get(), [this, watched](DISPID dispid) {
                    if (dispid == watched)
                        Evaluate();
                }))) {
                m_watches.clear();
                return E_FAIL;
            }
            m_watches.push_back(std::move(watch));
        }
        // The function is invoked through its own "call" member, which takes the object for "this"
        // as first argument.
        if (!function || FAILED(GetDispId(function, u"call", &m_callDispid))) {
            m_watches.clear();
            return E_FAIL;
        }
        m_target = target;
        m_targetDispid = targetDispid;
        m_function = function;
        m_thisObject = thisObject;
        // Gives the target its first value. It has to follow the assignments, since Evaluate
        // returns at once while m_function is null.
        Evaluate();
        return S_OK;
    }

    // The updating flag ends recursion when the function or the write changes a watched property.
    // If the call fails or the target cannot be read, nothing is written.
    void Evaluate() {
        if (m_updating || !m_function)
            return;
        m_updating = true;
        Variant self = Variant::Dispatch(m_thisObject.Get());
        DISPPARAMS params{&self, nullptr, 1, 0};
        Variant value, current;
        if (SUCCEEDED(m_function->Invoke(m_callDispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                         &params, &value, nullptr, nullptr)) &&
            SUCCEEDED(InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYGET, &current)) &&
            !ValuesEqual(current, value))
            InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYPUT, &value);
        m_updating = false;
    }

private:
    ComPtr<IDispatch> m_target, m_function, m_thisObject;
    DISPID m_targetDispid = DISPID_UNKNOWN, m_callDispid = DISPID_UNKNOWN;
    std::vector<std::unique_ptr<ChangeWatch>> m_watches;
    bool m_updating = false;
};

// Defined here because the header just declares PropertyLink and FunctionBinding, and the
// unique_ptr members need the full types to delete them.
ElementBindings::ElementBindings() = default;
ElementBindings::~ElementBindings() = default;

void ElementBindings::Clear() {
    m_functions.clear();
    m_links.clear();
}

void ElementBindings::Bind(IDispatch* target, WStringView targetName, IDispatch* source,
                           WStringView sourceName, bool twoWay) {
    DISPID targetDispid = DISPID_UNKNOWN, sourceDispid = DISPID_UNKNOWN;
    if (!target || !source || FAILED(GetDispId(target, targetName, &targetDispid)) ||
        FAILED(GetDispId(source, sourceName, &sourceDispid)))
        return;
    BindByDispid(target, targetDispid, source, sourceDispid, twoWay);
}

void ElementBindings::BindByDispid(IDispatch* target, DISPID targetDispid, IDispatch* source,
                                   DISPID sourceDispid, bool twoWay) {
    m_links.push_back(std::make_unique<PropertyLink>());
    PropertyLink& forward = *m_links.back();
    if (FAILED(forward.SetUp(target, targetDispid, source, sourceDispid)))
        return;
    // The first copy goes from source to target, before a reverse link exists: with 5 in the
    // source and 3 in the target, both end up with 5.
    forward.OnSourceChanged(sourceDispid);
    if (!twoWay)
        return;
    // The reference forward survives the growth of the vector because the link itself is on the
    // heap. If the reverse setup fails, the one-way link stays in use.
    m_links.push_back(std::make_unique<PropertyLink>());
    PropertyLink& reverse = *m_links.back();
    if (FAILED(reverse.SetUp(source, sourceDispid, target, targetDispid)))
        return;
    forward.partner = &reverse;
    reverse.partner = &forward;
}

bool IsSimplePropertyPath(WStringView path) {
    if (path.empty())
        return false;
    for (char16_t c : path)
        if (!(c == u'_' || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
              (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// For "this.a.b" the walk starts at the element, reads a, and looks up the DISPID of b without
// reading its value. On failure object stays null.
HRESULT ResolvePropertyPath(IDispatch* element, WStringView path, ComPtr<IDispatch>& object, DISPID& dispid) {
    object = nullptr;
    dispid = DISPID_UNKNOWN;
    std::vector<WString> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = path.find(u'.', start);
        parts.emplace_back(path.substr(start, dot == WStringView::npos ? WStringView::npos : dot - start));
        if (dot == WStringView::npos)
            break;
        start = dot + 1;
    }
    if (path.empty() || !element)
        return E_FAIL;
    ComPtr<IDispatch> current(element);
    // With a single part even "vyn" or "this" is looked up as a member of the element.
    if (parts.size() > 1) {
        const WString& first = parts.front();
        if (first == u"vyn") {
            current = static_cast<IDispatch*>(GetObjectModel());
        } else if (first != u"this") {
            Variant held;
            if (FAILED(GetPropertyByName(element, first, &held)) || held.vt != VT_DISPATCH || !held.pdispVal)
                return E_FAIL;
            current = held.pdispVal;
        }
        for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
            Variant held;
            const HRESULT hr = GetPropertyByName(current.Get(), parts[i], &held);
            if (FAILED(hr))
                return hr;
            if (held.vt != VT_DISPATCH || !held.pdispVal)
                return E_FAIL;
            current = held.pdispVal;
        }
    }
    if (!current)
        return E_FAIL;
    const HRESULT hr = GetDispId(current.Get(), parts.back(), &dispid);
    if (FAILED(hr))
        return hr;
    object = current;
    return S_OK;
}

namespace {

bool IsPathStart(char16_t c) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsNameChar(char16_t c) {
    return IsPathStart(c) || (c >= u'0' && c <= u'9');
}

// The text holds the word on its own (not as part of a longer name).
bool ContainsWord(WStringView text, WStringView word) {
    for (std::size_t at = text.find(word); at != WStringView::npos; at = text.find(word, at + 1))
        if ((at == 0 || !IsNameChar(text[at - 1])) &&
            (at + word.size() == text.size() || !IsNameChar(text[at + word.size()])))
            return true;
    return false;
}

} // namespace

// A path named twice is listed twice and so gets two watches. From "this.a * 2 + max", this.a is
// returned if it resolves, 2 is passed over as a number and max has no dot.
std::vector<PathReference> CollectPathReferences(WStringView text, IDispatch* element) {
    std::vector<PathReference> references;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        if (!IsPathStart(text[i])) {
            // Digits run on with the letters after them: "1e5" is a number, not a path.
            if (IsNameChar(text[i]))
                while (end < text.size() && IsNameChar(text[end]))
                    ++end;
            i = end;
            continue;
        }
        while (end < text.size() && (IsNameChar(text[end]) || text[end] == u'.'))
            ++end;
        const WStringView path = text.substr(i, end - i);
        PathReference reference;
        if (path.find(u'.') != WStringView::npos &&
            SUCCEEDED(ResolvePropertyPath(element, path, reference.object, reference.dispid)))
            references.push_back(std::move(reference));
        i = end;
    }
    return references;
}

// An expression such as "vyn.a + 1" becomes "return (vyn.a + 1);". The parentheses keep a line
// break at the start of the text from ending the return statement.
HRESULT CompileScriptFunction(IDispatch* scriptObject, WStringView body, ComPtr<IDispatch>& function) {
    function = nullptr;
    if (!scriptObject)
        return E_FAIL;
    // An expression without "return" gives its value, as the pages' bindings do.
    const Variant text =
        Variant::String(ContainsWord(body, u"return") ? WString(body) : u"return (" + WString(body) + u");");
    Variant made;
    if (FAILED(InvokeByName(scriptObject, u"Function", DISPATCH_CONSTRUCT, &text, 1, &made)) ||
        made.vt != VT_DISPATCH || !made.pdispVal)
        return E_FAIL;
    function = made.pdispVal;
    return S_OK;
}

// The first '=' or '<' splits the text, so the right side may contain further ones: "this.on <
// vyn.a == 1" has the target this.on and the expression vyn.a == 1. An operator at either end
// leaves one side empty and is refused.
void ElementBindings::AddBinding(WStringView text, IDispatch* element,
                                 const ScriptObjectSource& scriptObject) {
    const std::size_t at = text.find_first_of(u"=<");
    if (at == WStringView::npos || at == 0 || at + 1 == text.size())
        return;
    const bool twoWay = text[at] == u'=';
    const WStringView left = Trim(text.substr(0, at)), right = Trim(text.substr(at + 1));
    ComPtr<IDispatch> target, source;
    DISPID targetDispid = DISPID_UNKNOWN, sourceDispid = DISPID_UNKNOWN;
    if (FAILED(ResolvePropertyPath(element, left, target, targetDispid)))
        return;
    // An expression has no property to write back to, so just '<' leads here. The element is
    // passed as "this" for the script, matching what "this" means in paths.
    if (!twoWay && !IsSimplePropertyPath(right)) {
        const std::vector<PathReference> references = CollectPathReferences(right, element);
        ComPtr<IDispatch> function;
        if (!scriptObject || FAILED(CompileScriptFunction(scriptObject().Get(), right, function)))
            return;
        auto binding = std::make_unique<FunctionBinding>();
        if (SUCCEEDED(binding->SetUp(target.Get(), targetDispid, function.Get(), element, references)))
            m_functions.push_back(std::move(binding));
        return;
    }
    if (FAILED(ResolvePropertyPath(element, right, source, sourceDispid)))
        return;
    BindByDispid(target.Get(), targetDispid, source.Get(), sourceDispid, twoWay);
}

void ElementBindings::BindElementAttributes(
    const std::function<bool(const std::string& name, WString& text)>& attribute, IDispatch* element,
    const ScriptObjectSource& scriptObject) {
    // A text that AddBinding refuses does not end the loop, but a gap in the numbering does.
    for (int index = 0;; ++index) {
        WString text;
        if (!attribute("binding" + std::to_string(index), text) || text.empty())
            return;
        AddBinding(text, element, scriptObject);
    }
}
