// A style of the style table: a named colour that objects refer to by their index in the table.
#pragma once

#include <cstdint>

#include "com/Unknown.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/DocumentListInterfaces.h"
#include "platform/Text.h"

class ObjectStyle final : public MarshalMonitor<VynIDispatchImpl<IVynObjectStyle, IExternalConnection>> {
public:
    ObjectStyle() = default;
    ObjectStyle(std::uint32_t color, platform::WStringView name) : m_color(color), m_name(name) {}

    // IVynObjectStyle. The setters and the table edits open a style edit for undo first, then move the
    // document's revision; members of a style no longer in the table do nothing after that.
    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    // The style's position in the table, 0xFFFFFFFF when it is not in it.
    HRESULT get_Index(std::uint32_t* index) override;
    HRESULT get_color(std::uint32_t* color) override;
    HRESULT put_color(std::uint32_t color) override;
    // "#" and six upper-case hexadecimal digits of the low 24 bits.
    HRESULT get_hexcolor(BSTR* text) override;
    // Takes the style out of the table: objects of it go to style 0, those of later styles one down.
    HRESULT remove() override;
    // Swap places with the previous (next) style; the objects of the two swap their indices.
    HRESULT moveUp() override;
    HRESULT moveDown() override;

    // Program access, without undo or notices.
    std::uint32_t GetColor() const { return m_color; }
    void SetColor(std::uint32_t color) { m_color = color; }
    const platform::WString& GetName() const { return m_name; }
    void SetName(platform::WStringView name) { m_name = name; }

private:
    HRESULT Move(int step);

    std::uint32_t m_color = 0;
    platform::WString m_name;
};

// A new style with one reference for the caller (null and E_OUTOFMEMORY when memory runs out); E_POINTER
// for a null out.
HRESULT CreateObjectStyle(std::uint32_t color, platform::WStringView name, ObjectStyle** out);
// A new style with colour 0 and an empty name, for readers that fill it afterwards.
ComPtr<ObjectStyle> NewObjectStyle();
// Both exist and have the same name (case-sensitive) and colour.
bool StylesEqual(const ObjectStyle* a, const ObjectStyle* b);
