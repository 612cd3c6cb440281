/*
 * Connects the selection code to the rest of the program and delays the panel refresh that follows
 * a selection change. InstallSelectionServices fills the callback tables of the document, undo,
 * visibility and command code, then registers Trigger as the selection-changed handler. Trigger
 * starts a timer whose callback, Fire, compares the selection counter with the last one reported
 * and refreshes the panels if it moved.
 */
#include "input/SelectionNotifier.h"

#include <memory>

#include "document/DeferredTimer.h"
#include "document/DocumentServices.h"
#include "document/ObjectVisibility.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "input/BulkSelection.h"
#include "input/SelectionUndo.h"

namespace {

// Holds the timer by reference so that Trigger can create it and Shutdown can empty it; a Trigger
// after Shutdown makes a new one.
std::unique_ptr<DeferredTimer>& Timer() {
    static std::unique_ptr<DeferredTimer> timer;
    return timer;
}
std::uint64_t g_lastReported = 0;

} // namespace

void SelectionNotifier::Trigger() {
    if (!Timer())
        Timer() = std::make_unique<DeferredTimer>(&SelectionNotifier::Fire, kIntervalMs);
    Timer()->Trigger();
}

void SelectionNotifier::Fire() {
    const std::uint64_t counter = GetSelectionCounter();
    // A burst of changes costs one refresh: if the counter goes from 7 to 10 before the timer
    // fires, 10 is reported once, and a further firing at 10 does nothing.
    if (counter == g_lastReported)
        return;
    // Stored before the callbacks run, so a selection change made by one of them still differs
    // from this value and is reported by a later firing.
    g_lastReported = counter;
    const DocumentServices& services = GetDocumentServices();
    if (services.updatePropertiesPanelForSelection)
        services.updatePropertiesPanelForSelection();
    if (services.updateSceneBrowser)
        services.updateSceneBrowser();
}

void SelectionNotifier::Shutdown() {
    Timer().reset();
}

void InstallSelectionServices() {
    DocumentServices& document = GetDocumentServices();
    document.selectAll = [] { SelectAll(); };
    document.deselectAll = [] { DeselectAll(); };
    document.invertSelection = [] { InvertSelection(); };
    document.selectObjectsByName = [](platform::WStringView name) { SelectObjectsByName(name); };
    document.selectLastCreated = [] {
        // Without a command manager there is no revision range to select from, and the call does
        // nothing.
        if (CommandManager* manager = FindCommandManager())
            SelectLastCreated(manager->lastCommandRevisionStart, manager->lastCommandRevisionEnd);
    };
    document.selectLoop = [] { SelectLoop(); };
    document.clearSelectionAndHighlights = [] { return ClearSelectionAndHighlights(); };

    UndoCommandServices& undo = GetUndoManager().GetCommandServices();
    undo.selectionChangedSinceDocumentChange = [] { return SelectionRevisionIsCurrent(); };
    undo.restorePreviousSelection = [] { RestorePreviousSelection(); };

    VisibilityServices& visibility = GetVisibilityServices();
    // These two work as a pair around a change: the first saves the states to go back to, the
    // second records the revision reached afterwards.
    visibility.clearSelectionRevisionNote = [] { ClearSelectionRevisionMark(); };
    visibility.noteSelectionRevision = [] { MarkSelectionRevision(); };

    // A command's start and end clear highlights and selection locks and note the selection stamp, so
    // that factories restore originals without the selections made during the command.
    CommandManagerHooks& commands = GetCommandManagerHooks();
    // Hooks that are already set are kept here, unlike the services above, which are overwritten.
    if (!commands.clearHighlights)
        commands.clearHighlights = [] { return ClearAllHighlights(); };
    if (!commands.clearSelectionLockFlags)
        commands.clearSelectionLockFlags = [] { ClearSelectionLockFlags(); };
    if (!commands.selectionCounter)
        commands.selectionCounter = [] { return PeekSelectionStamp(); };
    FactoryEngineServices& factories = GetFactoryEngineServices();
    if (!factories.selectionStampAtStart)
        factories.selectionStampAtStart = [] {
            CommandManager* manager = FindCommandManager();
            // A stamp of 0 stands in when there is no command manager.
            return manager ? manager->selectionStampAtStart : 0u;
        };

    SetSelectionChangedHandler([] { SelectionNotifier::Trigger(); });
}
