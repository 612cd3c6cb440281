// Names the UI code hands to the HTML engine: behaviour tags, attributes, events and style values.
#pragma once

namespace core::html {

// Behaviour tags.
inline constexpr const char16_t* kContent = u"content";
// Like the other names here, this is a pointer to a static, NUL-terminated UTF-16 literal. It
// needs no freeing, and names must be compared by content, since equal pointers are not guaranteed
// for equal text.
inline constexpr const char16_t* kTemplate = u"template";

// Command button attributes.
inline constexpr const char16_t* kImageWidth = u"image-width";
inline constexpr const char16_t* kImageHeight = u"image-height";
inline constexpr const char16_t* kSubMenuIcon = u"subMenuIcon";
inline constexpr const char16_t* kActiveBackImage = u"activeBackImage";
inline constexpr const char16_t* kCommandSetBackImageLeft = u"commandSetBackImageLeft";
inline constexpr const char16_t* kCommandSetBackImageMiddle = u"commandSetBackImageMiddle";
inline constexpr const char16_t* kCommandSetBackImageRight = u"commandSetBackImageRight";
inline constexpr const char16_t* kCheckIcon = u"checkIcon";
inline constexpr const char16_t* kCommand = u"command";
inline constexpr const char16_t* kRCommand = u"rcommand";
inline constexpr const char16_t* kCommandSet = u"commandSet";
// Written without an inner capital, unlike its constant. A spelling taken from the constant,
// autoDeactivate, would be a different string in a case-sensitive comparison.
inline constexpr const char16_t* kAutoDeactivate = u"autodeactivate";

// The command panel's empty page.
inline constexpr const char16_t* kAboutBlank = u"about:blank";

// Element events.
inline constexpr const char16_t* kOnFocusIn = u"onfocusin";
// The event strings carry the "on" prefix, as handler attributes do. The DOM's addEventListener
// takes the name without it: mousedown, not onmousedown.
inline constexpr const char16_t* kOnMouseDown = u"onmousedown";
inline constexpr const char16_t* kOnMouseUp = u"onmouseup";
inline constexpr const char16_t* kOnMouseMove = u"onmousemove";
inline constexpr const char16_t* kOnMouseLeave = u"onmouseleave";
// The standard DOM event is called wheel; mousewheel is a separate, non-standard name.
inline constexpr const char16_t* kOnMouseWheel = u"onmousewheel";
inline constexpr const char16_t* kOnFocusOut = u"onfocusout";
inline constexpr const char16_t* kOnKeyDown = u"onkeydown";
// In the DOM, keypress follows keydown and comes for keys that produce a character, so arrow and
// function keys are to be handled in keydown.
inline constexpr const char16_t* kOnKeyPress = u"onkeypress";
inline constexpr const char16_t* kOnKeyUp = u"onkeyup";
inline constexpr const char16_t* kOnLoseCapture = u"onlosecapture";

// Control attribute.
inline constexpr const char16_t* kNoTabIndex = u"notabindex";

// Drop-down buttons.
inline constexpr const char16_t* kDropdownBackImage = u"dropdownBackImage";
inline constexpr const char16_t* kDropdownBackImageHighlight = u"dropdownBackImageHighlight";
inline constexpr const char16_t* kDropdownBackImageLaunched = u"dropdownBackImageLaunched";
inline constexpr const char16_t* kDropdownIcon = u"dropdownIcon";
inline constexpr const char16_t* kDropdownHeight = u"dropdownHeight";
inline constexpr const char16_t* kDropdownPadding = u"dropdownPadding";
inline constexpr const char16_t* kDropdownDir = u"dropdownDir";
inline constexpr const char16_t* kMenu = u"menu";
// A separate string from dropdownBackImageLaunched above: a lookup of one does not find a value
// stored under the other.
inline constexpr const char16_t* kBackImageLaunched = u"backImageLaunched";

// Element start-up and style values.
inline constexpr const char16_t* kOnInit = u"oninit";
// With the three names below, a keyword of the CSS display property. An element with display none
// takes no space in the layout, unlike one that is merely hidden.
inline constexpr const char16_t* kNone = u"none";
inline constexpr const char16_t* kBlock = u"block";
inline constexpr const char16_t* kInline = u"inline";
// Flows within a line as inline does, but accepts a width and a height.
inline constexpr const char16_t* kInlineBlock = u"inline-block";
// The name of a CSS property, not a value like the four before it.
inline constexpr const char16_t* kPadding = u"padding";

// Images.
inline constexpr const char16_t* kBackImage = u"backImage";
inline constexpr const char16_t* kBackImagePadding = u"backImagePadding";
inline constexpr const char16_t* kIcon = u"icon";
inline constexpr const char16_t* kIconPadding = u"iconPadding";

// Slider.
inline constexpr const char16_t* kKnobImage = u"knobImage";

} // namespace core::html
