// The class template every geometry kind derives from: GeomObjectBase joined with the dispatch base over
// the kind's dual interface, the marshal monitor and the reference count, serving the IVynGeomObject
// members shared by all kinds.
//
//     class PointObject final : public GeomObjectImpl<IVynPointObject> {
//     public:
//         PointObject() : GeomObjectImpl(GeomObject_PointObject) {}
//         HRESULT get_pt(IVynPoint** point) override;
//         HRESULT clone(IVynGeomObject** copy) override;
//     };
//
// Objects are made with `new` and handed out with no reference taken; the first CComClassPtr takes it.
// While the destructor runs the count stays far below zero, so references taken and dropped during
// destruction cannot destroy the object again.
#pragma once

#include <atomic>
#include <cstdint>

#include "com/BStr.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/GeomObjectInterfaces.h"

// The value is -1073741823, midway between zero and the lowest 32-bit number. An AddRef and
// Release pair made while the destructor runs moves the count to -1073741822 and back, so Release
// does not meet zero a second time.
inline constexpr std::int32_t kDestroyingRefCount = -(0x7FFFFFFF / 2);

// Both bases declare QueryInterface, AddRef and Release, and the overrides here answer for both. A
// reference taken through the kind's interface and one taken through GeomObjectBase therefore land
// in the same counter, and either side may drop the last one.
template <class I>
class GeomObjectImpl : public MarshalMonitor<VynIDispatchImpl<I, IExternalConnection>>,
                       public GeomObjectBase {
    static_assert(std::is_base_of_v<IVynGeomObject, I>,
                  "a geometry kind's interface derives from IVynGeomObject");
    using ComBase = MarshalMonitor<VynIDispatchImpl<I, IExternalConnection>>;

public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return ComBase::QueryInterface(iid, object);
    }
    // fetch_add returns the count before the addition, hence the + 1 to report the new one.
    ULONG AddRef() override { return static_cast<ULONG>(m_refs.fetch_add(1) + 1); }
    // The subtraction is atomic and its result is kept in a local, so when several threads release
    // at once exactly one of them sees zero and destroys the object.
    ULONG Release() override {
        std::int32_t left = m_refs.fetch_sub(1) - 1;
        if (left == 0) {
            m_refs.store(kDestroyingRefCount);
            delete this;
        }
        // Returns the local copy, since the object and its counter no longer exist after the
        // delete above.
        return static_cast<ULONG>(left);
    }
    std::int32_t RefCount() const { return m_refs.load(); }

    HRESULT GetGeomObjectBase(std::uint64_t* handle) override {
        if (!handle)
            return E_FAIL;
        *handle = GetHandle();
        return S_OK;
    }
    HRESULT GetIVynGeomObject(IVynGeomObject** object) override {
        if (!object)
            return E_POINTER;
        *object = GetScriptInterface();
        return S_OK;
    }

    HRESULT get_id(BSTR* id) override { return ScriptGetId(id); }
    HRESULT get_Type(std::int32_t* type) override {
        if (!type)
            return E_POINTER;
        *type = GetKind();
        return S_OK;
    }
    HRESULT get_databaseState(std::int32_t* state) override {
        if (!state)
            return E_POINTER;
        *state = GetReportedDatabaseState();
        return S_OK;
    }
    HRESULT get_databaseRevision(std::uint32_t* revision) override {
        return ScriptGetDatabaseRevision(revision);
    }
    HRESULT setHitTest(VARIANT_BOOL on) override { return ScriptSetHitTest(on); }
    HRESULT get_selected(VARIANT_BOOL* value) override { return GetBool(IsSelected(), value); }
    // A VARIANT_BOOL true is -1, but scripts and callers may pass 1, so the setters here take any
    // value other than zero as true.
    HRESULT put_selected(VARIANT_BOOL value) override {
        SetSelected(value != 0);
        return S_OK;
    }
    HRESULT get_hidden(VARIANT_BOOL* value) override { return GetBool(IsHidden(), value); }
    HRESULT put_hidden(VARIANT_BOOL value) override {
        SetHidden(value != 0);
        return S_OK;
    }
    HRESULT get_locked(VARIANT_BOOL* value) override { return GetBool(IsLocked(), value); }
    HRESULT put_locked(VARIANT_BOOL value) override {
        SetLocked(value != 0);
        return S_OK;
    }
    HRESULT get_showPoints(VARIANT_BOOL* value) override { return GetBool(GetShowPoints(), value); }
    HRESULT put_showPoints(VARIANT_BOOL value) override {
        SetShowPoints(value != 0);
        return S_OK;
    }
    HRESULT get_updateWithHistory(VARIANT_BOOL* value) override {
        return GetBool(TestFlag2(GeomObjectFlag2_UpdateWithHistory), value);
    }
    // Unlike the selected, hidden, locked and show-points setters, this one writes the bit
    // directly and the document gets no notice.
    HRESULT put_updateWithHistory(VARIANT_BOOL value) override {
        SetFlag2(GeomObjectFlag2_UpdateWithHistory, value != 0);
        return S_OK;
    }
    HRESULT getSubObjects(IVynObjectList** list) override { return ScriptGetSubObjects(list); }
    HRESULT getHistoryChildren(IVynObjectList** list) override { return ScriptGetHistoryChildren(list); }
    HRESULT getHistoryParents(IVynObjectList** list) override { return ScriptGetHistoryParents(list); }
    HRESULT getHistoryData(BSTR* text) override { return ScriptGetHistoryData(text); }
    HRESULT deleteHistoryData() override {
        ClearHistoryData();
        return S_OK;
    }
    HRESULT get_displayMode(std::int32_t* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = GetDisplayMode();
        return S_OK;
    }
    HRESULT put_displayMode(std::int32_t mode) override {
        SetDisplayMode(static_cast<DisplayMode_Type>(mode));
        return S_OK;
    }
    // Kinds that can be copied replace it.
    HRESULT clone(IVynGeomObject** copy) override {
        // The out pointer is cleared although the call fails, so a caller that ignores the result
        // finds null instead of a stale pointer.
        if (copy)
            *copy = nullptr;
        return E_FAIL;
    }
    HRESULT getBoundingBox(VARIANT_BOOL useHighAccuracyBounds, IVynBoundingBox** box) override {
        return ScriptGetBoundingBox(useHighAccuracyBounds, box);
    }
    HRESULT get_name(BSTR* name) override { return ScriptGetName(name); }
    HRESULT put_name(BSTR name) override {
        // By COM convention a null BSTR stands for an empty string; it is passed on as an empty
        // view, which SetObjectName takes as a request to clear the name.
        SetObjectName(name ? BStrView(name) : platform::WStringView());
        return S_OK;
    }
    HRESULT get_styleIndex(std::uint32_t* index) override { return ScriptGetStyleIndex(index); }
    // The script side is unsigned and the stored index signed, so 0xFFFFFFFF arrives as -1, the
    // value a new object starts with.
    HRESULT put_styleIndex(std::uint32_t index) override {
        SetObjectStyleIndex(static_cast<std::int32_t>(index));
        return S_OK;
    }
    HRESULT copyPropertiesFrom(IVynGeomObject* source) override { return ScriptCopyPropertiesFrom(source); }
    HRESULT copyPropertiesTo(IVynGeomObject* target) override { return ScriptCopyPropertiesTo(target); }

protected:
    explicit GeomObjectImpl(GeomObject_Type kind) : GeomObjectBase(kind) {
        SetScriptInterface(static_cast<IVynGeomObject*>(static_cast<I*>(this)));
    }
    ~GeomObjectImpl() override = default;

    // Hands this object out as `Out` with one reference (for clone and creators' callers).
    template <class Out> static HRESULT HandOutNew(GeomObjectImpl* object, Out** out) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The out pointer is already null here. A null object is reported as lack of memory, so
        // the result of a nothrow new can be passed in directly.
        if (!object)
            return E_OUTOFMEMORY;
        // A new object has a count of zero; this raises it to one, and that reference belongs to
        // the caller.
        object->AddRef();
        *out = static_cast<Out*>(static_cast<I*>(object));
        return S_OK;
    }

private:
    static HRESULT GetBool(bool on, VARIANT_BOOL* value) {
        if (!value)
            return E_POINTER;
        *value = ToVariantBool(on);
        return S_OK;
    }

    // Starts at zero, not one: the first holder's AddRef makes it one, and the matching Release
    // brings it back to zero and destroys the object.
    std::atomic<std::int32_t> m_refs{0};
};
