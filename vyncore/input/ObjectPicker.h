// The object picker (IVynObjectPicker): a command waits on it until the user has selected suitable
// objects. While it waits, clicks and windows in the viewports select through the normal selection code;
// after each click the picker checks whether the selection now satisfies it. `done` turns the current
// selection into the picked list.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/WaitableObject.h"
#include "objectmodel/DocumentListInterfaces.h"
#include "objectmodel/GeomObjectInterfaces.h"

class GeomObjectBase;

struct IVynObjectPicker : IVynWaitableObject {
    static constexpr IID kIid = IID_IVynObjectPicker;
    using InterfaceBase = IVynWaitableObject;
    virtual HRESULT done(VARIANT_BOOL* result) = 0;
    virtual HRESULT get_objects(IVynObjectList** list) = 0;
    virtual HRESULT allowCurves() = 0;
    virtual HRESULT allowStandaloneCurves() = 0;
    virtual HRESULT allowEdgeCurves() = 0;
    virtual HRESULT allowFaces() = 0;
    virtual HRESULT allowBReps() = 0;
    virtual HRESULT allowPointObjects() = 0;
    virtual HRESULT allowEditPoints() = 0;
    virtual HRESULT allowTopLevelObjects() = 0;
    virtual HRESULT resetAllow() = 0;
    virtual HRESULT disableWindowing() = 0;
    virtual HRESULT put_min(std::uint32_t value) = 0;
    virtual HRESULT get_min(std::uint32_t* value) = 0;
    virtual HRESULT put_max(std::uint32_t value) = 0;
    virtual HRESULT get_max(std::uint32_t* value) = 0;
    virtual HRESULT put_finishOnPick(VARIANT_BOOL value) = 0;
    virtual HRESULT get_finishOnPick(VARIANT_BOOL* value) = 0;
};

inline constexpr std::uint32_t kObjectPickerWaitableKind = 4;

class ObjectPicker final : public WaitableDispatch<VynIDispatchImpl<IVynObjectPicker>> {
public:
    ObjectPicker();

    // Whether the picker takes the object (by its kind and the allow flags).
    bool Accepts(IVynGeomObject* object) const;
    // Collects the selected objects the picker takes, in document order (with onlyPreselected, while a
    // command runs, only those selected before it started); the list is emptied when it breaks the
    // bounds. True when the list is not empty.
    bool ProcessPick(bool onlyPreselected);
    const std::vector<ComPtr<IVynGeomObject>>& GetPicked() const { return m_picked; }

    // Viewport input while the picker waits.
    void OnLButtonDown(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnMouseMove(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnMouseLeave(Viewport* viewport) override;
    void OnCancelMode(Viewport* viewport) override;
    void OnWaitStart() override;
    void OnWaitEnd() override;

    HRESULT done(VARIANT_BOOL* result) override;
    HRESULT get_objects(IVynObjectList** list) override;
    HRESULT allowCurves() override;
    HRESULT allowStandaloneCurves() override;
    HRESULT allowEdgeCurves() override;
    HRESULT allowFaces() override;
    HRESULT allowBReps() override;
    HRESULT allowPointObjects() override;
    HRESULT allowEditPoints() override;
    HRESULT allowTopLevelObjects() override;
    HRESULT resetAllow() override;
    HRESULT disableWindowing() override;
    HRESULT put_min(std::uint32_t value) override;
    HRESULT get_min(std::uint32_t* value) override;
    HRESULT put_max(std::uint32_t value) override;
    HRESULT get_max(std::uint32_t* value) override;
    HRESULT put_finishOnPick(VARIANT_BOOL value) override;
    HRESULT get_finishOnPick(VARIANT_BOOL* value) override;

    bool allowAll = true;
    bool curves = false;
    bool standaloneCurves = false;
    bool edgeCurves = false;
    bool faces = false;
    bool breps = false;
    bool pointObjects = false;
    bool topLevelObjects = false;
    bool editPoints = false;
    bool windowingDisabled = false;
    bool finishWhenPicked = false;
    std::uint32_t minCount = 0;
    std::uint32_t maxCount = 0;

private:
    void Allow(bool& flag);
    // Ends the wait as finished when the selection satisfies the picker.
    void FinishWhenSatisfied();

    std::vector<ComPtr<IVynGeomObject>> m_picked;
};

// A new picker with one reference (for the UI object's createObjectPicker and for program code).
ComPtr<ObjectPicker> CreateObjectPicker();

// Shows the page in the command panel and waits on a new picker until a pick or the page's "done" (which
// processes the pending pick); the picked objects are handed out. False when the wait was cancelled.
bool RunSubsetObjectPicker(platform::WStringView page, std::vector<GeomObjectBase*>& picked);
// Installs RunSubsetObjectPicker as the visibility commands' subset picker.
void InstallObjectPickerServices();
