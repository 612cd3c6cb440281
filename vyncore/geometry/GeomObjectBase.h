// The base of every geometry object: kind, id, state towards the document, selection and display flags,
// name, style, history text and the saved selection snapshot.
//
// A concrete kind derives from GeomObjectImpl<its dual interface> (GeomObjectImpl.h), which joins this
// base with the dispatch base, the marshal monitor and the reference count, and serves the shared
// IVynGeomObject members. The kind then replaces the virtual operations it answers in its own way.
// Sub-objects (a curve's segments, a B-rep's edge curves and faces) name their owner with SetOwnerObject;
// the kind tests and relations (ObjectKinds.h) walk those links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "com/Guid.h"
#include "com/HResult.h"
#include "com/Unknown.h"
#include "core/DisplayMesh.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/CComClassPtr.h"
#include "objectmodel/TypeLibrary.h"
#include "platform/Text.h"

struct IVynGeomObject;
struct IVynObjectList;
struct IVynBoundingBox;
class IwObject;

// Bits of GeomObjectBase::GetFlags.
enum GeomObjectFlag : std::uint8_t {
    GeomObjectFlag_Selected = 1 << 0,
    // Edge curve of a face or B-rep that the selection code selected whole.
    GeomObjectFlag_Edge = 1 << 1,
    GeomObjectFlag_Highlighted = 1 << 2,
    // Keeps the selection when the document deselects everything.
    GeomObjectFlag_SelectionLock = 1 << 3,
    GeomObjectFlag_HitTestOff = 1 << 4,
    GeomObjectFlag_Hidden = 1 << 5,
    GeomObjectFlag_SavedHidden = 1 << 6,
    GeomObjectFlag_Locked = 1 << 7,
};

// Bits of GeomObjectBase::GetFlags2.
enum GeomObjectFlag2 : std::uint8_t {
    GeomObjectFlag2_SavedLocked = 1 << 0,
    GeomObjectFlag2_ShowPoints = 1 << 1,
    GeomObjectFlag2_UpdateWithHistory = 1 << 2,
};

// How an object was last selected.
enum SelectionMethod_Type : std::int32_t {
    SelectionMethod_Code = 0,
    SelectionMethod_Click = 1,
    SelectionMethod_Window = 2,
};

// One control point: the point and its flags (bit 0 selected, bit 1 under the cursor).
struct ControlPointEntry {
    Point3d point;
    std::uint8_t flags = 0;
};
inline constexpr std::uint8_t kControlPointSelected = 1;
inline constexpr std::uint8_t kControlPointHighlighted = 2;

// The selection fields of one object.
struct SelectionBlock {
    bool selected = false;
    std::int32_t method = SelectionMethod_Code;
    Point3d pickPoint;
    Point3d pickDirection;
    std::uint32_t stamp = 0;
};

// A selection snapshot: the object's block, one block per sub-object in sub-object order, and the selected
// flag of each control point (empty when show points is off).
class GeomObjectState {
public:
    SelectionBlock own;
    std::vector<SelectionBlock> subObjects;
    std::vector<bool> controlPoints;

    // Clears the selected value of every block whose stamp is not below the given one.
    void ForgetSelectionsSince(std::uint32_t stamp);
};

// What VisitDisplayGeometry feeds; each operation answers whether to go on.
class DisplayGeometryVisitor {
public:
    virtual bool VisitPoints(const Point3d* points, std::size_t count) = 0;
    virtual bool VisitPolyline(const Point3d* points, std::size_t count) = 0;
    virtual bool VisitFaceMesh(const DisplayMeshChunk& chunk) = 0;

protected:
    virtual ~DisplayGeometryVisitor() = default;
};

// The history text of an object and the ids read from it (parsed once, on the first request).
struct HistoryRecord {
    platform::WString text;
    bool parsed = false;
    std::set<GUID> ids;
};

// Reads the ids named by a factory text. Until the factory engine installs its reader, every braced GUID
// of the text counts.
using HistoryTextReader = void (*)(platform::WStringView text, std::set<GUID>& ids);
void SetHistoryTextReader(HistoryTextReader reader);

class GeomObjectBase {
public:
    GeomObjectBase(const GeomObjectBase&) = delete;
    GeomObjectBase& operator=(const GeomObjectBase&) = delete;

    // Objects come and go by the hundred thousand when a block is read: those of up to 512 bytes (curve
    // segments, curves, faces) take their memory from the calling thread's cache of small blocks, as
    // kernel objects do; larger ones from the heap.
    static void* operator new(std::size_t bytes);
    // Null instead of throwing when the memory cannot be had.
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t bytes) noexcept;
    // Run only when a constructor throws after a nothrow new.
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // COM, supplied by GeomObjectImpl.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // A pointer-sized handle of this object; E_FAIL for a null out pointer.
    virtual HRESULT GetGeomObjectBase(std::uint64_t* handle) = 0;
    // The scripting interface, no reference added; E_POINTER for a null out pointer.
    virtual HRESULT GetIVynGeomObject(IVynGeomObject** object) = 0;

    virtual ~GeomObjectBase();

    virtual void OnAddedToDatabase() {}
    virtual void OnRemovedFromDatabase() {}
    // Stores the state; in-database calls OnAddedToDatabase, deleted OnRemovedFromDatabase.
    virtual void SetDatabaseState(ObjectDatabaseState_Type state);
    // Sets the selection-lock bit; a B-rep also on its edge curves and faces, a curve on its segments.
    virtual void SetSelectionLocked(bool locked);
    virtual GeomObjectBase* GetFirstSubObject() const { return nullptr; }
    virtual GeomObjectBase* GetNextSubObject(const GeomObjectBase* previous) const {
        (void)previous;
        return nullptr;
    }
    virtual bool GetBoundingBox(BoundingBox3d* box) const {
        (void)box;
        return false;
    }
    // True when every operation answered true (nothing visited by default).
    virtual bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
        (void)visitor;
        return true;
    }
    virtual bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
        (void)box;
        (void)frame;
        return false;
    }
    virtual bool CanShowPoints() const { return false; }
    // An empty vector shared by all objects by default.
    virtual const std::vector<ControlPointEntry>& GetControlPoints() const;
    // Shows its control points and at least one of them is selected.
    bool IsAnyControlPointSelected() const {
        if (!GetShowPoints())
            return false;
        for (const ControlPointEntry& entry : GetControlPoints())
            if (entry.flags & kControlPointSelected)
                return true;
        return false;
    }
    // Sets or clears the selected flag of one control point; true when it changed. Kinds with control
    // points replace it.
    virtual bool SetControlPointSelected(std::size_t index, bool selected);
    // The out pointer is left unchanged by default.
    virtual void CreateWithControlPoints(const std::vector<Point3d>& points,
                                         CComClassPtr<GeomObjectBase>* out);
    virtual void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                                       CComClassPtr<GeomObjectBase>* out);
    // The mirror matrix through the plane as both matrices of CreateTransformedCopy.
    virtual void CreateMirroredCopy(const Point3d& pointOnPlane, const Point3d& normal,
                                    CComClassPtr<GeomObjectBase>* out);
    virtual void StoreHistoryAttributes() {}
    // Receives the id of the object whose properties were copied onto this one (curves and faces keep it).
    virtual void SetSourceId(const GUID& id) { (void)id; }
    // Called when a hidden object becomes visible (a B-rep makes its display meshes).
    virtual void OnBecameVisible() {}

    // Fixed facts and plain fields.
    GeomObject_Type GetKind() const { return m_kind; }
    const GUID& GetId() const { return m_id; }
    // For the document and the object stream only: copies never carry the id.
    void SetId(const GUID& id) { m_id = id; }
    ObjectDatabaseState_Type GetDatabaseState() const { return m_databaseState; }
    // The state scripts see: a face or a curve segment reports its owner's, deleted when it has none.
    ObjectDatabaseState_Type GetReportedDatabaseState() const;
    std::uint64_t GetDatabaseRevision() const { return m_databaseRevision; }
    void SetDatabaseRevision(std::uint64_t revision) { m_databaseRevision = revision; }
    std::uint8_t GetFlags() const { return m_flags; }
    std::uint8_t GetFlags2() const { return m_flags2; }
    bool TestFlag(GeomObjectFlag flag) const { return (m_flags & flag) != 0; }
    bool TestFlag2(GeomObjectFlag2 flag) const { return (m_flags2 & flag) != 0; }
    // Raw bit access for the selection and display code (no notices).
    void SetFlag(GeomObjectFlag flag, bool on);
    void SetFlag2(GeomObjectFlag2 flag, bool on);
    bool IsSelected() const { return TestFlag(GeomObjectFlag_Selected); }
    bool IsHidden() const { return TestFlag(GeomObjectFlag_Hidden); }
    bool IsLocked() const { return TestFlag(GeomObjectFlag_Locked); }
    bool GetShowPoints() const { return TestFlag2(GeomObjectFlag2_ShowPoints); }
    // Picks and snaps consider the object: its hit-test flag is on and it is not ghosted.
    bool IsHitTestOn() const { return !TestFlag(GeomObjectFlag_HitTestOff) && !m_ghosted; }
    // While ghosted (0 or 1) the viewports draw the object dimmed in a pass of its own and picking passes
    // it by; a transform's originals are ghosted while its preview shows.
    std::int32_t GetGhosted() const { return m_ghosted; }
    void SetGhosted(std::int32_t ghosted) { m_ghosted = ghosted ? 1 : 0; }
    void SetHitTest(bool on);
    // The selected bit with the method, pick ray and stamp of the last selection.
    SelectionBlock GetSelectionBlock() const;
    // Sets the selected bit and the selection fields as the selection code records a pick (no notices).
    void SetSelectionBlock(const SelectionBlock& block);
    DisplayMode_Type GetDisplayMode() const { return m_displayMode; }
    std::int32_t GetStyleIndex() const { return m_styleIndex; }

    // The owner of a sub-object (segment: its curve; edge curve and face: the B-rep); null for a top-level
    // object. Not counted: the owner owns the sub-object.
    GeomObjectBase* GetOwnerObject() const { return m_owner; }
    void SetOwnerObject(GeomObjectBase* owner) { m_owner = owner; }
    std::size_t CountSubObjects() const;
    // The scripting interface part (no call, no reference).
    IVynGeomObject* GetScriptInterface() const { return m_interface; }
    // The handle GetGeomObjectBase hands out, and the live object of this process it names (null when
    // none).
    std::uint64_t GetHandle() const;
    static GeomObjectBase* FromHandle(std::uint64_t handle);

    // Setters that compare first and tell the document only when the object is in it.
    void SetSelected(bool selected);
    void SetHidden(bool hidden);
    void SetLocked(bool locked);
    void SetShowPoints(bool show);
    void SetDisplayMode(DisplayMode_Type mode);
    // True when a stored index changed; with propagate a B-rep stores it into every face, then every edge
    // curve.
    bool SetStyleIndex(std::int32_t index, bool propagate);
    void SetObjectStyleIndex(std::int32_t index);

    // An empty string shared by all objects when there is no name.
    const platform::WString& GetName() const;
    // Stores a copy; an empty text frees the name.
    void SetName(platform::WStringView name);
    // Null or empty text clears the name, the same text does nothing; a change moves the revision.
    void SetObjectName(platform::WStringView name);

    void SetHistoryData(platform::WStringView text);
    void ClearHistoryData();
    bool HasHistoryData() const;
    const platform::WString& GetHistoryData() const;
    const std::set<GUID>& GetHistoryParentIds();

    // The colour to draw the object in, 0xFF000000 | RGB: edge curves by the edge colour mode (fixed, or
    // the style's, darkened or lightened), other objects by the curve colour mode; the locked colour wins
    // for an object locked itself or through an owner when the view asks for it.
    std::uint32_t GetDisplayColor() const;
    // The surface colour: fixed, or the style's (-1 when the style has none); the same locked rule.
    std::int32_t GetSurfaceDisplayColor() const;

    // Show points (on only when the target can show them), name, style index, locked, hidden (only for a
    // target that is not a top-level object) and the source's id into the target's source-id field. The
    // target's own id never changes.
    static void CopyObjectProperties(GeomObjectBase* source, GeomObjectBase* target);

    void SaveState(GeomObjectState& state) const;
    void RestoreState(const GeomObjectState& state);
    void SaveSelectionSnapshot();
    // True when any hidden or locked bit changed.
    bool RestoreSelectionSnapshot();
    const GeomObjectState* GetSavedState() const { return m_savedState.get(); }

    // The shared scripting members (GeomObjectImpl forwards to them).
    HRESULT ScriptGetId(BSTR* id) const;
    HRESULT ScriptGetDatabaseRevision(std::uint32_t* revision) const;
    HRESULT ScriptSetHitTest(VARIANT_BOOL on);
    HRESULT ScriptGetSubObjects(IVynObjectList** list) const;
    HRESULT ScriptGetHistoryChildren(IVynObjectList** list) const;
    HRESULT ScriptGetHistoryParents(IVynObjectList** list);
    HRESULT ScriptGetHistoryData(BSTR* text) const;
    HRESULT ScriptGetBoundingBox(VARIANT_BOOL useHighAccuracyBounds, IVynBoundingBox** box) const;
    HRESULT ScriptGetName(BSTR* name) const;
    HRESULT ScriptGetStyleIndex(std::uint32_t* index) const;
    HRESULT ScriptCopyPropertiesFrom(IVynGeomObject* source);
    HRESULT ScriptCopyPropertiesTo(IVynGeomObject* target);

protected:
    explicit GeomObjectBase(GeomObject_Type kind);

    void SetScriptInterface(IVynGeomObject* object) { m_interface = object; }
    // Records this object as the kernel object's geometry object (a kernel curve holds it itself, other
    // kernel objects in attribute 10000); Detach clears it when it names this one.
    void AttachKernelObject(IwObject* object);
    void DetachKernelObject(IwObject* object);

private:
    void NotifySelectionIfInDatabase();
    // Clears the selected bit of the object and every sub-object, a notice for each cleared bit.
    void DeselectWithSubObjects();

    // The pick ray of the last selection by a click or window; most objects were never picked, so it is
    // kept apart and only while it is not all zero.
    struct PickRay {
        Point3d point;
        Point3d direction;
    };
    // Stores the ray, dropping the kept one when both vectors are zero to the bit.
    void SetPickRay(const Point3d& point, const Point3d& direction);
    // Method, stamp and pick ray of the selection block into the object; the selected value lives in the
    // flags.
    void StoreSelectionFields(const SelectionBlock& block);

    void* m_documentEntry = nullptr;
    void* m_kindListEntry = nullptr;
    const GeomObject_Type m_kind;
    GUID m_id = GUID_NULL;
    ObjectDatabaseState_Type m_databaseState = ObjectDatabaseState_Unattached;
    std::uint64_t m_databaseRevision = 0;
    std::uint8_t m_flags = 0;
    std::uint8_t m_flags2 = 0;
    std::int32_t m_selectionMethod = SelectionMethod_Code;
    std::uint32_t m_selectionStamp = 0;
    DisplayMode_Type m_displayMode = DisplayMode_Normal;
    std::unique_ptr<PickRay> m_pickRay;
    std::unique_ptr<platform::WString> m_name;
    std::int32_t m_styleIndex = -1;
    std::int32_t m_ghosted = 0;
    std::unique_ptr<HistoryRecord> m_history;
    std::unique_ptr<GeomObjectState> m_savedState;

    GeomObjectBase* m_owner = nullptr;
    IVynGeomObject* m_interface = nullptr;

public:
    // Document bookkeeping (positions in its lists); opaque to the object.
    void* GetDocumentEntry() const { return m_documentEntry; }
    void SetDocumentEntry(void* entry) { m_documentEntry = entry; }
    void* GetKindListEntry() const { return m_kindListEntry; }
    void SetKindListEntry(void* entry) { m_kindListEntry = entry; }
};
