// The process-wide keyboard focus state that the keyboard router reads for every key message: the
// keyboard target (an object that takes keys before the focused window), whether a text field is being
// edited, the shortcut texts the running command registered, and the text inputs that take typed
// characters. KeyboardTarget is the face of such a target; PageKeyboardTarget makes one of a page object.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

#include <cstdint>
#include <vector>

struct KeyboardTarget : IUnknown {
    static constexpr IID kIid = MakeGuid("{5d0f4a5e-8c3b-4f61-9a7e-2b6d1c8e4f30}");
    using InterfaceBase = IUnknown;
    // WM_KEYDOWN, WM_CHAR and WM_KEYUP. The router clears consumed before each call and stops routing the
    // message when either flag is set afterwards. A target that does not fill one does nothing.
    virtual void OnKeyDown(std::uint32_t virtualKey, std::int64_t keyData, bool& handled, bool& consumed) {
        (void)virtualKey, (void)keyData, (void)handled, (void)consumed;
    }
    virtual void OnChar(std::uint32_t character, std::int64_t keyData, bool& handled, bool& consumed) {
        (void)character, (void)keyData, (void)handled, (void)consumed;
    }
    virtual void OnKeyUp(std::uint32_t virtualKey, std::int64_t keyData, bool& handled, bool& consumed) {
        (void)virtualKey, (void)keyData, (void)handled, (void)consumed;
    }
    virtual bool IsTextEditing() { return false; }
};

struct KeyboardFocusState {
    // Set and cleared only through SetKeyboardTarget, ClearKeyboardTarget and ClearKeyboardTargetIf.
    ComPtr<KeyboardTarget> keyboardTarget;
    // Set while an HTML text field or a list-view edit box is being edited; keys are then left to it.
    bool textFieldFocused = false;
    // Set when a typed character started an entry in a page's text field, until the page tells the field's
    // state (its word comes through the page engine, maybe after the next key): keys are left to the field.
    bool routedEntryPending = false;
    // Registered by the running command, in registration order; emptied when it ends.
    std::vector<platform::WString> commandShortcutTexts;
    // Text inputs that accept typed characters, in the order they became ready.
    std::vector<ComPtr<IUnknown>> autoFocusList;
};

// The singleton, made on first use and destroyed with the other singletons.
KeyboardFocusState& GetKeyboardFocusState();

void SetKeyboardTarget(KeyboardTarget* target);
void ClearKeyboardTarget();
// Empties the keyboard target only when it is this object (compared by identity).
void ClearKeyboardTargetIf(IUnknown* target);

// For a page element whose tag is "PushButton" and that has a control: runs the control's click action
// and answers true (Enter in a dialog presses its "DialogOK" or "DialogClose" this way); false otherwise.
bool ClickIfPushButton(IDispatch* element);

// A keyboard target whose operations are the page object's methods "OnKeyDown", "OnChar", "OnKeyUp"
// (code, key data; the answer's bit 1 sets handled, bit 2 consumed) and "IsTextEditing"; a method the
// page object lacks does nothing.
ComPtr<KeyboardTarget> MakePageKeyboardTarget(IDispatch* pageObject);
// The page object behind a target made by MakePageKeyboardTarget; null for other targets.
IDispatch* GetPageKeyboardTargetObject(KeyboardTarget* target);
