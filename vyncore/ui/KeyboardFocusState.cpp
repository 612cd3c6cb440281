/*
 * Holds the one keyboard focus state and adapts page objects to the KeyboardTarget interface. The
 * state is made on first use and hands its destruction to the singleton registry. A page target
 * forwards key calls by method name and turns the page's numeric answer into the two routing
 * flags.
 */
#include "ui/KeyboardFocusState.h"

#include "core/Singletons.h"

namespace {

KeyboardFocusState* g_state = nullptr;

void DestroyKeyboardFocusState() {
    delete g_state;
    // Reset to null, so a later GetKeyboardFocusState makes and registers a new state instead of
    // returning a dangling one.
    g_state = nullptr;
}

class PageKeyboardTarget final : public ComImpl<KeyboardTarget> {
public:
    explicit PageKeyboardTarget(IDispatch* page) : m_page(page) {}
    IDispatch* Page() const { return m_page.Get(); }

    void OnKeyDown(std::uint32_t key, std::int64_t data, bool& handled, bool& consumed) override {
        Call(u"OnKeyDown", key, data, handled, consumed);
    }
    void OnChar(std::uint32_t character, std::int64_t data, bool& handled, bool& consumed) override {
        Call(u"OnChar", character, data, handled, consumed);
    }
    void OnKeyUp(std::uint32_t key, std::int64_t data, bool& handled, bool& consumed) override {
        Call(u"OnKeyUp", key, data, handled, consumed);
    }
    bool IsTextEditing() override {
        Variant answer, flag;
        return SUCCEEDED(
                   InvokeByName(m_page.Get(), u"IsTextEditing", DISPATCH_METHOD, nullptr, 0, &answer)) &&
               VariantChangeType(&flag, &answer, VT_BOOL) == S_OK && flag.boolVal != VARIANT_FALSE;
    }

private:
    // Flags are only ever set here, not cleared: answer 1 sets handled, 2 consumed, 3 both. A
    // failed call, or an answer that does not convert to an integer, leaves them as they were.
    void Call(platform::WStringView name, std::uint32_t code, std::int64_t data, bool& handled,
              bool& consumed) {
        const Variant args[2] = {Variant::UInt(code), Variant::Double(double(data))};
        Variant answer, bits;
        if (FAILED(InvokeByName(m_page.Get(), name, DISPATCH_METHOD, args, 2, &answer)) ||
            VariantChangeType(&bits, &answer, VT_I4) != S_OK)
            return;
        if (bits.lVal & 1)
            handled = true;
        if (bits.lVal & 2)
            consumed = true;
    }
    ComPtr<IDispatch> m_page;
};

} // namespace

KeyboardFocusState& GetKeyboardFocusState() {
    if (!g_state) {
        g_state = new KeyboardFocusState;
        core::SingletonObjectRegistry::RegisterObject(DestroyKeyboardFocusState);
    }
    return *g_state;
}

void SetKeyboardTarget(KeyboardTarget* target) {
    GetKeyboardFocusState().keyboardTarget = target;
}

void ClearKeyboardTarget() {
    GetKeyboardFocusState().keyboardTarget = nullptr;
}

// Interface pointers of one object can differ, so their identities are compared. A null argument
// clears nothing.
void ClearKeyboardTargetIf(IUnknown* target) {
    KeyboardFocusState& state = GetKeyboardFocusState();
    if (state.keyboardTarget && target &&
        IdentityOf(state.keyboardTarget.Get()).Get() == IdentityOf(target).Get())
        state.keyboardTarget = nullptr;
}

ComPtr<KeyboardTarget> MakePageKeyboardTarget(IDispatch* pageObject) {
    if (!pageObject)
        return nullptr;
    return MakeCom<PageKeyboardTarget>(pageObject);
}

// The returned pointer carries no reference of its own; the target keeps the page object alive.
IDispatch* GetPageKeyboardTargetObject(KeyboardTarget* target) {
    auto* page = dynamic_cast<PageKeyboardTarget*>(target);
    return page ? page->Page() : nullptr;
}
