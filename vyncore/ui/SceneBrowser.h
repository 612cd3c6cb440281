// The scene browser: a tree list that groups the document's objects by name, by type and by style, shows
// whether each group's objects are visible and locked, and hides, shows, locks, selects and restyles them
// from there. The rows are computed here and handed to the page's "SceneBrowser" behaviour in one call per
// rebuild (a JSON text); the page draws them as vyn:SceneBrowserItem rows and sends clicks back as actions
// through the behaviour host's service "sceneBrowser".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com/Dispatch.h"
#include "platform/Text.h"

class GeomObjectBase;

// State bits of a row: the union over the objects it stands for.
enum SceneBrowserState : std::int32_t {
    SceneBrowserState_HiddenUnlocked = 1,
    SceneBrowserState_VisibleUnlocked = 2,
    SceneBrowserState_HiddenLocked = 4,
    SceneBrowserState_VisibleLocked = 8,
};

// Type rows: index group * 7 + type; group 0 all objects, 1 selected, 2 unselected.
enum SceneBrowserType : std::int32_t {
    SceneBrowserType_Curves = 0,
    SceneBrowserType_Surfaces = 1,
    SceneBrowserType_Solids = 2,
    SceneBrowserType_Edges = 3,
    SceneBrowserType_Faces = 4,
    SceneBrowserType_Points = 5,
    SceneBrowserType_All = 6,
    SceneBrowserType_Count = 7,
};

// What a row stands for.
struct SceneBrowserRowKey {
    enum Kind { Name, Type, Style } kind = Name;
    platform::WString name; // Name rows
    std::int32_t index = 0; // Type rows: the type; Style rows: the style
    std::int32_t group = 0; // Type rows
};

enum class SceneBrowserAction { Hide, Show, Lock, Unlock };

// The images of a row's state icons (without folder), in drawing order: the lock image, then the
// visibility image; each may be empty.
struct SceneBrowserIcons {
    std::u16string lock, visibility;
};
SceneBrowserIcons SceneBrowserIconsForState(std::int32_t state);

// The type index of an object for the Types section; -1 for none but "All objects".
std::int32_t SceneBrowserTypeOf(const GeomObjectBase* object);
// The state bit of one object (hidden and locked through its owner B-rep too).
std::int32_t SceneBrowserStateOf(const GeomObjectBase* object);
// Objects the browser counts: in the document, not a curve segment, not a preview, not a temporary
// construction line.
bool IsCountedBySceneBrowser(const GeomObjectBase* object);
bool SceneBrowserRowMatches(const SceneBrowserRowKey& key, const GeomObjectBase* object);

// The action of a click on a row's icons: Hide or Show, with Ctrl Lock or Unlock.
SceneBrowserAction SceneBrowserIconAction(std::int32_t state, bool ctrl);
// Applies the action to the row's objects (with only: to them, and the opposite to every other object);
// true when anything changed.
bool ApplySceneBrowserVisibility(const SceneBrowserRowKey& key, SceneBrowserAction action, bool only);
// Selects the row's objects (Ctrl: deselects; right button: selects them and deselects the rest);
// true when anything changed.
bool SelectSceneBrowserMatching(const SceneBrowserRowKey& key, bool ctrl, bool skipHidden, bool right);
// A click on a style row's swatch.
void ClickSceneBrowserSwatch(std::int32_t style, std::int32_t state, bool right, bool ctrl, bool shift);

// One browser of one page.
class SceneBrowser {
public:
    explicit SceneBrowser(bool inlineBrowser) : m_inline(inlineBrowser) {}

    // The page behaviour the rows go to (its method "applyModel" takes the JSON text); null detaches.
    void Attach(IDispatch* page);
    IDispatch* GetPage() const { return m_page.Get(); }
    bool IsInline() const { return m_inline; }
    // Computes the rows; hands them to the page when they differ from what it shows. False when there is
    // no page.
    bool Build();
    // Forgets the rows and empties the page.
    void Clear();
    // The rows as the page gets them (made by Build).
    const std::string& GetModel() const { return m_model; }
    std::uint64_t GetPageCalls() const { return m_pageCalls; }

    // A click on a cell of a row: cell 1 icons, 2 swatch, 4 name; button 0 left, 2 right.
    void OnCellClick(const std::string& rowId, int cell, int button, bool ctrl, bool shift);
    // The left button went over the icons of another row while down: the same action there, within 5 s.
    void OnIconDrag(const std::string& rowId);
    // The key of a row id; false for an unknown id.
    bool FindRow(const std::string& rowId, SceneBrowserRowKey& key, std::int32_t& state) const;

private:
    std::string MakeModel();

    bool m_inline;
    ComPtr<IDispatch> m_page;
    std::string m_model;
    std::uint64_t m_pageCalls = 0;
    // The Objects rows in name order (case-insensitive), each in the form first met.
    std::vector<platform::WString> m_names;
    std::vector<std::int32_t> m_nameStates, m_typeStates, m_styleStates;
    // The icon action being dragged: while the left button stays down on the icons.
    bool m_dragging = false;
    SceneBrowserAction m_dragAction = SceneBrowserAction::Hide;
    std::uint64_t m_dragTime = 0;
};

// The browser in use: the inline one when the UI setting "SceneBrowserPosition" is "Inside", else the
// browser-pane one (either may be null).
SceneBrowser* GetSceneBrowserPane();
SceneBrowser* GetSceneBrowser(bool inlineBrowser);
// Rebuilds the browser in use (nothing while shutting down).
void UpdateSceneBrowser();
// Installs the document's and the UI object's entries and the pages' service "sceneBrowser".
void InstallSceneBrowser();
