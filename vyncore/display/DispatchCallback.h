// The smallest IDispatch that code accepting only a script callable can call back into: Invoke, whatever
// dispatch id it gets, calls a member function of one of the program's own objects. A picker or a script
// engine may keep the IDispatch longer than that object lives, so the owner disconnects its callback
// (DisconnectAndRelease) before it goes away; a disconnected callback answers S_OK and calls nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "com/Dispatch.h"
#include "com/Unknown.h"

class DispatchCallback final : public IDispatch {
public:
    using SimpleFunction = std::function<void()>;
    using ArgumentFunction = std::function<void(Variant* args, std::uint32_t count)>;

    DispatchCallback(void* object, SimpleFunction simple, ArgumentFunction withArguments);
    DispatchCallback(const DispatchCallback&) = delete;
    DispatchCallback& operator=(const DispatchCallback&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // Not interlocked: every caller is on the user-interface thread.
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count, LCID locale,
                          DISPID* dispids) override;
    HRESULT Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* exception, std::uint32_t* argError) override;

    // Clears the object and both functions: later calls do nothing.
    void Disconnect();
    bool IsConnected() const { return m_object != nullptr; }

private:
    ~DispatchCallback() override = default;

    std::uint32_t m_references = 0;
    void* m_object = nullptr;
    SimpleFunction m_simple;
    ArgumentFunction m_withArguments;
};

// Disconnects the callback the holder holds (when it is one) and releases it; the holder ends empty.
void DisconnectAndRelease(ComPtr<IDispatch>& holder);

// Disconnects what the holder held, then stores a new callback calling object->function().
template <class T> void CreateDispatchCallback(ComPtr<IDispatch>& holder, T* object, void (T::*function)()) {
    DisconnectAndRelease(holder);
    holder = new DispatchCallback(object, [object, function] { (object->*function)(); }, {});
}

// The argument form: object->function(args, count) with the call's arguments (last first).
template <class T>
void CreateDispatchCallback(ComPtr<IDispatch>& holder, T* object,
                            void (T::*function)(Variant* args, std::uint32_t count)) {
    DisconnectAndRelease(holder);
    holder = new DispatchCallback(object, {}, [object, function](Variant* args, std::uint32_t count) {
        (object->*function)(args, count);
    });
}

// The holder of a callback: disconnects and releases it when it goes.
class DispatchCallbackHolder {
public:
    DispatchCallbackHolder() = default;
    ~DispatchCallbackHolder() { DisconnectAndRelease(m_holder); }
    DispatchCallbackHolder(const DispatchCallbackHolder&) = delete;
    DispatchCallbackHolder& operator=(const DispatchCallbackHolder&) = delete;

    ComPtr<IDispatch>& Get() { return m_holder; }
    IDispatch* Dispatch() const { return m_holder.Get(); }

private:
    ComPtr<IDispatch> m_holder;
};
