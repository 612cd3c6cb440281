// The bulk selection operations behind the document's script members, and the clearing operations run
// when commands start and end. Each returns whether any bit changed.
#pragma once

#include <cstdint>

#include "platform/Text.h"

// Clears the highlight bit of every object and of every control point of objects showing points.
bool ClearAllHighlights();
// Clears the flash mark of every edge of every B-rep.
bool ClearSubObjectFlash();
// Clears the selection lock of every object that has it.
bool ClearSelectionLockFlags();
// Clears highlights and flash marks everywhere, and the selection of every object (and its control
// points) not under a selection lock.
bool ClearSelectionAndHighlights();

bool DeselectAll();
// At the level the selection is at: faces or edges of B-reps, control points, else whole objects.
bool SelectAll();
bool InvertSelection();
// Objects whose name equals the text without regard to case or, when it holds '*' or '?', matches it as
// a pattern; hidden matches are shown.
bool SelectObjectsByName(platform::WStringView text);
// Objects made after the start revision and at or before the end revision.
bool SelectLastCreated(std::uint64_t startRevision, std::uint64_t endRevision);
// Every edge of each face loop with a selected naked edge or two selected neighbouring edges.
bool SelectLoop();
