// The main program's side in the worker tests: a root object whose members scripts in vyncompute call,
// and a bounded wait that runs the test thread's loop (so the link is served) until a condition holds.
#pragma once

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/ScriptValueInterfaces.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ITestMain : IDispatch {
    static constexpr IID kIid = MakeGuid("{8e2f5b70-1c3d-4a9e-b6f1-27d40c9a3e58}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT add(double a, double b, double* sum) = 0;
    virtual HRESULT join(BSTR a, BSTR b, BSTR* joined) = 0;
    virtual HRESULT createPoint2D(double x, double y, IVynPoint2D** out) = 0;
    virtual HRESULT isLastPoint(IDispatch* point, VARIANT_BOOL* same) = 0;
    virtual HRESULT fail(std::int32_t code) = 0;
    virtual HRESULT record(Variant value) = 0;
    virtual HRESULT callBack(IDispatch* function, Variant* result) = 0;
    virtual HRESULT during() = 0;
    virtual HRESULT createWatched(IDispatch** out) = 0;
    virtual HRESULT get_counter(std::int32_t* value) = 0;
    virtual HRESULT put_counter(std::int32_t value) = 0;
};

class TestMain final : public VynIDispatchImpl<ITestMain> {
public:
    HRESULT add(double a, double b, double* sum) override;
    HRESULT join(BSTR a, BSTR b, BSTR* joined) override;
    HRESULT createPoint2D(double x, double y, IVynPoint2D** out) override;
    HRESULT isLastPoint(IDispatch* point, VARIANT_BOOL* same) override;
    HRESULT fail(std::int32_t code) override { return static_cast<HRESULT>(code); }
    HRESULT record(Variant value) override;
    HRESULT callBack(IDispatch* function, Variant* result) override;
    HRESULT during() override;
    HRESULT createWatched(IDispatch** out) override;
    HRESULT get_counter(std::int32_t* value) override;
    HRESULT put_counter(std::int32_t value) override;

    std::vector<Variant> records;
    std::function<void()> onDuring;
    ComPtr<IUnknown> lastPoint;
    ComPtr<IUnknown> lastWatched;

private:
    std::int32_t m_counter = 0;
};

// An object that counts the strong connections other processes hold on it.
struct ITestWatched : IDispatch {
    static constexpr IID kIid = MakeGuid("{c41d2e93-7a5b-4f08-9d6e-3b18f0a2c7d4}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT get_value(std::int32_t* value) = 0;
};

class TestWatched final : public MarshalMonitor<VynIDispatchImpl<ITestWatched, IExternalConnection>> {
public:
    HRESULT get_value(std::int32_t* value) override {
        *value = 7;
        return S_OK;
    }
};

// Runs the calling thread's loop until done holds or timeoutMs passes; true when done holds.
bool WaitFor(const std::function<bool()>& done, std::uint32_t timeoutMs);

// The records as text, for comparing ("42", "abc", "true", ...).
std::vector<std::u16string> RecordTexts(const std::vector<Variant>& records);
