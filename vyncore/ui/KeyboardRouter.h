// The keyboard router. Every message loop offers each key message (WM_KEYFIRST..WM_KEYLAST) before it is
// translated and dispatched; the router decides whether the program takes it (the keyboard target, Enter
// and Escape, typed characters for the text inputs, shortcut keys) or it goes on to the focused window.
#pragma once

#include "com/Dispatch.h"
#include "platform/Message.h"
#include "platform/Text.h"

#include <functional>

// The loops' entry: the installed handler sets handled when it consumed the key (never without one).
using KeyMessageHandler = std::function<void(const platform::MSG& msg, bool& handled)>;
void SetKeyMessageHandler(KeyMessageHandler handler);
void OfferKeyMessage(const platform::MSG& msg, bool& handled);

// The program's routing (installed as the handler by the UI services): handled is set when the program
// consumed the message, which is then neither translated nor dispatched.
void RouteKeyMessage(const platform::MSG& msg, bool& handled);

// A text input as the router asks it: whether it takes a typed character, whether it only shows a value,
// whether its element is displayed, and the typed text (an empty text focuses it). The auto-focus list
// of the keyboard focus state and the coordinate inputs hold such objects.
struct TypedTextInput : IUnknown {
    static constexpr IID kIid = MakeGuid("{3c6a1d52-7e0b-4f9a-b1c4-8d2e5f6a7b90}");
    using InterfaceBase = IUnknown;
    virtual bool AcceptsTypedChar(std::uint32_t character) = 0;
    virtual bool IsDisplayControl() = 0;
    virtual bool IsDisplayed() = 0;
    virtual void OnTyped(platform::WStringView text) = 0;
};

// The text input that should get a typed character (or Tab), or null.
ComPtr<TypedTextInput> FindFocusedTextInput(std::uint32_t character, bool isTab);
void TypeCharacter(TypedTextInput* control, std::uint32_t character);
// 13, and 32 when "TreatSpaceAsEnter" is on.
bool IsEnterKey(std::uint32_t character);

// What the router asks of windows and controls built elsewhere; empty entries answer "none".
struct KeyRouterServices {
    // The first active coordinate input of point input.
    std::function<ComPtr<TypedTextInput>()> firstCoordinateInput;
    // The window with the keyboard focus; the active window (else the routed key message's) when empty.
    std::function<platform::HWND()> focusWindow;
};
KeyRouterServices& GetKeyRouterServices();

// Installs RouteKeyMessage as the loops' handler and as the receiver of the windows' key events.
void InstallKeyboardRouting();
