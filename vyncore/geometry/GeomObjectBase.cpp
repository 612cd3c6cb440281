/*
 * Keeps the state that geometry objects share whatever their kind: being alive, selection,
 * visibility, locking, style, name and history text, with the scripting calls that read and copy
 * it. Construction and destruction enter and remove the object's address in one process-wide set,
 * against which handles are checked. Many setters return early when nothing changes, and for an
 * object in the database go on to raise its revision or send selection notices. Parts are reached
 * by walking GetFirstSubObject and GetNextSubObject, and a saved state is matched to the parts by
 * their place in that walk.
 */
#include "geometry/GeomObjectBase.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "com/BStr.h"
#include "core/ColorBlend.h"
#include "core/KernelContext.h"
#include "core/MatrixOperations.h"
#include "display/ObjectColorSettings.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/Styles.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/IwSmallBlocks.h"

namespace {

// A set of object addresses: one bit per 8-byte granule, in bitmaps of 64 KB of address space each.
// Objects come and go by the hundred thousand when a block is read; those made one after another lie
// close in memory, so their bits share a few cache lines, and no allocation is made per object.
class AddressSet {
public:
    // The address above its low 16 bits chooses the page, the low 16 bits the granule. 0x12340018
    // falls in page 0x1234, granule 0x18 / 8 = 3, which is bit 3 of word 0.
    void Insert(const void* address) {
        const std::uintptr_t key = Key(address);
        Page* page = m_lastPage && m_lastPageKey == key >> kPageShift ? m_lastPage : nullptr;
        if (!page) {
            auto [it, added] = m_pages.try_emplace(key >> kPageShift, nullptr);
            // The map entry exists before its page does. If the allocation throws, the entry has
            // to go again, since later calls take every entry to have a page and would follow the
            // null pointer.
            if (added) {
                try {
                    it->second = new Page();
                } catch (...) {
                    m_pages.erase(it);
                    throw;
                }
            }
            page = it->second;
            m_lastPage = page;
            m_lastPageKey = key >> kPageShift;
        }
        std::uint64_t& word = page->bits[Granule(key) / 64];
        const std::uint64_t bit = std::uint64_t(1) << (Granule(key) % 64);
        // Only a bit that turns on is counted, so inserting an address twice leaves count equal to
        // the number of set bits, which Erase relies on to know when the page is empty.
        if ((word & bit) == 0) {
            word |= bit;
            ++page->count;
        }
    }
    // Erasing an address that is not held changes no bit and no count.
    void Erase(const void* address) {
        const std::uintptr_t key = Key(address);
        Page* page = m_lastPage && m_lastPageKey == key >> kPageShift ? m_lastPage : nullptr;
        if (!page) {
            auto it = m_pages.find(key >> kPageShift);
            if (it == m_pages.end())
                return;
            page = it->second;
            m_lastPage = page;
            m_lastPageKey = key >> kPageShift;
        }
        std::uint64_t& word = page->bits[Granule(key) / 64];
        const std::uint64_t bit = std::uint64_t(1) << (Granule(key) % 64);
        if ((word & bit) == 0)
            return;
        word &= ~bit;
        // With its last bit gone the page is freed. On either path above m_lastPage is this page
        // by now, so it must be cleared, or the next operation nearby would write to freed memory.
        if (--page->count == 0) {
            m_pages.erase(key >> kPageShift);
            delete page;
            m_lastPage = nullptr;
        }
    }
    // Only addresses on a granule can be held.
    bool Contains(const void* address) const {
        const std::uintptr_t key = Key(address);
        // Without this test an address inside an object could pass for the object itself: 0x1004
        // and 0x1000 both fall in granule 0x200.
        if (key % kGranule != 0)
            return false;
        auto it = m_pages.find(key >> kPageShift);
        return it != m_pages.end() && (it->second->bits[Granule(key) / 64] >> (Granule(key) % 64) & 1) != 0;
    }

private:
    static constexpr unsigned kPageShift = 16;
    static constexpr std::uintptr_t kGranule = 8; // no two objects start within 8 bytes
    static constexpr std::size_t kGranules = (std::size_t(1) << kPageShift) / kGranule;
    struct Page {
        // 65536 / 8 = 8192 granules take 128 words, so a page spends 1 KB of bits on 64 KB of
        // addresses.
        std::uint64_t bits[kGranules / 64] = {};
        std::size_t count = 0;
    };

    static std::uintptr_t Key(const void* address) { return reinterpret_cast<std::uintptr_t>(address); }
    static std::size_t Granule(std::uintptr_t key) {
        return (key & ((std::uintptr_t(1) << kPageShift) - 1)) / kGranule;
    }

    std::unordered_map<std::uintptr_t, Page*> m_pages;
    // The page met last: objects made or deleted one after another mostly share it.
    Page* m_lastPage = nullptr;
    // Has a meaning only while m_lastPage is set.
    std::uintptr_t m_lastPageKey = 0;
};

// A lock for the few instructions of a set operation: taking it is one exchange and giving it back a plain
// store, where a mutex costs an atomic operation each way (every object made or deleted takes it once).
// A thread that finds it taken spins briefly, then yields.
class ShortLock {
    // Tells an x86 processor that this is a spin-wait loop; elsewhere it does nothing.
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

public:
    void lock() {
        // The exchange writes to the cache line, so a waiting thread only reads in the inner loop
        // until the lock looks free and then tries the exchange again. Another thread may win that
        // race, hence the outer loop. Both loops advance tries, so a long wait goes on yielding.
        for (int tries = 0; m_taken.exchange(true, std::memory_order_acquire); ++tries) {
            while (m_taken.load(std::memory_order_relaxed)) {
                if (++tries > 64)
                    std::this_thread::yield();
                else
                    Pause();
            }
        }
    }
    void unlock() {
        // The release pairs with the acquire in lock(), so the next holder sees all changes this
        // one made to the set.
        m_taken.store(false, std::memory_order_release);
    }

private:
    std::atomic<bool> m_taken{false};
};

// The geometry objects alive in this process; handles are checked against it.
struct LiveObjects {
    // Must be held for every use of objects, since even an Erase that removes nothing can move the
    // set's last-page fields.
    ShortLock mutex;
    AddressSet objects;
};
LiveObjects& GetLiveObjects() {
    // Made on first use and never deleted, so objects destroyed while the process exits still find
    // the set; a plain static could be gone before them.
    static LiveObjects* live = new LiveObjects();
    return *live;
}

// Lets getters that return a reference answer for an object that stores no text.
const platform::WString& EmptyText() {
    static const platform::WString empty;
    return empty;
}

// Collects each braced GUID in the text; repeats fall together in the set. The search goes on one
// character past each opening brace, so a brace that starts no GUID is simply passed over.
void ReadBracedGuids(platform::WStringView text, std::set<GUID>& ids) {
    for (std::size_t open = text.find(u'{'); open != platform::WStringView::npos;
         open = text.find(u'{', open + 1)) {
        // A braced GUID has 38 characters: 32 digits, 4 hyphens and 2 braces. If fewer remain
        // after this brace, no later one can have enough either.
        if (open + 38 > text.size())
            break;
        if (std::optional<GUID> id = ParseGuid(text.substr(open, 38)))
            ids.insert(*id);
    }
}

// Never null, as SetHistoryTextReader puts the default back when given null, so it is called
// without a test.
HistoryTextReader g_historyReader = &ReadBracedGuids;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
platform::WString FormatRegistryGuid(const GUID& id) {
    platform::WString text = FormatGuidW(id);
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'f')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

} // namespace

void SetHistoryTextReader(HistoryTextReader reader) {
    g_historyReader = reader ? reader : &ReadBracedGuids;
}

// Takes out of a saved state the selections made at or after the stamp, so that restoring it does
// not bring them back. For stamp 10, blocks stamped 10 and 12 become unselected and one stamped 9
// stays. Control point marks are left alone.
void GeomObjectState::ForgetSelectionsSince(std::uint32_t stamp) {
    if (own.stamp >= stamp)
        own.selected = false;
    for (SelectionBlock& block : subObjects)
        if (block.stamp >= stamp)
            block.selected = false;
}

namespace {
// operator new and the sized operator delete must compare against this same limit, or a block
// would go back to an allocator it did not come from.
constexpr std::size_t kLargestCachedObject = 512;
}

void* GeomObjectBase::operator new(std::size_t bytes) {
    return bytes <= kLargestCachedObject ? IwAllocateSmallBlock(bytes) : ::operator new(bytes);
}

// Turns the throwing form's bad_alloc into null, so both forms choose the allocator in the same
// way.
void* GeomObjectBase::operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomObjectBase::operator delete(void* p, std::size_t bytes) noexcept {
    if (bytes <= kLargestCachedObject)
        IwFreeSmallBlock(p, bytes);
    else
        ::operator delete(p);
}

// Every cached block is a heap block of its own, so it can go straight back to the heap.
void GeomObjectBase::operator delete(void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}

// The address entered is that of the GeomObjectBase part, the same one GetHandle gives out. In a
// class with several bases a pointer to another base could differ and would not be found.
GeomObjectBase::GeomObjectBase(GeomObject_Type kind) : m_kind(kind) {
    LiveObjects& live = GetLiveObjects();
    std::lock_guard lock(live.mutex);
    live.objects.Insert(this);
}

GeomObjectBase::~GeomObjectBase() {
    LiveObjects& live = GetLiveObjects();
    std::lock_guard lock(live.mutex);
    live.objects.Erase(this);
}

std::uint64_t GeomObjectBase::GetHandle() const {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
}

// The address is looked up by value and the memory behind it is not read, so the handle of a
// deleted object can be tested. The pointer comes back without a reference added.
GeomObjectBase* GeomObjectBase::FromHandle(std::uint64_t handle) {
    // On a 32-bit platform the cast below would cut a larger handle down to the address of
    // something else.
    if (handle == 0 || handle > UINTPTR_MAX)
        return nullptr;
    auto* object = reinterpret_cast<GeomObjectBase*>(static_cast<std::uintptr_t>(handle));
    LiveObjects& live = GetLiveObjects();
    std::lock_guard lock(live.mutex);
    return live.objects.Contains(object) ? object : nullptr;
}

void GeomObjectBase::SetDatabaseState(ObjectDatabaseState_Type state) {
    // Stored before the hooks run, so they already see the new state. States other than these two
    // call no hook.
    m_databaseState = state;
    if (state == ObjectDatabaseState_InDatabase)
        OnAddedToDatabase();
    else if (state == ObjectDatabaseState_Deleted)
        OnRemovedFromDatabase();
}

// Faces and curve segments answer with their owner's state instead of their own, and count as
// deleted once they have no owner.
ObjectDatabaseState_Type GeomObjectBase::GetReportedDatabaseState() const {
    if (m_kind == GeomObject_Face || m_kind == GeomObject_CurveSegment)
        return m_owner ? m_owner->GetReportedDatabaseState() : ObjectDatabaseState_Deleted;
    return m_databaseState;
}

void GeomObjectBase::SetSelectionLocked(bool locked) {
    SetFlag(GeomObjectFlag_SelectionLock, locked);
    if (m_kind != GeomObject_BRep && m_kind != GeomObject_Curve)
        return;
    // A B-rep's edge curves and faces, a curve's segments.
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        if (m_kind == GeomObject_Curve || sub->GetKind() != GeomObject_CurveSegment)
            sub->SetSelectionLocked(locked);
}

const std::vector<ControlPointEntry>& GeomObjectBase::GetControlPoints() const {
    static const std::vector<ControlPointEntry> empty;
    return empty;
}

// False tells RestoreState that no selection notice is due.
bool GeomObjectBase::SetControlPointSelected(std::size_t, bool) {
    return false;
}

// These defaults leave out as it came, so a caller can tell that no copy was made only if the
// pointer was empty before.
void GeomObjectBase::CreateWithControlPoints(const std::vector<Point3d>&, CComClassPtr<GeomObjectBase>*) {}

void GeomObjectBase::CreateTransformedCopy(const Matrix4d&, const Matrix4d&, CComClassPtr<GeomObjectBase>*) {}

void GeomObjectBase::CreateMirroredCopy(const Point3d& pointOnPlane, const Point3d& normal,
                                        CComClassPtr<GeomObjectBase>* out) {
    Matrix4d mirror = MakeMirrorMatrix(pointOnPlane, normal);
    CreateTransformedCopy(mirror, mirror, out);
}

// Writes the bit and nothing more: no lock check, notice or revision. Callers that need those add
// them, and those that restore or copy state use it to avoid the side effects of the public
// setters.
void GeomObjectBase::SetFlag(GeomObjectFlag flag, bool on) {
    m_flags = static_cast<std::uint8_t>(on ? (m_flags | flag) : (m_flags & ~flag));
}

void GeomObjectBase::SetFlag2(GeomObjectFlag2 flag, bool on) {
    m_flags2 = static_cast<std::uint8_t>(on ? (m_flags2 | flag) : (m_flags2 & ~flag));
}

// The flag is stored the other way round: a clear bit means that hit testing is on.
void GeomObjectBase::SetHitTest(bool on) {
    SetFlag(GeomObjectFlag_HitTestOff, !on);
}

SelectionBlock GeomObjectBase::GetSelectionBlock() const {
    SelectionBlock block;
    block.selected = IsSelected();
    block.method = m_selectionMethod;
    if (m_pickRay) {
        block.pickPoint = m_pickRay->point;
        block.pickDirection = m_pickRay->direction;
    }
    block.stamp = m_selectionStamp;
    return block;
}

// Takes over the block as it is, without the CanChangeSelection check, new stamp and notices of
// SetSelected.
void GeomObjectBase::SetSelectionBlock(const SelectionBlock& block) {
    StoreSelectionFields(block);
    SetFlag(GeomObjectFlag_Selected, block.selected);
}

// The ray takes memory only while there is one. Point and direction must both be zero to drop it;
// a pick at the origin with a real direction is kept.
void GeomObjectBase::SetPickRay(const Point3d& point, const Point3d& direction) {
    // Zero to the bit: a negative zero is kept as it came.
    static constexpr unsigned char kZero[sizeof(Point3d)] = {};
    if (std::memcmp(&point, kZero, sizeof(Point3d)) == 0 &&
        std::memcmp(&direction, kZero, sizeof(Point3d)) == 0) {
        m_pickRay.reset();
        return;
    }
    if (!m_pickRay)
        m_pickRay = std::make_unique<PickRay>();
    m_pickRay->point = point;
    m_pickRay->direction = direction;
}

// Leaves the selected flag out, so that RestoreState can first compare the old flag with the new
// and send a notice only on a change.
void GeomObjectBase::StoreSelectionFields(const SelectionBlock& block) {
    SetPickRay(block.pickPoint, block.pickDirection);
    m_selectionMethod = block.method;
    m_selectionStamp = block.stamp;
}

std::size_t GeomObjectBase::CountSubObjects() const {
    std::size_t count = 0;
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        ++count;
    return count;
}

void GeomObjectBase::AttachKernelObject(IwObject* object) {
    SetGeomObjectOfKernelObject(object, this);
}

void GeomObjectBase::DetachKernelObject(IwObject* object) {
    UnlinkGeomObjectOfKernelObject(object, this);
}

void GeomObjectBase::NotifySelectionIfInDatabase() {
    if (IsInDatabase(this))
        NotifySelectionChanged();
}

// Clears the flags directly, without CanChangeSelection, so an object being hidden or locked loses
// its selection whatever that check would answer. Each part that was selected brings a notice of
// its own, decided by whether this object is in the database.
void GeomObjectBase::DeselectWithSubObjects() {
    bool inDatabase = IsInDatabase(this);
    auto deselect = [&](GeomObjectBase* object) {
        if (!object->IsSelected())
            return;
        object->SetFlag(GeomObjectFlag_Selected, false);
        if (inDatabase)
            NotifySelectionChanged();
    };
    deselect(this);
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        deselect(sub);
}

void GeomObjectBase::SetSelected(bool selected) {
    if (IsSelected() == selected || !CanChangeSelection(this))
        return;
    m_selectionMethod = SelectionMethod_Code;
    // Deselecting takes a new stamp as well, so the stamp tells when the selection last changed
    // here, in either direction. ForgetSelectionsSince compares against it.
    m_selectionStamp = NextSelectionStamp();
    SetFlag(GeomObjectFlag_Selected, selected);
    // Outside the database the flag and stamp are all that changes; no view or listener is told.
    if (!IsInDatabase(this))
        return;
    DeferInvalidateViewports();
    NotifySelectionChanged();
    if (m_kind == GeomObject_BRep || IsBRepSubObject(this))
        InvalidateHitTestMap();
}

// Hiding also drops the selection of the object and its parts. Showing it again does not bring
// that back; it calls OnBecameVisible instead.
void GeomObjectBase::SetHidden(bool hidden) {
    if (IsHidden() == hidden)
        return;
    SetFlag(GeomObjectFlag_Hidden, hidden);
    if (IsHitTestOn())
        ClearActivePointPickerSnapCache();
    if (hidden)
        DeselectWithSubObjects();
    else
        OnBecameVisible();
    if (IsInDatabase(this))
        IncrementDatabaseRevision();
}

void GeomObjectBase::SetLocked(bool locked) {
    if (IsLocked() == locked)
        return;
    SetFlag(GeomObjectFlag_Locked, locked);
    if (IsHitTestOn())
        ClearActivePointPickerSnapCache();
    // Unlocking leaves the selection as it is.
    if (locked)
        DeselectWithSubObjects();
    if (IsInDatabase(this))
        IncrementDatabaseRevision();
}

void GeomObjectBase::SetShowPoints(bool show) {
    if (GetShowPoints() == show)
        return;
    SetFlag2(GeomObjectFlag2_ShowPoints, show);
    if (IsInDatabase(this))
        IncrementDatabaseRevision();
}

void GeomObjectBase::SetDisplayMode(DisplayMode_Type mode) {
    if (m_displayMode == mode)
        return;
    m_displayMode = mode;
    if (IsInDatabase(this)) {
        IncrementDatabaseRevision();
        ClearActivePointPickerSnapCache();
    }
}

// Stores the index and reports whether any index changed, without notice or revision, which
// SetObjectStyleIndex adds.
bool GeomObjectBase::SetStyleIndex(std::int32_t index, bool propagate) {
    bool changed = m_styleIndex != index;
    m_styleIndex = index;
    // The parts count towards the result too. A B-rep already at style 3 with one face at 5, set
    // to 3, returns true because of the face. The |= does not stop at the first change, so every
    // face and edge curve is set.
    if (propagate && m_kind == GeomObject_BRep) {
        // Faces first, then edge curves.
        for (GeomObject_Type kind : {GeomObject_Face, GeomObject_Curve})
            for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
                if (sub->GetKind() == kind)
                    changed |= sub->SetStyleIndex(index, false);
    }
    return changed;
}

void GeomObjectBase::SetObjectStyleIndex(std::int32_t index) {
    if (!SetStyleIndex(index, true))
        return;
    if (IsInDatabase(this)) {
        // Raised once, however many parts changed.
        IncrementDatabaseRevision();
        if (IsSelected())
            NotifySelectionChanged();
    }
}

const platform::WString& GeomObjectBase::GetName() const {
    return m_name ? *m_name : EmptyText();
}

void GeomObjectBase::SetName(platform::WStringView name) {
    // No name is kept as a null pointer, never as an empty string, and GetName then answers with
    // the shared empty text. SetObjectName relies on this to see that clearing a missing name
    // changes nothing.
    if (name.empty()) {
        m_name.reset();
        return;
    }
    if (m_name)
        m_name->assign(name);
    else
        m_name = std::make_unique<platform::WString>(name);
}

void GeomObjectBase::SetObjectName(platform::WStringView text) {
    if (text.empty() && !m_name)
        return;
    if (m_name && *m_name == text)
        return;
    SetName(text);
    if (IsInDatabase(this)) {
        IncrementDatabaseRevision();
        if (IsSelected())
            NotifySelectionChanged();
    }
}

void GeomObjectBase::SetHistoryData(platform::WStringView text) {
    // The new record is complete before the old one goes, so a failed allocation leaves the old
    // history in place. Parent ids read from the old text go with its record.
    auto record = std::make_unique<HistoryRecord>();
    record->text.assign(text);
    m_history = std::move(record);
}

void GeomObjectBase::ClearHistoryData() {
    m_history.reset();
}

bool GeomObjectBase::HasHistoryData() const {
    return m_history && !m_history->text.empty();
}

const platform::WString& GeomObjectBase::GetHistoryData() const {
    return m_history ? m_history->text : EmptyText();
}

// The text is parsed on the first request and the ids are kept with the record, so later calls
// cost nothing until SetHistoryData replaces it.
const std::set<GUID>& GeomObjectBase::GetHistoryParentIds() {
    static const std::set<GUID> empty;
    if (!m_history)
        return empty;
    if (!m_history->parsed) {
        // Marked before the reader runs, so a text that makes it throw is not read again on each
        // call.
        m_history->parsed = true;
        try {
            g_historyReader(m_history->text, m_history->ids);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A faulty text gives the ids found so far.
        }
    }
    return m_history->ids;
}

// The first rule that applies wins: the alternate colour for locked objects, then the edge
// settings for a B-rep's edge curves, then the fixed curve colour, then the style.
std::uint32_t GeomObjectBase::GetDisplayColor() const {
    const ObjectColorSettings& settings = GetObjectColorSettings();
    if (settings.lockedObjectsUseAlternateColor && IsLockedWithParents(this))
        return 0xFF000000u | settings.lockedObjectsColor;
    if (IsBRepEdgeCurve(this)) {
        std::uint32_t color = settings.edgeColorMode == ColorMode_FixedColor
                                  ? settings.edgeFixedColor
                                  : GetStyleDisplayColor(m_styleIndex);
        // Opaque black is neither darkened nor lightened, so black edges stay black in both modes.
        if (color != 0xFF000000u) {
            if (settings.edgeColorMode == ColorMode_Darkened)
                color = LerpColor(settings.edgeDarkenFactor, color, 0x00000000u);
            else if (settings.edgeColorMode == ColorMode_Lightened)
                color = LerpColor(settings.edgeLightenFactor, color, 0x00FFFFFFu);
        }
        // The blend targets have a zero top byte, so it is set to opaque again here.
        return 0xFF000000u | color;
    }
    if (settings.curveColorMode == ColorMode_FixedColor)
        return 0xFF000000u | settings.curveFixedColor;
    return GetStyleColor(m_styleIndex);
}

std::int32_t GeomObjectBase::GetSurfaceDisplayColor() const {
    const ObjectColorSettings& settings = GetObjectColorSettings();
    if (settings.lockedObjectsUseAlternateColor && IsLockedWithParents(this))
        return static_cast<std::int32_t>(0xFF000000u | settings.lockedObjectsColor);
    if (settings.surfaceColorMode == ColorMode_FixedColor)
        return static_cast<std::int32_t>(0xFF000000u | settings.surfaceFixedColor);
    // Handed on as it is: setting the top byte, as above, would alter the value that stands for no
    // colour.
    return GetStyleColorOrNone(m_styleIndex);
}

// Copies point display, name, style, lock and, for parts only, visibility from source to target.
// Does nothing when either is null or both are the same object.
void GeomObjectBase::CopyObjectProperties(GeomObjectBase* source, GeomObjectBase* target) {
    if (!source || !target || source == target)
        return;
    if (!source->GetShowPoints())
        target->SetShowPoints(false);
    else if (target->CanShowPoints())
        target->SetShowPoints(true);

    // Collects the changes below so that they raise the revision once; SetShowPoints above has
    // already seen to its own.
    bool changed = false;
    if (target->GetName() != source->GetName()) {
        target->SetName(source->GetName());
        changed = true;
    }
    // Without propagation, so the faces and edges of a target B-rep keep their styles.
    changed |= target->SetStyleIndex(source->m_styleIndex, false);
    // A top-level target keeps its own visibility. Hidden and locked are written as bare flags, so
    // the target is not deselected as it would be by SetHidden or SetLocked.
    if (!IsTopLevelGeomObject(target) && target->IsHidden() != source->IsHidden()) {
        target->SetFlag(GeomObjectFlag_Hidden, source->IsHidden());
        changed = true;
    }
    // Not counted as a change: a new source id alone does not raise the revision.
    target->SetSourceId(source->m_id);
    if (target->IsLocked() != source->IsLocked()) {
        target->SetFlag(GeomObjectFlag_Locked, source->IsLocked());
        changed = true;
    }
    if (changed && IsInDatabase(target))
        IncrementDatabaseRevision();
}

// Records the selection of the object, its parts in walk order and, while points are shown, its
// control points. The vectors are cleared first because SaveSelectionSnapshot fills the same state
// again and again.
void GeomObjectBase::SaveState(GeomObjectState& state) const {
    state.own = GetSelectionBlock();
    state.subObjects.clear();
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        state.subObjects.push_back(sub->GetSelectionBlock());
    state.controlPoints.clear();
    if (GetShowPoints()) {
        const std::vector<ControlPointEntry>& points = GetControlPoints();
        state.controlPoints.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            state.controlPoints[i] = (points[i].flags & kControlPointSelected) != 0;
    }
}

// Puts a saved selection back without CanChangeSelection, sending a notice for each flag that
// differs. Comparing comes before storing, as afterwards the difference would be gone.
void GeomObjectBase::RestoreState(const GeomObjectState& state) {
    if (state.own.selected != IsSelected()) {
        SetFlag(GeomObjectFlag_Selected, state.own.selected);
        NotifySelectionIfInDatabase();
    }
    StoreSelectionFields(state.own);

    // Blocks belong to parts by position only. If the number of parts has changed since the save,
    // they can no longer be matched, and the parts keep their current selection.
    if (!state.subObjects.empty() && state.subObjects.size() == CountSubObjects()) {
        std::size_t i = 0;
        for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub), ++i) {
            const SelectionBlock& block = state.subObjects[i];
            if (block.selected != sub->IsSelected()) {
                sub->SetFlag(GeomObjectFlag_Selected, block.selected);
                NotifySelectionIfInDatabase();
            }
            sub->StoreSelectionFields(block);
        }
    }

    // An empty list is how SaveState records that points were not shown, so they are turned off
    // here.
    if (state.controlPoints.empty() || !CanShowPoints()) {
        SetFlag2(GeomObjectFlag2_ShowPoints, false);
        return;
    }
    SetFlag2(GeomObjectFlag2_ShowPoints, true);
    // With another number of points the saved marks do not fit; the points are then shown with
    // their selection untouched.
    if (GetControlPoints().size() != state.controlPoints.size())
        return;
    for (std::size_t i = 0; i < state.controlPoints.size(); ++i)
        if (SetControlPointSelected(i, state.controlPoints[i]))
            NotifySelectionIfInDatabase();
}

// Selection goes into m_savedState, while hidden and locked are kept in spare flag bits of the
// object and of each part, beside the live ones. A second snapshot overwrites the first.
void GeomObjectBase::SaveSelectionSnapshot() {
    if (!m_savedState)
        m_savedState = std::make_unique<GeomObjectState>();
    SaveState(*m_savedState);
    auto keep = [](GeomObjectBase* object) {
        object->SetFlag(GeomObjectFlag_SavedHidden, object->IsHidden());
        object->SetFlag2(GeomObjectFlag2_SavedLocked, object->IsLocked());
    };
    keep(this);
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        keep(sub);
}

bool GeomObjectBase::RestoreSelectionSnapshot() {
    // Selection comes back first, because the steps below ask whether each object is selected.
    if (m_savedState)
        RestoreState(*m_savedState);
    bool changed = false;
    auto restore = [&](GeomObjectBase* object) {
        bool savedHidden = object->TestFlag(GeomObjectFlag_SavedHidden);
        // A selected object is not hidden again. One saved as hidden but now visible and selected
        // stays visible, while one saved as visible is shown in any case. Locking below follows
        // the same rule.
        if (!(savedHidden && object->IsSelected()) && savedHidden != object->IsHidden()) {
            object->SetFlag(GeomObjectFlag_Hidden, savedHidden);
            changed = true;
        }
        bool savedLocked = object->TestFlag2(GeomObjectFlag2_SavedLocked);
        if (!(savedLocked && object->IsSelected()) && savedLocked != object->IsLocked()) {
            object->SetFlag(GeomObjectFlag_Locked, savedLocked);
            changed = true;
        }
    };
    restore(this);
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        restore(sub);
    // The flags were set without notices or revision, so the result is how a caller learns that
    // visibility or locking changed.
    return changed;
}

// Scripting members

HRESULT GeomObjectBase::ScriptGetId(BSTR* id) const {
    if (!id)
        return E_POINTER;
    *id = SysAllocString(FormatRegistryGuid(m_id));
    return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT GeomObjectBase::ScriptGetDatabaseRevision(std::uint32_t* revision) const {
    if (!revision)
        return E_POINTER;
    *revision = static_cast<std::uint32_t>(GetObjectDatabaseRevision(this));
    return S_OK;
}

HRESULT GeomObjectBase::ScriptSetHitTest(VARIANT_BOOL on) {
    // VARIANT_TRUE is -1, so any value but 0 counts as on.
    SetHitTest(on != 0);
    if (m_kind == GeomObject_BRep)
        for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
            if (sub->GetKind() != GeomObject_CurveSegment)
                sub->ScriptSetHitTest(on);
    return S_OK;
}

namespace {

// A null list is taken as a failed allocation. CopyTo gives the caller a reference of its own,
// since the local ones end on return.
HRESULT HandOutList(const ComPtr<ObjectList>& list, IVynObjectList** out) {
    if (!list)
        return E_OUTOFMEMORY;
    return ComPtr<IVynObjectList>(list.Get()).CopyTo(out);
}

} // namespace

HRESULT GeomObjectBase::ScriptGetSubObjects(IVynObjectList** list) const {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    std::vector<GeomObjectBase*> subs;
    for (GeomObjectBase* sub = GetFirstSubObject(); sub; sub = GetNextSubObject(sub))
        subs.push_back(sub);
    return HandOutList(CreateObjectListFromVector(subs), list);
}

// No object stores its children, so every object in the database is asked for its parent ids. The
// first such call therefore parses each history text not yet read.
HRESULT GeomObjectBase::ScriptGetHistoryChildren(IVynObjectList** list) const {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    std::vector<GeomObjectBase*> children;
    // An object with a null id cannot be told apart as a parent, so the scan is skipped and the
    // list has no entries.
    if (m_id != GUID_NULL)
        for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects())
            if (object.Get() != this && object->GetHistoryParentIds().count(m_id))
                children.push_back(object.Get());
    return HandOutList(CreateObjectListFromVector(children), list);
}

// Parents that the database no longer finds are left out. The order is that of the id set, not of
// the history text.
HRESULT GeomObjectBase::ScriptGetHistoryParents(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    std::vector<GeomObjectBase*> parents;
    GeometryDatabase* database = GetGeometryDatabase();
    for (const GUID& id : GetHistoryParentIds())
        if (GeomObjectBase* parent = database->FindObjectById(id))
            parents.push_back(parent);
    return HandOutList(CreateObjectListFromVector(parents), list);
}

HRESULT GeomObjectBase::ScriptGetHistoryData(BSTR* text) const {
    if (!text)
        return E_INVALIDARG;
    *text = SysAllocString(GetHistoryData());
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT GeomObjectBase::ScriptGetBoundingBox(VARIANT_BOOL useHighAccuracyBounds,
                                             IVynBoundingBox** box) const {
    if (!box)
        return E_POINTER;
    *box = nullptr;
    BoundingBox3d bounds;
    // High accuracy measures the box in the world frame; otherwise GetBoundingBox answers.
    bool valid =
        useHighAccuracyBounds ? GetBoundingBoxInFrame(&bounds, MakeWorldFrame()) : GetBoundingBox(&bounds);
    // Both are tested, as a call may succeed and still leave the box unset. The caller then gets
    // E_FAIL and a null box.
    if (!valid || !bounds.valid)
        return E_FAIL;
    ScriptBox scriptBox;
    scriptBox.min = bounds.min;
    scriptBox.max = bounds.max;
    scriptBox.valid = true;
    return CreateScriptBoundingBox(scriptBox, box);
}

HRESULT GeomObjectBase::ScriptGetName(BSTR* name) const {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(GetName());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT GeomObjectBase::ScriptGetStyleIndex(std::uint32_t* index) const {
    if (!index)
        return E_POINTER;
    // The cast turns a stored -1 into 4294967295 before ClampStyleIndex sees it. Only the copy is
    // clamped; the object keeps its index.
    std::uint32_t clamped = static_cast<std::uint32_t>(m_styleIndex);
    ClampStyleIndex(clamped);
    *index = clamped;
    return S_OK;
}

HRESULT GeomObjectBase::ScriptCopyPropertiesFrom(IVynGeomObject* source) {
    // A null source means nothing to copy and is no error, while an object without a
    // GeomObjectBase behind it is refused.
    if (!source)
        return S_OK;
    GeomObjectBase* base = GetGeomObjectBaseOf(source);
    if (!base)
        return E_INVALIDARG;
    CopyObjectProperties(base, this);
    return S_OK;
}

HRESULT GeomObjectBase::ScriptCopyPropertiesTo(IVynGeomObject* target) {
    if (!target)
        return S_OK;
    GeomObjectBase* base = GetGeomObjectBaseOf(target);
    if (!base)
        return E_INVALIDARG;
    // The same copy in the other direction: this object is the source.
    CopyObjectProperties(this, base);
    return S_OK;
}
