// The one-step selection undo: the document revision at the last selection change, and every object's
// state saved just before it, so that an undo right after a selection change restores the previous
// selection instead of undoing a modelling step.
#pragma once

// Stores the document's revision as the mark.
void MarkSelectionRevision();
// True when a mark exists and equals the document's revision.
bool SelectionRevisionIsCurrent();
// Drops the mark and saves every object's current state (selection, hidden, locked, selected control
// points) as its restore point.
void ClearSelectionRevisionMark();
// When the mark is current: restores every object's saved state, drops the mark and returns true (the
// document's revision moves when anything changed). Otherwise false.
bool RestorePreviousSelection();
