/*
 * Keeps the document's top-level objects in one list, in a second list for those kinds that have
 * one, and, together with their sub-objects, in a map by id; adding and removing keep the three in
 * step. Each addition or removal raises a revision number shared by the whole process, and the
 * modified flag, the tolerance cache and the change notices work by comparing a remembered
 * revision with it. Raising the number also triggers a timer, which later updates the scene
 * browser and the changed flag. Calls into the rest of the program go through optional hooks,
 * tested before use. The last part offers this state to scripts.
 */
#include "document/GeometryDatabase.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "com/BStr.h"
#include "core/FileUtilities.h"
#include "core/Globals.h"
#include "core/SettingsFile.h"
#include "core/UnitSystems.h"
#include "display/ViewportManager.h"
#include "document/BackgroundImageList.h"
#include "document/DocumentServices.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

// Starts at 1 so that 0 can stand for no revision: the empty cache in GetMaxObjectTolerance and
// the no-limit case of RemoveConstructionLinesNewerThan rely on it.
std::atomic<std::uint64_t> g_databaseRevision{1};
std::atomic<std::uint64_t> g_snapCacheClears{0};
// The process's own document, null until GetGeometryDatabase has made it. A database made aside
// raises the same revision number, but it is this document's timer that gets triggered.
GeometryDatabase* g_database = nullptr;

// The change timer of the document: waits while a subset pick runs or the factory engine holds it.
class DocumentChangeTimer final : public DeferredTimer {
public:
    // The callback holds the bare database pointer, so the timer must not fire once the database
    // is gone; the destructor stops it for that reason.
    explicit DocumentChangeTimer(GeometryDatabase* database)
        : DeferredTimer([database] { database->OnChangeTimer(); }, 250), m_database(database) {}

protected:
    bool ShouldWait() const override {
        if (m_database->IsSubsetModeActive())
            return true;
        const DocumentServices& services = GetDocumentServices();
        return services.factoriesHoldChangeNotice && services.factoriesHoldChangeNotice();
    }

private:
    GeometryDatabase* m_database;
};

bool IsAnyControlPointSelected(const GeomObjectBase* object) {
    // Selection flags on points count only while the points are shown, so a flag left on a hidden
    // point does not make the object count as touched.
    if (!object->GetShowPoints() || !object->CanShowPoints())
        return false;
    for (const ControlPointEntry& point : object->GetControlPoints())
        if (point.flags & kControlPointSelected)
            return true;
    return false;
}

// Sub-objects are not looked at here; RemoveObject tests them in its own loop.
bool TouchesSelection(const GeomObjectBase* object) {
    return object->IsSelected() || IsAnyControlPointSelected(object);
}

std::int32_t CurrentStyleIndex() {
    return static_cast<std::int32_t>(GetCurrentStyleIndex());
}

// The style table's seams to the document and its undo history.
void InstallStyleServices(GeometryDatabase* database) {
    // Some of these hooks capture the bare database pointer, so they may be installed only for a
    // database that lives as long as the hooks. The one made by GetGeometryDatabase is never
    // destroyed.
    StyleServices& services = GetStyleServices();
    services.recordStylesAndObjectStates = [] { RecordStylesAndObjectStates(); };
    services.recordStyleSnapshot = [] { RecordStyleSnapshot(); };
    services.beginUndoGroup = [](platform::WStringView name) { GetUndoManager().BeginGroup(name); };
    services.endUndoGroup = [] { GetUndoManager().EndGroup(); };
    services.getStartupTemplate = [database] { return database->GetStartupTemplate(); };
    services.getGeneratedObjectsInheritStyle = [database] {
        return database->GetGeneratedObjectsInheritStyle();
    };
}

// Empty text goes out as a null BSTR with S_OK, which COM treats as an empty string. A null result
// for text that is not empty therefore means that the allocation failed.
HRESULT ReturnText(platform::WStringView text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = text.empty() ? nullptr : SysAllocString(text);
    return (text.empty() || *out) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnBool(bool value, VARIANT_BOOL* out) {
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace

// Where an object lies in one of the document's lists.
struct GeometryDatabase::ListEntry {
    // The stored iterator lets RemoveObject erase without a search. It must stay valid while other
    // objects come and go, so the list type has to keep iterators stable, as a linked list does.
    const GeometryDatabase* owner;
    DocumentObjectList::iterator position;
};

std::uint64_t GetDatabaseRevision() {
    return g_databaseRevision.load();
}

// The number is raised before the timer is triggered, so that OnChangeTimer finds a revision it
// has not yet noticed. During shutdown the number still grows but no timer is started.
void IncrementDatabaseRevision() {
    g_databaseRevision.fetch_add(1);
    if (!g_ShuttingDown && g_database)
        g_database->GetChangeTimer().Trigger();
}

void PreserveCachedGeometryCalculations(std::uint64_t revision) {
    const DocumentServices& services = GetDocumentServices();
    if (services.preserveHitTestMap)
        services.preserveHitTestMap(revision);
}

// Clears nothing itself but raises a count; whoever holds such a cache can compare
// GetPointPickerSnapCacheClears with the count it last saw.
void ClearActivePointPickerSnapCache() {
    g_snapCacheClears.fetch_add(1);
}

std::uint64_t GetPointPickerSnapCacheClears() {
    return g_snapCacheClears.load();
}

double GetGeometryTolerance() {
    return 0.001;
}

DocumentServices& GetDocumentServices() {
    static DocumentServices services;
    return services;
}

// The running flag stops recursion: when the hook leads back here, the inner call returns at once.
// The flag is not atomic, so calls have to come from one thread.
void EnsureImportExportSettings() {
    static bool running = false;
    const DocumentServices& services = GetDocumentServices();
    if (running || !services.ensureImportExportSettings)
        return;
    running = true;
    services.ensureImportExportSettings();
    running = false;
}

// Builds a random GUID of version 4. The top bits of Data3 and Data4[0] are overwritten with the
// version and variant: random 0xABCD becomes 0x4BCD in Data3, and 0xFF becomes 0xBF in Data4[0].
// Each thread has its own engine, so no lock is needed.
GUID CreateObjectId() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t a = engine(), b = engine();
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(a);
    g.Data2 = static_cast<std::uint16_t>(a >> 32);
    g.Data3 = static_cast<std::uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

// Taking the present revision as the saved one makes a new database start unmodified, even when
// other databases have already raised the shared number.
GeometryDatabase::GeometryDatabase()
    : m_changeTimer(std::make_unique<DocumentChangeTimer>(this)), m_savedRevision(GetDatabaseRevision()) {
    LoadSettings();
}

// The order matters: DeleteAll raises the revision and can trigger this database's timer, so the
// timer is stopped only afterwards, and g_database must still name this object while DeleteAll
// compares against it.
GeometryDatabase::~GeometryDatabase() {
    DeleteAll();
    m_lineOverlays.clear();
    m_shapeOverlays.clear();
    m_changeTimer->Stop();
    if (g_database == this)
        g_database = nullptr;
}

// Returns a copy that holds references, so a caller can add or remove objects while walking it.
std::vector<CComClassPtr<GeomObjectBase>> GeometryDatabase::GetObjects() const {
    return {m_objects.begin(), m_objects.end()};
}

// Answers from marks on the object itself, without a search. Sub-objects give false although
// FindObjectById finds them, because they are not top-level objects.
bool GeometryDatabase::Contains(const GeomObjectBase* object) const {
    return object && object->GetDatabaseState() == ObjectDatabaseState_InDatabase &&
           object->GetDocumentEntry() && IsTopLevelGeomObject(object);
}

bool GeometryDatabase::IsEmpty() const {
    const DocumentServices& services = GetDocumentServices();
    return m_objects.empty() && !(services.hasBackgroundImages && services.hasBackgroundImages());
}

GeomObjectBase* GeometryDatabase::FindObjectById(const GUID& id) const {
    if (id == GUID_NULL)
        return nullptr;
    auto it = m_idMap.find(id);
    return it == m_idMap.end() ? nullptr : it->second.Get();
}

// The null test is needed beside the lookup, because FindObjectById answers null for GUID_NULL and
// would make it look free.
void GeometryDatabase::CreateUniqueId(GUID* id) const {
    do
        *id = CreateObjectId();
    while (*id == GUID_NULL || FindObjectById(*id));
}

// An object keeps its id unless that is null or already in the map, so the second of two objects
// with the same id gets a fresh one. The flag is only ever set to true, which lets one variable
// gather the result over an object and its sub-objects. Style index -1 means no style yet and is
// replaced by the current one.
void GeometryDatabase::EnterId(GeomObjectBase* object, bool* selectionTouched) {
    GUID id = object->GetId();
    if (id == GUID_NULL || FindObjectById(id)) {
        CreateUniqueId(&id);
        object->SetId(id);
    }
    m_idMap.emplace(id, CComClassPtr<GeomObjectBase>(object));
    if (object->IsSelected())
        *selectionTouched = true;
    if (object->GetStyleIndex() == -1)
        object->SetStyleIndex(CurrentStyleIndex(), false);
}

// Null means that the kind has no list of its own. The answer must stay the same while an object
// is in the document, because RemoveObject erases the stored position from the list returned here.
DocumentObjectList* GeometryDatabase::KindListOf(GeomObjectBase* object) {
    if (IsStandaloneCurveObject(object))
        return &m_curves;
    if (IsBRepObject(object))
        return &m_breps;
    if (IsConstructionLineObject(object))
        return &m_constructionLines;
    if (IsPointObject(object))
        return &m_points;
    if (object->GetKind() == GeomObject_MeshObject)
        return &m_meshes;
    return nullptr;
}

bool GeometryDatabase::AddObject(GeomObjectBase* object) {
    if (!object || !IsTopLevelGeomObject(object) ||
        object->GetDatabaseState() == ObjectDatabaseState_InDatabase)
        return false;
    CComClassPtr<GeomObjectBase> keep(object);

    m_objects.emplace_back(object);
    // The object carries this entry as a plain pointer; RemoveObject deletes it and must then set
    // it to null.
    object->SetDocumentEntry(new ListEntry{this, std::prev(m_objects.end())});

    bool selectionTouched = false;
    EnterId(object, &selectionTouched);
    if (IsAnyControlPointSelected(object))
        selectionTouched = true;
    // Sub-objects go into the id map alone, so they can be found by id but are not listed as
    // objects of the document.
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
        EnterId(sub, &selectionTouched);

    if (DocumentObjectList* kindList = KindListOf(object)) {
        kindList->emplace_back(object);
        object->SetKindListEntry(new ListEntry{this, std::prev(kindList->end())});
    }
    object->SetDatabaseState(ObjectDatabaseState_InDatabase);
    GetUndoManager().RecordAdded(object);
    IncrementDatabaseRevision();
    if (selectionTouched)
        NotifySelectionChanged();
    // Stamped after the increment, so the object's revision is above the one before it was added.
    // RemoveConstructionLinesNewerThan depends on this: when 10 was the revision before, a line
    // added next is stamped at least 11.
    object->SetDatabaseRevision(GetDatabaseRevision());
    return true;
}

bool GeometryDatabase::RemoveObject(GeomObjectBase* object) {
    if (!Contains(object))
        return false;
    // The lists and the map give up their references below, and one of them may be the last; this
    // one keeps the object alive until the method returns.
    CComClassPtr<GeomObjectBase> keep(object);

    if (auto* entry = static_cast<ListEntry*>(object->GetKindListEntry())) {
        if (DocumentObjectList* kindList = KindListOf(object))
            kindList->erase(entry->position);
        delete entry;
        object->SetKindListEntry(nullptr);
    }
    // Gathered while the object is still in the document; the notice itself waits until the lists,
    // the map and the revision are up to date.
    bool selectionTouched = TouchesSelection(object);
    m_idMap.erase(object->GetId());
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub)) {
        // The id is erased only when the map holds this very sub-object under it, so an entry that
        // belongs to another object with the same id survives.
        auto it = m_idMap.find(sub->GetId());
        if (it != m_idMap.end() && it->second.Get() == sub)
            m_idMap.erase(it);
        if (sub->IsSelected())
            selectionTouched = true;
    }
    // From here on Contains answers false, so a nested call to remove the same object returns
    // without touching the entries again.
    object->SetDatabaseState(ObjectDatabaseState_Deleted);
    auto* entry = static_cast<ListEntry*>(object->GetDocumentEntry());
    m_objects.erase(entry->position);
    delete entry;
    object->SetDocumentEntry(nullptr);

    if (!g_ShuttingDown)
        GetUndoManager().RecordRemoved(object);
    IncrementDatabaseRevision();
    if (selectionTouched)
        NotifySelectionChanged();
    return true;
}

void GeometryDatabase::DeleteAll() {
    // The loop ends only because every listed object passes Contains, so that each RemoveObject
    // shortens the list. Nothing else may clear the state or the entry of a listed object.
    while (!m_objects.empty()) {
        CComClassPtr<GeomObjectBase> first = m_objects.front();
        RemoveObject(first.Get());
    }
    // The retained model belongs to the process's document, not to documents made aside.
    const DocumentServices& services = GetDocumentServices();
    if (this == g_database && services.clearRetained3dmModel)
        services.clearRetained3dmModel();
    ClearTransformProxies();
}

// DeleteAll records each removal for undo, so tracking is cleared on both sides of it: first what
// was tracked before, then the removals just recorded. The removals also raise the revision, so a
// document that had objects counts as modified until SetCurrentFile marks it as saved.
void GeometryDatabase::BeginNewDocument() {
    UndoManager& undo = GetUndoManager();
    undo.ClearTracking();
    DeleteAll();
    undo.ClearTracking();
    undo.Clear();
    if (this == g_database)
        ClearBackgroundImages();
}

double GeometryDatabase::GetMaxObjectTolerance() const {
    static std::uint64_t cachedRevision = 0;
    static double cachedValue = 0;
    std::uint64_t revision = GetDatabaseRevision();
    // The largest tolerance is worked out once per revision and then reused. Only B-reps and
    // meshes with a valid box count; with neither, the result is 0.
    if (cachedRevision != revision) {
        double tolerance = 0;
        for (const CComClassPtr<GeomObjectBase>& object : m_breps)
            if (const BRep* brep = AsBRep(object.Get()))
                tolerance = std::max(tolerance, brep->GetSizeTolerance());
        for (const CComClassPtr<GeomObjectBase>& object : m_meshes) {
            BoundingBox3d box;
            if (object->GetBoundingBox(&box) && box.valid)
                tolerance = std::max(tolerance, box.GetTolerance(false));
        }
        cachedRevision = revision;
        cachedValue = tolerance;
    }
    return cachedValue;
}

void GeometryDatabase::RemoveConstructionLinesNewerThan(std::uint64_t revision) {
    const DocumentServices& services = GetDocumentServices();
    // Works on a copy, because RemoveObject erases from m_constructionLines during the loop.
    std::vector<CComClassPtr<GeomObjectBase>> lines(m_constructionLines.begin(), m_constructionLines.end());
    for (const CComClassPtr<GeomObjectBase>& object : lines) {
        ConstructionLine* line = AsConstructionLine(object.Get());
        if (!line || !line->IsTemporary())
            continue;
        // Revision 0 sets no limit and removes all temporary lines. With 10, a line stamped 10
        // stays and one stamped 11 goes.
        if (revision != 0 && line->GetDatabaseRevision() <= revision)
            continue;
        // The remembered id is reset before its line goes, so that it does not name a removed
        // object.
        if (services.getRememberedConstructionLineId && services.resetRememberedConstructionLineId &&
            services.getRememberedConstructionLineId() == line->GetId())
            services.resetRememberedConstructionLineId();
        RemoveObject(line);
    }
    ClearTransformProxies();
}

void GeometryDatabase::SetCurrentFile(platform::WStringView name, std::int32_t kind) {
    // A template counts as no file: the name stays empty, so it is not added to the recent files
    // and the document is shown as unnamed.
    platform::WString file = kind == CurrentFile_Template ? platform::WString() : platform::WString(name);
    const DocumentServices& services = GetDocumentServices();
    if (!file.empty() && services.addRecentFile)
        services.addRecentFile(file, kind);
    m_readOnly = kind == CurrentFile_ReadOnly;
    // Marks the present state as saved. This has to come before UpdateChangedFlag, which compares
    // against it.
    m_savedRevision = GetDatabaseRevision();
    if (file != m_currentFileName) {
        m_currentFileName = file;
        if (services.updateTitle)
            services.updateTitle(core::GetFileFileName(m_currentFileName));
        FirePropertyChanged(GeometryDatabaseNotice_CurrentFileName);
        FirePropertyChanged(GeometryDatabaseNotice_CurrentFileNameDir);
    }
    UpdateChangedFlag();
}

// The number only grows, so undoing a change by hand does not bring back the unmodified state:
// saved at 20, an object added and removed again gives 22, which still counts as modified.
bool GeometryDatabase::IsModified() const {
    return GetDatabaseRevision() > m_savedRevision;
}

// IsModified is worked out live, while m_currentFileChanged is the value last announced. The
// notice goes out only when the two differ.
void GeometryDatabase::UpdateChangedFlag() {
    bool changed = IsModified();
    if (changed == m_currentFileChanged)
        return;
    m_currentFileChanged = changed;
    FirePropertyChanged(GeometryDatabaseNotice_CurrentFileChanged);
}

// However many changes came before the timer fired, they lead to one round of updates. The
// revision is remembered before the hooks run, so a change made by a hook is still seen as new the
// next time.
void GeometryDatabase::OnChangeTimer() {
    std::uint64_t revision = GetDatabaseRevision();
    if (revision == m_lastNoticedRevision)
        return;
    m_lastNoticedRevision = revision;
    ++m_changeNotices;
    const DocumentServices& services = GetDocumentServices();
    if (services.updateSceneBrowser)
        services.updateSceneBrowser();
    UpdateChangedFlag();
}

bool GeometryDatabase::IsFeetAndInchesDisplay() const {
    return (m_units == UnitSystem_Inches || m_units == UnitSystem_Feet) &&
           m_distanceDisplay == DistanceDisplay_FeetInches;
}

// Sets the units without scaling any object; put_Units goes through ChangeUnitSystem instead.
// Whether feet and inches are shown depends on both values, so it is compared before and after:
// leaving inches for a system other than feet turns it off even though the distance display stays
// the same.
void GeometryDatabase::SetUnits(std::int32_t units, std::int32_t distanceDisplay) {
    bool feetInchesBefore = IsFeetAndInchesDisplay();
    const DocumentServices& services = GetDocumentServices();
    bool unitsChanged = units != m_units;
    if (unitsChanged) {
        m_units = units;
        FirePropertyChanged(GeometryDatabaseNotice_Units);
        if (services.updateUnitLabels)
            services.updateUnitLabels();
    }
    if (distanceDisplay != m_distanceDisplay) {
        m_distanceDisplay = distanceDisplay;
        FirePropertyChanged(GeometryDatabaseNotice_DistanceDisplay);
    }
    bool feetInchesChanged = IsFeetAndInchesDisplay() != feetInchesBefore;
    if (feetInchesChanged)
        FirePropertyChanged(GeometryDatabaseNotice_IsFeetAndInchesDisplay);
    if ((unitsChanged || feetInchesChanged) && services.updatePropertiesPanelForSelection)
        services.updatePropertiesPanelForSelection();
}

void GeometryDatabase::LoadSettings() {
    const core::SettingsFile& ini = core::GetSettingsFile();
    platform::WString text;
    if (ini.ReadString(u"Units", u"Unit system", text) && !text.empty()) {
        // This one name stands for two settings, the unit system and the distance display. A
        // separate distance display entry is read afterwards and so wins over it.
        if (platform::EqualsNoCase(text, u"Feet & Inches")) {
            m_units = m_defaultUnits = UnitSystem_Feet;
            m_distanceDisplay = m_defaultDistanceDisplay = DistanceDisplay_FeetInches;
        } else {
            m_units = m_defaultUnits = ParseUnitSystemName(text);
        }
    }
    if (ini.ReadString(u"Units", u"Distance display", text) && !text.empty())
        m_distanceDisplay = m_defaultDistanceDisplay = ParseDistanceDisplayName(text);
    ini.ReadBool(u"Units", u"ScaleOnUnitChange", m_scaleOnUnitChange);
    ini.ReadBool(u"Units", u"ScaleOnImportDifferentUnits", m_scaleOnImportDifferentUnits);
    if (ini.ReadString(u"Settings", u"Startup template", text) && !text.empty())
        m_startupTemplate = text;
    ini.ReadInt(u"Transform", u"ProxyGenerationNumFaces", m_proxyGenerationNumFaces);
    ini.ReadBool(u"Styles", u"GeneratedObjectsInheritStyle", m_generatedObjectsInheritStyle);
    ini.ReadBool(u"Styles", u"DisableSubObjectStyles", m_disableSubObjectStyles);
}

// Writes the default units and display, not those of the open document, so working in other units
// does not change what the next start loads.
void GeometryDatabase::SaveSettings() const {
    const core::SettingsFile& ini = core::GetSettingsFile();
    ini.WriteString(u"Units", u"Unit system", GetUnitSystemName(m_defaultUnits));
    ini.WriteString(u"Units", u"Distance display", GetDistanceDisplayName(m_defaultDistanceDisplay));
    ini.WriteBool(u"Units", u"ScaleOnUnitChange", m_scaleOnUnitChange);
    ini.WriteBool(u"Units", u"ScaleOnImportDifferentUnits", m_scaleOnImportDifferentUnits);
    ini.WriteString(u"Settings", u"Startup template", m_startupTemplate);
    ini.WriteInt(u"Transform", u"ProxyGenerationNumFaces", m_proxyGenerationNumFaces);
    ini.WriteBool(u"Styles", u"GeneratedObjectsInheritStyle", m_generatedObjectsInheritStyle);
    ini.WriteBool(u"Styles", u"DisableSubObjectStyles", m_disableSubObjectStyles);
}

GeometryDatabase* GetGeometryDatabase() {
    // Never destroyed: objects and undo records that outlive static destruction still find it.
    static GeometryDatabase* database = [] {
        // Detach gives up the smart pointer's reference without releasing it, which keeps the
        // database alive for good. Nothing run by the constructor may call GetGeometryDatabase,
        // since entering a static's initialisation again is undefined behaviour.
        GeometryDatabase* made = MakeCom<GeometryDatabase>().Detach();
        g_database = made;
        InstallStyleServices(made);
        SetGeometryRevisionSource(&GetDatabaseRevision);
        return made;
    }();
    return database;
}

// Scripting members.

std::vector<GeomObjectBase*> GetListedObjects(IVynObjectList* list) {
    // The pointers carry no references, so the list or another owner must keep the objects alive
    // while they are used. Items that cannot be fetched are skipped, so positions in the result
    // need not match those in the list.
    std::vector<GeomObjectBase*> objects;
    std::int32_t count = 0;
    if (!list || FAILED(list->get_length(&count)))
        return objects;
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeomObject> item;
        if (SUCCEEDED(list->item(i, &item)))
            if (GeomObjectBase* object = GetGeomObjectBaseOf(item.Get()))
                objects.push_back(object);
    }
    return objects;
}

HRESULT GeometryDatabase::get_revision(std::int64_t* revision) {
    if (!revision)
        return E_POINTER;
    *revision = static_cast<std::int64_t>(GetDatabaseRevision());
    return S_OK;
}

HRESULT GeometryDatabase::get_tolerance(double* tolerance) {
    if (!tolerance)
        return E_POINTER;
    *tolerance = GetGeometryTolerance();
    return S_OK;
}

HRESULT GeometryDatabase::get_currentFileName(BSTR* name) {
    return ReturnText(m_currentFileName, name);
}

HRESULT GeometryDatabase::get_currentFileNameDir(BSTR* directory) {
    if (!directory)
        return E_POINTER;
    if (m_currentFileName.empty()) {
        *directory = nullptr;
        return S_OK;
    }
    return ReturnText(core::GetFileDirectory(m_currentFileName), directory);
}

// Gives the value last announced, so right after a change it can still be false until the change
// timer has run.
HRESULT GeometryDatabase::get_currentFileChanged(VARIANT_BOOL* changed) {
    return ReturnBool(m_currentFileChanged, changed);
}

HRESULT GeometryDatabase::get_startupTemplate(BSTR* name) {
    return ReturnText(m_startupTemplate, name);
}

HRESULT GeometryDatabase::put_startupTemplate(BSTR name) {
    SetNoticed(m_startupTemplate, platform::WString(BStrView(name)), GeometryDatabaseNotice_StartupTemplate);
    return S_OK;
}

HRESULT GeometryDatabase::deleteAll() {
    DeleteAll();
    return S_OK;
}

// Empty text is an error, but text that is no GUID, or an id that is not found, gives S_OK with a
// null object. A found object is returned with a reference that the caller must release.
HRESULT GeometryDatabase::findObject(BSTR id, IVynGeomObject** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    platform::WStringView text = BStrView(id);
    if (text.empty())
        return E_INVALIDARG;
    std::optional<GUID> guid = ParseGuid(text);
    if (!guid)
        return S_OK;
    if (GeomObjectBase* found = FindObjectById(*guid))
        if (IVynGeomObject* iface = ToIVynGeomObject(found)) {
            iface->AddRef();
            *object = iface;
        }
    return S_OK;
}

HRESULT GeometryDatabase::addObject(IVynGeomObject* object) {
    if (!object)
        return E_FAIL;
    // The result of AddObject is not passed on: an object it refuses, such as one already in the
    // document, still gives S_OK.
    AddObject(GetGeomObjectBaseOf(object));
    return S_OK;
}

HRESULT GeometryDatabase::removeObject(IVynGeomObject* object) {
    if (!object)
        return E_FAIL;
    RemoveObject(GetGeomObjectBaseOf(object));
    return S_OK;
}

HRESULT GeometryDatabase::get_Units(BSTR* name) {
    return ReturnText(GetUnitSystemName(m_units), name);
}

HRESULT GeometryDatabase::put_Units(BSTR name) {
    platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    std::int32_t code = ParseUnitSystemName(text);
    if (code != m_units && !ChangeUnitSystem(m_units, code))
        return E_FAIL; // an object could not be scaled
    return S_OK;
}

HRESULT GeometryDatabase::get_defaultUnits(BSTR* name) {
    return ReturnText(GetUnitSystemName(m_defaultUnits), name);
}

HRESULT GeometryDatabase::put_defaultUnits(BSTR name) {
    platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    // Changes only the default; the units of the open document stay as they are.
    SetNoticed(m_defaultUnits, ParseUnitSystemName(text), GeometryDatabaseNotice_DefaultUnits);
    return S_OK;
}

HRESULT GeometryDatabase::get_distanceDisplay(BSTR* name) {
    return ReturnText(GetDistanceDisplayName(m_distanceDisplay), name);
}

HRESULT GeometryDatabase::put_distanceDisplay(BSTR name) {
    platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    // Passes the present units through SetUnits, so that the notice for the feet and inches
    // display goes out when that changes too.
    SetUnits(m_units, ParseDistanceDisplayName(text));
    return S_OK;
}

HRESULT GeometryDatabase::get_defaultDistanceDisplay(BSTR* name) {
    return ReturnText(GetDistanceDisplayName(m_defaultDistanceDisplay), name);
}

HRESULT GeometryDatabase::put_defaultDistanceDisplay(BSTR name) {
    platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    SetNoticed(m_defaultDistanceDisplay, ParseDistanceDisplayName(text),
               GeometryDatabaseNotice_DefaultDistanceDisplay);
    return S_OK;
}

HRESULT GeometryDatabase::get_isFeetAndInchesDisplay(VARIANT_BOOL* value) {
    return ReturnBool(IsFeetAndInchesDisplay(), value);
}

HRESULT GeometryDatabase::get_scaleOnUnitChange(VARIANT_BOOL* value) {
    return ReturnBool(m_scaleOnUnitChange, value);
}

HRESULT GeometryDatabase::put_scaleOnUnitChange(VARIANT_BOOL value) {
    // VARIANT_TRUE is -1, so the value is compared with 0 and any other number counts as true.
    SetNoticed(m_scaleOnUnitChange, value != 0, GeometryDatabaseNotice_ScaleOnUnitChange);
    return S_OK;
}

HRESULT GeometryDatabase::get_scaleOnImportDifferentUnits(VARIANT_BOOL* value) {
    return ReturnBool(m_scaleOnImportDifferentUnits, value);
}

HRESULT GeometryDatabase::put_scaleOnImportDifferentUnits(VARIANT_BOOL value) {
    SetNoticed(m_scaleOnImportDifferentUnits, value != 0, GeometryDatabaseNotice_ScaleOnImportDifferentUnits);
    return S_OK;
}

HRESULT GeometryDatabase::get_unitsShortLabel(BSTR* label) {
    platform::WString text;
    GetUnitLabel(m_units, text);
    return ReturnText(text, label);
}

HRESULT GeometryDatabase::get_generatedObjectsInheritStyle(VARIANT_BOOL* value) {
    return ReturnBool(m_generatedObjectsInheritStyle, value);
}

HRESULT GeometryDatabase::put_generatedObjectsInheritStyle(VARIANT_BOOL value) {
    bool on = value != 0;
    // Active factories are updated only on a real change, and after the new value is stored, so
    // that they can read it.
    if (on != m_generatedObjectsInheritStyle) {
        m_generatedObjectsInheritStyle = on;
        FirePropertyChanged(GeometryDatabaseNotice_GeneratedObjectsInheritStyle);
        const DocumentServices& services = GetDocumentServices();
        if (services.updateActiveFactories)
            services.updateActiveFactories();
    }
    return S_OK;
}
