/*
 * Holds the program's one ordered style table and keeps the indices stored in document objects in
 * step when styles are removed, swapped or put behind the defaults. Such an edit changes the
 * table, then rewrites each object's index, and ends by moving the database revision. Copying goes
 * through MakeStyleUseFlags, FlagStyleUsed for the objects and BuildUsedStyleList;
 * MergePastedStyles is the paste side. Undo, template reading and document settings are reached
 * through StyleServices entries that are tested before each call, so the table also works with
 * none installed.
 */
#include "document/StyleList.h"

#include <algorithm>

#include "core/Globals.h"
#include "core/ObjectStream.h"
#include "core/Singletons.h"
#include "core/StringsTable.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/List.h"

namespace {

StyleList* g_styleList = nullptr;
bool g_inheritStyleCopy = true;

// Resetting the pointer lets a later GetStyleList make a new table instead of using the deleted
// one.
void DestroyStyleList() {
    delete g_styleList;
    g_styleList = nullptr;
}

struct BuiltInStyle {
    const char16_t* textId;
    std::uint32_t color;
};
// The order matters: the first entry lands at index 0, which ResetDefaultStyles makes current and
// ClampStyleIndex falls back to.
constexpr BuiltInStyle kBuiltInStyles[] = {
    {u"Style name default", 0x000000}, {u"Style name red", 0xFF0000},  {u"Style name orange", 0xFF7F00},
    {u"Style name green", 0x00DD00},   {u"Style name cyan", 0x00CCCC}, {u"Style name blue", 0x0000FF},
    {u"Style name magenta", 0xFF00FF},
};

// The object and its sub-objects.
template <class Fn> void ForObjectAndSubObjects(GeomObjectBase* object, Fn&& fn) {
    fn(object);
    // The next sub-object is looked up from the current one after fn has run, so fn must not
    // detach the object it is given.
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub != nullptr;
         sub = object->GetNextSubObject(sub))
        fn(sub);
}

// Every document object: each top-level object followed by its sub-objects.
template <class Fn> void ForEachDocumentObject(Fn&& fn) {
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (object)
            ForObjectAndSubObjects(object.Get(), fn);
}

// Read unsigned, an unset -1 becomes 0xFFFFFFFF, so a single "index < size" test rejects both
// unset and too large indices.
std::uint32_t StoredIndex(const GeomObjectBase* object) {
    return static_cast<std::uint32_t>(object->GetStyleIndex());
}

void StoreIndex(GeomObjectBase* object, std::uint32_t index) {
    object->SetStyleIndex(static_cast<std::int32_t>(index), false);
}

} // namespace

ObjectStyle* StyleList::GetStyle(std::uint32_t index) const {
    return index < m_styles.size() ? m_styles[index].Get() : nullptr;
}

StyleList& GetStyleList() {
    if (!g_styleList) {
        g_styleList = new StyleList();
        core::SingletonObjectRegistry::RegisterObject(DestroyStyleList);
    }
    return *g_styleList;
}

// A function-local static exists from the first call on, so entries can be installed from static
// initializers in whatever order they run.
StyleServices& GetStyleServices() {
    static StyleServices services;
    return services;
}

void LoadDefaultStyles(StyleVector& styles) {
    styles.clear();
    const StyleServices& services = GetStyleServices();
    if (services.getStartupTemplate && services.readStylesFromTemplate) {
        platform::WString path = services.getStartupTemplate();
        if (!path.empty())
            services.readStylesFromTemplate(path, styles);
    }
    // The vector was emptied at the start, so anything in it now came from the template. A
    // missing, unreadable or layerless template falls through to the built-in styles.
    if (!styles.empty())
        return;
    for (const BuiltInStyle& style : kBuiltInStyles) {
        ComPtr<ObjectStyle> created;
        if (SUCCEEDED(
                CreateObjectStyle(style.color, core::GetStringsTable().GetText(style.textId), &created)))
            styles.push_back(created);
    }
}

// Object indices are not rewritten here; an index beyond the new table reads as style 0 through
// the clamping getters.
void ResetDefaultStyles() {
    StyleList& table = GetStyleList();
    LoadDefaultStyles(table.GetStyles());
    table.StoreCurrentIndex(0);
    IncrementDatabaseRevision();
}

void ClearStyles() {
    StyleList& table = GetStyleList();
    if (table.GetStyles().empty())
        return;
    table.GetStyles().clear();
    table.StoreCurrentIndex(0);
    IncrementDatabaseRevision();
}

// With an empty table the index becomes 0, which is still not a valid position, so callers must
// also handle a null from GetStyle.
std::uint32_t ClampStyleIndex(std::uint32_t& index) {
    std::uint32_t count = GetStyleList().GetCount();
    if (index >= count)
        index = 0;
    return count;
}

std::uint32_t GetStyleColor(std::uint32_t index) {
    ClampStyleIndex(index);
    const ObjectStyle* style = GetStyleList().GetStyle(index);
    return 0xFF000000u | (style ? style->GetColor() : 0);
}

std::int32_t GetStyleColorOrNone(std::uint32_t index) {
    ClampStyleIndex(index);
    const ObjectStyle* style = GetStyleList().GetStyle(index);
    if (!style || style->GetColor() == 0)
        return -1;
    return static_cast<std::int32_t>(0xFF000000u | style->GetColor());
}

std::uint32_t GetStyleDisplayColor(std::uint32_t index) {
    return GetStyleColor(index);
}

void GetStyleName(std::uint32_t index, platform::WString& name) {
    ClampStyleIndex(index);
    const ObjectStyle* style = GetStyleList().GetStyle(index);
    name = style ? style->GetName() : platform::WString();
}

// Clamps a local copy and leaves the stored value alone. The stored index can lie past the end,
// for example after RestoreStyleTable brought back a shorter table.
std::uint32_t GetCurrentStyleIndex() {
    std::uint32_t index = GetStyleList().GetStoredCurrentIndex();
    ClampStyleIndex(index);
    return index;
}

void SetCurrentStyleIndex(std::uint32_t index) {
    ClampStyleIndex(index);
    GetStyleList().StoreCurrentIndex(index);
    IncrementDatabaseRevision();
}

// Compares identity, not content: two styles with the same colour and name are still different
// entries here.
std::uint32_t IndexOfStyle(const ObjectStyle* style) {
    const StyleVector& styles = GetStyleList().GetStyles();
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i].Get() == style)
            return static_cast<std::uint32_t>(i);
    return kNoStyleIndex;
}

// Call it once per table change, since the map leads from old positions to new ones and a second
// pass would move the indices again. An unset index fails the range test and is stored as unset
// again.
void RemapStyleIndices(const std::vector<std::uint32_t>& map) {
    ForEachDocumentObject([&](GeomObjectBase* object) {
        std::uint32_t index = StoredIndex(object);
        StoreIndex(object, index < map.size() ? map[index] : kNoStyleIndex);
    });
}

bool RemoveStyleFromTable(ObjectStyle* style) {
    StyleVector& styles = GetStyleList().GetStyles();
    std::uint32_t removed = IndexOfStyle(style);
    if (removed == kNoStyleIndex)
        return false;
    // Built from the old size, before the erase. Removing index 1 of four styles gives {0, 0, 1,
    // 2}: objects of the removed style go to 0 and those of style 3 go to 2.
    std::vector<std::uint32_t> map(styles.size());
    for (std::uint32_t i = 0; i < map.size(); ++i)
        map[i] = i < removed ? i : (i == removed ? 0 : i - 1);
    // Holds a reference, so the erase cannot destroy the style while this function is running.
    ComPtr<ObjectStyle> keep = styles[removed];
    const std::uint32_t current = GetStyleList().GetStoredCurrentIndex();
    styles.erase(styles.begin() + removed);
    RemapStyleIndices(map);
    // New objects keep getting the style that was current (the first one when it was the removed one).
    if (current < map.size())
        GetStyleList().StoreCurrentIndex(map[current]);
    IncrementDatabaseRevision();
    return true;
}

void SwapStylesInTable(std::uint32_t a, std::uint32_t b) {
    StyleVector& styles = GetStyleList().GetStyles();
    if (a >= styles.size() || b >= styles.size() || a == b)
        return;
    std::swap(styles[a], styles[b]);
    const std::uint32_t current = GetStyleList().GetStoredCurrentIndex();
    // The current style follows its entry: with a = 1 and b = 3, a current index of 3 becomes 1.
    if (current == a || current == b)
        GetStyleList().StoreCurrentIndex(current == a ? b : a);
    // Both directions are handled in one visit per object. Two separate passes, a to b and then b
    // to a, would send every object of both styles to a.
    ForEachDocumentObject([&](GeomObjectBase* object) {
        std::uint32_t index = StoredIndex(object);
        if (index == a)
            StoreIndex(object, b);
        else if (index == b)
            StoreIndex(object, a);
    });
    IncrementDatabaseRevision();
}

// Builds a map from pasted positions to table positions, then rewrites the pasted objects through
// it. With table {A, B} and pasted {B, C}, B is found at 1 and C is appended at 2, so the map is
// {1, 2} and a pasted object with index 0 ends at 1. The objects must still carry the indices of
// the pasted table when this is called.
void MergePastedStyles(const StyleVector& pasted, const std::vector<CComClassPtr<GeomObjectBase>>& objects) {
    StyleVector& styles = GetStyleList().GetStyles();
    std::vector<std::uint32_t> map(pasted.size());
    bool saved = false;
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        if (i < styles.size() && StylesEqual(styles[i].Get(), pasted[i].Get())) {
            map[i] = static_cast<std::uint32_t>(i);
            continue;
        }
        // The search also covers styles appended earlier in this loop, so two equal pasted styles
        // end up as one table entry.
        auto equal = std::find_if(styles.begin(), styles.end(), [&](const ComPtr<ObjectStyle>& s) {
            return StylesEqual(s.Get(), pasted[i].Get());
        });
        if (equal != styles.end()) {
            map[i] = static_cast<std::uint32_t>(equal - styles.begin());
            continue;
        }
        // Taken only before the first append, so the snapshot holds the table without pasted
        // styles, and a paste that adds none records nothing.
        if (!saved) {
            if (GetStyleServices().recordStyleSnapshot)
                GetStyleServices().recordStyleSnapshot();
            saved = true;
        }
        // The table gets its own style made from the colour and name, so it does not share the
        // pasted instance.
        ComPtr<ObjectStyle> copy;
        if (FAILED(CreateObjectStyle(pasted[i]->GetColor(), pasted[i]->GetName(), &copy)))
            throw std::bad_alloc();
        styles.push_back(copy);
        map[i] = static_cast<std::uint32_t>(styles.size() - 1);
    }
    for (const auto& object : objects)
        if (object)
            ForObjectAndSubObjects(object.Get(), [&](GeomObjectBase* o) {
                std::uint32_t index = StoredIndex(o);
                StoreIndex(o, index < map.size() ? map[index] : 0);
            });
    IncrementDatabaseRevision();
}

void AddDefaultStyles(const StyleVector& defaults) {
    if (defaults.empty())
        return;
    StyleVector& styles = GetStyleList().GetStyles();
    // A table shorter than the defaults cannot begin with them; this test also keeps the loop
    // below from reading past its end.
    bool begins = styles.size() >= defaults.size();
    for (std::size_t i = 0; begins && i < defaults.size(); ++i)
        begins = StylesEqual(styles[i].Get(), defaults[i].Get());
    if (begins)
        return;
    const StyleServices& services = GetStyleServices();
    if (services.beginUndoGroup)
        services.beginUndoGroup(u"Add default styles");
    // Must run before the table and the object indices change, because it records the state that
    // undo returns to.
    if (services.recordStylesAndObjectStates)
        services.recordStylesAndObjectStates();
    if (services.endUndoGroup)
        services.endUndoGroup();

    // The new table is built aside because the loop still reads the old one. With defaults {D, E}
    // and table {X, E}, the result is {D, E, X} and the map {2, 1}. Several old styles equal to
    // one default all collapse into it.
    StyleVector table = defaults;
    std::vector<std::uint32_t> map(styles.size());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        auto equal = std::find_if(defaults.begin(), defaults.end(), [&](const ComPtr<ObjectStyle>& d) {
            return StylesEqual(d.Get(), styles[i].Get());
        });
        if (equal != defaults.end()) {
            map[i] = static_cast<std::uint32_t>(equal - defaults.begin());
        } else {
            table.push_back(styles[i]);
            map[i] = static_cast<std::uint32_t>(table.size() - 1);
        }
    }
    styles.swap(table);
    RemapStyleIndices(map);
    IncrementDatabaseRevision();
}

// The table must keep its order and size from here until BuildUsedStyleList, which matches flags
// to styles by position.
void MakeStyleUseFlags(std::vector<std::uint8_t>& flags) {
    flags.assign(GetStyleList().GetCount(), 0);
}

void FlagStyleUsed(const GeomObjectBase* object, std::vector<std::uint8_t>& flags) {
    if (!object)
        return;
    auto flag = [&](const GeomObjectBase* o) {
        std::uint32_t index = StoredIndex(o);
        // Unset indices fail this test, so objects without a style mark nothing.
        if (index < flags.size())
            flags[index] = 1;
    };
    flag(object);
    if (object->GetKind() == GeomObject_BRep) {
        const auto* brep = static_cast<const BRep*>(object);
        for (const Face* face : brep->GetFaces())
            flag(face);
        for (const Curve* edge : brep->GetEdgeCurves())
            flag(edge);
    }
}

void BuildUsedStyleList(const std::vector<std::uint8_t>& flags, StyleVector& styles,
                        std::vector<std::uint32_t>& map) {
    const StyleVector& table = GetStyleList().GetStyles();
    // Flags made for a table of another size cannot be matched by position; both outputs are then
    // left untouched.
    if (flags.size() != table.size())
        return;
    map.assign(table.size(), 0);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (flags[i] != 0) {
            // The size before the append is the new position: flags {1, 0, 1} with an empty output
            // give the map {0, 0, 1}. The 0 of an unused style is only a filler, so consult the
            // flags to tell it from the first used one.
            map[i] = static_cast<std::uint32_t>(styles.size());
            styles.push_back(table[i]);
        }
}

// The compute process reads the copied flag and does not consult the services; elsewhere a missing
// service entry counts as true.
bool GetGeneratedObjectsInheritStyle() {
    if (g_IsComputeProcess)
        return g_inheritStyleCopy;
    const StyleServices& services = GetStyleServices();
    return services.getGeneratedObjectsInheritStyle ? services.getGeneratedObjectsInheritStyle() : true;
}

void SetGeneratedObjectsInheritStyleCopy(bool inherit) {
    g_inheritStyleCopy = inherit;
}

// Outside the editor the depth is 0, so every call records. Inside it the first call records and
// later ones return early, which leaves one snapshot for the whole session.
void BeginStyleEdit() {
    StyleList& table = GetStyleList();
    if (table.m_editorDepth > 0 && table.m_snapshotTaken)
        return;
    if (GetStyleServices().recordStylesAndObjectStates)
        GetStyleServices().recordStylesAndObjectStates();
    table.m_snapshotTaken = true;
}

void StyleEditorOpened() {
    StyleList& table = GetStyleList();
    if (table.m_editorDepth == 0) {
        // An edit made outside the editor leaves this flag set; without the reset the first edit
        // in the new session would go unrecorded.
        table.m_snapshotTaken = false;
        if (GetStyleServices().beginUndoGroup)
            GetStyleServices().beginUndoGroup(u"Edit styles");
    }
    ++table.m_editorDepth;
}

void StyleEditorClosed() {
    StyleList& table = GetStyleList();
    if (table.m_editorDepth > 0)
        --table.m_editorDepth;
    // With nested openings the undo group ends only at the close that brings the depth back to 0.
    if (table.m_editorDepth == 0 && GetStyleServices().endUndoGroup)
        GetStyleServices().endUndoGroup();
}

HRESULT GetObjectStyles(IVynList** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const auto& style : GetStyleList().GetStyles())
        list->add(Variant::Dispatch(style.Get()));
    *out = list.Detach();
    return S_OK;
}

namespace {

// addStyle's work: a style edit, a new empty style appended, the revision moved.
ComPtr<ObjectStyle> AppendNewStyle() {
    // Recorded before the append, so undo returns to the table without the new style.
    BeginStyleEdit();
    ComPtr<ObjectStyle> style = NewObjectStyle();
    if (!style)
        return style;
    GetStyleList().GetStyles().push_back(style);
    IncrementDatabaseRevision();
    return style;
}

} // namespace

HRESULT AddStyle(IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<ObjectStyle> style = AppendNewStyle();
    if (!style)
        return E_OUTOFMEMORY;
    *out = style.Detach();
    return S_OK;
}

HRESULT FindStyle(BSTR name, bool createIfNotFound, IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    platform::WStringView text = BStrView(name);
    if (text.empty())
        return E_INVALIDARG;
    for (const auto& style : GetStyleList().GetStyles())
        if (platform::CompareNoCase(style->GetName(), text) == 0) {
            // The caller receives its own reference, while the table keeps the one it holds.
            style->AddRef();
            *out = style.Get();
            return S_OK;
        }
    // Not finding the name is no error: the answer is S_OK with a null result.
    if (!createIfNotFound)
        return S_OK;
    ComPtr<ObjectStyle> added = AppendNewStyle();
    if (!added)
        return E_OUTOFMEMORY;
    added->put_name(name);
    *out = added.Detach();
    return S_OK;
}

void AddDefaultStylesFromTemplate() {
    StyleVector defaults;
    LoadDefaultStyles(defaults);
    AddDefaultStyles(defaults);
}

bool SerializeStyleTable(std::vector<std::uint8_t>& bytes) {
    return SerializeStyles(GetStyleList().GetStyles(), bytes);
}

bool RestoreStyleTable(const std::vector<std::uint8_t>& bytes) {
    StyleVector read;
    if (!DeserializeStyles(read, bytes))
        return false;
    // The exchange happens only after a complete read, and the old styles are released when the
    // local vector goes. The current index and the object indices are not restored here.
    GetStyleList().GetStyles().swap(read);
    IncrementDatabaseRevision();
    return true;
}
