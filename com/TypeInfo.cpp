/*
 * Looks up interface members and carries out late-bound calls on them. A name is first turned into
 * a dispid, then Invoke lets Choose pick a member from the dispid and flags, coerces the caller's
 * variants to the declared parameter types and hands them to the member's thunk. Lookups walk from
 * the interface up through its bases, so inherited members are found through the derived type. The
 * member lists carry no lock here, so they must be filled before other threads read them.
 */
#include "com/TypeInfo.h"

#include <algorithm>

TypeInfo::TypeInfo(platform::WString name, const IID& iid, TypeInfo* base)
    : m_name(std::move(name)), m_iid(iid), m_base(base) {}

HRESULT TypeInfo::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // No AddRef is needed for the pointer handed out, as these objects are not reference counted.
    if (iid == IUnknown::kIid || iid == ITypeInfo::kIid) {
        *object = static_cast<ITypeInfo*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void TypeInfo::AddMember(MemberDesc member) {
    m_members.push_back(std::move(member));
}

const MemberDesc* TypeInfo::FindMember(platform::WStringView name) const {
    // The most derived interface is searched first, so its member hides a base member of the same
    // name. A property's get and put share a name, and the one added first is returned; both carry
    // the same dispid when added as a pair.
    for (const TypeInfo* t = this; t; t = t->m_base)
        for (const auto& m : t->m_members)
            if (platform::EqualsNoCase(m.name, name))
                return &m;
    return nullptr;
}

const MemberDesc* TypeInfo::FindMember(DISPID dispid, WORD kind) const {
    for (const TypeInfo* t = this; t; t = t->m_base)
        for (const auto& m : t->m_members)
            if (m.dispid == dispid && m.kind == kind)
                return &m;
    return nullptr;
}

DISPID TypeInfo::LastDispId() const {
    DISPID last = m_base ? m_base->LastDispId() : 0;
    for (const auto& m : m_members)
        last = std::max(last, m.dispid);
    return last;
}

WORD TypeInfo::GetMemberKinds(DISPID dispid) {
    WORD kinds = 0;
    for (const TypeInfo* t = this; t; t = t->m_base)
        for (const auto& m : t->m_members)
            if (m.dispid == dispid)
                kinds |= m.kind;
    return kinds;
}

HRESULT TypeInfo::GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* dispids) {
    if (!names || !dispids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    // Every slot is set before the lookup, so on failure the caller finds DISPID_UNKNOWN instead
    // of stale values.
    for (std::uint32_t i = 0; i < count; ++i)
        dispids[i] = DISPID_UNKNOWN;
    const MemberDesc* m = names[0] ? FindMember(platform::WStringView(names[0])) : nullptr;
    if (!m)
        return DISP_E_UNKNOWNNAME;
    // The member's dispid is delivered even when further names make the call return
    // DISP_E_UNKNOWNNAME.
    dispids[0] = m->dispid;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

namespace {

// Picks the member a call with these flags means.
const MemberDesc* Choose(const TypeInfo& info, DISPID dispid, WORD flags) {
    // Putref is tried first when asked for; otherwise a put wins and putref is the fallback. A
    // plain put on a property that has just a putref member therefore still reaches it.
    if (flags & DISPATCH_PROPERTYPUTREF) {
        if (const MemberDesc* m = info.FindMember(dispid, DISPATCH_PROPERTYPUTREF))
            return m;
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (const MemberDesc* m = info.FindMember(dispid, DISPATCH_PROPERTYPUT))
            return m;
        return info.FindMember(dispid, DISPATCH_PROPERTYPUTREF);
    }
    if (flags & DISPATCH_METHOD) {
        if (const MemberDesc* m = info.FindMember(dispid, DISPATCH_METHOD))
            return m;
    }
    // A method call may also land on a property get. With both flags set, the method was tried
    // above and takes precedence.
    if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
        if (const MemberDesc* m = info.FindMember(dispid, DISPATCH_PROPERTYGET))
            return m;
    }
    if (flags & DISPATCH_PROPERTYGET)
        return info.FindMember(dispid, DISPATCH_METHOD); // a method without arguments read as a value
    return nullptr;
}

bool IsMissing(const Variant& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

HRESULT Coerce(const ParamDesc& p, const Variant& in, Variant* out) {
    if (p.type == VT_VARIANT)
        return VariantCopy(out, &in);
    if (p.type == VT_DISPATCH) {
        // Empty and null both become a null object pointer.
        if (in.vt == VT_EMPTY || in.vt == VT_NULL) {
            Variant v;
            v.vt = VT_DISPATCH;
            v.pdispVal = nullptr;
            *out = std::move(v);
            return S_OK;
        }
        if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        // Kept as it is; the thunk asks for the parameter's own interface.
        return VariantCopy(out, &in);
    }
    HRESULT hr = VariantChangeType(out, &in, p.type);
    if (hr == DISP_E_BADVARTYPE)
        hr = DISP_E_TYPEMISMATCH;
    return hr;
}

} // namespace

HRESULT TypeInfo::Invoke(IDispatch* instance, DISPID dispid, WORD flags, DISPPARAMS* params, Variant* result,
                         EXCEPINFO* /*exception*/, std::uint32_t* argError) {
    if (!instance)
        return E_POINTER;
    const MemberDesc* m = Choose(*this, dispid, flags);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;

    DISPPARAMS none;
    if (!params)
        params = &none;
    if (params->cArgs < params->cNamedArgs || (params->cArgs && !params->rgvarg))
        return E_INVALIDARG;
    bool isPut = m->kind == DISPATCH_PROPERTYPUT || m->kind == DISPATCH_PROPERTYPUTREF;
    if (params->cNamedArgs > 0) {
        if (!isPut || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    }
    const std::uint32_t given = params->cArgs;
    const std::size_t wanted = m->params.size();
    // Only trailing optional parameters may be left off. With (a, b optional, c optional) one
    // argument is enough, but with (a optional, b) both are needed, and a can be skipped by
    // passing the missing marker.
    std::size_t required = wanted;
    while (required > 0 && m->params[required - 1].optional)
        --required;
    if (given > wanted || given < required)
        return DISP_E_BADPARAMCOUNT;

    // Up to 12 arguments stay on the stack, sparing an allocation for ordinary calls. Either array
    // outlives the thunk call, which matters because the thunk's slots borrow strings and variants
    // from it.
    constexpr std::size_t kInline = 12;
    Variant inlineArgs[kInline];
    std::vector<Variant> heapArgs;
    Variant* args = inlineArgs;
    if (wanted > kInline) {
        heapArgs.resize(wanted);
        args = heapArgs.data();
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        const ParamDesc& p = m->params[i];
        // For a put the value (rgvarg[0], the named one) is the last input.
        const Variant* in = nullptr;
        // Arguments arrive last to first: with three given, parameter 0 reads rgvarg[2] and
        // parameter 2 reads rgvarg[0].
        if (i < given)
            in = &params->rgvarg[given - 1 - i];
        if (!in || IsMissing(*in)) {
            if (!p.optional)
                return DISP_E_PARAMNOTOPTIONAL;
            Variant missing;
            // An empty variant goes through Coerce too, so the thunk still sees the declared type,
            // such as a null pointer for VT_DISPATCH.
            HRESULT hr = p.defaultValue.vt == VT_EMPTY ? Coerce(p, missing, &args[i])
                                                       : Coerce(p, p.defaultValue, &args[i]);
            if (FAILED(hr))
                return hr;
            continue;
        }
        HRESULT hr = Coerce(p, *in, &args[i]);
        if (FAILED(hr)) {
            // Reported as an index into rgvarg, not as a parameter position: the first of three
            // arguments is 2.
            if (argError)
                *argError = given - 1 - static_cast<std::uint32_t>(i);
            return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
        }
    }
    // Cleared after coercion, so a result variant that is also an argument has been read by then.
    // Earlier failures leave it untouched.
    if (result)
        result->Clear();
    return m->invoke(instance, args, result);
}
