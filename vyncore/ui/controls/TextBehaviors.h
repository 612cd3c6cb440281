// The program's side of the pages' text behaviours ("StringTableText", "Title", "Option", "UnitsLabel"):
// the live texts of the strings table, which show again in the new language after a switch, the captions
// of the dialogs that show a page, and the process-wide list of units labels. Reached by the behaviour
// runtime as the behaviour host's service "texts".
#pragma once

#include "com/Dispatch.h"

IDispatch* GetTextBehaviorHost();

// Applies the current unit label again to every live units label, in the order they became live.
void RefreshUnitsLabels();

// The number of live page texts in the strings table (what a page left behind when its process went away
// is dropped at the next language switch).
std::size_t CountLivePageTexts();

// Registers the service with the behaviour host, installs the strings table's language-changed hook and
// the document's unit-label update.
void InstallTextBehaviors();
