// The document: every geometry object the user sees, their ids, lists by kind, the 64-bit revision that
// counts every change, the deferred change notice, the current file with its changed state, units and
// the document's settings in vyn.ini. One instance lives for the whole program (GetGeometryDatabase);
// scripts reach it through IVynGeometryDatabase.
//
// Adding and removing objects, outside the undo machinery:
//     GetGeometryDatabase()->AddObject(object);     // ids are kept unless they clash
//     GetGeometryDatabase()->RemoveObject(object);
// Inside a command both are tracked for undo (UndoManager.h).
//
// Swapping in a document read from a file (read everything first, then):
//     database->BeginNewDocument();                 // empties it, clears undo; the revision keeps growing
//     for (object : read) database->AddObject(object);
//     database->SetCurrentFile(path, CurrentFile_Normal);   // the saved revision: not changed yet
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "com/Guid.h"
#include "com/PropertyNotify.h"
#include "document/DeferredTimer.h"
#include "document/ObjectIterator.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/CComClassPtr.h"
#include "objectmodel/GeometryDatabaseInterfaces.h"
#include "platform/Text.h"

class BackgroundImage;
class GeomObjectBase;
class DisplayGeometryVisitor;
struct ViewCamera;

// The document's 64-bit revision counter: it only increases over the program's life, across new and
// opened documents.
std::uint64_t GetDatabaseRevision();
// The one way to record a change of the document; starts the deferred change notice.
void IncrementDatabaseRevision();
// Keeps the viewports' hit-test cache made at the revision valid.
void PreserveCachedGeometryCalculations(std::uint64_t revision);

// Tells the active point picker that its cached snap candidates are out of date.
void ClearActivePointPickerSnapCache();
// Number of ClearActivePointPickerSnapCache calls so far (for code that watches the notice).
std::uint64_t GetPointPickerSnapCacheClears();

// The fixed model tolerance, 0.001.
double GetGeometryTolerance();

// Property-change dispids the document sends.
enum GeometryDatabaseNotice : DISPID {
    GeometryDatabaseNotice_CurrentFileName = 3,
    GeometryDatabaseNotice_CurrentFileNameDir = 4,
    GeometryDatabaseNotice_CurrentFileChanged = 5,
    GeometryDatabaseNotice_StartupTemplate = 6,
    GeometryDatabaseNotice_Units = 45,
    GeometryDatabaseNotice_DefaultUnits = 46,
    GeometryDatabaseNotice_DistanceDisplay = 47,
    GeometryDatabaseNotice_DefaultDistanceDisplay = 48,
    GeometryDatabaseNotice_IsFeetAndInchesDisplay = 49,
    GeometryDatabaseNotice_ScaleOnUnitChange = 50,
    GeometryDatabaseNotice_ScaleOnImportDifferentUnits = 51,
    GeometryDatabaseNotice_GeneratedObjectsInheritStyle = 56,
};

// Kinds of GeometryDatabase::SetCurrentFile.
enum CurrentFile_Type : std::int32_t {
    CurrentFile_Normal = 0,
    CurrentFile_Template = 1,
    CurrentFile_ReadOnly = 2,
};

// An object shown transformed by a factory's preview.
struct TransformProxy {
    CComClassPtr<GeomObjectBase> object;
    Matrix4d pointMatrix;
    Matrix4d normalMatrix;
    bool selected = false;
};

// Overlay geometry the viewports draw: line overlays (such as the orientation picker's axes) and shapes
// of the viewports' own kinds.
//
// A line overlay is a list of segments with two flag bytes each (the first set: drawn as selected; the
// second set: drawn highlighted). With a length in pixels above 0, each segment is drawn from its start
// along end − start scaled to the model length those pixels cover at the first segment's start in each
// view (SetOverlayWorldLength, in the display); otherwise from start to end.
struct LineOverlaySegment {
    Point3d start;
    Point3d end;
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;
};
struct LineOverlayData {
    std::vector<LineOverlaySegment> segments;
    double lengthPixels = 0;
};
using LineOverlay = std::shared_ptr<const LineOverlayData>;
class ShapeOverlay {
public:
    virtual ~ShapeOverlay() = default;
};

// Kinds handed to a ForEachDrawable visitor besides objects.
enum DrawableItem_Type : std::int32_t {
    DrawableItem_ControlPoint = 1,
    DrawableItem_BackgroundImage = 4,
};

// What ForEachDrawable feeds: control points, then each drawn object's display geometry. Each answer
// false ends the walk.
class DrawableVisitor {
public:
    virtual bool VisitControlPoint(GeomObjectBase* object, std::size_t index, const Point3d& point) = 0;
    // The geometry visitor the object's VisitDisplayGeometry feeds; null skips the object.
    virtual DisplayGeometryVisitor* BeginObject(GeomObjectBase* object) = 0;
    // A background image the view shows (handed out by the background images' walk).
    virtual bool VisitBackgroundImage(BackgroundImage* image) {
        (void)image;
        return true;
    }

protected:
    virtual ~DrawableVisitor() = default;
};

class GeometryDatabase final
    : public MarshalMonitor<VynIDispatchImpl<IVynGeometryDatabase, IExternalConnection>> {
public:
    GeometryDatabase();
    ~GeometryDatabase() override;

    // Objects. AddObject takes a top-level object outside the document: a clashing or null id (its own
    // or a sub-object's) is replaced by a fresh one, an unset style index (-1) becomes the current style,
    // the object is recorded for undo and the revision moves. False (nothing done) for null, a
    // sub-object or an object already in the document.
    bool AddObject(GeomObjectBase* object);
    // Takes a top-level object out of the document and marks it deleted; recorded for undo. False for
    // anything not in the document.
    bool RemoveObject(GeomObjectBase* object);
    // Removes every top-level object in list order (tracked for undo), forgets the retained 3DM model and
    // clears the transform proxies.
    void DeleteAll();
    // The same as DeleteAll.
    void Clear() { DeleteAll(); }
    // Starts a new, opened or imported-into-empty document: DeleteAll without undo tracking, the undo
    // history cleared. The caller then adds the objects and calls SetCurrentFile.
    void BeginNewDocument();

    // A top-level object or sub-object with this id; null for GUID_NULL or when none.
    GeomObjectBase* FindObjectById(const GUID& id) const;
    // A random id that no object of the document has.
    void CreateUniqueId(GUID* id) const;
    // The top-level objects in the order added.
    const DocumentObjectList& GetObjectList() const { return m_objects; }
    std::vector<CComClassPtr<GeomObjectBase>> GetObjects() const;
    bool Contains(const GeomObjectBase* object) const;
    std::size_t GetObjectCount() const { return m_objects.size(); }
    const DocumentObjectList& GetCurves() const { return m_curves; }
    const DocumentObjectList& GetBReps() const { return m_breps; }
    const DocumentObjectList& GetPoints() const { return m_points; }
    const DocumentObjectList& GetConstructionLines() const { return m_constructionLines; }
    const DocumentObjectList& GetMeshes() const { return m_meshes; }
    bool IsEmpty() const;
    // The largest size tolerance of the B-reps; 0 with none. Cached against the revision.
    double GetMaxObjectTolerance() const;
    // Removes temporary construction lines, with a revision other than 0 only those added after it.
    void RemoveConstructionLinesNewerThan(std::uint64_t revision);

    // The current file. Kind 1 (template) clears the name; the saved revision becomes the revision.
    void SetCurrentFile(platform::WStringView name, std::int32_t kind);
    const platform::WString& GetCurrentFileName() const { return m_currentFileName; }
    bool IsReadOnly() const { return m_readOnly; }
    // The revision moved since the last SetCurrentFile.
    bool IsModified() const;
    // The published changed state: IsModified, whether or not the document has a file name, so that a
    // new or imported document that was changed asks to be saved.
    bool IsCurrentFileChanged() const { return m_currentFileChanged; }
    void UpdateChangedFlag();
    std::uint64_t GetSavedRevision() const { return m_savedRevision; }

    // Units (UnitSystem_Type) and distance display (DistanceDisplay_Type).
    std::int32_t GetUnits() const { return m_units; }
    std::int32_t GetDistanceDisplay() const { return m_distanceDisplay; }
    void SetUnits(std::int32_t units, std::int32_t distanceDisplay);
    bool IsFeetAndInchesDisplay() const;
    std::int32_t GetDefaultUnits() const { return m_defaultUnits; }
    std::int32_t GetDefaultDistanceDisplay() const { return m_defaultDistanceDisplay; }
    bool GetScaleOnUnitChange() const { return m_scaleOnUnitChange; }
    void SetScaleOnUnitChange(bool scale) { m_scaleOnUnitChange = scale; }
    bool GetScaleOnImportDifferentUnits() const { return m_scaleOnImportDifferentUnits; }
    const platform::WString& GetStartupTemplate() const { return m_startupTemplate; }
    std::int32_t GetProxyGenerationNumFaces() const { return m_proxyGenerationNumFaces; }
    bool GetGeneratedObjectsInheritStyle() const { return m_generatedObjectsInheritStyle; }
    bool GetDisableSubObjectStyles() const { return m_disableSubObjectStyles; }
    void SetDisableSubObjectStyles(bool disable) { m_disableSubObjectStyles = disable; }
    bool IsSubsetModeActive() const { return m_subsetModeActive; }
    void SetSubsetModeActive(bool active) { m_subsetModeActive = active; }

    // The ini keys: read at construction, written by SaveSettings.
    void LoadSettings();
    void SaveSettings() const;

    // The change notice: runs on the first timer tick 250 ms after the last change; rebuilds the scene
    // browser and publishes the changed state when the revision moved. Counts its rebuilds.
    void OnChangeTimer();
    std::uint64_t GetChangeNoticeCount() const { return m_changeNotices; }
    DeferredTimer& GetChangeTimer() { return *m_changeTimer; }

    // Property-change listeners (the connection point for IPropertyNotifySink).
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }
    void FirePropertyChanged(DISPID dispid) { m_sinks.FireOnChanged(dispid); }

    // Display support.
    // The box of what is shown: objects (point objects only with the flag), shown control points,
    // transform proxies and line overlays; false when nothing gave a box.
    bool ComputeBoundingBox(BoundingBox3d* box, bool includePointObjects, bool selectedOnly) const;
    // The walk for drawing: shown control points, then objects (sub-objects through their owners, except
    // selected sub-objects of unselected owners in selected-only mode). False when the visitor stopped it.
    bool ForEachDrawable(const ViewCamera* view, bool selectedOnly, DrawableVisitor& visitor) const;
    void AddBRepTransformProxy(GeomObjectBase* object, const Matrix4d& pointMatrix,
                               const Matrix4d& normalMatrix, bool selected);
    void AddCurveTransformProxy(GeomObjectBase* object, const Matrix4d& matrix, bool selected);
    void ClearTransformProxies();
    const std::vector<TransformProxy>& GetBRepTransformProxies() const { return m_brepProxies; }
    const std::vector<TransformProxy>& GetCurveTransformProxies() const { return m_curveProxies; }
    void AddLineOverlay(const LineOverlay& overlay);
    void RemoveLineOverlay(const LineOverlay& overlay);
    void AddShapeOverlay(const std::shared_ptr<ShapeOverlay>& overlay);
    void RemoveShapeOverlay(const std::shared_ptr<ShapeOverlay>& overlay);
    const std::vector<LineOverlay>& GetLineOverlays() const { return m_lineOverlays; }
    const std::vector<std::shared_ptr<ShapeOverlay>>& GetShapeOverlays() const { return m_shapeOverlays; }
    // Rebuilds every B-rep's display meshes; running out of memory ends it quietly.
    void ResetBRepDisplayData();

    // IVynGeometryDatabase.
    HRESULT get_revision(std::int64_t* revision) override;
    HRESULT get_tolerance(double* tolerance) override;
    HRESULT get_currentFileName(BSTR* name) override;
    HRESULT get_currentFileNameDir(BSTR* directory) override;
    HRESULT get_currentFileChanged(VARIANT_BOOL* changed) override;
    HRESULT get_startupTemplate(BSTR* name) override;
    HRESULT put_startupTemplate(BSTR name) override;
    HRESULT getOpenFileName(BSTR title, VARIANT_BOOL isTemplate, BSTR* path) override;
    HRESULT getSaveFileName(BSTR defaultName, BSTR* path) override;
    HRESULT deleteAll() override;
    HRESULT fileNew(VARIANT_BOOL noQuerySaveChanges) override;
    HRESULT open(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) override;
    HRESULT openTemplate(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) override;
    HRESULT save(VARIANT_BOOL* done) override;
    HRESULT saveAs(BSTR name, Variant options, VARIANT_BOOL* done) override;
    HRESULT incrementalSave(VARIANT_BOOL* done) override;
    HRESULT fileImport(BSTR name, VARIANT_BOOL doOrientation, VARIANT_BOOL* done) override;
    HRESULT fileExport(BSTR name, Variant options, VARIANT_BOOL* done) override;
    HRESULT copyToClipboard(IVynObjectList* objects, IDispatch* origin) override;
    HRESULT copyToClipboardCommand(IVynObjectList* objects, IDispatch* origin) override;
    HRESULT pasteFromClipboard(VARIANT_BOOL doOrientation) override;
    HRESULT findObject(BSTR id, IVynGeomObject** object) override;
    HRESULT addObject(IVynGeomObject* object) override;
    HRESULT addObjects(IVynObjectList* objects) override;
    HRESULT removeObject(IVynGeomObject* object) override;
    HRESULT removeObjects(IVynObjectList* objects) override;
    HRESULT getObjects(IVynObjectList** list) override;
    HRESULT getSelectedObjects(IVynObjectList** list) override;
    HRESULT createObjectList(IVynObjectList** list) override;
    HRESULT sortCurves(IVynObjectList* curves) override;
    HRESULT calculateCurveOrientations(IVynObjectList* curves, IVynList** orientations) override;
    HRESULT showPoints(VARIANT_BOOL* changed) override;
    HRESULT hide(Variant unused) override;
    HRESULT isolate() override;
    HRESULT showSubset() override;
    HRESULT selectAll() override;
    HRESULT lock() override;
    HRESULT isolateLock() override;
    HRESULT unlockSubset() override;
    HRESULT deselectAll() override;
    HRESULT invertSelection() override;
    HRESULT selectVisible() override;
    HRESULT selectNamed(BSTR name) override;
    HRESULT selectLastCreated(VARIANT_BOOL deselectOthers) override;
    HRESULT selectLoop() override;
    HRESULT get_Units(BSTR* name) override;
    HRESULT put_Units(BSTR name) override;
    HRESULT get_defaultUnits(BSTR* name) override;
    HRESULT put_defaultUnits(BSTR name) override;
    HRESULT get_distanceDisplay(BSTR* name) override;
    HRESULT put_distanceDisplay(BSTR name) override;
    HRESULT get_defaultDistanceDisplay(BSTR* name) override;
    HRESULT put_defaultDistanceDisplay(BSTR name) override;
    HRESULT get_isFeetAndInchesDisplay(VARIANT_BOOL* value) override;
    HRESULT get_scaleOnUnitChange(VARIANT_BOOL* value) override;
    HRESULT put_scaleOnUnitChange(VARIANT_BOOL value) override;
    HRESULT get_scaleOnImportDifferentUnits(VARIANT_BOOL* value) override;
    HRESULT put_scaleOnImportDifferentUnits(VARIANT_BOOL value) override;
    HRESULT get_unitsShortLabel(BSTR* label) override;
    HRESULT getObjectStyles(IVynList** styles) override;
    HRESULT addStyle(IDispatch** style) override;
    HRESULT findStyle(BSTR name, VARIANT_BOOL createIfNotFound, IDispatch** style) override;
    HRESULT get_generatedObjectsInheritStyle(VARIANT_BOOL* value) override;
    HRESULT put_generatedObjectsInheritStyle(VARIANT_BOOL value) override;
    HRESULT styleEditorOpened() override;
    HRESULT styleEditorClosed() override;
    HRESULT addDefaultStyles() override;

private:
    struct ListEntry;
    // Stores the value and sends the notice when it differs.
    template <class T> void SetNoticed(T& field, T value, DISPID notice) {
        if (field == value)
            return;
        field = value;
        FirePropertyChanged(notice);
    }
    void EnterId(GeomObjectBase* object, bool* selectionTouched);
    DocumentObjectList* KindListOf(GeomObjectBase* object);
    DocumentObjectList::iterator Append(DocumentObjectList& list, GeomObjectBase* object, bool kindList);

    std::unique_ptr<DeferredTimer> m_changeTimer;
    DocumentObjectList m_objects;
    std::map<GUID, CComClassPtr<GeomObjectBase>> m_idMap;
    DocumentObjectList m_curves;
    DocumentObjectList m_constructionLines;
    DocumentObjectList m_points;
    DocumentObjectList m_breps;
    DocumentObjectList m_meshes;
    std::vector<TransformProxy> m_brepProxies;
    std::vector<TransformProxy> m_curveProxies;
    std::vector<LineOverlay> m_lineOverlays;
    std::vector<std::shared_ptr<ShapeOverlay>> m_shapeOverlays;
    std::uint64_t m_savedRevision;
    platform::WString m_currentFileName;
    bool m_readOnly = false;
    bool m_currentFileChanged = false;
    std::int32_t m_units = 1;
    std::int32_t m_defaultUnits = 1;
    std::int32_t m_distanceDisplay = 0;
    std::int32_t m_defaultDistanceDisplay = 0;
    bool m_scaleOnUnitChange = true;
    bool m_scaleOnImportDifferentUnits = true;
    platform::WString m_startupTemplate;
    std::int32_t m_proxyGenerationNumFaces = 50;
    bool m_subsetModeActive = false;
    bool m_generatedObjectsInheritStyle = true;
    bool m_disableSubObjectStyles = false;
    PropertyNotifySinks m_sinks;
    std::uint64_t m_lastNoticedRevision = 0;
    std::uint64_t m_changeNotices = 0;
};

// The objects of a script list that belong to this process, in list order.
std::vector<GeomObjectBase*> GetListedObjects(IVynObjectList* list);

// The document of this process (made on first use, kept for the program's life). Making it installs the
// document's revision as the viewports' change counter and the style table's seams to the document.
GeometryDatabase* GetGeometryDatabase();
// A new random id.
GUID CreateObjectId();
