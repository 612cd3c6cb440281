// The dispatch callback that pickers call back through: what Invoke calls, and that a disconnected one
// calls nothing however long others keep it.
#include <gtest/gtest.h>

#include "display/DispatchCallback.h"

namespace {

// Stands in for the object a picker calls back, recording in a counter and a list which of its
// functions an Invoke reached. The tests bind one of those functions with CreateDispatchCallback,
// call Invoke directly or through InvokeWith, and check the record together with the returned
// HRESULT. Every test declares its owner before the holder, so the owner is still alive whenever
// the callback could reach it.
struct Owner {
    int simpleCalls = 0;
    std::vector<std::int32_t> received;
    void OnCall() { ++simpleCalls; }
    // Reads lVal without looking at vt, so the arguments have to be VT_I4 values such as those
    // Long makes.
    void OnArguments(Variant* args, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            received.push_back(args[i].lVal);
    }
};

// Null args and an empty vector are different cases: null leaves params as constructed, which
// suits only a callback that takes no arguments, while an empty vector sends a count of 0.
HRESULT InvokeWith(IDispatch* dispatch, std::vector<Variant>* args) {
    DISPPARAMS params;
    if (args) {
        params.rgvarg = args->data();
        params.cArgs = std::uint32_t(args->size());
    }
    return dispatch->Invoke(0, IID{}, 0, 1, &params, nullptr, nullptr, nullptr);
}

Variant Long(std::int32_t v) {
    Variant value;
    value.vt = VT_I4;
    value.lVal = v;
    return value;
}

TEST(DispatchCallbackTest, InvokeCallsTheOwnersFunctionWhateverTheDispid) {
    Owner owner;
    ComPtr<IDispatch> holder;
    CreateDispatchCallback(holder, &owner, &Owner::OnCall);
    EXPECT_EQ(holder->Invoke(0, IID{}, 0, 1, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(holder->Invoke(77, IID{}, 0, 1, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(owner.simpleCalls, 2);
    DisconnectAndRelease(holder);
    EXPECT_FALSE(holder);
}

TEST(DispatchCallbackTest, AfterDisconnectingInvokeIsOkAndCallsNothing) {
    Owner owner;
    ComPtr<IDispatch> holder;
    CreateDispatchCallback(holder, &owner, &Owner::OnCall);
    // The second reference keeps the callback object alive after the holder lets go of it, as a
    // picker would, so the Invoke below reaches a live but disconnected object.
    ComPtr<IDispatch> keptByPicker = holder;
    DisconnectAndRelease(holder);
    EXPECT_EQ(keptByPicker->Invoke(0, IID{}, 0, 1, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(owner.simpleCalls, 0);
}

TEST(DispatchCallbackTest, CreatingOnAFilledHolderDisconnectsTheOldCallback) {
    Owner first, second;
    ComPtr<IDispatch> holder;
    CreateDispatchCallback(holder, &first, &Owner::OnCall);
    ComPtr<IDispatch> old = holder;
    CreateDispatchCallback(holder, &second, &Owner::OnCall);
    EXPECT_NE(old.Get(), holder.Get());
    // The old callback still exists through its own reference, so first's count of 0 shows that it
    // was disconnected and not merely dropped from the holder.
    InvokeWith(old.Get(), nullptr);
    InvokeWith(holder.Get(), nullptr);
    EXPECT_EQ(first.simpleCalls, 0);
    EXPECT_EQ(second.simpleCalls, 1);
    DisconnectAndRelease(holder);
}

TEST(DispatchCallbackTest, TheArgumentFormPassesTheArgumentsAndRefusesACallWithout) {
    Owner owner;
    DispatchCallbackHolder holder;
    CreateDispatchCallback(holder.Get(), &owner, &Owner::OnArguments);
    std::vector<Variant> args{Long(4), Long(9)};
    EXPECT_EQ(InvokeWith(holder.Dispatch(), &args), S_OK);
    EXPECT_EQ(owner.received, (std::vector<std::int32_t>{4, 9}));
    std::vector<Variant> none;
    // A call without arguments comes in two forms, a count of 0 and a null DISPPARAMS pointer, and
    // both are refused before the owner is called.
    EXPECT_EQ(InvokeWith(holder.Dispatch(), &none), E_INVALIDARG);
    EXPECT_EQ(holder.Dispatch()->Invoke(0, IID{}, 0, 1, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST(DispatchCallbackTest, OnlyIUnknownAndIDispatchAnswerAndTypeQueriesAreNotImplemented) {
    Owner owner;
    DispatchCallbackHolder holder;
    CreateDispatchCallback(holder.Get(), &owner, &Owner::OnCall);
    IDispatch* dispatch = holder.Dispatch();
    void* out = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IDispatch::kIid, &out), S_OK);
    // A successful QueryInterface adds a reference for the caller, which has to be given back
    // through the interface type that was asked for.
    static_cast<IDispatch*>(out)->Release();
    ASSERT_EQ(dispatch->QueryInterface(IUnknown::kIid, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(dispatch->QueryInterface(IDispatchMemberKinds::kIid, &out), E_NOINTERFACE);
    const OLECHAR* names[] = {u""};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID{}, names, 1, 0, &id), E_NOTIMPL);
    std::uint32_t count = 5;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
}

} // namespace
