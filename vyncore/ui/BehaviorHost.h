// The behaviour runtime of the pages (the scripts in the UI folder's "behaviors" folder) and its private
// line to the program. InstallBehaviorRuntime adds the scripts to the HTML host, to run at document start
// in every frame of every vyn:// page, and gives every page the global "__vynBehaviorHost": the object
// through which the runtime reaches what stays in the program (command options of persisted controls,
// UI events of the running command, property-change notices of the object model, the command panels and
// buttons, the keyboard focus state, the log). It is not part of the scripting type library; pages keep
// to the behaviours' own members.
#pragma once

#include "com/Dispatch.h"
#include "com/PropertyNotify.h"
#include "platform/Text.h"

#include <string>

inline constexpr const char* kBehaviorHostGlobal = "__vynBehaviorHost";
// The page global under which each service of the behaviour host reaches pages: the prefix and its name.
inline constexpr const char* kBehaviorServiceGlobalPrefix = "__vynService_";

// The scripts of the folder (ending with a separator; the UI folder's "behaviors/" when empty), joined in
// the order of their file names into one function of a frame's window, which a frame whose parent runs the
// runtime takes from its parent; empty when there are none. styleSheet: the folder's style sheets as
// ReadBehaviorStyleSheet gives them, which register the style properties the runtime reads (when empty, the
// runtime tells a behaviour inherited from the parent by comparing with the parent's); the runtime is told
// which of them the sheets register as not inherited and without an initial value.
std::string ReadBehaviorRuntime(const std::string& styleSheet, const platform::WString& folder = {});
// The style sheets of the same folder, joined the same way (the style properties the runtime reads,
// registered as not inherited); empty when there are none.
std::string ReadBehaviorStyleSheet(const platform::WString& folder = {});
// Adds the runtime and its style sheets to the HTML host once per process and registers the host object as a
// page global; false when there is no HTML host or no runtime.
bool InstallBehaviorRuntime(const platform::WString& folder = {});

// The host object (made on first use).
IDispatch* GetBehaviorHost();

// Where the host finds the change notices of a program object a page binds to: the settings components, the
// document, the viewports and view panels, the window objects and the layout panels; null for any other.
PropertyNotifySinks* FindPropertyNotifySinks(IDispatch* object);

// The text as a JSON string (quotes, backslashes and control characters escaped as \uXXXX), the way the
// host's answers of many texts at once reach pages.
std::string JsonQuotedText(platform::WStringView text);

// Further program objects the runtime reaches by name through the host's member "service" (null for an
// unknown name); a subsystem that serves pages registers its own.
void AddBehaviorHostService(const std::string& name, ComPtr<IDispatch> service);
