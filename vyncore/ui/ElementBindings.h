// Property bindings that keep one object's property equal to another's without script: "target < source"
// copies one way whenever the source announces a change, "target = source" both ways without echo. The
// windows' panels read them from the "binding0", "binding1", ... attributes of their layout-file elements
// (the pages have the same in their behaviour runtime). Paths start at "vyn" (the object-model root),
// "this" (the element's own object) or an object property of it; a one-part path names a property of the
// element's own object.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PropertyLink;

class ElementBindings {
public:
    ElementBindings();
    ~ElementBindings();
    ElementBindings(const ElementBindings&) = delete;
    ElementBindings& operator=(const ElementBindings&) = delete;

    // Links by member names; nothing when either name is unknown.
    void Bind(IDispatch* target, platform::WStringView targetName, IDispatch* source,
              platform::WStringView sourceName, bool twoWay);
    // A link (target from source) that copies at once; with twoWay also the reverse link, which does not.
    void BindByDispid(IDispatch* target, DISPID targetDispid, IDispatch* source, DISPID sourceDispid,
                      bool twoWay);
    // One binding text for the element's object; a text that does not parse or resolve adds nothing.
    // Expressions on the right side need a page's script and are left to the pages.
    void AddBinding(platform::WStringView text, IDispatch* element);
    // AddBinding with each of "binding0", "binding1", ... from the attribute reader, up to the first that
    // is missing or empty.
    void BindElementAttributes(
        const std::function<bool(const std::string& name, platform::WString& text)>& attribute,
        IDispatch* element);
    void Clear();
    std::size_t LinkCount() const { return m_links.size(); }

private:
    std::vector<std::unique_ptr<PropertyLink>> m_links;
};

// The object and member a dotted path names, seen from the element's object (see above).
HRESULT ResolvePropertyPath(IDispatch* element, platform::WStringView path, ComPtr<IDispatch>& object,
                            DISPID& dispid);
// Non-empty and only letters, digits, '_' and '.'.
bool IsSimplePropertyPath(platform::WStringView path);
