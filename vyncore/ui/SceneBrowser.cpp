#include "ui/SceneBrowser.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "com/MemberTableDispatch.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/StringsTable.h"
#include "core/WindowsUtilities.h"
#include "display/ViewportManager.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "document/StyleList.h"
#include "document/Styles.h"
#include "document/UndoManager.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/SelectionUndo.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/Clock.h"
#include "ui/BehaviorHost.h"
#include "ui/FlyoutWindow.h"
#include "ui/MainWindow.h"
#include "ui/PropertiesPanel.h"

using platform::WString;
using platform::WStringView;

namespace {

constexpr const char16_t* kSidePaneUrl = u"vyn://ui/SidePane.htm";
constexpr const char16_t* kStylesMenuUrl = u"vyn://ui/SceneBrowserStylesMenu.htm";
constexpr std::uint64_t kDragRepeatMs = 4999;

const char16_t* const kTypeTextIds[SceneBrowserType_Count] = {
    u"Scene browser type Curves",     u"Scene browser type Surfaces", u"Scene browser type Solids",
    u"Scene browser type Edges",      u"Scene browser type Faces",    u"Scene browser type Points",
    u"Scene browser type All objects"};

const WString& Text(const char16_t* id) {
    return core::GetStringsTable().GetText(id);
}

const UISettings* Settings() {
    const UIObject* ui = GetUIObject();
    return ui ? &ui->Settings() : nullptr;
}
bool SubTypesEnabled() {
    const UISettings* s = Settings();
    return s && s->enableSelectionSubTypes;
}

bool EqualNoCase(WStringView a, WStringView b) {
    return platform::CompareNoCase(a, b) == 0;
}

GeomObjectBase* OwnerBRepOf(const GeomObjectBase* object) {
    return IsBRepSubObject(object) ? GetOwnerBRep(object) : nullptr;
}

bool IsHiddenForBrowser(const GeomObjectBase* object) {
    const GeomObjectBase* owner = OwnerBRepOf(object);
    return object->IsHidden() || (owner && owner->IsHidden());
}
bool IsLockedForBrowser(const GeomObjectBase* object) {
    const GeomObjectBase* owner = OwnerBRepOf(object);
    return object->IsLocked() || (owner && owner->IsLocked());
}

std::vector<GeomObjectBase*> CountedObjects() {
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects())
        if (IsCountedBySceneBrowser(object))
            objects.push_back(object);
    return objects;
}

void AppendJsonString(std::string& out, WStringView text) {
    out.push_back('"');
    for (char c : platform::ToUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
                out += buffer;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string HexColour(std::uint32_t rgb) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buffer;
}

// One row of the model: {"id":..,"text":..,"state":..,"lock":..,"vis":..} plus the extra members.
void AppendRow(std::string& out, const std::string& id, WStringView text, std::int32_t state,
               const std::string& extra = {}) {
    const SceneBrowserIcons icons = SceneBrowserIconsForState(state);
    out += "{\"id\":\"" + id + "\",\"text\":";
    AppendJsonString(out, text);
    out += ",\"state\":" + std::to_string(state) + ",\"lock\":";
    AppendJsonString(out, icons.lock);
    out += ",\"vis\":";
    AppendJsonString(out, icons.visibility);
    out += extra + "}";
}

// A change of hidden or locked; a selected object that becomes hidden or locked is deselected.
bool SetVisibility(GeomObjectBase* object, bool hidden, bool locked, bool& deselected) {
    bool changed = false;
    if (object->IsHidden() != hidden) {
        object->SetHidden(hidden);
        changed = true;
    }
    if (object->IsLocked() != locked) {
        object->SetLocked(locked);
        changed = true;
    }
    if ((hidden || locked) && object->IsSelected()) {
        object->SetSelected(false);
        deselected = true;
    }
    return changed;
}

// The state the action leaves an object in, or false when it leaves it alone.
bool TargetState(SceneBrowserAction action, bool only, bool matches, const GeomObjectBase* object,
                 bool& hidden, bool& locked) {
    hidden = object->IsHidden();
    locked = object->IsLocked();
    const bool visibility = action == SceneBrowserAction::Show || action == SceneBrowserAction::Hide;
    if (matches) {
        if (only) {
            hidden = false;
            if (!visibility)
                locked = false;
            return true;
        }
        switch (action) {
        case SceneBrowserAction::Show:
            hidden = false;
            break;
        case SceneBrowserAction::Hide:
            hidden = true;
            break;
        case SceneBrowserAction::Lock:
            hidden = false;
            locked = true;
            break;
        case SceneBrowserAction::Unlock:
            hidden = false;
            locked = false;
            break;
        }
        return true;
    }
    if (!only)
        return false;
    if (visibility)
        hidden = true;
    else
        locked = true;
    return true;
}

bool AnySubObjectMatches(const BRep* brep, const SceneBrowserRowKey& key) {
    for (const Face* face : brep->GetFaces())
        if (SceneBrowserRowMatches(key, face))
            return true;
    for (const Curve* edge : brep->GetEdgeCurves())
        if (SceneBrowserRowMatches(key, edge))
            return true;
    return false;
}

template <class Fn> void ForEachSubObject(BRep* brep, Fn&& fn) {
    for (Face* face : brep->GetFaces())
        fn(face);
    for (Curve* edge : brep->GetEdgeCurves())
        fn(edge);
}

// After a change of visibility or selection: the revision, the views, the snap cache, the notice.
void AfterBrowserChange(bool changed, bool selectionChanged) {
    if (changed) {
        IncrementDatabaseRevision();
        InvalidateViewports();
        ClearActivePointPickerSnapCache();
    }
    if (selectionChanged)
        NotifySelectionChanged();
}

SceneBrowser* g_browsers[2] = {nullptr, nullptr}; // 0 the browser pane's, 1 the inline one

} // namespace

SceneBrowserIcons SceneBrowserIconsForState(std::int32_t state) {
    SceneBrowserIcons icons;
    const bool unlocked = state & (SceneBrowserState_HiddenUnlocked | SceneBrowserState_VisibleUnlocked);
    const bool locked = state & (SceneBrowserState_HiddenLocked | SceneBrowserState_VisibleLocked);
    const bool split = unlocked && locked;
    const bool hl = state & SceneBrowserState_HiddenLocked, vl = state & SceneBrowserState_VisibleLocked;
    if (vl && !hl)
        icons.lock = u"Locked";
    else if (hl && !vl)
        icons.lock = u"LockedHidden";
    else if (hl && vl)
        icons.lock = u"LockedMixed";
    const bool visible = state & SceneBrowserState_VisibleUnlocked;
    const bool hidden = state & SceneBrowserState_HiddenUnlocked;
    if (visible)
        icons.visibility = hidden ? u"VisibleMixed" : u"Visible";
    for (std::u16string* name : {&icons.lock, &icons.visibility})
        if (!name->empty())
            *name += split ? u"Split.png" : u".png";
    return icons;
}

std::int32_t SceneBrowserTypeOf(const GeomObjectBase* object) {
    switch (object->GetKind()) {
    case GeomObject_Curve:
        return HasOwnerBRep(object) ? SceneBrowserType_Edges : SceneBrowserType_Curves;
    case GeomObject_BRep:
        return IsManifoldSolidBRep(static_cast<const BRep*>(object)) ? SceneBrowserType_Solids
                                                                     : SceneBrowserType_Surfaces;
    case GeomObject_Face:
        return SceneBrowserType_Faces;
    case GeomObject_PointObject:
        return SceneBrowserType_Points;
    default:
        return -1;
    }
}

std::int32_t SceneBrowserStateOf(const GeomObjectBase* object) {
    const bool hidden = IsHiddenForBrowser(object);
    if (IsLockedForBrowser(object))
        return hidden ? SceneBrowserState_HiddenLocked : SceneBrowserState_VisibleLocked;
    return hidden ? SceneBrowserState_HiddenUnlocked : SceneBrowserState_VisibleUnlocked;
}

bool IsCountedBySceneBrowser(const GeomObjectBase* object) {
    if (!object || object->GetKind() == GeomObject_CurveSegment || !IsInDatabase(object) ||
        object->TestFlag(GeomObjectFlag_HitTestOff))
        return false;
    if (object->GetKind() == GeomObject_ConstructionLine &&
        static_cast<const ConstructionLine*>(object)->IsTemporary())
        return false;
    return true;
}

bool SceneBrowserRowMatches(const SceneBrowserRowKey& key, const GeomObjectBase* object) {
    switch (key.kind) {
    case SceneBrowserRowKey::Name:
        return !object->GetName().empty() && EqualNoCase(object->GetName(), key.name);
    case SceneBrowserRowKey::Type: {
        const std::int32_t type = SceneBrowserTypeOf(object);
        if (key.index != SceneBrowserType_All && type != key.index)
            return false;
        return key.group == 0 || (key.group == 1) == object->IsSelected();
    }
    case SceneBrowserRowKey::Style:
        return object->GetKind() != GeomObject_BRep && object->GetStyleIndex() == key.index;
    }
    return false;
}

SceneBrowserAction SceneBrowserIconAction(std::int32_t state, bool ctrl) {
    if (ctrl)
        return state & (SceneBrowserState_HiddenLocked | SceneBrowserState_VisibleLocked)
                   ? SceneBrowserAction::Unlock
                   : SceneBrowserAction::Lock;
    return state & (SceneBrowserState_HiddenUnlocked | SceneBrowserState_HiddenLocked)
               ? SceneBrowserAction::Show
               : SceneBrowserAction::Hide;
}

bool ApplySceneBrowserVisibility(const SceneBrowserRowKey& key, SceneBrowserAction action, bool only) {
    ClearSelectionRevisionMark();
    const bool visibility = action == SceneBrowserAction::Show || action == SceneBrowserAction::Hide;
    const std::vector<GeomObjectBase*> objects = CountedObjects();
    std::vector<BRep*> breps;
    for (GeomObjectBase* object : objects)
        if (BRep* brep = AsBRep(object))
            breps.push_back(brep);

    // The wanted state of every object, applied only when something is to change.
    struct Change {
        GeomObjectBase* object;
        bool hidden, locked;
    };
    std::vector<Change> changes;
    bool anyDifferent = false;
    auto plan = [&](GeomObjectBase* object, bool matches) {
        bool hidden = false, locked = false;
        if (!TargetState(action, only, matches, object, hidden, locked))
            return;
        changes.push_back({object, hidden, locked});
        anyDifferent |= hidden != object->IsHidden() || locked != object->IsLocked();
    };
    for (GeomObjectBase* object : objects)
        if (object->GetKind() != GeomObject_BRep)
            plan(object, SceneBrowserRowMatches(key, object));
    for (BRep* brep : breps) {
        // With "only", a B-rep whose faces or edges are the row's stays in sight with them.
        const bool matches = SceneBrowserRowMatches(key, brep) || (only && AnySubObjectMatches(brep, key));
        plan(brep, matches);
    }
    if (only && !anyDifferent) {
        // Asked for what already is: the command turns into its undo.
        changes.clear();
        for (GeomObjectBase* object : objects)
            changes.push_back(
                {object, visibility ? false : object->IsHidden(), visibility ? object->IsLocked() : false});
    }

    bool changed = false, deselected = false;
    std::set<BRep*> wasHiddenOrLocked;
    for (BRep* brep : breps)
        if (brep->IsHidden() || brep->IsLocked())
            wasHiddenOrLocked.insert(brep);
    for (const Change& c : changes)
        changed |= SetVisibility(c.object, c.hidden, c.locked, deselected);

    // B-reps and their faces and edges agree again.
    for (BRep* brep : breps) {
        bool allHidden = true, allLocked = true, any = false;
        ForEachSubObject(brep, [&](GeomObjectBase* sub) {
            any = true;
            allHidden &= sub->IsHidden();
            allLocked &= sub->IsLocked();
        });
        if (any && allHidden && !brep->IsHidden()) {
            brep->SetHidden(true);
            changed = true;
        }
        if (any && allLocked && !brep->IsLocked()) {
            brep->SetLocked(true);
            changed = true;
        }
        if ((action == SceneBrowserAction::Show || action == SceneBrowserAction::Unlock) &&
            wasHiddenOrLocked.count(brep) && !brep->IsHidden() && !brep->IsLocked()) {
            ForEachSubObject(brep, [&](GeomObjectBase* sub) {
                changed |= SetVisibility(sub, false, action == SceneBrowserAction::Show && sub->IsLocked(),
                                         deselected);
            });
        }
        if (brep->IsHidden() || brep->IsLocked()) {
            if (brep->IsSelected()) {
                brep->SetSelected(false);
                deselected = true;
            }
            ForEachSubObject(brep, [&](GeomObjectBase* sub) {
                if (sub->IsSelected()) {
                    sub->SetSelected(false);
                    deselected = true;
                }
            });
        }
    }
    AfterBrowserChange(changed, deselected);
    MarkSelectionRevision();
    return changed;
}

bool SelectSceneBrowserMatching(const SceneBrowserRowKey& key, bool ctrl, bool skipHidden, bool right) {
    ClearSelectionRevisionMark();
    bool changed = false, shown = false;
    const std::vector<GeomObjectBase*> objects = CountedObjects();
    auto apply = [&](GeomObjectBase* object) {
        if (object->TestFlag(GeomObjectFlag_SelectionLock) || IsLockedWithParents(object))
            return;
        const bool hidden = IsHiddenWithParents(object);
        if (hidden && skipHidden)
            return;
        const bool matches = SceneBrowserRowMatches(key, object);
        bool select = object->IsSelected();
        if (right)
            select = matches != ctrl;
        else if (matches)
            select = !ctrl;
        if (select == object->IsSelected())
            return;
        if (select && hidden) {
            object->SetHidden(false);
            if (GeomObjectBase* owner = OwnerBRepOf(object))
                owner->SetHidden(false);
            shown = true;
        }
        object->SetSelected(select);
        changed |= object->IsSelected() == select;
    };
    for (GeomObjectBase* object : objects)
        if (object->GetKind() != GeomObject_BRep)
            apply(object);
    for (GeomObjectBase* object : objects)
        if (BRep* brep = AsBRep(object)) {
            apply(brep);
            if (brep->IsSelected())
                changed |= brep->DeselectSubObjects();
        }
    AfterBrowserChange(changed || shown, changed);
    MarkSelectionRevision();
    return changed || shown;
}

void ClickSceneBrowserSwatch(std::int32_t style, std::int32_t state, bool right, bool ctrl, bool shift) {
    if (style < 0)
        return;
    const std::uint32_t index = static_cast<std::uint32_t>(style);
    bool anySelected = false;
    for (GeomObjectBase* object : AllDocumentObjects())
        anySelected |= object && object->IsSelected();
    if (ctrl && !shift) {
        if (right) {
            SetCurrentStyleIndex(index);
        } else {
            std::uint32_t colour = GetStyleColor(index) & 0xFFFFFF;
            if (core::ShowColorDialog(colour)) {
                StyleVector& styles = GetStyleList().GetStyles();
                if (index < styles.size()) {
                    RecordStyleSnapshot();
                    styles[index]->SetColor(colour & 0xFFFFFF);
                    IncrementDatabaseRevision();
                    InvalidateViewports();
                }
            }
        }
    } else if (shift && !ctrl) {
        if (right)
            SetCurrentStyleIndex(index);
        else
            SetParentStyleOfSelection(index);
    } else if (right || !anySelected) {
        SetCurrentStyleIndex(index);
    } else {
        std::vector<GeomObjectBase*> selected;
        for (GeomObjectBase* object : AllDocumentObjects())
            if (object && object->IsSelected())
                selected.push_back(object);
        RecordObjectStates(selected);
        const bool both = shift && ctrl;
        const bool hide =
            !both && (state == SceneBrowserState_HiddenUnlocked || state == SceneBrowserState_HiddenLocked);
        const bool lock =
            !both && (state == SceneBrowserState_HiddenLocked || state == SceneBrowserState_VisibleLocked);
        for (GeomObjectBase* object : selected) {
            object->SetStyleIndex(style, true);
            if (hide)
                object->SetHidden(true);
            if (lock)
                object->SetLocked(true);
            if (hide || lock)
                object->SetSelected(false);
        }
        IncrementDatabaseRevision();
        InvalidateViewports();
        NotifySelectionChanged();
    }
    UpdateSceneBrowser();
}

void SceneBrowser::Attach(IDispatch* page) {
    m_page = ComPtr<IDispatch>(page);
    m_model.clear();
    m_dragging = false;
}

std::string SceneBrowser::MakeModel() {
    const std::vector<GeomObjectBase*> objects = CountedObjects();
    // Objects: one row per name without regard to case, in that order, each in the form first met.
    std::map<WString, std::size_t, bool (*)(const WString&, const WString&)> names(
        [](const WString& a, const WString& b) { return platform::CompareNoCase(a, b) < 0; });
    for (GeomObjectBase* object : objects)
        if (!object->GetName().empty())
            names.emplace(object->GetName(), 0);
    m_names.clear();
    for (auto& [name, index] : names) {
        index = m_names.size();
        m_names.push_back(name);
    }
    const std::int32_t styleCount = std::max(GetStyleCount(), 0);
    m_nameStates.assign(m_names.size(), 0);
    m_typeStates.assign(3 * SceneBrowserType_Count, 0);
    m_styleStates.assign(std::size_t(styleCount), 0);
    auto addName = [&](const GeomObjectBase* object, std::int32_t bit) {
        if (!object || object->GetName().empty())
            return;
        const auto found = names.find(object->GetName());
        if (found != names.end())
            m_nameStates[found->second] |= bit;
    };
    for (GeomObjectBase* object : objects) {
        const std::int32_t bit = SceneBrowserStateOf(object);
        if (object->GetKind() != GeomObject_BRep && styleCount > 0) {
            std::int32_t style = object->GetStyleIndex();
            if (style < 0 || style >= styleCount)
                style = 0;
            m_styleStates[std::size_t(style)] |= bit;
        }
        const std::int32_t group = object->IsSelected() ? 1 : 2;
        const std::int32_t type = SceneBrowserTypeOf(object);
        for (std::int32_t t : {type, std::int32_t(SceneBrowserType_All)}) {
            if (t < 0)
                continue;
            m_typeStates[std::size_t(t)] |= bit;
            m_typeStates[std::size_t(group * SceneBrowserType_Count + t)] |= bit;
        }
        GeomObjectBase* owner = OwnerBRepOf(object);
        if (owner && SceneBrowserTypeOf(owner) >= 0)
            m_typeStates[std::size_t(SceneBrowserTypeOf(owner))] |= bit;
        addName(object, bit);
        addName(owner, bit);
    }

    const UISettings* settings = Settings();
    std::string out = "{\"inline\":";
    out += m_inline ? "true" : "false";
    out += ",\"highlightActive\":";
    out += settings && settings->highlightActiveStyleRow ? "true" : "false";
    out += ",\"maxPercentHeight\":" + std::to_string(settings ? settings->inlineBrowserMaxPercentHeight : 40);
    out += ",\"sections\":[{\"id\":\"objects\",\"text\":";
    AppendJsonString(out, Text(u"Scene browser objects section"));
    out += ",\"empty\":";
    AppendJsonString(out, Text(u"Scene browser no named objects"));
    out += ",\"rows\":[";
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (i)
            out += ',';
        AppendRow(out, "n" + std::to_string(i), m_names[i], m_nameStates[i]);
    }
    out += "]},{\"id\":\"types\",\"text\":";
    AppendJsonString(out, Text(u"Scene browser types section"));
    out += ",\"rows\":[";
    auto typeRows = [&](std::int32_t group) {
        for (std::int32_t t = 0; t < SceneBrowserType_Count; ++t) {
            if (t)
                out += ',';
            const std::int32_t index = group * SceneBrowserType_Count + t;
            AppendRow(out, "t" + std::to_string(index), Text(kTypeTextIds[t]),
                      m_typeStates[std::size_t(index)]);
        }
    };
    typeRows(0);
    if (SubTypesEnabled()) {
        for (std::int32_t group : {1, 2}) {
            out += ",{\"id\":\"g" + std::to_string(group) + "\",\"group\":true,\"text\":";
            AppendJsonString(
                out, Text(group == 1 ? u"Scene browser type Selected" : u"Scene browser type Unselected"));
            out += ",\"rows\":[";
            typeRows(group);
            out += "]}";
        }
    }
    out += "]},{\"id\":\"styles\",\"text\":";
    AppendJsonString(out, Text(u"Scene browser styles section"));
    out += ",\"menu\":";
    AppendJsonString(out, kStylesMenuUrl);
    out += ",\"rows\":[";
    const std::uint32_t current = GetCurrentStyleIndex();
    for (std::int32_t s = 0; s < styleCount; ++s) {
        if (s)
            out += ',';
        WString name;
        GetStyleName(std::uint32_t(s), name);
        const std::string extra = ",\"colour\":\"" + HexColour(GetStyleColor(std::uint32_t(s))) +
                                  "\",\"active\":" + (std::uint32_t(s) == current ? "true" : "false");
        AppendRow(out, "s" + std::to_string(s), name, m_styleStates[std::size_t(s)], extra);
    }
    out += "]}]}";
    return out;
}

bool SceneBrowser::Build() {
    if (!m_page)
        return false;
    std::string model = MakeModel();
    if (model == m_model)
        return true;
    m_model = std::move(model);
    const Variant arg = Variant::String(platform::FromUtf8(m_model));
    ++m_pageCalls;
    if (FAILED(InvokeByName(m_page.Get(), u"applyModel", DISPATCH_METHOD, &arg, 1, nullptr))) {
        VYN_LOG("The scene browser's page did not take its rows");
        m_model.clear();
    }
    return true;
}

void SceneBrowser::Clear() {
    m_names.clear();
    m_nameStates.clear();
    m_typeStates.clear();
    m_styleStates.clear();
    m_model.clear();
    if (m_page)
        InvokeByName(m_page.Get(), u"clear", DISPATCH_METHOD, nullptr, 0, nullptr);
}

bool SceneBrowser::FindRow(const std::string& rowId, SceneBrowserRowKey& key, std::int32_t& state) const {
    if (rowId.size() < 2)
        return false;
    std::size_t index = 0;
    try {
        index = std::stoul(rowId.substr(1));
    } catch (...) {
        return false;
    }
    switch (rowId[0]) {
    case 'n':
        if (index >= m_names.size())
            return false;
        key.kind = SceneBrowserRowKey::Name;
        key.name = m_names[index];
        state = m_nameStates[index];
        return true;
    case 't':
        if (index >= m_typeStates.size())
            return false;
        key.kind = SceneBrowserRowKey::Type;
        key.index = std::int32_t(index % SceneBrowserType_Count);
        key.group = std::int32_t(index / SceneBrowserType_Count);
        state = m_typeStates[index];
        return true;
    case 's':
        if (index >= m_styleStates.size())
            return false;
        key.kind = SceneBrowserRowKey::Style;
        key.index = std::int32_t(index);
        state = m_styleStates[index];
        return true;
    default:
        return false;
    }
}

void SceneBrowser::OnCellClick(const std::string& rowId, int cell, int button, bool ctrl, bool shift) {
    SceneBrowserRowKey key;
    std::int32_t state = 0;
    m_dragging = false;
    if (!FindRow(rowId, key, state))
        return;
    const bool right = button == 2;
    if (cell == 1) {
        if (state == 0)
            return;
        const SceneBrowserAction action = SceneBrowserIconAction(state, ctrl);
        if (!right) {
            m_dragging = true;
            m_dragAction = action;
            m_dragTime = platform::GetTickCount64();
        }
        ApplySceneBrowserVisibility(key, action, right);
        UpdateSceneBrowser();
    } else if (cell == 2 && key.kind == SceneBrowserRowKey::Style) {
        ClickSceneBrowserSwatch(key.index, state, right, ctrl, shift);
    } else if (cell == 4) {
        if (state == 0)
            return;
        const UISettings* settings = Settings();
        const bool skipDefault = settings && settings->selectSkipHiddenObjectsDefault;
        SelectSceneBrowserMatching(key, ctrl, shift != skipDefault, right);
        UpdateSceneBrowser();
    }
}

void SceneBrowser::OnIconDrag(const std::string& rowId) {
    const std::uint64_t now = platform::GetTickCount64();
    if (!m_dragging || now - m_dragTime > kDragRepeatMs)
        return;
    SceneBrowserRowKey key;
    std::int32_t state = 0;
    if (!FindRow(rowId, key, state) || state == 0)
        return;
    m_dragTime = now;
    ApplySceneBrowserVisibility(key, m_dragAction, false);
    UpdateSceneBrowser();
}

SceneBrowser* GetSceneBrowser(bool inlineBrowser) {
    return g_browsers[inlineBrowser ? 1 : 0];
}

SceneBrowser* GetSceneBrowserPane() {
    const UISettings* settings = Settings();
    const bool inside = settings && settings->browserPosition == BrowserPosition_Inside;
    return GetSceneBrowser(inside);
}

void UpdateSceneBrowser() {
    if (g_ShuttingDown)
        return;
    if (SceneBrowser* browser = GetSceneBrowserPane())
        browser->Build();
}

namespace {

// The pages' way in: "attach" (behaviour, page URL) gives a token, the other members take it.
class SceneBrowserService final : public MemberTableDispatch {
public:
    SceneBrowserService() {
        Add(u"attach", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant* result, WORD) {
            if (args.size() < 2 || args[0].vt != VT_DISPATCH)
                return E_INVALIDARG;
            const bool inlineBrowser = EqualNoCase(TextOf(args[1]), kSidePaneUrl);
            SceneBrowser*& slot = g_browsers[inlineBrowser ? 1 : 0];
            if (!slot)
                slot = new SceneBrowser(inlineBrowser);
            slot->Attach(args[0].pdispVal);
            const UISettings* settings = Settings();
            const std::int32_t position = settings ? settings->browserPosition : BrowserPosition_Adjacent;
            if (inlineBrowser == (position == BrowserPosition_Inside))
                slot->Build();
            if (result)
                *result = Variant::Int(inlineBrowser ? 2 : 1);
            return S_OK;
        });
        Add(u"detach", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant*, WORD) {
            if (SceneBrowser* browser = FromToken(args))
                browser->Attach(nullptr);
            return S_OK;
        });
        Add(u"click", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant*, WORD) {
            SceneBrowser* browser = FromToken(args);
            if (!browser || args.size() < 6)
                return E_INVALIDARG;
            browser->OnCellClick(platform::ToUtf8(TextOf(args[1])), IntOf(args[2]), IntOf(args[3]),
                                 BoolOf(args[4]), BoolOf(args[5]));
            return S_OK;
        });
        Add(u"drag", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant*, WORD) {
            SceneBrowser* browser = FromToken(args);
            if (browser && args.size() >= 2)
                browser->OnIconDrag(platform::ToUtf8(TextOf(args[1])));
            return S_OK;
        });
        // The row's screen rectangle: the menu page opens in a flyout below it.
        Add(u"openMenu", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant*, WORD) {
            if (args.size() < 6)
                return E_INVALIDARG;
            const platform::Rect anchor{IntOf(args[2]) - 1, IntOf(args[3]), IntOf(args[4]) + 1,
                                        IntOf(args[5]) - 3};
            CMainWindow* main = FindMainWindowInstance();
            CreateFlyout(main ? main->GetHwnd() : nullptr, TextOf(args[1]), anchor, 1, nullptr);
            return S_OK;
        });
    }

private:
    static WString TextOf(const Variant& v) {
        Variant text;
        return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? WString(text.StringView()) : WString();
    }
    static int IntOf(const Variant& v) {
        Variant n;
        return VariantChangeType(&n, &v, VT_R8) == S_OK ? int(n.dblVal) : 0;
    }
    static bool BoolOf(const Variant& v) {
        Variant b;
        return VariantChangeType(&b, &v, VT_BOOL) == S_OK && b.boolVal != VARIANT_FALSE;
    }
    static SceneBrowser* FromToken(const std::vector<Variant>& args) {
        const int token = args.empty() ? 0 : IntOf(args[0]);
        return token == 1 || token == 2 ? g_browsers[token - 1] : nullptr;
    }
};

} // namespace

void InstallSceneBrowser() {
    GetDocumentServices().updateSceneBrowser = [] { UpdateSceneBrowser(); };
    GetUIObjectHooks().updateBrowser = [] { UpdateSceneBrowser(); };
    AddBehaviorHostService("sceneBrowser", ComPtr<IDispatch>(MakeCom<SceneBrowserService>()));
}
