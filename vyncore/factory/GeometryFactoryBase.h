// The common base of every geometry factory: the typed inputs, the objects the factory made, the objects
// its result replaces, the guide objects it shows while live, the switches a concrete factory sets in its
// constructor, and the preview, commit and cancel sequences.
//
// A concrete factory supplies its name, its table of fixed inputs and ProcessObjects:
//     class LineFactory final : public GeometryFactoryBase {
//         VYN_FACTORY_CLASS(u"line")
//         void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
//     };
// Scripts reach the factory through IVynGeometryFactory; factory code reads its inputs with the typed
// getters. A factory is live from its creation until commit or cancel; destroying it undoes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "com/Unknown.h"
#include "core/ObjectStreamText.h"
#include "factory/CallbackTimer.h"
#include "factory/FactoryInputs.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"
#include "geometry/CurveOrientation.h"
#include "geometry/CurveOrientationEditor.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/FactoryInterfaces.h"
#include "platform/Text.h"

class Curve;
class List;
class ObjectList;
class PickedPoint;
class WaitableObject;
struct IVynOsnap;
struct IVynWaitableObject;

using GeomObjectVector = std::vector<ComPtr<IVynGeomObject>>;

// How the results of a factory stand to its sources.
enum Relation_Type : std::int32_t {
    Relation_MadeFrom = 1,
    Relation_Replaces = 2,
    Relation_ReplacesOneForOne = 3,
    Relation_Copies = 4,
};

struct ObjectRelation {
    std::vector<GeomObjectBase*> sources;
    std::vector<GeomObjectBase*> results;
    Relation_Type kind = Relation_MadeFrom;
};

// Told after every in-process update of a factory it is attached to.
using IGeometryFactoryNotify = OrientationListListener;

// Orders counted interface pointers by address.
struct ComPtrAddressLess {
    bool operator()(const ComPtr<IVynGeomObject>& a, const ComPtr<IVynGeomObject>& b) const {
        return a.Get() < b.Get();
    }
};

struct ClassPtrAddressLess {
    bool operator()(const CComClassPtr<GeomObjectBase>& a, const CComClassPtr<GeomObjectBase>& b) const {
        return a.Get() < b.Get();
    }
};
using GeomObjectClassSet = std::set<CComClassPtr<GeomObjectBase>, ClassPtrAddressLess>;

// State of a history pass: the objects to recompute and what replaced what so far.
struct HistoryProcessingState {
    // The factory's own originals when the pass began: never recomputed.
    std::set<GeomObjectBase*> ownOriginals;
    // Ids of replaced objects and sub-objects to their replacements.
    ObjectIdMap idMap;
    GeomObjectClassSet pending;
    // Ids of every scheduled object and of its sub-objects.
    std::set<GUID> scheduledIds;
    bool active = false;
    // The previous pass's results were erased by this pass.
    bool firstResultErased = false;
    // The object being recomputed.
    CComClassPtr<GeomObjectBase> currentObject;
};

// Ids of the objects a merging factory took in: faces of its B-reps and standalone curves.
struct MergeSourceIds {
    std::map<GUID, GeomObjectBase*> faces;
    std::map<GUID, GeomObjectBase*> curves;
};

class GeometryFactoryBase;

// One extra script member of a factory class: a read-only property (getter) or a method.
struct FactoryPropertyEntry {
    const char16_t* name;
    HRESULT (*getter)(GeometryFactoryBase* factory, Variant* result);
    HRESULT (*method)(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant* result);
};

struct FactoryPropertyTable {
    const FactoryPropertyEntry* entries = nullptr;
    std::uint32_t count = 0;
};

// The table over a static array of members, its count taken from the array.
template <std::size_t N>
constexpr FactoryPropertyTable MakePropertyTable(const FactoryPropertyEntry (&entries)[N]) {
    return {entries, static_cast<std::uint32_t>(N)};
}

// The factory's state.
enum FactoryState : std::uint32_t {
    FactoryState_Live = 0,
    FactoryState_Committed = 1,
    FactoryState_Cancelled = 2,
};

class GeometryFactoryBase : public MarshalMonitor<VynIDispatchImpl<IVynGeometryFactory, IExternalConnection>>,
                            public OrientationListFactory {
public:
    GeometryFactoryBase();
    ~GeometryFactoryBase() override;

    // IVynGeometryFactory.
    HRESULT get_name(BSTR* name) override;
    HRESULT get_numInputs(std::uint32_t* count) override;
    HRESULT getInput(std::uint32_t index, IVynGeometryFactoryInput** input) override;
    // The input's error when it refuses the value (the value is then unchanged).
    HRESULT setInput(std::uint32_t index, const Variant& value) override;
    HRESULT addToListInput(std::uint32_t index, const Variant& value) override;
    HRESULT clearInput(std::uint32_t index) override;
    HRESULT createInput(BSTR typeName) override;
    HRESULT createInputType(std::int32_t type) override;
    HRESULT removeLastInput() override;
    HRESULT disableUIGeometry() override;
    HRESULT disableUpdate(VARIANT_BOOL disable) override;
    HRESULT calculate(IVynObjectList** objects) override;
    // S_OK; E_OUTOFMEMORY when the computation ran out of memory (the previous result is then gone and
    // nothing is hidden).
    HRESULT update() override;
    HRESULT commit() override;
    HRESULT reset() override;
    HRESULT cancel() override;
    HRESULT getInputObjects(IVynObjectList** objects) override;
    HRESULT getCreatedObjects(IVynObjectList** objects) override;
    HRESULT getRemovedObjects(IVynObjectList** objects) override;
    HRESULT getUIObjects(IVynObjectList** objects) override;

    // Extra members of the class (FactoryPropertyTable), found before the type library's.
    HRESULT GetIDsOfNamesHook(bool* handled, REFIID iid, const OLECHAR* const* names, std::uint32_t count,
                              LCID locale, DISPID* dispids) override;
    HRESULT InvokeHook(bool* handled, DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                       Variant* result, EXCEPINFO* exception, std::uint32_t* argError) override;
    WORD GetMemberKindsHook(DISPID dispid) override;

    // What every factory class defines.
    virtual const char16_t* GetName() const = 0;
    virtual void GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const = 0;
    // The class's extra script members; none by default.
    virtual const FactoryPropertyTable* GetPropertyTable() const { return nullptr; }

    // The computation: appends the objects the result replaces to originals and the new objects to
    // created. The base makes nothing.
    virtual void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created);
    virtual void SaveHistory(const GeomObjectVector& created);
    virtual void SelectCreatedObjects(bool pause);
    virtual void AddCreatedObjectsToDatabase(const GeomObjectVector& objects);
    virtual void CommitCreatedObjects(const GeomObjectVector& objects);
    virtual void EraseCreatedObjects(const GeomObjectVector& objects);
    virtual void HideOriginalObjects(const GeomObjectVector& objects);
    virtual void RestoreOriginalObjects(const GeomObjectVector& objects);
    virtual void EraseOriginalObjects(const GeomObjectVector& objects);

    // Called once by the creator: fetches the descriptor table, makes the empty slots and merges the given
    // inputs (may be null).
    void Initialize(std::list<ComPtr<IVynGeometryFactoryInput>>* inputs);
    // Merges inputs read from a state text: unchanged slots take the given values, unnamed inputs are
    // appended, names that match no descriptor are dropped; previous extra slots go.
    void PopulateInputs(std::list<ComPtr<IVynGeometryFactoryInput>>& inputs);
    // Every input's update revision becomes its revision.
    void SetInputUpdateRevision();

    // Result building, for ProcessObjects.
    void AddCreatedObject(IVynGeomObject* object);
    void AddOriginalObject(IVynGeomObject* object);
    void AddUIObject(IVynGeomObject* object, bool notPickable);
    void AddUIPoint(const Point3d& point);
    void AddUILine(const Line3d& line);
    void AddUILine(const Point3d& start, const Point3d& end);
    void AddTransformProxy(GeomObjectBase* brep, const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                           bool selected);
    void AddTransformProxy(GeomObjectBase* curve, const Matrix4d& matrix, bool selected);
    void RelateObjects(GeomObjectBase* source, GeomObjectBase* result, Relation_Type kind);
    void RelateObjects(GeomObjectBase* source, const std::vector<GeomObjectBase*>& results,
                       Relation_Type kind);
    void RelateObjects(const std::vector<GeomObjectBase*>& sources, GeomObjectBase* result,
                       Relation_Type kind);
    void RelateObjects(const std::vector<GeomObjectBase*>& sources,
                       const std::vector<GeomObjectBase*>& results, Relation_Type kind);

    // Typed input access (false, out unchanged unless said otherwise, when the slot is missing or empty,
    // has no value or holds another kind). Getters never create descriptor inputs.
    bool GetDoubleInput(std::uint32_t index, double& out);
    bool GetIntInput(std::uint32_t index, std::int32_t& out);
    bool GetBoolInput(std::uint32_t index, bool& out);
    // Clears out when the slot exists; true only for a non-empty text.
    bool GetStringInput(std::uint32_t index, platform::WString& out);
    bool GetPointInput(std::uint32_t index, Point3d& out);
    bool GetPickedPointInput(std::uint32_t index, CComClassPtr<PickedPoint>& out);
    bool GetNumOsnaps(std::uint32_t index, std::uint32_t& out);
    bool GetOsnap(std::uint32_t index, std::uint32_t snap, IVynOsnap** out);
    bool GetOnCurveOsnap(std::uint32_t index, ComPtr<IVynGeomObject>& object, double& parameter);
    bool GetCoordinateFrameInput(std::uint32_t index, ParamPlane& out);
    bool GetObjectInput(std::uint32_t index, ComPtr<IVynGeomObject>& out);
    bool GetCurveInput(std::uint32_t index, CComClassPtr<Curve>& out);
    bool GetObjectListInput(std::uint32_t index, CComClassPtr<ObjectList>& out);
    bool GetListInput(std::uint32_t index, CComClassPtr<List>& out);
    bool GetBoolListInput(std::uint32_t index, std::vector<bool>& out);
    // Setters go through setInput, so they make a missing descriptor input and ignore a refused value.
    void SetDoubleInput(std::uint32_t index, double value);
    void SetIntInput(std::uint32_t index, std::int32_t value);
    void SetBoolInput(std::uint32_t index, bool value);
    void SetPointInput(std::uint32_t index, const Point3d& value);
    void SetCoordinateFrameInput(std::uint32_t index, const ParamPlane& value);
    void SetListInput(std::uint32_t index, List* value);
    void SetObjectListInput(std::uint32_t index, ObjectList* value);
    void SetObjectListInput(std::uint32_t index, const CComClassPtr<ObjectList>& value);

    // OrientationListFactory: the orientation editor drives the factory through these.
    bool GetOrientationListInput(int index, std::vector<CurveOrientationData>& out) override;
    // Overwrites the records of a list of the same length; a missing list, or one of another length, is
    // replaced by a new list made from the records.
    void SetOrientationListInput(int index, const std::vector<CurveOrientationData>& records) override;
    void Update() override { update(); }
    void AttachNotify(IGeometryFactoryNotify* listener) override;
    void DetachNotify(IGeometryFactoryNotify* listener) override;

    void SetHitTestCreatedObjects(bool on);

    // The sequences behind the object hooks; history mode is the history pass's and commit's.
    void DoAddCreatedObjectsToDatabase(const GeomObjectVector& objects, bool historyMode);
    void DoCommitCreatedObjects(const GeomObjectVector& objects, bool historyMode);
    void DoEraseCreatedObjects(const GeomObjectVector& objects, bool historyMode);
    void DoHideOriginalObjects(const GeomObjectVector& objects, bool historyMode);
    void DoRestoreOriginalObjects(const GeomObjectVector& objects, bool historyMode);
    void DoEraseOriginalObjects(const GeomObjectVector& objects, bool historyMode);
    void SaveOriginalObjectsSelection(const GeomObjectVector& objects, bool dropNewSelection);
    void EraseUIObjects();
    void PrepareInputObjects();

    // Computing in the factory process. BeginAsyncUpdate: true when the update is handled (a job sent, the
    // update postponed, or the history pass over); false when the caller must compute in process.
    bool BeginAsyncUpdate(bool historyPass);
    // Applies a complete reply of the job in flight. A failure reply or one that cannot be read ends the
    // job: a normal update is then computed in process, a history child is left as it was.
    void CompleteAsyncUpdate(const std::vector<std::uint8_t>& reply);
    // Waits for the job and the history pass behind it; false when the wait was cancelled (the worker
    // crashed) or the factory was ended meanwhile.
    bool WaitForAsyncUpdate();
    void CancelAsyncUpdate();
    void OnCommandProcessorCrashed();
    void DelayedUpdateTimerProc();
    void CalculatingUITimerProc();
    void ClearDelayedUpdate();
    void ClearCalculatingUI();
    void FinishAsyncWaiter();

    // History: objects made from what this factory replaces one for one are recomputed with it.
    void InitializeHistoryProcessing();
    // The next pending object whose parents are done, with the factory re-created from its history; both
    // null when none is left.
    void ProcessHistory(ComPtr<IVynGeometryFactory>& factory, CComClassPtr<GeomObjectBase>& object);
    // Puts the recomputed result of an object into the preview in its place.
    void PostProcessHistory(GeomObjectBase* oldObject, platform::WStringView stateText,
                            const GeomObjectVector& created);
    void CompleteHistoryProcessing();
    void GetHistoryChildren(GeomObjectBase* object, GeomObjectClassSet& out);
    void ResetHistory();
    // Enters the ids of an old object (and of its sub-objects, when both have the same kinds in order)
    // into the map, pointing at the new object.
    static void MapReplacementIds(GeomObjectBase* oldObject, GeomObjectBase* newObject, ObjectIdMap& map);
    void ScheduleHistoryDescendants(GeomObjectBase* object);
    // Every document object with history, under each parent the document resolves.
    static void BuildHistoryChildrenMap(
        std::map<CComClassPtr<GeomObjectBase>, GeomObjectClassSet, ClassPtrAddressLess>& map);

    // Read access for the engine's neighbours.
    std::uint32_t GetState() const { return state; }
    bool IsLive() const { return state == FactoryState_Live; }
    std::uint32_t GetNumInputDescriptions() const { return numInputDescriptions; }
    const GeomObjectVector& GetCreatedObjectVector() const { return createdObjects; }
    const GeomObjectVector& GetOriginalObjectVector() const { return originalObjects; }
    const GeomObjectVector& GetUIObjectVector() const { return uiObjects; }
    const std::list<ObjectRelation>& GetRelations() const { return relations; }
    // The input in a slot (null for an empty or missing slot); creates nothing.
    IVynGeometryFactoryInput* PeekInput(std::uint32_t index) const;

    // Fields. Concrete factories set the switches in their constructors.
    const InputDescriptor* inputDescriptions = nullptr;
    std::uint32_t numInputDescriptions = 0;
    std::vector<ComPtr<IVynGeometryFactoryInput>> inputs;
    std::uint32_t state = FactoryState_Live;
    bool updatedInProcess = false;
    bool uiGeometryDisabled = false;
    bool updateDisabled = false;
    bool createdNotPickableWhilePreviewing = true;
    bool preserveCachedCalculations = true;
    bool selectCreatedAfterUpdate = false;
    bool pauseBeforeSelecting = false;
    bool asyncAllowed = false;
    bool historyComputedInProcess = false;
    bool noHistory = false;
    std::uint32_t asyncTransaction = 0;
    bool applyingAsyncResult = false;
    bool delayedUpdatePending = false;
    bool asyncJobIsHistoryPass = false;
    bool computingInBackground = false;
    std::uint32_t asyncStartTick = 0;
    CallbackTimer delayedUpdateTimer;
    std::shared_ptr<WaitableObject> asyncWaiter;
    CallbackTimer calculatingTimer;
    std::vector<ComPtr<IVynGeomObject>>* uiObjectSink = nullptr;
    std::vector<IGeometryFactoryNotify*> notifyListeners;
    bool previewing = true;
    bool transformProxiesInUse = false;
    bool inputObjectsPrepared = false;
    GeomObjectVector originalObjects;
    GeomObjectVector createdObjects;
    GeomObjectVector uiObjects;
    bool refreshOriginalsOnEveryUpdate = false;
    std::map<ComPtr<IVynGeomObject>, GeomObjectState, ComPtrAddressLess> savedObjectStates;
    std::set<ComPtr<IVynGeomObject>, ComPtrAddressLess> historyReplacedObjects;
    GeomObjectVector historyCreatedObjects;
    GeomObjectVector asyncOriginals;
    GeomObjectVector asyncCreated;
    GeomObjectVector asyncUIObjects;
    std::list<ObjectRelation> relations;
    bool historyChildrenMapBuilt = false;
    std::map<CComClassPtr<GeomObjectBase>, GeomObjectClassSet, ClassPtrAddressLess> historyChildrenMap;
    HistoryProcessingState historyState;

    // Selects the created objects (at once, or when the flash pause of SelectCreatedObjects ends).
    virtual void SelectObjectsNow();

private:
    // The value an input of the slot holds, or false.
    bool GetInputValue(std::uint32_t index, Variant& value);
    // Runs PrepareInputObjects and ProcessObjects into the vectors; false (vectors emptied) when memory
    // ran out.
    bool ComputeInto(GeomObjectVector& originals, GeomObjectVector& created);
    // The steps of sending a job for the factory (this one or a history child); false when none was sent.
    bool SendAsyncJob(GeometryFactoryBase* job, bool historyPass);
    // The job in flight ends: the worker is stopped and the job's owner slot freed.
    void EndAsyncJob();
    // A failure reply, or one that cannot be read.
    void OnAsyncJobFailed();
    // update computed here, whatever asyncAllowed says.
    void UpdateInProcess();
    // Runs the history pass until a child must go to the worker (answered) or the pass is over (null).
    // With allHere every child is computed here.
    ComPtr<GeometryFactoryBase> AdvanceHistoryPass(bool allHere);
    void ComputeHistoryChildHere(GeometryFactoryBase* child);
    bool m_forceInProcess = false;
    // A request is being written (its chunk waits serve the loop).
    bool m_sendingJob = false;
    bool m_updatedWhileSending = false;
    // The flash pause between deselecting and selecting the created objects.
    CallbackTimer m_selectTimer;
    // The current result came from a computation that ran out of memory (it is empty).
    bool m_outOfMemory = false;
};

// The input collections: every object of the object-list inputs and the object of each object input, in
// slot order (descriptor inputs are made on the way).
void CollectFactoryInputObjects(GeometryFactoryBase* factory, std::vector<GeomObjectBase*>& out);

// Property inheritance for factories that merge objects.
void CollectMergeSourceIds(GeometryFactoryBase* factory, MergeSourceIds& out);
void TakePropertiesFromMergeSources(GeomObjectBase* result, const MergeSourceIds& sources);

// The pause of a "flash" selection between the redraw and the selection, in milliseconds.
inline constexpr std::uint32_t kFlashSelectPauseMs = 75;

// The name, the descriptor table and the creator's view of one factory class. Put first in the class body;
// it leaves the class public. Define GetInputDescriptions in the source file (ReturnInputDescriptors does
// the work).
#define VYN_FACTORY_CLASS(registryName)                                                                      \
public:                                                                                                      \
    static const char16_t* RegistryName() {                                                                  \
        return registryName;                                                                                 \
    }                                                                                                        \
    const char16_t* GetName() const override {                                                               \
        return RegistryName();                                                                               \
    }                                                                                                        \
    void GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const override;

// The one-entry table {ObjectList "Objects"} that many factories share.
extern const InputDescriptor kObjectListInputDescriptors[1];

// Hands out a static descriptor table (either pointer may be null).
template <std::size_t N>
void ReturnInputDescriptors(const InputDescriptor (&rows)[N], const InputDescriptor** table,
                            std::uint32_t* count) {
    if (table)
        *table = rows;
    if (count)
        *count = static_cast<std::uint32_t>(N);
}
inline void ReturnNoInputDescriptors(const InputDescriptor** table, std::uint32_t* count) {
    if (table)
        *table = nullptr;
    if (count)
        *count = 0;
}

// The members of a factory whose computation is not there yet: a getter without value and a method that
// cannot act (E_FAIL, as when the inputs they need are missing).
HRESULT FactoryGetterWithoutValue(GeometryFactoryBase* factory, Variant* result);
HRESULT FactoryMethodWithoutResult(GeometryFactoryBase* factory, Variant* args, std::uint32_t count,
                                   Variant* result);
