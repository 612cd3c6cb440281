// Object calls over a link, both ends in this process on one thread (each end's watch serves the other's
// frames inside the nested waits): handles, errors, objects going back, releases and damaged frames.
#include <gtest/gtest.h>

#include "TestMain.h"
#include "com/RpcConnection.h"
#include "factory/ComputeProcess.h"
#include "platform/ChildProcess.h"

#include <glib.h>
#include <sys/socket.h>

namespace {

class RpcConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ownerClosed = 0;
        RegisterInterfaceProxies(); // the script interfaces' proxies resolve names locally
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        owner = RpcConnection::Create(sv[0]);
        user = RpcConnection::Create(sv[1]);
        owner->SetClosedHandler([this](bool malformed) { ownerClosed = malformed ? 2 : 1; });
        owner->StartReading();
        user->StartReading();
        root = MakeCom<TestMain>();
        handle = owner->Export(static_cast<ITestMain*>(root.Get()));
        proxy = user->MakeProxy(handle, GUID_NULL);
    }
    void TearDown() override {
        RpcConnection::SetIncomingCallHold(nullptr);
        proxy.Reset();
        owner->Close();
        user->Close();
    }
    // Sends raw bytes from the user's end as one frame.
    void SendRaw(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(platform::SendFrame(user->GetDescriptor(), bytes.data(), bytes.size()));
    }

    std::shared_ptr<RpcConnection> owner, user;
    ComPtr<TestMain> root;
    ObjectHandle handle = 0;
    ComPtr<IDispatch> proxy;
    int ownerClosed = 0; // 1 closed, 2 closed for a damaged frame
};

TEST_F(RpcConnectionTest, CallsByNameCarryValuesBothWays) {
    Variant args[] = {Variant::Double(2.5), Variant::Double(40)};
    Variant result;
    ASSERT_EQ(InvokeByName(proxy.Get(), u"add", DISPATCH_METHOD, args, 2, &result), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, 42.5);

    Variant strings[] = {Variant::String(u"line\nbreak "), Variant::String(u"")};
    ASSERT_EQ(InvokeByName(proxy.Get(), u"join", DISPATCH_METHOD, strings, 2, &result), S_OK);
    EXPECT_EQ(result.StringView(), u"line\nbreak ");

    ASSERT_EQ(PutPropertyByName(proxy.Get(), u"counter", Variant::Int(-9)), S_OK);
    ASSERT_EQ(GetPropertyByName(proxy.Get(), u"counter", &result), S_OK);
    EXPECT_EQ(result.lVal, -9);
}

TEST_F(RpcConnectionTest, UnknownNameFailsWithoutACall) {
    DISPID dispid = 0;
    EXPECT_EQ(GetDispId(proxy.Get(), u"noSuchMember", &dispid), DISP_E_UNKNOWNNAME);
}

TEST_F(RpcConnectionTest, ObjectsCrossAsProxiesAndComeBackAsThemselves) {
    Variant args[] = {Variant::Double(-2), Variant::Double(1.5)};
    Variant point;
    ASSERT_EQ(InvokeByName(proxy.Get(), u"createPoint2D", DISPATCH_METHOD, args, 2, &point), S_OK);
    ASSERT_EQ(point.vt, VT_DISPATCH);
    // A script interface: the proxy knows its type information and resolves names itself.
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(point.pdispVal->GetTypeInfo(0, 0, &info), S_OK);
    EXPECT_EQ(info->GetName(), u"IVynPoint2D");
    Variant x;
    ASSERT_EQ(GetPropertyByName(point.pdispVal, u"x", &x), S_OK);
    EXPECT_EQ(x.dblVal, -2);
    Variant same;
    ASSERT_EQ(InvokeByName(proxy.Get(), u"isLastPoint", DISPATCH_METHOD, &point, 1, &same), S_OK);
    EXPECT_EQ(same.boolVal, VARIANT_TRUE);
}

TEST_F(RpcConnectionTest, ReleasingTheProxyDropsTheStrongConnections) {
    Variant watched;
    ASSERT_EQ(InvokeByName(proxy.Get(), u"createWatched", DISPATCH_METHOD, nullptr, 0, &watched), S_OK);
    ASSERT_EQ(watched.vt, VT_DISPATCH);
    // The owner's object behind the handle counts the proxy's connection.
    ComPtr<IDispatch> remote(watched.pdispVal);
    watched.Clear();
    ASSERT_EQ(owner->ExportedCount(), 2u); // the root and the watched object
    ComPtr<IUnknown> object = root->lastWatched;
    ASSERT_TRUE(object);
    auto* monitored = static_cast<TestWatched*>(QueryAs<ITestWatched>(object.Get()).Get());
    EXPECT_EQ(monitored->StrongConnections(), 1u);
    EXPECT_TRUE(IsInConnectedObjectSet(object.Get()));
    remote.Reset();
    ASSERT_TRUE(WaitFor([&] { return owner->ExportedCount() == 1; }, 5000));
    EXPECT_EQ(monitored->StrongConnections(), 0u);
    EXPECT_FALSE(IsInConnectedObjectSet(object.Get()));
}

TEST_F(RpcConnectionTest, EndedOrUnknownHandlesAnswerNotConnected) {
    ComPtr<IDispatch> stranger = user->MakeProxy(handle + 1000, GUID_NULL);
    Variant result;
    EXPECT_EQ(stranger->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
              CO_E_OBJNOTCONNECTED);
    // A disconnected object's handles end at once.
    DISPID add = 0;
    ASSERT_EQ(GetDispId(proxy.Get(), u"add", &add), S_OK);
    CoDisconnectObject(static_cast<ITestMain*>(root.Get()), 0);
    Variant args[] = {Variant::Double(1), Variant::Double(2)};
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(proxy->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(ownerClosed, 0);
}

TEST_F(RpcConnectionTest, DamagedFramesEndTheLink) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto frame = [](std::uint32_t kind, std::vector<std::uint8_t> payload, int lengthDelta = 0) {
        FrameWriter w(kind, 7);
        w.Raw(payload.data(), payload.size());
        std::vector<std::uint8_t> bytes = w.Bytes();
        bytes[4] = static_cast<std::uint8_t>(bytes[4] + lengthDelta);
        return bytes;
    };
    std::vector<std::uint8_t> callTooShort(8, 0); // a handle and nothing more
    Case cases[] = {
        {"shorter than a header", {1, 0, 0}},
        {"length field off by one", frame(RpcFrame_Release, std::vector<std::uint8_t>(8, 0), 1)},
        {"unknown kind", frame(9, {})},
        {"call cut short", frame(RpcFrame_Call, callTooShort)},
        {"release with extra bytes", frame(RpcFrame_Release, std::vector<std::uint8_t>(9, 0))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SendRaw(c.bytes);
        EXPECT_TRUE(WaitFor([&] { return ownerClosed != 0; }, 5000));
        EXPECT_EQ(ownerClosed, 2);
        // The caller's side sees the link go: its calls fail instead of waiting.
        Variant result;
        EXPECT_TRUE(WaitFor([&] { return user->IsClosed(); }, 5000));
        EXPECT_EQ(InvokeByName(proxy.Get(), u"add", DISPATCH_METHOD, nullptr, 0, &result),
                  RPC_E_DISCONNECTED);
    }
}

// A function object of the calling side: the other side's call of it is a call back.
class Multiply final : public ComImpl<IDispatch> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                   std::uint32_t*) override {
        if (result)
            *result = Variant::Int(params->rgvarg[0].lVal * params->rgvarg[1].lVal);
        return S_OK;
    }
};

// The hold gives up after a while, so that a call held by mistake fails the test instead of waiting.
struct HoldState {
    bool holding = true;
    bool gaveUp = false;
    std::size_t recordsWhenReleased = 0;
    TestMain* root = nullptr;
};

TEST_F(RpcConnectionTest, HeldCallsWaitUntilTheHoldEnds) {
    HoldState state;
    state.root = root.Get();
    RpcConnection::SetIncomingCallHold([&state] { return state.holding; });
    g_timeout_add(
        150,
        [](gpointer p) {
            auto* s = static_cast<HoldState*>(p);
            s->recordsWhenReleased = s->root->records.size();
            s->holding = false;
            return G_SOURCE_REMOVE;
        },
        &state);
    const Variant value = Variant::Int(7);
    ASSERT_EQ(InvokeByName(proxy.Get(), u"record", DISPATCH_METHOD, &value, 1, nullptr), S_OK);
    EXPECT_EQ(state.recordsWhenReleased, 0u) << "the call was served while calls were held";
    ASSERT_EQ(root->records.size(), 1u);
    EXPECT_EQ(root->records[0].lVal, 7);
}

TEST_F(RpcConnectionTest, ACallBackDuringAnOwnCallIsServedWhileCallsAreHeld) {
    // The first call is let through; from then on calls are held, but the call back comes while the
    // caller waits for its own call's return.
    DISPID callBack = DISPID_UNKNOWN;
    ASSERT_EQ(GetDispId(proxy.Get(), u"callBack", &callBack), S_OK); // (its name resolved before the hold)
    HoldState state;
    int asked = 0;
    RpcConnection::SetIncomingCallHold([&] { return ++asked > 1 && !state.gaveUp; });
    const guint giveUp = g_timeout_add(
        5000,
        [](gpointer p) {
            static_cast<HoldState*>(p)->gaveUp = true;
            return G_SOURCE_REMOVE;
        },
        &state);
    ComPtr<Multiply> function = MakeCom<Multiply>();
    Variant arg = Variant::Dispatch(function.Get());
    DISPPARAMS params{&arg, nullptr, 1, 0};
    Variant result;
    ASSERT_EQ(proxy->Invoke(callBack, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                            nullptr, nullptr),
              S_OK);
    EXPECT_FALSE(state.gaveUp) << "the call back was held";
    EXPECT_EQ(result.lVal, 440);
    if (!state.gaveUp)
        g_source_remove(giveUp);
}

} // namespace
