// A late-bound object whose members are a table of names, each with its kinds (DISPATCH_METHOD,
// _PROPERTYGET, _PROPERTYPUT bits) and a callback: dispids are table positions from 1. Host objects that
// have no type information (the pages' private host objects, test hosts) are built on it.
#pragma once

#include "com/Dispatch.h"

#include <functional>
#include <string>
#include <vector>

class MemberTableDispatch : public ComImpl<IDispatch, IDispatchMemberKinds> {
public:
    // Arguments as pages pass them: an object (null for any other value), a text (a value that does not
    // convert is the empty text).
    static IDispatch* ObjectArgument(const Variant& v) {
        return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
    }
    static std::u16string TextArgument(const Variant& v) {
        if (v.vt == VT_BSTR)
            return std::u16string(v.StringView());
        Variant text;
        return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? std::u16string(text.StringView())
                                                             : std::u16string();
    }

    // Arguments first to last; for a property put, the one value.
    using Member = std::function<HRESULT(std::vector<Variant>& args, Variant* result, WORD flags)>;
    void Add(const std::u16string& name, WORD kinds, Member member) {
        m_members.push_back({name, kinds, std::move(member)});
    }
    // A method whose body fills its result, whether the caller asked for one or not.
    using MethodBody = std::function<HRESULT(std::vector<Variant>& args, Variant& result)>;
    void AddMethod(const std::u16string& name, MethodBody body) {
        Add(name, DISPATCH_METHOD,
            [body = std::move(body)](std::vector<Variant>& args, Variant* result, WORD) {
                Variant value;
                const HRESULT hr = body(args, value);
                if (result)
                    *result = std::move(value);
                return hr;
            });
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (std::uint32_t i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (std::size_t k = 0; k < m_members.size(); ++k)
                if (m_members[k].name == BStrView(names[i]))
                    ids[i] = DISPID(k + 1);
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t*) override {
        if (id < 1 || std::size_t(id) > m_members.size())
            return DISP_E_MEMBERNOTFOUND;
        std::vector<Variant> args;
        for (std::uint32_t i = params ? params->cArgs : 0; i > 0; --i)
            args.push_back(params->rgvarg[i - 1]);
        HRESULT hr = m_members[std::size_t(id) - 1].call(args, result, flags);
        if (hr == DISP_E_EXCEPTION && exception)
            FillExcepInfo(exception, u"host object", OnException(), E_FAIL);
        return hr;
    }
    WORD GetMemberKinds(DISPID id) override {
        return id >= 1 && std::size_t(id) <= m_members.size() ? m_members[std::size_t(id) - 1].kinds : 0;
    }

protected:
    // The description of a member's DISP_E_EXCEPTION.
    virtual std::u16string OnException() { return u"the call failed"; }

private:
    struct Entry {
        std::u16string name;
        WORD kinds;
        Member call;
    };
    std::vector<Entry> m_members;
};
