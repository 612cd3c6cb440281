/*
 * Feeds values from an element on the command page into a factory input. The binding function
 * wraps the input in a callback object and hands that to the page, which calls its setValue; a
 * value the input takes is followed by an update of the active factories.
 */
#include "ui/controls/InputBinding.h"

#include "com/MemberTableDispatch.h"
#include "core/Log.h"
#include "factory/ActiveFactories.h"
#include "objectmodel/UIObject.h"
#include "ui/CommandPanel.h"

namespace {

// The page's answers of "BindElementToInput".
enum BindAnswer { Bind_Bound = 0, Bind_NoElement = 1, Bind_NoProperty = 2, Bind_Failed = 3, Bind_NoPage = 4 };

// What the page calls with each value of the bound property.
class InputBinding final : public MemberTableDispatch {
public:
    explicit InputBinding(IDispatch* input) : m_input(input) {
        Add(u"setValue", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant*, WORD) {
            if (args.empty() || !m_input)
                return E_INVALIDARG;
            const HRESULT hr =
                InvokeByName(m_input.Get(), u"setValue", DISPATCH_METHOD, &args[0], 1, nullptr);
            if (FAILED(hr)) {
                VYN_LOG("A bound page value did not fit its factory input, hr = " + std::to_string(hr));
                // A refused value is only logged: the page is told the call succeeded, and the
                // factories are not updated for it.
                return S_OK;
            }
            UpdateActiveFactories();
            return S_OK;
        });
    }

private:
    ComPtr<IDispatch> m_input;
};

} // namespace

HRESULT BindCommandPageElementToInput(platform::WStringView elementId, platform::WStringView property,
                                      IDispatch* input) {
    if (elementId.empty() || property.empty() || !input)
        return E_INVALIDARG;
    if (!GetCommandUIContainer(CommandUIKind::Command))
        return S_OK;
    ComPtr<InputBinding> binding = MakeCom<InputBinding>(input);
    // The references held here end with this function, so the binding lives on only through one
    // kept on the page's side.
    const Variant args[3] = {Variant::String(elementId), Variant::String(property),
                             Variant::Dispatch(binding.Get())};
    Variant answer, code;
    const HRESULT hr =
        CallCommandUIContainer(CommandUIKind::Command, u"BindElementToInput", args, 3, &answer);
    if (FAILED(hr))
        return S_OK; // no page shown
    // The answer may arrive as another numeric type, so it is converted before the comparison.
    if (VariantChangeType(&code, &answer, VT_I4) != S_OK)
        return E_FAIL;
    switch (code.lVal) {
    case Bind_Bound:
    case Bind_NoPage:
        return S_OK;
    case Bind_NoElement:
    case Bind_NoProperty:
        return E_INVALIDARG;
    // Takes Bind_Failed and also a number outside the enum.
    default:
        return E_FAIL;
    }
}

void InstallInputBinding() {
    GetUIObjectHooks().bindUIToInput = [](platform::WStringView id, platform::WStringView property,
                                          IDispatch* input) {
        return BindCommandPageElementToInput(id, property, input);
    };
}
