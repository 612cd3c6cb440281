#include "ui/ElementBindings.h"

#include "com/PropertyNotify.h"
#include "objectmodel/ObjectModel.h"
#include "ui/BehaviorHost.h"

#include <cwctype>

using platform::WString;
using platform::WStringView;

namespace {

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
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return a.vt == b.vt;
    if (a.vt == VT_DISPATCH || b.vt == VT_DISPATCH)
        return a.vt == b.vt && a.pdispVal == b.pdispVal;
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

// One direction of a binding: the target's property follows the source's.
class PropertyLink {
public:
    ~PropertyLink() {
        if (m_sink)
            m_sink->Forget();
        if (m_sinks && m_cookie)
            m_sinks->Unadvise(m_cookie);
    }

    HRESULT SetUp(IDispatch* target, DISPID targetDispid, IDispatch* source, DISPID sourceDispid) {
        if (!target || !source)
            return E_INVALIDARG;
        PropertyNotifySinks* sinks = FindPropertyNotifySinks(source);
        if (!sinks)
            return E_FAIL;
        ComPtr<Sink> sink = MakeCom<Sink>(this);
        std::uint32_t cookie = 0;
        if (FAILED(sinks->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie)))
            return E_FAIL;
        m_target = target;
        m_source = source;
        m_targetDispid = targetDispid;
        m_sourceDispid = sourceDispid;
        m_sinks = sinks;
        m_cookie = cookie;
        m_sink = sink;
        active = true;
        return S_OK;
    }

    void OnSourceChanged(DISPID dispid) {
        if ((dispid != m_sourceDispid && dispid != DISPID(-1)) || suppressed || m_updating || !active)
            return;
        m_updating = true;
        Variant value, current;
        if (SUCCEEDED(InvokeDispid(m_source.Get(), m_sourceDispid, DISPATCH_PROPERTYGET, &value)) &&
            (FAILED(InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYGET, &current)) ||
             !ValuesEqual(current, value))) {
            if (partner)
                partner->suppressed = true;
            InvokeDispid(m_target.Get(), m_targetDispid, DISPATCH_PROPERTYPUT, &value);
            if (partner)
                partner->suppressed = false;
        }
        m_updating = false;
    }
    DISPID SourceDispid() const { return m_sourceDispid; }

    bool active = false;
    bool suppressed = false;
    PropertyLink* partner = nullptr;

private:
    class Sink final : public ComImpl<IPropertyNotifySink> {
    public:
        explicit Sink(PropertyLink* link) : m_link(link) {}
        void Forget() { m_link = nullptr; }
        HRESULT OnChanged(DISPID dispid) override {
            if (m_link)
                m_link->OnSourceChanged(dispid);
            return S_OK;
        }
        HRESULT OnRequestEdit(DISPID) override { return S_OK; }

    private:
        PropertyLink* m_link;
    };

    ComPtr<IDispatch> m_target, m_source;
    DISPID m_targetDispid = DISPID_UNKNOWN, m_sourceDispid = DISPID_UNKNOWN;
    PropertyNotifySinks* m_sinks = nullptr; // of m_source, which the link holds
    std::uint32_t m_cookie = 0;
    ComPtr<Sink> m_sink;
    bool m_updating = false;
};

ElementBindings::ElementBindings() = default;
ElementBindings::~ElementBindings() = default;

void ElementBindings::Clear() {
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
    forward.OnSourceChanged(sourceDispid);
    if (!twoWay)
        return;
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

void ElementBindings::AddBinding(WStringView text, IDispatch* element) {
    const std::size_t at = text.find_first_of(u"=<");
    if (at == WStringView::npos || at == 0 || at + 1 == text.size())
        return;
    const bool twoWay = text[at] == u'=';
    const WStringView left = Trim(text.substr(0, at)), right = Trim(text.substr(at + 1));
    ComPtr<IDispatch> target, source;
    DISPID targetDispid = DISPID_UNKNOWN, sourceDispid = DISPID_UNKNOWN;
    if (FAILED(ResolvePropertyPath(element, left, target, targetDispid)))
        return;
    if (!IsSimplePropertyPath(right))
        return; // an expression: only pages compile script for their bindings
    if (FAILED(ResolvePropertyPath(element, right, source, sourceDispid)))
        return;
    BindByDispid(target.Get(), targetDispid, source.Get(), sourceDispid, twoWay);
}

void ElementBindings::BindElementAttributes(
    const std::function<bool(const std::string& name, WString& text)>& attribute, IDispatch* element) {
    for (int index = 0;; ++index) {
        WString text;
        if (!attribute("binding" + std::to_string(index), text) || text.empty())
            return;
        AddBinding(text, element);
    }
}
