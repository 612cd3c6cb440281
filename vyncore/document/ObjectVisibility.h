// The document's visibility commands: hide or lock the selection (or show and unlock everything), isolate
// the selection and undo that on the second call, pick a subset of the hidden or locked objects to bring
// back, and toggle the display of control points. Hide and lock are one algorithm on two flags.
// UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/Text.h"

class GeomObjectBase;

enum VisibilityMode_Type : int {
    VisibilityMode_Hide = 0,
    VisibilityMode_Lock = 1,
};

// Behind the document's "hide" and "lock": hides (locks) every selected object; with nothing selected,
// shows and selects every hidden object (unlocks every locked one and selects those not hidden).
void HideOrLockSelected(VisibilityMode_Type mode);
// Behind "isolate" and "isolateLock": hides (locks) everything but the selection, saving every object's
// flag first; the next call of the same mode restores the saved flags exactly.
void IsolateSelected(VisibilityMode_Type mode);
// Behind "showSubset" and "unlockSubset": shows the hidden (locked) objects in place of the others while
// the user picks; the picked ones (all of them when Done comes without a pick) come back selected, and
// every other flag returns as it was. A cancelled pick changes nothing and leaves nothing selected.
void RunSubsetPick(VisibilityMode_Type mode);
// Behind "showPoints": turns control points on for the selection, else off for the selection, else off
// everywhere; true when anything changed.
bool ToggleShowPoints();

// True while a subset pick runs; the operations above (but ToggleShowPoints) then only end the pick.
bool IsSubsetPickRunning();
// True while an isolation of the mode is in effect.
bool IsIsolationActive(VisibilityMode_Type mode);

// Seams to the neighbours, installed when they start; empty entries do nothing.
struct VisibilityServices {
    // Posts a command event to the running command (the event-wait manager); "done" ends a subset pick.
    std::function<void(platform::WStringView event)> postCommandEvent;
    // The selection's revision bracket, so that undo tells selection changes from document changes.
    std::function<void()> clearSelectionRevisionNote;
    std::function<void()> noteSelectionRevision;
    // Runs the pick: an object picker, the page shown in the command panel, the queued command events
    // cleared, waiting for a pick or "done" (which makes the picker process its pending pick), the page
    // removed. Appends the picked objects; false when the pick was cancelled. Empty: cancelled.
    std::function<bool(platform::WStringView page, std::vector<GeomObjectBase*>& picked)> runSubsetPicker;
};
VisibilityServices& GetVisibilityServices();
