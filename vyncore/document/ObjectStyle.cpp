/*
 * Implements a named colour kept in the document's style table. Edits call BeginStyleEdit first,
 * while the old state still stands; the name and colour setters then store the value, move the
 * database revision and send the selection notice. The index is not stored here but looked up in
 * the table when needed.
 */
#include "document/ObjectStyle.h"

#include <cstdio>

#include "com/BStr.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "document/StyleList.h"

HRESULT ObjectStyle::get_name(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(m_name);
    return S_OK;
}

HRESULT ObjectStyle::put_name(BSTR name) {
    BeginStyleEdit();
    m_name = BStrView(name);
    IncrementDatabaseRevision();
    NotifySelectionChanged();
    return S_OK;
}

HRESULT ObjectStyle::get_Index(std::uint32_t* index) {
    if (!index)
        return E_POINTER;
    *index = IndexOfStyle(this);
    return S_OK;
}

HRESULT ObjectStyle::get_color(std::uint32_t* color) {
    if (!color)
        return E_POINTER;
    *color = m_color;
    return S_OK;
}

HRESULT ObjectStyle::put_color(std::uint32_t color) {
    BeginStyleEdit();
    m_color = color;
    IncrementDatabaseRevision();
    NotifySelectionChanged();
    return S_OK;
}

HRESULT ObjectStyle::get_hexcolor(BSTR* text) {
    if (!text)
        return E_POINTER;
    char buffer[8];
    // The buffer holds exactly the "#", six digits and the terminator, so the mask matters:
    // 0xFF12AB34 gives #12AB34, while eight digits would be cut short.
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(m_color & 0xFFFFFF));
    *text = SysAllocString(platform::FromUtf8(buffer));
    return S_OK;
}

HRESULT ObjectStyle::remove() {
    BeginStyleEdit();
    RemoveStyleFromTable(this);
    return S_OK;
}

HRESULT ObjectStyle::moveUp() {
    return Move(-1);
}

HRESULT ObjectStyle::moveDown() {
    return Move(1);
}

HRESULT ObjectStyle::Move(int step) {
    BeginStyleEdit();
    std::uint32_t index = IndexOfStyle(this);
    if (index == kNoStyleIndex)
        return S_OK;
    // Signed 64-bit arithmetic lets a step above the first style show as -1 instead of wrapping to
    // a large index. With three styles, index 2 and step 1 gives 3, and nothing moves.
    std::int64_t other = std::int64_t(index) + step;
    if (other < 0 || other >= std::int64_t(GetStyleList().GetCount()))
        return S_OK;
    SwapStylesInTable(index, static_cast<std::uint32_t>(other));
    return S_OK;
}

HRESULT CreateObjectStyle(std::uint32_t color, platform::WStringView name, ObjectStyle** out) {
    if (!out)
        return E_POINTER;
    *out = MakeCom<ObjectStyle>(color, name).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

ComPtr<ObjectStyle> NewObjectStyle() {
    return MakeCom<ObjectStyle>();
}

bool StylesEqual(const ObjectStyle* a, const ObjectStyle* b) {
    // Two null pointers do not count as equal.
    return a && b && a->GetName() == b->GetName() && a->GetColor() == b->GetColor();
}
