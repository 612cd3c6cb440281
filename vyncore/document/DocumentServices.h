// What the document asks of its neighbours: the scene browser, the properties panel, the main window,
// the factory engine, the viewports, the drawing aids, the background images, the selection, the 3DM
// reader and the part placement. Each neighbour installs its entry when it starts; an entry left empty does
// nothing (or answers the stated default), so the document works alone in tests and in the compute process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "com/Guid.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class BoundingBox3d;
class DrawableVisitor;
class GeomObjectBase;
struct ViewCamera;

// A style as importers hand it over: its name and colour 0xRRGGBB.
struct DocumentStyle {
    platform::WString name;
    std::uint32_t color = 0;
};

// Merges the styles into the style table as pasted styles (MergePastedStyles): equal styles are reused,
// others appended; the objects' style indices (into the given styles) follow.
void MergeDocumentStyles(const std::vector<DocumentStyle>& styles,
                         const std::vector<CComClassPtr<GeomObjectBase>>& objects);

// A view as a file stores it: its construction plane, camera point, unit direction and up, the point it
// looks at (when stored), the projection, the view size (the smaller dimension's extent: in model units
// for a parallel view, at unit distance for a perspective one) and whether it was maximised. For saving,
// kind tells which viewport it is (ViewportKind: 0 top, 1 front, 2 right, 3 3D).
struct FileView {
    ParamPlane cplane;
    Point3d location, direction, up;
    Point3d target;
    bool hasTarget = false;
    bool perspective = false;
    double size = 0;
    bool maximized = false;
    int kind = 3;
    bool reversed = false;
    int width = 0, height = 0; // the window's client size, when known
};

struct DocumentServices {
    // Rebuilds the scene browser (after the quiet period of a burst of changes).
    std::function<void()> updateSceneBrowser;
    std::function<void()> updatePropertiesPanelForSelection;
    // The unit labels of the UI controls.
    std::function<void()> updateUnitLabels;
    // The recent-file list of the UI object (name, kind 0 normal, 1 template, 2 read-only).
    std::function<void(platform::WStringView name, std::int32_t kind)> addRecentFile;
    // Makes the settings object exist, so that the import, export and file-dialog options hold what
    // vyn.ini says before they are read.
    std::function<void()> ensureImportExportSettings;
    // The main window's title from the current file's name part.
    std::function<void(platform::WStringView fileName)> updateTitle;
    // True while the change notice must wait for the factory engine: factories are live and the wait
    // manager's current object is not a finished waitable of kind 3. Default false.
    std::function<bool()> factoriesHoldChangeNotice;
    // Live factories update with the new style-inheritance rule.
    std::function<void()> updateActiveFactories;
    // Keeps the viewports' hit-test cache made at the revision valid.
    std::function<void(std::uint64_t revision)> preserveHitTestMap;
    // The id the drawing aids remember for their construction line; removing that line resets it.
    std::function<GUID()> getRememberedConstructionLineId;
    std::function<void()> resetRememberedConstructionLineId;
    // The viewports take the views of an opened file (the others are reset); the main panel's views as a
    // file stores them; the viewports reset for a new or opened document (ResetMode_Type).
    std::function<void(const std::vector<FileView>& views)> applyFileViews;
    std::function<std::vector<FileView>()> collectFileViews;
    std::function<void(int mode)> resetViewports;
    // Forgets what an opened 3DM file held that the document does not represent.
    std::function<void()> clearRetained3dmModel;
    // The construction plane; default the world frame.
    std::function<ParamPlane()> getConstructionPlane;
    // The background images: whether there are any, the boxes of those not hidden (added to the box), and
    // the walk over those a view draws (false when the visitor stopped it).
    std::function<bool()> hasBackgroundImages;
    std::function<void(BoundingBox3d& box)> addBackgroundImageBoxes;
    std::function<bool(const ViewCamera* view, DrawableVisitor& visitor)> visitBackgroundImages;

    // The selection operations behind the document's script members; empty ones answer E_NOTIMPL.
    std::function<void()> selectAll;
    std::function<void()> deselectAll;
    std::function<void()> invertSelection;
    std::function<void()> selectVisible;
    std::function<void(platform::WStringView name)> selectObjectsByName;
    std::function<void()> selectLastCreated;
    std::function<void()> selectLoop;

    // Clears selection and highlights; true when anything changed (the viewports then redraw).
    std::function<bool()> clearSelectionAndHighlights;

    // Merging imported styles into the table (MergeDocumentStyles does it; the clipboard's paste merges
    // through the style table itself).
    std::function<void(const std::vector<DocumentStyle>& styles,
                       const std::vector<CComClassPtr<GeomObjectBase>>& objects)>
        mergePastedStyles;

    // Reads a 3DM archive in memory in import mode: the objects are added to the document and appended
    // to the vector, the plane receives the model's construction plane. False when nothing was read.
    // Empty: the program's 3DM reader (Read3dmMemory).
    std::function<bool(const void* block, std::size_t size,
                       std::vector<CComClassPtr<GeomObjectBase>>& objects, ParamPlane& plane)>
        read3dmClip;
    // Tells the user what a file command did not carry over (caption, text): the objects an opened file
    // keeps without showing them, what an import leaves out, what a save cannot write. Empty: the notice
    // goes to the log only.
    std::function<void(platform::WStringView caption, platform::WStringView text)> showFileNotice;
    // Lets the user place pasted or imported objects (style count before, objects, base frame).
    std::function<bool(std::uint32_t styleCount, const std::vector<CComClassPtr<GeomObjectBase>>& objects,
                       const ParamPlane& frame)>
        placeImportedPart;
};

// The process's entries; neighbours fill in theirs.
DocumentServices& GetDocumentServices();
// Runs ensureImportExportSettings when it is set and is not already running.
void EnsureImportExportSettings();
