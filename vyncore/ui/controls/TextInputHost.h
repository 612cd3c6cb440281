// What the pages' text inputs ("TextInput", "NumericTextInput", "IntegerTextInput",
// "UnsignedIntegerTextInput", "PointTextInput" and the three coordinate inputs) ask of the program: the
// auto-focus list and the coordinate-input slots, number, distance and point text in the document's units,
// expressions (ExpressionEvaluator only: nothing of the object model is reachable from a typed text), the
// UI options they follow, the typed-point commit and the keyboard focus of their page. Reached by the
// behaviour runtime as the behaviour host's service "textInputs".
#pragma once

#include "com/Dispatch.h"

IDispatch* GetTextInputHost();

// Registers the service with the behaviour host and installs the coordinate-input and construction-plane
// hooks and the UI object's bindUIToInput.
void InstallTextInputs();
