// Property bindings that keep one object's property equal to another's without script: "target < source"
// copies one way whenever the source announces a change, "target = source" both ways without echo. The
// windows' panels read them from the "binding0", "binding1", ... attributes of their layout-file elements
// (the pages have the same in their behaviour runtime). Paths start at "vyn" (the object-model root),
// "this" (the element's own object) or an object property of it; a one-part path names a property of the
// element's own object. "target < expression" computes the target with a script function of the text,
// run again whenever a property the text names by a dotted path announces a change.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PropertyLink;
class FunctionBinding;

// The script context's global object that binding expressions are compiled in (see BindingScriptHost.h);
// asked for only when a text has an expression.
using ScriptObjectSource = std::function<ComPtr<IDispatch>()>;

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
    // One binding text for the element's object; a text that does not parse or resolve adds nothing. An
    // expression on the right side needs the script object; without one it adds nothing.
    void AddBinding(platform::WStringView text, IDispatch* element,
                    const ScriptObjectSource& scriptObject = {});
    // AddBinding with each of "binding0", "binding1", ... from the attribute reader, up to the first that
    // is missing or empty.
    void BindElementAttributes(
        const std::function<bool(const std::string& name, platform::WString& text)>& attribute,
        IDispatch* element, const ScriptObjectSource& scriptObject = {});
    void Clear();
    std::size_t LinkCount() const { return m_links.size(); }
    std::size_t FunctionCount() const { return m_functions.size(); }
    bool Empty() const { return m_links.empty() && m_functions.empty(); }

private:
    std::vector<std::unique_ptr<PropertyLink>> m_links;
    std::vector<std::unique_ptr<FunctionBinding>> m_functions;
};

// A property an expression names with a dotted path, resolved as ResolvePropertyPath does.
struct PathReference {
    ComPtr<IDispatch> object;
    DISPID dispid = DISPID_UNKNOWN;
};
// The dotted paths of the text that resolve from the element, in text order (names without a dot are
// script names, not properties).
std::vector<PathReference> CollectPathReferences(platform::WStringView text, IDispatch* element);
// A script function made by the script object's "Function" constructor with the text as its body; an
// expression without "return" returns its value.
HRESULT CompileScriptFunction(IDispatch* scriptObject, platform::WStringView body,
                              ComPtr<IDispatch>& function);

// The object and member a dotted path names, seen from the element's object (see above).
HRESULT ResolvePropertyPath(IDispatch* element, platform::WStringView path, ComPtr<IDispatch>& object,
                            DISPID& dispid);
// Non-empty and only letters, digits, '_' and '.'.
bool IsSimplePropertyPath(platform::WStringView path);
