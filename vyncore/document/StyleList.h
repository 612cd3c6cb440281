// The style table: one ordered list of styles for the whole program and the current style new objects
// get. Objects store an index into it, so reordering or removing styles rewrites the indices of every
// document object. UI thread only; vyncompute uses only the inheritance flag's copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "com/Unknown.h"
#include "document/ObjectStyle.h"
#include "geometry/CComClassPtr.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "platform/Text.h"

class GeomObjectBase;

using StyleVector = std::vector<ComPtr<ObjectStyle>>;

inline constexpr std::uint32_t kNoStyleIndex = 0xFFFFFFFF;

class StyleList {
public:
    StyleVector& GetStyles() { return m_styles; }
    const StyleVector& GetStyles() const { return m_styles; }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_styles.size()); }
    // Null when the index is not below the count.
    ObjectStyle* GetStyle(std::uint32_t index) const;

    std::uint32_t GetStoredCurrentIndex() const { return m_currentIndex; }
    void StoreCurrentIndex(std::uint32_t index) { m_currentIndex = index; }

    // The style editor's bracket (see StyleEditorOpened).
    std::int32_t GetEditorDepth() const { return m_editorDepth; }

private:
    friend void BeginStyleEdit();
    friend void StyleEditorOpened();
    friend void StyleEditorClosed();

    StyleVector m_styles;
    std::uint32_t m_currentIndex = 0;
    std::int32_t m_editorDepth = 0;
    bool m_snapshotTaken = false;
};

// The table (made on first use, empty, and destroyed with the singletons).
StyleList& GetStyleList();

// Empties the vector; fills it from the startup template's layers when the document names one and the
// template reader is installed, else (or when that gave none) with the seven built-in styles, each named
// from the strings table.
void LoadDefaultStyles(StyleVector& styles);
// The table becomes the defaults, current style 0; the revision moves.
void ResetDefaultStyles();
// Empties a non-empty table, current style 0; the revision moves.
void ClearStyles();

// Sets the index to 0 when it is not below the number of styles (the unset -1 read unsigned included);
// answers the number of styles.
std::uint32_t ClampStyleIndex(std::uint32_t& index);
// 0xFF000000 | the colour of the clamped style; 0xFF000000 without styles.
std::uint32_t GetStyleColor(std::uint32_t index);
// -1 when there is no such style or its colour is 0 (no colour of its own), else 0xFF000000 | colour.
std::int32_t GetStyleColorOrNone(std::uint32_t index);
// The colour objects are drawn in: the same as GetStyleColor.
std::uint32_t GetStyleDisplayColor(std::uint32_t index);
// The clamped style's name; empty without styles.
void GetStyleName(std::uint32_t index, platform::WString& name);
std::uint32_t GetCurrentStyleIndex();
// Clamps and stores; the revision moves.
void SetCurrentStyleIndex(std::uint32_t index);
// The style's position, kNoStyleIndex when it is not in the table.
std::uint32_t IndexOfStyle(const ObjectStyle* style);

// Every document object (sub-objects included): style index i becomes map[i] when i is below the map's
// length, else -1.
void RemapStyleIndices(const std::vector<std::uint32_t>& map);
// Takes the style out of the table (objects of it go to 0, of later styles one down); the revision moves.
// False when it is not in the table.
bool RemoveStyleFromTable(ObjectStyle* style);
// Swaps two styles of the table and the indices of their objects; the revision moves.
void SwapStylesInTable(std::uint32_t a, std::uint32_t b);

// Paste: each pasted style maps to the table's equal style (the same position first), else it is appended
// (the table is saved for undo before the first append); the pasted objects' indices (sub-objects too)
// follow the map, indices outside it become 0; the revision moves.
void MergePastedStyles(const StyleVector& pasted, const std::vector<CComClassPtr<GeomObjectBase>>& objects);
// Unless the table already begins with the defaults: one undo step "Add default styles", then the table
// becomes the defaults followed by the styles that equal none of them, and the objects are remapped.
void AddDefaultStyles(const StyleVector& defaults);

// Copying: one zero byte per style; the flags of the object's style (and of a B-rep's faces' and edge
// curves'); the styles in use in table order with the map from old to new positions (0 for unused).
void MakeStyleUseFlags(std::vector<std::uint8_t>& flags);
void FlagStyleUsed(const GeomObjectBase* object, std::vector<std::uint8_t>& flags);
void BuildUsedStyleList(const std::vector<std::uint8_t>& flags, StyleVector& styles,
                        std::vector<std::uint32_t>& map);

// Whether factory results take their inputs' style: in vyncompute the copy that came with the job, else
// the document's flag.
bool GetGeneratedObjectsInheritStyle();
void SetGeneratedObjectsInheritStyleCopy(bool inherit);

// Style edits for undo. BeginStyleEdit records the styles and object states unless the style editor is
// open and already took its snapshot. The editor's bracket groups all its edits into one undo step
// "Edit styles".
void BeginStyleEdit();
void StyleEditorOpened();
void StyleEditorClosed();

// The style members of the document's script object.
// A new script list of every style (as IDispatch values) in table order.
HRESULT GetObjectStyles(IVynList** styles);
// Appends a style with colour 0 and an empty name.
HRESULT AddStyle(IDispatch** style);
// The first style whose name equals the text ignoring case; none gives null, or with the flag a new
// style of that name. E_INVALIDARG for a null or empty name.
HRESULT FindStyle(BSTR name, bool createIfNotFound, IDispatch** style);
// LoadDefaultStyles into a new vector, then AddDefaultStyles with it.
void AddDefaultStylesFromTemplate();

// The whole table as a style block and back (style undo); restoring reads into a new table and exchanges
// it with the table only when the block reads entirely.
bool SerializeStyleTable(std::vector<std::uint8_t>& bytes);
bool RestoreStyleTable(const std::vector<std::uint8_t>& bytes);

// Seams to the neighbours, installed when they start; empty entries do nothing.
struct StyleServices {
    // Undo (each pushes onto the document's undo history).
    std::function<void()> recordStylesAndObjectStates;
    std::function<void()> recordStyleSnapshot;
    std::function<void(platform::WStringView name)> beginUndoGroup;
    std::function<void()> endUndoGroup;
    // The layers of the startup template as styles (appended); the document's template path is given.
    std::function<void(platform::WStringView path, StyleVector& styles)> readStylesFromTemplate;
    // The document's startup template path (empty for none) and its generatedObjectsInheritStyle flag
    // (default true).
    std::function<platform::WString()> getStartupTemplate;
    std::function<bool()> getGeneratedObjectsInheritStyle;
};
StyleServices& GetStyleServices();
