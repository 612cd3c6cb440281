/*
 * Decides for each key message whether the program takes it or it goes on to the focused window.
 * RouteKeyMessage tries its steps in a fixed order: keyboard target, typed characters, Tab and
 * Escape, shortcut keys; the first that takes the message ends the routing. The message loops and
 * the windows' key hook both enter through OfferKeyMessage and so share one handler. The steps
 * read the keyboard focus state and the services of GetKeyRouterServices. RouteKeyMessage stores
 * the message's window before the first step, because FocusWindow may fall back on it.
 */
#include "ui/KeyboardRouter.h"

#include "core/Init.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/Window.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkKeyboard.h"
#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/KeyboardFocusState.h"
#include "ui/MainWindow.h"
#include "ui/PopupHtmlWindow.h"
#include "ui/ScriptWindow.h"
#include "ui/ShortcutKeyTable.h"

#include <cwctype>

using platform::MSG;
namespace keys = platform::gtk;

namespace {

KeyMessageHandler g_keyHandler;
platform::HWND g_keyWindow = nullptr; // the window of the key message being routed

constexpr std::uint32_t kCancelReasonEscape = 2;

// The eleven keys an edited text field keeps even with Ctrl held.
bool IsTextEditingKey(std::uint32_t vk) {
    switch (vk) {
    case keys::VK_UP:
    case keys::VK_DOWN:
    case keys::VK_LEFT:
    case keys::VK_RIGHT:
    case keys::VK_HOME:
    case keys::VK_END:
    case keys::VK_PRIOR:
    case keys::VK_NEXT:
    case keys::VK_INSERT:
    case keys::VK_DELETE:
    case keys::VK_BACK:
        return true;
    default:
        return false;
    }
}

platform::HWND MainWindowHandle() {
    CMainWindow* main = FindMainWindowInstance();
    return main ? main->GetHwnd() : nullptr;
}

// An installed service has the last word, even when it answers null; the active window and then
// the message's window are used only while the entry is empty.
platform::HWND FocusWindow() {
    const KeyRouterServices& services = GetKeyRouterServices();
    if (services.focusWindow)
        return services.focusWindow();
    const platform::HWND active = keys::GetActiveWindow();
    return active ? active : g_keyWindow;
}

// Enter in a modal dialog: its "DialogOK", else its "DialogClose", of the first visible, enabled dialog
// that runs modally and has one of them as a push button.
bool PressModalDialogButton() {
    for (const ComPtr<HtmlDialogWindow>& dialog : GetOpenDialogs()) {
        const platform::HWND hwnd = dialog->GetHwnd();
        ScriptWindow* window = dialog->GetScriptWindow();
        if (!platform::IsWindowVisible(hwnd) || !platform::IsWindowEnabled(hwnd) || !window ||
            !window->IsInModalLoop())
            continue;
        ComPtr<IDispatch> element;
        // DialogClose is looked up only when DialogOK is not found. A DialogOK that is no push
        // button sends the search on to the next dialog.
        if (FAILED(dialog->FindElement(u"DialogOK", &element)) || !element)
            dialog->FindElement(u"DialogClose", &element);
        if (element && ClickIfPushButton(element.Get()))
            return true;
    }
    return false;
}

// Waits can nest, so both the stack of waits and the current one are searched.
bool IsWaitedOn(WaitableObject* object) {
    EventWaitManager* waits = FindEventWaitManager();
    if (!waits)
        return false;
    const auto& stack = waits->GetWaitStack();
    return std::find(stack.begin(), stack.end(), object) != stack.end() || waits->GetCurrent() == object;
}

// Escape in a popup: a modal run ends with -1, else a wait on it ends, else it is hidden and closed.
bool EscapeInPopup(platform::HWND focus) {
    const platform::HWND root = platform::GetRootWindow(focus);
    ComPtr<PopupHtmlWindow> popup(FindPopupByHwnd(root));
    if (!popup)
        return false;
    ScriptWindow* window = popup->GetScriptWindow();
    if (window && window->IsInModalLoop()) {
        window->endDialog(Variant::Int(-1));
    } else if (IsWaitedOn(popup.Get())) {
        popup->Cancel(kCancelReasonEscape);
    } else {
        // The main window is activated before the popup is hidden, and the close is only queued,
        // so the popup is not closed directly from within its own key message.
        if (const platform::HWND main = MainWindowHandle())
            keys::ActivateWindow(main);
        platform::ShowWindow(root, platform::SW_HIDE);
        core::QueueWindowForClose(root);
    }
    return true;
}

// A popup's page takes typed characters when its body's style says "--autoFocus: true".
bool PopupTakesTypedCharacters(platform::HWND focus) {
    PopupHtmlWindow* popup = FindPopupByHwnd(platform::GetRootWindow(focus));
    ComPtr<IDispatch> document;
    if (!popup || FAILED(popup->GetDocument(&document)) || !document)
        return false;
    Variant body, view, style, text, flag;
    auto object = [](const Variant& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; };
    const Variant name = Variant::String(u"--autoFocus");
    if (FAILED(GetPropertyByName(document.Get(), u"body", &body)) || !object(body) ||
        FAILED(GetPropertyByName(document.Get(), u"defaultView", &view)) || !object(view))
        return false;
    const Variant bodyArg = body;
    if (FAILED(InvokeByName(object(view), u"getComputedStyle", DISPATCH_METHOD, &bodyArg, 1, &style)) ||
        !object(style) ||
        FAILED(InvokeByName(object(style), u"getPropertyValue", DISPATCH_METHOD, &name, 1, &text)) ||
        text.vt != VT_BSTR)
        return false;
    // The value is searched as lower-case text rather than compared whole, so " True" with a
    // leading space, as custom properties may carry, still counts.
    const platform::WString value = platform::ToLower(platform::WString(text.StringView()));
    return value.find(u"true") != platform::WString::npos || value.find(u"yes") != platform::WString::npos ||
           value.find(u"1") != platform::WString::npos;
}

bool IsModalDialogEnabled() {
    return FindEnabledDialog() != nullptr;
}

// Null while there is no UI object; callers then treat the settings they ask for as off.
const UISettings* Settings() {
    const UIObject* ui = GetUIObject();
    return ui ? &ui->Settings() : nullptr;
}

ComPtr<TypedTextInput> FirstCoordinateInput() {
    const KeyRouterServices& services = GetKeyRouterServices();
    return services.firstCoordinateInput ? services.firstCoordinateInput() : nullptr;
}

// Escape with nothing running: deselect, else clear selection locks, else hide every object's control
// points; the first that changed something ends it.
void EscapeInDocument() {
    GeometryDatabase* document = GetGeometryDatabase();
    if (!document)
        return;
    const auto objects = document->GetObjects();
    bool changed = false;
    for (const auto& object : objects)
        if (object->IsSelected() && !object->TestFlag(GeomObjectFlag_SelectionLock)) {
            object->SetSelected(false);
            changed = true;
        }
    if (changed) {
        InvalidateViewports();
        return;
    }
    for (const auto& object : objects)
        if (object->TestFlag(GeomObjectFlag_SelectionLock)) {
            object->SetFlag(GeomObjectFlag_SelectionLock, false);
            changed = true;
        }
    if (changed)
        return;
    for (const auto& object : objects)
        if (object->GetShowPoints()) {
            object->SetShowPoints(false);
            changed = true;
        }
    if (changed) {
        IncrementDatabaseRevision();
        InvalidateViewports();
    }
}

// One press cancels one thing, from the innermost outwards: the popup with the focus, the running
// command, a pending wait, then the document's selection state. Each case returns so that the next
// one is left for another press.
void Escape() {
    const KeyRouterServices& services = GetKeyRouterServices();
    const platform::HWND focus = FocusWindow();
    (void)services;
    if (focus && EscapeInPopup(focus))
        return;
    CommandManager* manager = FindCommandManager();
    if (manager && manager->IsCommandRunning()) {
        manager->CancelCommand(kCancelReasonEscape);
        return;
    }
    EventWaitManager* waits = FindEventWaitManager();
    if (waits && waits->IsWaiting()) {
        waits->Cancel(kCancelReasonEscape);
        return;
    }
    EscapeInDocument();
}

// When handled stays false, the character goes on to the focused window.
void RouteChar(std::uint32_t ch, bool editingText, bool& handled) {
    const KeyRouterServices& services = GetKeyRouterServices();
    (void)services;
    // Tested before the text-editing check, so Enter presses the dialog's button even while a
    // field of the dialog is being edited.
    if (ch == 13 && PressModalDialogButton()) {
        handled = true;
        return;
    }
    if (IsModalDialogEnabled() || editingText)
        return;
    // Text inputs come before the Enter handling: a space that counts as Enter is still typed into
    // an input that accepts it.
    if (ComPtr<TypedTextInput> input = FindFocusedTextInput(ch, false)) {
        TypeCharacter(input.Get(), ch);
        handled = true;
    } else if (IsEnterKey(ch)) {
        CommandManager* manager = GetCommandManager();
        if (PressDoneButton()) {
            handled = true;
        } else if (!manager->IsCommandRunning()) {
            // Without a running command Enter repeats the last one. While a command runs and no
            // Done button was pressed, Enter stays unhandled.
            manager->RepeatLastCommand();
            handled = true;
        }
    } else if (const UISettings* settings = Settings();
               settings && settings->commandLineTypeTextEntry && !std::iswspace(wint_t(ch))) {
        // Reached when no input took the character. The coordinate input gets it here without
        // being asked AcceptsTypedChar.
        if (ComPtr<TypedTextInput> first = FirstCoordinateInput()) {
            TypeCharacter(first.Get(), ch);
            handled = true;
        }
    }
}

} // namespace

void SetKeyMessageHandler(KeyMessageHandler handler) {
    g_keyHandler = std::move(handler);
}

void OfferKeyMessage(const MSG& msg, bool& handled) {
    // Cleared first, so a caller's old value cannot pass for an answer when no handler is
    // installed.
    handled = false;
    if (g_keyHandler)
        g_keyHandler(msg, handled);
}

void InstallKeyboardRouting() {
    SetKeyMessageHandler(RouteKeyMessage);
    // The hook goes through OfferKeyMessage rather than straight to RouteKeyMessage, so a handler
    // installed later serves the hook as well.
    keys::SetKeyHook([](const MSG& msg) {
        bool handled = false;
        OfferKeyMessage(msg, handled);
        return handled;
    });
}

// One shared, changeable object: the owners of windows and controls assign their functions through
// this reference. Readers must test an entry before calling it, since calling an empty
// std::function throws.
KeyRouterServices& GetKeyRouterServices() {
    static KeyRouterServices services;
    return services;
}

bool IsEnterKey(std::uint32_t ch) {
    if (ch == 13)
        return true;
    const UISettings* settings = Settings();
    return ch == 32 && settings && settings->treatSpaceAsEnter;
}

void TypeCharacter(TypedTextInput* control, std::uint32_t ch) {
    if (control)
        control->OnTyped(platform::WString(1, char16_t(ch)));
}

ComPtr<TypedTextInput> FindFocusedTextInput(std::uint32_t ch, bool isTab) {
    KeyboardFocusState& state = GetKeyboardFocusState();
    if (state.textFieldFocused || state.routedEntryPending)
        return nullptr;
    const platform::HWND focus = FocusWindow();
    const platform::HWND root = focus ? platform::GetRootWindow(focus) : nullptr;
    // With the focus in the main window, or with no root window at all, the search goes on.
    // Another window needs a popup page that opted in.
    if (root && root != MainWindowHandle() && !PopupTakesTypedCharacters(focus))
        return nullptr;
    // Escape, Enter and Tab characters skip the auto-focus list but are still offered to the
    // coordinate input below. A Tab search (isTab) accepts inputs without asking about a
    // character.
    if (isTab || (ch != 27 && ch != 13 && ch != 9)) {
        const auto list = state.autoFocusList; // a typed character may change the list
        for (const ComPtr<IUnknown>& entry : list) {
            ComPtr<TypedTextInput> input = QueryAs<TypedTextInput>(entry.Get());
            if (input && (isTab || input->AcceptsTypedChar(ch)) && input->IsDisplayed() &&
                !input->IsDisplayControl())
                return input;
        }
    }
    ComPtr<TypedTextInput> first = FirstCoordinateInput();
    if (first && (isTab || first->AcceptsTypedChar(ch)))
        return first;
    return nullptr;
}

void RouteKeyMessage(const MSG& msg, bool& handled) {
    handled = false;
    g_keyWindow = msg.hwnd;
    const std::uint32_t message = msg.message;
    const std::uint32_t code = std::uint32_t(msg.wParam);
    // 1. Alt and F10 would put a window with a menu into menu mode; the program's windows have none.
    if (message == platform::WM_SYSKEYDOWN && (code == keys::VK_MENU || code == keys::VK_F10) && msg.hwnd) {
        handled = true;
        return;
    }
    // 2. The keyboard target takes keys first.
    KeyboardFocusState& state = GetKeyboardFocusState();
    // The local pointer holds a reference, so the target survives a call that clears or replaces
    // state.keyboardTarget. The text-editing test below reads the state again for the same reason.
    if (ComPtr<KeyboardTarget> target = state.keyboardTarget) {
        bool consumed = false;
        if (message == platform::WM_KEYDOWN)
            target->OnKeyDown(code, msg.lParam, handled, consumed);
        else if (message == platform::WM_CHAR)
            target->OnChar(code, msg.lParam, handled, consumed);
        else if (message == platform::WM_KEYUP)
            target->OnKeyUp(code, msg.lParam, handled, consumed);
        // Consumed alone ends the routing with handled still false, so the focused window gets the
        // message.
        if (handled || consumed)
            return;
    }
    // 3.
    const bool editingText = state.textFieldFocused || state.routedEntryPending ||
                             (state.keyboardTarget && state.keyboardTarget->IsTextEditing());
    // 4. Typed characters.
    if (message == platform::WM_CHAR) {
        RouteChar(code, editingText, handled);
        if (handled)
            return;
    }
    // 5. Tab and Escape.
    if (message == platform::WM_KEYDOWN) {
        if (code == keys::VK_TAB && !editingText) {
            if (ComPtr<TypedTextInput> input = FindFocusedTextInput(0, true)) {
                // Empty text only focuses the input. When no input is found, Tab goes on to the
                // shortcut step.
                input->OnTyped(u"");
                handled = true;
                return;
            }
        } else if (code == keys::VK_ESCAPE) {
            // Escape counts as handled even when there is nothing to cancel, and it is not held
            // back by text editing.
            handled = true;
            Escape();
            return;
        }
    }
    // 6. Shortcut keys.
    if (message == platform::WM_KEYDOWN) {
        const bool ctrl = keys::GetKeyState(keys::VK_CONTROL) < 0;
        // While text is edited, S and Ctrl+Left stay with the field, but Ctrl+S goes on to the
        // shortcuts. A negative key state means the key is down.
        if (editingText && (IsTextEditingKey(code) || !ctrl))
            return;
        DispatchShortcutKey(code, handled);
    } else if (message == platform::WM_SYSKEYDOWN) {
        // Alt combinations reach the shortcuts even during text editing.
        DispatchShortcutKey(code, handled);
    } else if (message == platform::WM_SYSCHAR) {
        // The low byte is the virtual key, the high byte the shift state: 0x0153 gives key 0x53.
        // The test for -1 (no such key) must come first, or the mask would make it key 0xFF.
        // Taking the character keeps an assigned Alt shortcut from also reaching the window as
        // text.
        const short scan = keys::VkKeyScan(char16_t(code));
        if (scan != -1 && IsShortcutAssigned(std::uint32_t(scan & 0xFF)))
            handled = true;
    }
}
