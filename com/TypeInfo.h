// Type information as data: the members of one interface with their dispids, kinds (method, property
// get, put, putref), argument types and defaults, and a call thunk per member that turns variant
// arguments into a call of the interface's own virtual member.
//
// Members are described with a TypeInfoBuilder over the interface's member functions:
//     b.Property<&IVynPoint::get_x, &IVynPoint::put_x>(u"x");
//     b.Method<&IVynPoint::toString>(u"toString").Default(0, Variant::Int(-1));
// Parameter types follow from the member's signature: double, float, int32_t, uint32_t, int64_t, bool,
// VARIANT_BOOL, BSTR, Variant (by value or const&) and interface pointers are inputs; a pointer to one of
// these (or to an interface pointer, or Variant*) is an output, and the last output is the result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/Dispatch.h"

// The call thunk of one member: `instance` is the IDispatch of the interface that declares the member,
// `args` the coerced inputs, first to last.
using MemberInvoker = HRESULT (*)(IDispatch* instance, Variant* args, Variant* result);

struct ParamDesc {
    VARTYPE type = VT_VARIANT;
    bool optional = false;
    Variant defaultValue; // used for a missing optional argument (VT_EMPTY: a null / zero value)
};

struct MemberDesc {
    platform::WString name;
    DISPID dispid = DISPID_UNKNOWN;
    WORD kind =
        DISPATCH_METHOD; // exactly one of DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT, _PROPERTYPUTREF
    std::vector<ParamDesc> params;
    VARTYPE result = VT_VOID;
    bool bindable = false; // setters fire IPropertyNotifySink::OnChanged with the dispid
    MemberInvoker invoke = nullptr;
};

struct ITypeInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{00020401-0000-0000-c000-000000000046}");
    using InterfaceBase = IUnknown;
    // The interface's name and id.
    virtual const platform::WString& GetName() const = 0;
    virtual const IID& GetGuid() const = 0;
    // names[0] is a member name (compared without regard to case), later names are parameter names, which
    // this library does not bind: DISP_E_UNKNOWNNAME for them.
    virtual HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* dispids) = 0;
    // Calls the member on `instance` (the IDispatch of this interface).
    virtual HRESULT Invoke(IDispatch* instance, DISPID dispid, WORD flags, DISPPARAMS* params,
                           Variant* result, EXCEPINFO* exception, std::uint32_t* argError) = 0;
    // The DISPATCH_* kinds the dispid has (0 when unknown).
    virtual WORD GetMemberKinds(DISPID dispid) = 0;
};

// The type information of one interface. Objects live as long as their type library (program-wide) and
// are not reference counted.
class TypeInfo final : public ITypeInfo {
public:
    TypeInfo(platform::WString name, const IID& iid, TypeInfo* base);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    const platform::WString& GetName() const override { return m_name; }
    const IID& GetGuid() const override { return m_iid; }
    HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* dispids) override;
    HRESULT Invoke(IDispatch* instance, DISPID dispid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override;
    WORD GetMemberKinds(DISPID dispid) override;

    TypeInfo* GetBase() const { return m_base; }
    // Own members (not the base's), in order.
    const std::vector<MemberDesc>& Members() const { return m_members; }
    // Own and inherited members with this name / dispid and kind; null when none.
    const MemberDesc* FindMember(platform::WStringView name) const;
    const MemberDesc* FindMember(DISPID dispid, WORD kind) const;
    // The highest dispid of this interface and its bases (0 when none).
    DISPID LastDispId() const;

    void AddMember(MemberDesc member);

private:
    platform::WString m_name;
    IID m_iid;
    TypeInfo* m_base;
    std::vector<MemberDesc> m_members;
};

namespace com_detail {

template <class A>
constexpr bool kIsInterfacePtr =
    std::is_pointer_v<A>&& std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<A>>>;

template <class A>
constexpr bool kIsOut = std::is_pointer_v<A> && !std::is_same_v<A, BSTR> && !kIsInterfacePtr<A>;

template <class A> struct InSlot { static_assert(sizeof(A) == 0, "unsupported input parameter type"); };
#define VYN_IN_SLOT(T, VT, FIELD)                                                                            \
    template <> struct InSlot<T> {                                                                           \
        static constexpr VARTYPE kType = VT;                                                                 \
        T value{};                                                                                           \
        HRESULT Load(Variant& v) {                                                                           \
            value = static_cast<T>(v.FIELD);                                                                 \
            return S_OK;                                                                                     \
        }                                                                                                    \
        T Arg() { return value; }                                                                            \
    };
VYN_IN_SLOT(double, VT_R8, dblVal)
VYN_IN_SLOT(float, VT_R4, fltVal)
VYN_IN_SLOT(std::int32_t, VT_I4, lVal)
VYN_IN_SLOT(std::uint32_t, VT_UI4, ulVal)
VYN_IN_SLOT(std::int64_t, VT_I8, llVal)
VYN_IN_SLOT(std::int16_t, VT_BOOL, boolVal)
VYN_IN_SLOT(BSTR, VT_BSTR, bstrVal)
#undef VYN_IN_SLOT
template <> struct InSlot<bool> {
    static constexpr VARTYPE kType = VT_BOOL;
    bool value = false;
    HRESULT Load(Variant& v) {
        value = v.boolVal != 0;
        return S_OK;
    }
    bool Arg() { return value; }
};
template <> struct InSlot<Variant> {
    static constexpr VARTYPE kType = VT_VARIANT;
    Variant* value = nullptr;
    HRESULT Load(Variant& v) {
        value = &v;
        return S_OK;
    }
    Variant Arg() { return *value; }
};
template <> struct InSlot<const Variant&> {
    static constexpr VARTYPE kType = VT_VARIANT;
    Variant* value = nullptr;
    HRESULT Load(Variant& v) {
        value = &v;
        return S_OK;
    }
    const Variant& Arg() { return *value; }
};
template <class I> struct InterfaceInSlot {
    static constexpr VARTYPE kType = VT_DISPATCH;
    ComPtr<I> value;
    HRESULT Load(Variant& v) {
        if (!v.punkVal)
            return S_OK;
        if constexpr (std::is_same_v<I, IUnknown>) {
            value = v.punkVal;
            return S_OK;
        } else {
            return v.punkVal->QueryInterface(I::kIid, reinterpret_cast<void**>(&value)) == S_OK
                       ? S_OK
                       : DISP_E_TYPEMISMATCH;
        }
    }
    I* Arg() { return value.Get(); }
};

template <class S> struct OutSlot { static_assert(sizeof(S) == 0, "unsupported output parameter type"); };
#define VYN_OUT_SLOT(T, VT, FIELD)                                                                           \
    template <> struct OutSlot<T> {                                                                          \
        static constexpr VARTYPE kType = VT;                                                                 \
        T value{};                                                                                           \
        T* Arg() { return &value; }                                                                          \
        void Store(Variant* out) {                                                                           \
            Variant v;                                                                                       \
            v.vt = VT;                                                                                       \
            v.FIELD = value;                                                                                 \
            *out = std::move(v);                                                                             \
        }                                                                                                    \
    };
VYN_OUT_SLOT(double, VT_R8, dblVal)
VYN_OUT_SLOT(float, VT_R4, fltVal)
VYN_OUT_SLOT(std::int32_t, VT_I4, lVal)
VYN_OUT_SLOT(std::uint32_t, VT_UI4, ulVal)
VYN_OUT_SLOT(std::int64_t, VT_I8, llVal)
VYN_OUT_SLOT(std::int16_t, VT_BOOL, boolVal)
#undef VYN_OUT_SLOT
template <> struct OutSlot<BSTR> {
    static constexpr VARTYPE kType = VT_BSTR;
    BSTR value = nullptr;
    ~OutSlot() { SysFreeString(value); }
    BSTR* Arg() { return &value; }
    void Store(Variant* out) { *out = Variant::AttachString(std::exchange(value, nullptr)); }
};
template <> struct OutSlot<Variant> {
    static constexpr VARTYPE kType = VT_VARIANT;
    Variant value;
    Variant* Arg() { return &value; }
    void Store(Variant* out) { *out = std::move(value); }
};
template <class I> struct InterfaceOutSlot {
    static constexpr VARTYPE kType = VT_DISPATCH;
    I* value = nullptr;
    ~InterfaceOutSlot() {
        if (value)
            value->Release();
    }
    I** Arg() { return &value; }
    void Store(Variant* out) {
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            *out = Variant::AttachDispatch(std::exchange(value, nullptr));
        } else {
            IDispatch* d = nullptr;
            if (value && value->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(&d)) == S_OK)
                *out = Variant::AttachDispatch(d);
            else
                *out = Variant::Unknown(value);
        }
    }
};

template <class A> struct SlotOf { using type = InSlot<A>; };
template <class A>
requires kIsInterfacePtr<A>
struct SlotOf<A> {
    using type = InterfaceInSlot<std::remove_cv_t<std::remove_pointer_t<A>>>;
};
template <class A>
requires kIsOut<A>
struct SlotOf<A> {
    using P = std::remove_pointer_t<A>;
    using type =
        std::conditional_t<kIsInterfacePtr<P>, InterfaceOutSlot<std::remove_pointer_t<P>>, OutSlot<P>>;
};

template <auto PM> struct Thunk;
template <class T, class... A, HRESULT (T::*PM)(A...)> struct Thunk<PM> {
    using Interface = T;
    static constexpr bool kOut[] = {kIsOut<A>..., false};
    static constexpr std::size_t kCount = sizeof...(A);

    static constexpr std::size_t InIndex(std::size_t i) {
        std::size_t n = 0;
        for (std::size_t k = 0; k < i; ++k)
            n += kOut[k] ? 0 : 1;
        return n;
    }
    static constexpr int LastOut() {
        int last = -1;
        for (std::size_t k = 0; k < kCount; ++k)
            if (kOut[k])
                last = static_cast<int>(k);
        return last;
    }

    static std::vector<ParamDesc> Params() {
        std::vector<ParamDesc> params;
        (AddParam<A>(params), ...);
        return params;
    }
    template <class P> static void AddParam(std::vector<ParamDesc>& params) {
        if constexpr (!kIsOut<P>) {
            ParamDesc d;
            d.type = SlotOf<P>::type::kType;
            params.push_back(std::move(d));
        }
    }
    static VARTYPE Result() {
        VARTYPE vt = VT_VOID;
        std::size_t k = 0;
        ((vt = (kOut[k++] ? SlotOf<A>::type::kType : vt)), ...);
        return vt;
    }

    static HRESULT Invoke(IDispatch* instance, Variant* args, Variant* result) {
        return Call(static_cast<T*>(instance), args, result, std::index_sequence_for<A...>{});
    }
    template <std::size_t... I>
    static HRESULT Call(T* self, [[maybe_unused]] Variant* args, [[maybe_unused]] Variant* result,
                        std::index_sequence<I...>) {
        std::tuple<typename SlotOf<A>::type...> slots;
        HRESULT hr = S_OK;
        (Load<I>(slots, args, hr), ...);
        if (FAILED(hr))
            return hr;
        hr = (self->*PM)(std::get<I>(slots).Arg()...);
        if constexpr (LastOut() >= 0) {
            if (SUCCEEDED(hr) && result)
                std::get<LastOut()>(slots).Store(result);
        }
        return hr;
    }
    template <std::size_t I, class Slots> static void Load(Slots& slots, Variant* args, HRESULT& hr) {
        if constexpr (!kOut[I]) {
            if (SUCCEEDED(hr))
                hr = std::get<I>(slots).Load(args[InIndex(I)]);
        }
    }
};

} // namespace com_detail

// Fills one TypeInfo with the members of interface T. Dispids are given in order from one past the last
// dispid of the base interfaces, unless a member names its own with At.
template <class T> class TypeInfoBuilder {
public:
    explicit TypeInfoBuilder(TypeInfo& info) : m_info(info), m_next(info.LastDispId() + 1) {}

    // Gives the next member this dispid (later members continue from it).
    TypeInfoBuilder& At(DISPID dispid) {
        m_next = dispid;
        return *this;
    }

    template <auto PM> TypeInfoBuilder& Method(platform::WStringView name) {
        Add<PM>(name, DISPATCH_METHOD, m_next++);
        return *this;
    }
    template <auto Get> TypeInfoBuilder& PropertyGet(platform::WStringView name) {
        Add<Get>(name, DISPATCH_PROPERTYGET, m_next++);
        return *this;
    }
    template <auto Put> TypeInfoBuilder& PropertyPut(platform::WStringView name) {
        Add<Put>(name, DISPATCH_PROPERTYPUT, m_next++);
        return *this;
    }
    template <auto Get, auto Put> TypeInfoBuilder& Property(platform::WStringView name) {
        DISPID id = m_next++;
        Add<Get>(name, DISPATCH_PROPERTYGET, id);
        Add<Put>(name, DISPATCH_PROPERTYPUT, id);
        return *this;
    }
    // A property whose put takes an object reference (assigned with "set" in languages that have it).
    template <auto Get, auto PutRef> TypeInfoBuilder& PropertyRef(platform::WStringView name) {
        DISPID id = m_next++;
        Add<Get>(name, DISPATCH_PROPERTYGET, id);
        Add<PutRef>(name, DISPATCH_PROPERTYPUTREF, id);
        return *this;
    }

    // Marks input `index` of the last member optional, missing meaning `value` (VT_EMPTY: null / zero).
    TypeInfoBuilder& Default(std::size_t index, Variant value = Variant()) {
        ParamDesc& p = LastMembers().back()->params.at(index);
        p.optional = true;
        p.defaultValue = std::move(value);
        return *this;
    }
    // Marks the last property bindable (its setter fires OnChanged).
    TypeInfoBuilder& Bindable() {
        for (MemberDesc* m : LastMembers())
            m->bindable = true;
        return *this;
    }

private:
    template <auto PM> void Add(platform::WStringView name, WORD kind, DISPID dispid) {
        using Th = com_detail::Thunk<PM>;
        static_assert(std::is_base_of_v<typename Th::Interface, T> ||
                          std::is_same_v<typename Th::Interface, T>,
                      "member of another interface");
        static_assert(std::is_same_v<typename Th::Interface, T>,
                      "describe members on the declaring interface");
        MemberDesc m;
        m.name = platform::WString(name);
        m.dispid = dispid;
        m.kind = kind;
        m.params = Th::Params();
        m.result = Th::Result();
        m.invoke = &Th::Invoke;
        m_info.AddMember(std::move(m));
        m_lastCount = (m_lastDispid == dispid) ? m_lastCount + 1 : 1;
        m_lastDispid = dispid;
    }
    std::vector<MemberDesc*> LastMembers() {
        auto& members = const_cast<std::vector<MemberDesc>&>(m_info.Members());
        std::vector<MemberDesc*> last;
        for (std::size_t i = members.size() - m_lastCount; i < members.size(); ++i)
            last.push_back(&members[i]);
        return last;
    }

    TypeInfo& m_info;
    DISPID m_next;
    DISPID m_lastDispid = DISPID_UNKNOWN;
    std::size_t m_lastCount = 0;
};
