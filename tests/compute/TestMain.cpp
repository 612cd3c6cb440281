/*
 * Implements the objects that the tests call over the link, and the helpers that wait for and
 * print results. The interface descriptions bind each script name to a member function, which is
 * how a call by name reaches TestMain. Its methods keep what they were given or made (records,
 * lastPoint, lastWatched) for a later call or for the test to look at. WaitFor runs the loop
 * instead of blocking, so the thread that waits can also serve the frames it waits for.
 */
#include "TestMain.h"

#include "geometry/ScriptValueObjects.h"
#include "platform/EventLoop.h"

#include <glib.h>

TypeLib& ITestMain::TypeLibrary() {
    static TypeLib lib(TypeLibAttributes{u"ComputeTestLib", GUID_NULL, 1, 0, 0x409, u"test"},
                       {{u"ITestMain", ITestMain::kIid, nullptr, true}}, {});
    return lib;
}

TypeLib& ITestWatched::TypeLibrary() {
    static TypeLib lib(TypeLibAttributes{u"ComputeWatchedLib", GUID_NULL, 1, 0, 0x409, u"test"},
                       {{u"ITestWatched", ITestWatched::kIid, nullptr, true}}, {});
    return lib;
}

VYN_DESCRIBE_INTERFACE(ITestMain) {
    b.Method<&ITestMain::add>(u"add")
        .Method<&ITestMain::join>(u"join")
        .Method<&ITestMain::createPoint2D>(u"createPoint2D")
        .Method<&ITestMain::isLastPoint>(u"isLastPoint")
        .Method<&ITestMain::fail>(u"fail")
        .Method<&ITestMain::record>(u"record")
        .Method<&ITestMain::callBack>(u"callBack")
        .Method<&ITestMain::during>(u"during")
        .Method<&ITestMain::createWatched>(u"createWatched")
        .Property<&ITestMain::get_counter, &ITestMain::put_counter>(u"counter");
}

VYN_DESCRIBE_INTERFACE(ITestWatched) {
    b.PropertyGet<&ITestWatched::get_value>(u"value");
}

HRESULT TestMain::add(double a, double b, double* sum) {
    *sum = a + b;
    return S_OK;
}

HRESULT TestMain::join(BSTR a, BSTR b, BSTR* joined) {
    platform::WString text(BStrView(a));
    text += BStrView(b);
    *joined = SysAllocString(platform::WStringView(text));
    return S_OK;
}

HRESULT TestMain::createPoint2D(double x, double y, IVynPoint2D** out) {
    HRESULT hr = CreateScriptPoint2D(x, y, out);
    // A failed creation leaves the previous point in place.
    if (SUCCEEDED(hr))
        lastPoint = IdentityOf(*out);
    return hr;
}

// Compares identities, since two interface pointers to one object may differ. A null point, or
// none created yet, gives false.
HRESULT TestMain::isLastPoint(IDispatch* point, VARIANT_BOOL* same) {
    *same = ToVariantBool(point && lastPoint && IdentityOf(point) == lastPoint);
    return S_OK;
}

HRESULT TestMain::record(Variant value) {
    records.push_back(std::move(value));
    return S_OK;
}

// Calls the function's default member and passes its HRESULT on; a multiplying function gives 22 *
// 20 = 440.
HRESULT TestMain::callBack(IDispatch* function, Variant* result) {
    if (!function)
        return E_POINTER;
    Variant args[] = {Variant::Int(22), Variant::Int(20)}; // last first: f(20, 22)
    DISPPARAMS params{args, nullptr, 2, 0};
    return function->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                            nullptr, nullptr);
}

HRESULT TestMain::during() {
    if (onDuring)
        onDuring();
    return S_OK;
}

HRESULT TestMain::createWatched(IDispatch** out) {
    auto watched = MakeCom<TestWatched>();
    // Taken before Detach empties the pointer; this reference keeps the object alive after the
    // caller lets go.
    lastWatched = IdentityOf(static_cast<ITestWatched*>(watched.Get()));
    *out = watched.Detach();
    return S_OK;
}

HRESULT TestMain::get_counter(std::int32_t* value) {
    *value = m_counter;
    return S_OK;
}

HRESULT TestMain::put_counter(std::int32_t value) {
    m_counter = value;
    return S_OK;
}

namespace {
gboolean SetFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}
} // namespace

// Tests the condition once more at the end, so one that comes true just as time runs out still
// counts.
bool WaitFor(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    if (done())
        return true;
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(timeoutMs);
    g_source_set_callback(timer, SetFlag, &timedOut, nullptr);
    // The timer goes on the thread's own default context, which g_timeout_add would not use.
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(timer, context);
    g_main_context_unref(context);
    platform::RunNested([&] { return timedOut || done(); });
    // If the condition came first, the timer is still pending and would later write to a local
    // that is gone.
    g_source_destroy(timer);
    g_source_unref(timer);
    return done();
}

// Gives one text per record in the same order; a value without a text form becomes "?".
std::vector<std::u16string> RecordTexts(const std::vector<Variant>& records) {
    std::vector<std::u16string> texts;
    for (const Variant& v : records) {
        Variant s;
        if (v.vt == VT_BOOL)
            texts.push_back(v.boolVal ? u"true" : u"false");
        else if (SUCCEEDED(VariantChangeType(&s, &v, VT_BSTR)))
            texts.emplace_back(s.StringView());
        else
            texts.push_back(u"?");
    }
    return texts;
}
